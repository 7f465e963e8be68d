#include "ui/panel/auth/V2boardForgetPasswordPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/AuthFrame.h"

#include <QApplication>
#include <QVBoxLayout>

#include <stdexcept>

namespace vantrel::ui::panel {

V2boardForgetPasswordPage::V2boardForgetPasswordPage(AuthScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("v2boardForgetPasswordPage"));
    const auto &texts = i18n::appLocalizations();
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_heading = new AuthPageHeading(form);
    m_heading->setTexts(texts.forgotPassword(), texts.sendVerificationCodeTip());
    column->addWidget(m_heading);
    auto *gapEmail = new QSpacerItem(0, 48, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(gapEmail);
    m_email = new AuthEmailField([](const QString &value) { return validateAuthEmailInput(value); }, form);
    column->addWidget(m_email);
    auto *gapCode = new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(gapCode);
    QPointer<QWidget> alive(this);
    m_code = new AuthVerificationCodeField(
        m_context.clock, *m_context.snackBars,
        [this, alive]() {
            return sendAuthEmailCode(
                m_context.user, *m_context.snackBars, alive, m_email->field()->text(), true);
        },
        form);
    column->addWidget(m_code);
    auto *gapPassword = new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(gapPassword);
    column->addWidget(buildAuthFieldLabel(texts.newPassword(), form));
    column->addSpacing(8);
    m_password = new AuthPasswordField(
        texts.inputNewPassword(), texts.newPassword(), texts.passwordLengthTip(), form);
    m_password->setObjectName(QStringLiteral("authPasswordField"));
    column->addWidget(m_password);
    auto *gapSubmit = new QSpacerItem(0, 32, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(gapSubmit);
    m_submit = new AuthSubmitButton(texts.resetPassword(), form);
    column->addWidget(m_submit);
    column->addSpacing(32);
    m_back = new AuthBackToLoginButton(form);
    column->addWidget(m_back, 0, Qt::AlignHCenter);

    m_frame = new AuthPanelFrame(m_context.config, form, nullptr, this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_frame);
    auto compactNow = [this, gapEmail, gapCode, gapPassword, gapSubmit](bool compact) {
        m_heading->setCompact(compact);
        gapEmail->changeSize(0, compact ? 30 : 48, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gapCode->changeSize(0, compact ? 20 : 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gapPassword->changeSize(0, compact ? 20 : 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gapSubmit->changeSize(0, compact ? 28 : 32, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_back->setVisible(!compact);
    };
    connect(m_frame, &AuthPanelFrame::compactChanged, this, compactNow);
    compactNow(m_frame->compact());
    connect(m_email->field(), &V2bInputField::submitted, this, [this] { m_code->setFocus(); });
    connect(m_code->field(), &V2bInputField::submitted, this, [this] { m_password->setFocus(); });
    connect(m_password->field(), &V2bInputField::submitted, this, [this] { async::detach(resetPassword()); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { async::detach(resetPassword()); });
}

QCoro::Task<void> V2boardForgetPasswordPage::resetPassword()
{
    if (m_submitting) {
        co_return;
    }
    const bool emailOk = m_email->field()->validate();
    const bool codeOk = m_code->field()->validate();
    const bool passwordOk = m_password->validate();
    if (!emailOk || !codeOk || !passwordOk) {
        if (!emailOk) {
            m_email->field()->setFocus();
        } else if (!codeOk) {
            m_code->field()->setFocus();
        } else {
            m_password->setFocus();
        }
        co_return;
    }
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    QPointer<V2boardForgetPasswordPage> self(this);
    m_submitting = true;
    m_submit->setBusy(true);
    bool reset = false;
    std::exception_ptr failure;
    try {
        auto resetting = m_context.user.resetPassword(
            m_email->field()->text().trimmed(), m_password->text(), m_code->field()->text().trimmed());
        reset = co_await std::move(resetting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self == nullptr) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    m_submitting = false;
    m_submit->setBusy(false);
    if (failure) {
        std::rethrow_exception(failure);
    }
    const auto &texts = i18n::appLocalizations();
    if (reset) {
        showAuthSnackBar(*m_context.snackBars, texts.resetPasswordSuccess());
        kit::Navigator::closeRouteOf(this);
        co_return;
    }
    const std::runtime_error error(m_context.user.state().error.value_or(QString()).toStdString());
    showAuthSnackBar(*m_context.snackBars,
        vantrel::panel::formatPanelError(texts, &error, texts.resetFailed()),
        AuthSnackBarOptions {std::nullopt, true});
}

} // namespace vantrel::ui::panel
