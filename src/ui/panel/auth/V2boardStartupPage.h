#pragma once

#include "async/TimerHandle.h"
#include "ui/panel/auth/AuthContext.h"
#include "ui/panel/auth/AuthFrame.h"
#include "ui/panel/auth/V2boardLoginPage.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class QStackedLayout;

namespace vantrel::ui::kit {
class SnackBarHost;
}

namespace vantrel::ui::panel {

// The panel side of the client's start: restores the cached configuration, loads the remote
// one with automatic retries after a visible countdown, starts the update check, restores the
// session, and shows the sign-in pages until the account is signed in, then the home content.
class V2boardStartupPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V2boardStartupPage)

public:
    static constexpr int kMaxRetries = 5;
    static constexpr int kCountdownSeconds = 3;
    using HomeBuilder = std::function<QWidget *()>;

    V2boardStartupPage(AuthScreenContext context, HomeBuilder homeBuilder, QWidget *parent = nullptr);
    ~V2boardStartupPage() override;

    // Starts the first series of attempts; once the first frame is on screen.
    void start();
    // A new series by hand (the refresh control); ignored while an attempt runs.
    void refreshConfig();

    bool showsHome() const { return m_showHome; }
    bool startupBusy() const { return m_busy; }
    int retryCount() const { return m_retryCount; }
    int retryCountdown() const { return m_retryCountdown; }
    bool updateStarted() const { return m_updateStarted; }
    const QSet<QString> &prewarmedImageUrls() const { return m_prewarmed; }

    // The sign-in page while it is shown, and the home content while that is.
    V2boardLoginPage *loginPage() const { return m_login; }
    AuthFrame *authFrame() const { return m_frame; }
    QWidget *home() const { return m_home; }
    kit::SnackBarHost &snackBars() const { return *m_context.snackBars; }

signals:
    // The home content was built (it is rebuilt after every sign-out and sign-in).
    void homeShown(QWidget *home);

private:
    QCoro::Task<void> startConfigBootstrap();
    QCoro::Task<void> tryLoadConfigAndInitUser();
    void scheduleNextRetryIfNeeded();
    void cancelRetryTimer();
    void setStartupLoading(bool value, bool notify = true);
    void onLoginSuccess();
    void rebuild();
    QCoro::Task<void> letHomeGo();
    void prewarmAuthImagesFromCurrentConfig();
    void prewarmLogoImage(const QString &url);

    AuthScreenContext m_context;
    HomeBuilder m_homeBuilder;
    std::unique_ptr<kit::SnackBarHost> m_ownSnackBars;
    QStackedLayout *m_stack;
    QPointer<AuthFrame> m_frame;
    QPointer<V2boardLoginPage> m_login;
    QPointer<QWidget> m_home;
    bool m_showHome = false;
    // While the home page's routes are asked about after the session ended.
    bool m_ending = false;
    bool m_busy = false;
    bool m_updateStarted = false;
    QSet<QString> m_prewarmed;
    int m_retryCount = 0;
    int m_retryCountdown = 0;
    async::TimerHandle m_retryTimer;
};

} // namespace vantrel::ui::panel
