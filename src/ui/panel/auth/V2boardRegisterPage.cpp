#include "ui/panel/auth/V2boardRegisterPage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/AuthEmailSuffixSelector.h"
#include "ui/panel/auth/AuthFrame.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace vantrel::ui::panel {

V2boardRegisterPage::V2boardRegisterPage(AuthScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("v2boardRegisterPage"));
    const auto &texts = i18n::appLocalizations();
    auto *outer = new QWidget;
    auto *outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(outer);
    outerColumn->addWidget(m_stack);

    // The guest configuration's loading and error panel.
    m_statePanel = new QWidget;
    m_statePanel->setObjectName(QStringLiteral("guestConfigState"));
    auto *stateColumn = new QVBoxLayout(m_statePanel);
    stateColumn->setAlignment(Qt::AlignCenter);
    auto *progress = new kit::CircularProgress(m_statePanel);
    progress->setValue(std::nullopt);
    m_progress = progress;
    stateColumn->addWidget(progress, 0, Qt::AlignHCenter);
    m_stateIcon = new AuthIcon(QStringLiteral("cloud_off"), colour::Role::error, 40, m_statePanel);
    m_stateIcon->setObjectName(QStringLiteral("guestConfigStateIcon"));
    stateColumn->addWidget(m_stateIcon, 0, Qt::AlignHCenter);
    stateColumn->addSpacing(16);
    m_stateText = new AuthText(QString(), [](const kit::Theme &theme) { return theme.text.bodyMedium(); });
    m_stateText->setAlignment(Qt::AlignCenter);
    m_stateText->setWordWrap(true);
    stateColumn->addWidget(m_stateText);
    stateColumn->addSpacing(20);
    auto *retry = new kit::Button(kit::ButtonKind::tonal, texts.retry(), m_statePanel);
    retry->setIconName(QStringLiteral("refresh"));
    retry->setObjectName(QStringLiteral("guestConfigRetry"));
    m_retry = retry;
    stateColumn->addWidget(retry, 0, Qt::AlignHCenter);
    m_stack->addWidget(m_statePanel);

    m_formBody = new QWidget;
    auto *column = new QVBoxLayout(m_formBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_heading = new AuthPageHeading(m_formBody);
    m_heading->setTexts(texts.registerAccount(), texts.registerWelcomeSubtitle());
    m_heading->setCentred(true);
    column->addWidget(m_heading);
    AuthFormGaps gaps;
    gaps.add(column, 48, 30);
    m_emailCaption = buildAuthFieldLabel(texts.email(), m_formBody);
    column->addWidget(m_emailCaption);
    column->addSpacing(8);
    m_emailInput = new V2bInputField(m_formBody);
    m_emailInput->setObjectName(QStringLiteral("registerEmail"));
    m_emailInput->setPrefixIcon(QStringLiteral("email"));
    m_emailInput->setKeyboardType(PanelKeyboardType::email);
    m_emailInput->setSemanticLabel(texts.email());
    m_emailInput->setValidator([this](const QString &) { return validateRegisterEmail(); });
    m_selector = new AuthEmailSuffixSelector;
    m_selector->setToolTip(texts.email());
    m_emailInput->setSuffixWidget(m_selector);
    // The domain never takes more than 45 % of the e-mail row.
    m_selector->followRowWidth(m_emailInput, 0.45);
    column->addWidget(m_emailInput);

    m_codeBlock = new QWidget(m_formBody);
    auto *codeColumn = new QVBoxLayout(m_codeBlock);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(0);
    codeColumn->addSpacing(24);
    QPointer<QWidget> alive(this);
    m_code = new AuthVerificationCodeField(
        m_context.clock, *m_context.snackBars,
        [this, alive]() {
            return sendAuthEmailCode(
                m_context.user, *m_context.snackBars, alive, fullEmail().trimmed(), false);
        },
        m_codeBlock);
    codeColumn->addWidget(m_code);
    column->addWidget(m_codeBlock);

    gaps.add(column, 24, 20);
    column->addWidget(buildAuthFieldLabel(texts.password(), m_formBody));
    column->addSpacing(8);
    m_password = new AuthPasswordField(
        texts.inputPassword(), texts.password(), texts.passwordLengthTip(), m_formBody);
    m_password->setObjectName(QStringLiteral("authPasswordField"));
    column->addWidget(m_password);
    gaps.add(column, 24, 20);
    m_inviteCaption = buildAuthFieldLabel(texts.inviteCodeOptional(), m_formBody);
    column->addWidget(m_inviteCaption);
    column->addSpacing(8);
    m_invite = new V2bInputField(m_formBody);
    m_invite->setObjectName(QStringLiteral("registerInvite"));
    m_invite->setHintText(texts.inputInviteCode());
    m_invite->setPrefixIcon(QStringLiteral("card_giftcard"));
    m_invite->setValidator([this](const QString &value) -> std::optional<QString> {
        if (m_guest && m_guest->isInviteForce && value.trimmed().isEmpty()) {
            return i18n::appLocalizations().inputInviteCode();
        }
        return std::nullopt;
    });
    column->addWidget(m_invite);
    gaps.add(column, 32, 28);
    m_submit = new AuthSubmitButton(texts.registerAccount(), m_formBody);
    column->addWidget(m_submit);
    m_stack->addWidget(m_formBody);

    outerColumn->addSpacing(32);
    m_back = new AuthBackToLoginButton(outer);
    outerColumn->addWidget(m_back, 0, Qt::AlignHCenter);

    m_frame = fillAuthPanelFrame(this, m_context, outer, nullptr, std::move(gaps), [this](bool compact) {
        m_heading->setCompact(compact);
        m_selector->setCompact(compact);
        m_back->setVisible(!compact);
    });

    connect(m_emailInput, &V2bInputField::textChanged, this, [this] { normalizeWhitelistEmailInput(); });
    connect(m_selector, &AuthEmailSuffixSelector::suffixSelected, this, [this](const QString &suffix) {
        m_selected = suffix;
        m_selector->setSuffixes(m_guest ? m_guest->emailWhitelist : QStringList(), m_selected);
    });
    connect(m_emailInput, &V2bInputField::submitted, this, [this] {
        (m_guest && m_guest->isEmailVerify ? static_cast<QWidget *>(m_code) : m_password)->setFocus();
    });
    connect(m_code->field(), &V2bInputField::submitted, this, [this] { m_password->setFocus(); });
    connect(m_password->field(), &V2bInputField::submitted, this, [this] { m_invite->setFocus(); });
    connect(m_invite, &V2bInputField::submitted, this, [this] { async::detach(registerAccount()); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { async::detach(registerAccount()); });
    connect(retry, &QAbstractButton::clicked, this, [this] { async::detach(initGuestConfig()); });

    if (const auto &known = m_context.user.state().guestConfig) {
        applyGuestConfig(*known);
        m_loading = false;
        showState();
    } else {
        showState();
        QTimer::singleShot(0, this, [this] { async::detach(initGuestConfig()); });
    }
}

QCoro::Task<void> V2boardRegisterPage::initGuestConfig()
{
    QPointer<V2boardRegisterPage> self(this);
    m_loading = true;
    m_error.reset();
    showState();
    try {
        vantrel::panel::GuestConfig config;
        if (const auto &known = m_context.user.state().guestConfig) {
            config = *known;
        } else {
            auto asking = m_context.user.getGuestConfig(true);
            config = co_await std::move(asking);
        }
        if (self == nullptr) {
            co_return;
        }
        applyGuestConfig(config);
        m_loading = false;
        showState();
    } catch (const std::exception &failure) {
        if (self == nullptr) {
            co_return;
        }
        m_error = m_context.user.state().error.value_or(QString::fromUtf8(failure.what()));
        m_loading = false;
        showState();
    }
}

void V2boardRegisterPage::applyGuestConfig(const vantrel::panel::GuestConfig &config)
{
    m_guest = config;
    if (!m_selected || !config.emailWhitelist.contains(*m_selected)) {
        m_selected = config.emailWhitelist.isEmpty() ? std::nullopt
                                                     : std::optional<QString>(config.emailWhitelist.first());
    }
}

void V2boardRegisterPage::showState()
{
    const auto &texts = i18n::appLocalizations();
    const bool ready = !m_loading && !m_error && m_guest;
    m_stack->setCurrentWidget(ready ? m_formBody : m_statePanel);
    m_progress->setVisible(m_loading);
    m_stateIcon->setVisible(!m_loading);
    m_retry->setVisible(!m_loading);
    if (m_loading) {
        m_stateText->setText(texts.loadingConfig());
    } else {
        const std::runtime_error error(m_error.value_or(QString()).toStdString());
        m_stateText->setText(vantrel::panel::formatPanelError(texts, &error, texts.configLoadFailed()));
    }
    if (!ready) {
        return;
    }
    const bool listed = whitelisted();
    m_emailInput->setHintText(listed ? texts.inputEmailPrefix() : texts.inputEmail());
    m_selector->setVisible(listed);
    m_selector->setSuffixes(m_guest->emailWhitelist, m_selected);
    m_codeBlock->setVisible(m_guest->isEmailVerify);
    m_inviteCaption->setText(m_guest->isInviteForce ? texts.inviteCode() : texts.inviteCodeOptional());
    m_invite->setSemanticLabel(m_inviteCaption->text());
    m_stack->setFixedHeight(m_formBody->sizeHint().height());
}

void V2boardRegisterPage::normalizeWhitelistEmailInput()
{
    // The line editor reports no text while an input method composes, so a composition in
    // progress never reaches this.
    const QString text = m_emailInput->text();
    if (m_normalizing || !whitelisted() || !text.contains(QLatin1Char('@'))) {
        return;
    }
    const QStringList pieces = text.split(QLatin1Char('@'));
    const QString local = pieces.first();
    const QString domain = pieces.size() >= 2 ? pieces.at(1) : QString();
    if (m_guest->emailWhitelist.contains(domain) && m_selected != domain) {
        m_selected = domain;
        m_selector->setSuffixes(m_guest->emailWhitelist, m_selected);
    }
    m_normalizing = true;
    m_emailInput->setText(local);
    m_emailInput->editor()->setCursorPosition(static_cast<int>(local.size()));
    m_normalizing = false;
}

QString V2boardRegisterPage::fullEmail() const
{
    const QString text = m_emailInput->text().trimmed();
    if (whitelisted() && m_selected && !text.contains(QLatin1Char('@'))) {
        return text + QLatin1Char('@') + *m_selected;
    }
    return text;
}

std::optional<QString> V2boardRegisterPage::validateRegisterEmail() const
{
    return validateAuthEmailInput(fullEmail());
}

QCoro::Task<void> V2boardRegisterPage::registerAccount()
{
    const auto &texts = i18n::appLocalizations();
    if (m_submitting) {
        co_return;
    }
    if (!m_guest) {
        showAuthSnackBar(
            *m_context.snackBars, texts.configLoadFailed(), AuthSnackBarOptions {std::nullopt, true});
        co_return;
    }
    const bool emailOk = m_emailInput->validate();
    const bool codeOk = !m_guest->isEmailVerify || m_code->field()->validate();
    const bool passwordOk = m_password->validate();
    const bool inviteOk = m_invite->validate();
    if (!emailOk) {
        m_emailInput->setFocus();
        co_return;
    }
    if (!codeOk) {
        m_code->field()->setFocus();
        co_return;
    }
    if (!passwordOk) {
        m_password->setFocus();
        co_return;
    }
    if (!inviteOk) {
        m_invite->setFocus();
        co_return;
    }
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    const QString invite = m_invite->text().trimmed();
    const QString email = fullEmail().trimmed();
    const QString password = m_password->text();
    const std::optional<QString> code
        = m_guest->isEmailVerify ? std::optional<QString>(m_code->field()->text().trimmed()) : std::nullopt;
    // An empty optional code is not sent at all.
    const std::optional<QString> inviteCode
        = !m_guest->isInviteForce && invite.isEmpty() ? std::nullopt : std::optional<QString>(invite);
    auto submitting = runAuthSubmit(
        this, m_submitting, m_submit, [&user = m_context.user, email, password, code, inviteCode] {
            return user.registerAccount(email, password, code, inviteCode);
        });
    const std::optional<bool> done = co_await std::move(submitting);
    if (!done) {
        co_return;
    }
    const bool registered = *done;
    if (registered) {
        showAuthSnackBar(*m_context.snackBars, texts.registerSuccess());
        kit::Navigator::closeRouteOf(this);
        co_return;
    }
    const std::runtime_error error(m_context.user.state().error.value_or(QString()).toStdString());
    showAuthSnackBar(*m_context.snackBars,
        vantrel::panel::formatPanelError(texts, &error, texts.registerFailed()),
        AuthSnackBarOptions {std::nullopt, true});
}

} // namespace vantrel::ui::panel
