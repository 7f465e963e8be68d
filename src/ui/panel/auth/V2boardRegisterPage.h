#pragma once

#include "panel/records/PanelRecords.h"
#include "ui/panel/auth/AuthContext.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QAbstractButton;
class QStackedWidget;

namespace vantrel::ui::panel {

class AuthEmailField;
class AuthEmailSuffixSelector;
class PanelIcon;
using AuthIcon = PanelIcon;
class AuthPageHeading;
class AuthPanelFrame;
class AuthPasswordField;
class AuthSubmitButton;
class AuthText;
class AuthVerificationCodeField;
class V2bInputField;

// Creates a panel account along the panel's guest configuration: allowed domains, an e-mail
// code, a required invite code. Closes itself after success, back to the sign-in page.
class V2boardRegisterPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V2boardRegisterPage)

public:
    explicit V2boardRegisterPage(AuthScreenContext context, QWidget *parent = nullptr);

    QCoro::Task<void> initGuestConfig();
    QCoro::Task<void> registerAccount();
    // The address as sent: the typed part and the chosen domain when domains are listed.
    QString fullEmail() const;

    bool loading() const { return m_loading; }
    std::optional<QString> guestError() const { return m_error; }
    std::optional<QString> selectedDomain() const { return m_selected; }
    V2bInputField *emailInput() const { return m_emailInput; }
    AuthEmailSuffixSelector *suffixSelector() const { return m_selector; }
    AuthVerificationCodeField *codeField() const { return m_code; }
    AuthPasswordField *passwordField() const { return m_password; }
    V2bInputField *inviteField() const { return m_invite; }
    AuthSubmitButton *submitButton() const { return m_submit; }
    QAbstractButton *retryButton() const { return m_retry; }
    AuthPanelFrame *panelFrame() const { return m_frame; }

private:
    void applyGuestConfig(const vantrel::panel::GuestConfig &config);
    void normalizeWhitelistEmailInput();
    std::optional<QString> validateRegisterEmail() const;
    void showState();
    bool whitelisted() const { return m_guest && !m_guest->emailWhitelist.isEmpty(); }

    AuthScreenContext m_context;
    std::optional<vantrel::panel::GuestConfig> m_guest;
    std::optional<QString> m_selected;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_normalizing = false;
    bool m_submitting = false;

    AuthPanelFrame *m_frame = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_formBody = nullptr;
    QWidget *m_statePanel = nullptr;
    QWidget *m_progress = nullptr;
    AuthIcon *m_stateIcon = nullptr;
    AuthText *m_stateText = nullptr;
    QAbstractButton *m_retry = nullptr;
    AuthPageHeading *m_heading = nullptr;
    AuthText *m_emailCaption = nullptr;
    V2bInputField *m_emailInput = nullptr;
    AuthEmailSuffixSelector *m_selector = nullptr;
    QWidget *m_codeBlock = nullptr;
    AuthVerificationCodeField *m_code = nullptr;
    AuthPasswordField *m_password = nullptr;
    AuthText *m_inviteCaption = nullptr;
    V2bInputField *m_invite = nullptr;
    AuthSubmitButton *m_submit = nullptr;
    QWidget *m_back = nullptr;
};

} // namespace vantrel::ui::panel
