/*
 * Lays out an e-mail, mailed code and new password form inside the auth frame and carries out the
 * reset. Enter moves the focus from field to field, and from the last one starts resetPassword(),
 * as the button does. That coroutine checks the fields, sends the request through runAuthSubmit
 * and then either closes the page's route or shows the error left in the user state. m_submitting
 * turns away a second run while one is under way.
 */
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
    AuthFormGaps gaps;
    gaps.add(column, 48, 30);
    m_email = new AuthEmailField([](const QString &value) { return validateAuthEmailInput(value); }, form);
    column->addWidget(m_email);
    gaps.add(column, 24, 20);
    QPointer<QWidget> alive(this);
    // The e-mail is read when a code is asked for, not when the page is built. The QPointer turns
    // null once the page is destroyed, which lets the sending code notice that.
    m_code = new AuthVerificationCodeField(
        m_context.clock, *m_context.snackBars,
        [this, alive]() {
            return sendAuthEmailCode(
                m_context.user, *m_context.snackBars, alive, m_email->field()->text(), true);
        },
        form);
    column->addWidget(m_code);
    gaps.add(column, 24, 20);
    column->addWidget(buildAuthFieldLabel(texts.newPassword(), form));
    column->addSpacing(8);
    m_password = new AuthPasswordField(
        texts.inputNewPassword(), texts.newPassword(), texts.passwordLengthTip(), form);
    m_password->setObjectName(QStringLiteral("authPasswordField"));
    column->addWidget(m_password);
    gaps.add(column, 32, 28);
    m_submit = new AuthSubmitButton(texts.resetPassword(), form);
    column->addWidget(m_submit);
    column->addSpacing(32);
    m_back = new AuthBackToLoginButton(form);
    column->addWidget(m_back, 0, Qt::AlignHCenter);

    // The callback may run before the frame is returned, so m_heading and m_back must exist by
    // now.
    m_frame = fillAuthPanelFrame(this, m_context, form, nullptr, std::move(gaps), [this](bool compact) {
        m_heading->setCompact(compact);
        m_back->setVisible(!compact);
    });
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
    // All three checks run before the test, so an early failure doesn't skip the later fields.
    // With a bad code and a bad password both are checked, and the focus goes to the code, the
    // first in form order.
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
    // Copies are taken before the wait, so later typing can't change the request. The password
    // keeps its outer spaces, unlike the other two.
    const QString email = m_email->field()->text().trimmed();
    const QString password = m_password->text();
    const QString code = m_code->field()->text().trimmed();
    auto submitting
        = runAuthSubmit(this, m_submitting, m_submit, [&user = m_context.user, email, password, code] {
              return user.resetPassword(email, password, code);
          });
    const std::optional<bool> done = co_await std::move(submitting);
    // An empty result has no outcome to report, so leave without touching the page again.
    if (!done) {
        co_return;
    }
    const bool reset = *done;
    const auto &texts = i18n::appLocalizations();
    if (reset) {
        // The notice comes first because it needs the page's context; nothing uses the page after
        // its route is closed.
        showAuthSnackBar(*m_context.snackBars, texts.resetPasswordSuccess());
        kit::Navigator::closeRouteOf(this);
        co_return;
    }
    // formatPanelError takes an exception, so the stored message is wrapped in one; a missing
    // message becomes an empty text.
    const std::runtime_error error(m_context.user.state().error.value_or(QString()).toStdString());
    showAuthSnackBar(*m_context.snackBars,
        vantrel::panel::formatPanelError(texts, &error, texts.resetFailed()),
        AuthSnackBarOptions {std::nullopt, true});
}

} // namespace vantrel::ui::panel
