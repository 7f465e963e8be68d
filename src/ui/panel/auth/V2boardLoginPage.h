#pragma once

#include "ui/panel/auth/AuthContext.h"

#include <QList>
#include <QPointer>
#include <QSpacerItem>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QVariantAnimation;

namespace vantrel::ui::panel {

class AuthCheckboxOption;
class AuthEmailField;
class AuthMobileConfigRefreshButton;
class AuthPageHeading;
class AuthPanelFrame;
class AuthPasswordField;
class AuthRefreshButton;
class AuthRetryPill;
class AuthSubmitButton;
class AuthText;
class ApiRouteStatusAction;

// What the start-up page tells the sign-in page on every change.
struct LoginStartupStatus {
    bool configLoading = false;
    bool configLoaded = false;
    std::optional<QString> configError;
    int retryCountdown = 0;
    int retryCount = 0;
    int maxRetries = 5;

    bool operator==(const LoginStartupStatus &) const = default;
};

// The panel's sign-in page: e-mail and password, the two choices, the configuration's status
// with its refresh control, and the ways to registration and password reset.
class V2boardLoginPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V2boardLoginPage)

public:
    static constexpr int kSpinMs = 900;
    // Between the two links, and between their lines once they wrap.
    static constexpr int kLinkGap = 12;
    static constexpr int kLinkLineGap = 8;
    // Between the two choices, and between their lines once they wrap on a narrow form.
    static constexpr int kChoiceGap = 10;
    static constexpr int kChoiceLineGap = 2;

    V2boardLoginPage(AuthScreenContext context, std::function<void()> onSuccess,
        std::function<void()> onRefresh, QWidget *parent = nullptr);

    void setStatus(const LoginStartupStatus &status);
    const LoginStartupStatus &status() const { return m_status; }

    // "Retry in 3s (attempt 1/5)", "Retry stopped (attempt 5/5)", or nothing.
    std::optional<QString> retryStatusText() const;
    QString mobileRefreshTooltip() const;
    // The logo's decoded size: 80 wide windows, 48 narrow ones, times the clamped pixel ratio.
    static int logoPixelSize(int windowWidth, double pixelRatio);

    QCoro::Task<void> login();

    AuthEmailField *emailField() const { return m_email; }
    AuthPasswordField *passwordField() const { return m_password; }
    AuthCheckboxOption *rememberOption() const { return m_remember; }
    AuthCheckboxOption *autoLoginOption() const { return m_autoLogin; }
    AuthSubmitButton *submitButton() const { return m_submit; }
    QAbstractButton *registerLink() const { return m_registerLink; }
    QAbstractButton *forgotLink() const { return m_forgotLink; }
    AuthPanelFrame *panelFrame() const { return m_frame; }
    AuthRetryPill *retryPill() const { return m_pill; }
    AuthRefreshButton *refreshButton() const { return m_refresh; }
    AuthMobileConfigRefreshButton *mobileRefreshButton() const { return m_mobileRefresh; }
    QWidget *linkBar() const { return m_linkBar; }
    QWidget *banner() const { return m_banner; }
    AuthText *bannerStatus() const { return m_bannerStatus; }
    bool refreshSpinning() const;

private:
    QCoro::Task<void> initPage();
    QCoro::Task<void> loadSavedCredentials();
    QCoro::Task<void> preloadGuestConfig();
    void openAuthPage(QWidget *page);
    void applyStatus();
    void applyCompact(bool compact);
    void layOutChoices(bool compact);
    void syncRefreshSpin();
    void retranslate();

    AuthScreenContext m_context;
    std::function<void()> m_onSuccess;
    std::function<void()> m_onRefresh;
    LoginStartupStatus m_status;
    AuthPanelFrame *m_frame = nullptr;
    AuthPageHeading *m_heading = nullptr;
    QWidget *m_banner = nullptr;
    AuthText *m_bannerText = nullptr;
    AuthText *m_bannerStatus = nullptr;
    AuthEmailField *m_email = nullptr;
    AuthText *m_passwordCaption = nullptr;
    AuthPasswordField *m_password = nullptr;
    AuthCheckboxOption *m_remember = nullptr;
    AuthCheckboxOption *m_autoLogin = nullptr;
    QWidget *m_choices = nullptr;
    std::optional<bool> m_choicesCompact;
    AuthSubmitButton *m_submit = nullptr;
    QAbstractButton *m_registerLink = nullptr;
    QAbstractButton *m_forgotLink = nullptr;
    ApiRouteStatusAction *m_routeStatus = nullptr;
    AuthRetryPill *m_pill = nullptr;
    AuthRefreshButton *m_refresh = nullptr;
    AuthMobileConfigRefreshButton *m_mobileRefresh = nullptr;
    QWidget *m_linkBar = nullptr;
    QVariantAnimation *m_spin;
    QSpacerItem *m_bannerGap = nullptr;
    bool m_emailEdited = false;
    bool m_passwordEdited = false;
    bool m_submitting = false;
};

} // namespace vantrel::ui::panel
