#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"
#include "panel/records/AppConfig.h"
#include "ui/panel/support/OnlineSupportEmbedProbe.h"

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QStackedLayout;

namespace vantrel::panel {
class ExternalUrlOpener;
}

namespace vantrel::ui::kit {
class Button;
class CircularProgress;
class IconButton;
class RemoteFocusableIconButton;
class LinearProgress;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

struct PanelScreenContext;
class OnlineSupportServices;
class OnlineSupportWebViewSession;
class SupportIcon;
class SupportSurface;
class SupportText;

// Sizes of the chat page; the TV layout is larger for remote-control use.
struct OnlineSupportLayout {
    bool isTvLayout = false;
    int toolbarExtent = 48;
    int fallbackMaxWidth = 420;
    int bodyTextSize = 14;
    int buttonHeight = 48;
    int toolbarIcon = 24;
    int bodyMargin = 24;
    int headsetIcon = 48;
    int bannerIcon = 18;
    int bannerText = 12;
    QMargins bannerPadding {12, 10, 12, 10};
};

OnlineSupportLayout resolveOnlineSupportLayout(bool isTvLayout);

enum class OnlineSupportViewMode { fallback, web };
enum class OnlineSupportErrorCategory { network, loadFailed };

// A raw failure text read as network trouble or as a broken page.
OnlineSupportErrorCategory mapRawErrorToCategory(const QString &raw);

// The provider's support chat inside the client. The web view belongs to the process-wide
// session, so closing the page only suspends the chat and reopening it shows the loaded chat at
// once; without a usable engine the page offers the chat in the browser and a retry.
class OnlineSupportPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnlineSupportPage)

public:
    static constexpr async::Duration kInitialLoadLimit = std::chrono::seconds(15);
    // A navigation counts as the first load's end only once no new one started for this long.
    static constexpr async::Duration kSettleDelay = std::chrono::milliseconds(500);

    // `chatLink` is already normalised for its kind.
    OnlineSupportPage(OnlineSupportServices &services, async::Clock &clock,
        vantrel::panel::ExternalUrlOpener &opener, vantrel::panel::ChatType chatType, QString chatLink,
        bool isTvLayout = false, QWidget *parent = nullptr);
    ~OnlineSupportPage() override;

    // The link loaded into the web view; empty when the link is not an http or https page.
    QString embedUrl() const;
    const OnlineSupportLayout &layoutSizes() const { return m_layout; }

    bool isLoading() const { return m_loading; }
    bool isInitialLoadSettled() const { return m_initialLoadSettled; }
    bool initialLoadTimedOut() const { return m_initialLoadTimedOut; }
    bool isReloading() const { return m_reloading; }
    OnlineSupportViewMode viewMode() const { return m_viewMode; }
    std::optional<OnlineSupportEmbedStatus> embedStatus() const { return m_embedStatus; }
    bool showsSpinner() const;
    bool showsWebView() const;
    bool showsFallback() const;
    bool showsBanner() const;
    QString bannerMessage() const;
    QString fallbackMessage() const;
    // The engine line of the fallback body, empty when hidden.
    QString versionLine() const;

    void retry();
    void openExternal();
    void goBack();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<void> initWebView(QPointer<OnlineSupportPage> self);
    static QCoro::Task<void> runReload(QPointer<OnlineSupportPage> self);

    QWidget *buildWebSurface();
    QWidget *buildFallbackBody();
    QList<QWidget *> buildToolbar();
    void scheduleInitialWebViewLoad();
    void startOrWaitForEntrance();
    void alignWithAppLifecycle();
    void onSessionChanged();
    void updateInitialLoadSettleState();
    void startInitialLoadTimeout();
    void failStart(std::exception_ptr error);
    void onApplicationState(Qt::ApplicationState state);
    void suspendForBackground();
    void resumeSession();
    bool sessionReady() const;
    void refreshView();
    void placeWebWidget();
    void returnWebWidget();

    OnlineSupportServices &m_services;
    // The services may end before a page that is still on its way out; the page then shows what
    // it showed and touches no engine.
    QPointer<OnlineSupportWebViewSession> m_session;
    async::Clock &m_clock;
    vantrel::panel::ExternalUrlOpener &m_opener;
    vantrel::panel::ChatType m_chatType;
    QString m_chatLink;
    OnlineSupportLayout m_layout;

    SupportLoadingState m_loadingState = SupportLoadingState::none;
    std::optional<SupportWebErrorStatus> m_loadError;
    std::optional<QString> m_fallbackErrorText;
    bool m_loading = true;
    bool m_initialLoadSettled = false;
    OnlineSupportViewMode m_viewMode = OnlineSupportViewMode::fallback;
    std::optional<OnlineSupportEmbedStatus> m_embedStatus;
    std::optional<QString> m_runtimeVersion;
    async::TimerHandle m_settleTimer;
    async::TimerHandle m_entranceTimer;
    async::TimerHandle m_initialLoadTimer;
    bool m_initialLoadScheduled = false;
    bool m_initialLoadTimedOut = false;
    bool m_reloading = false;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWidget> m_borrowedWidget;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_webSurface = nullptr;
    QWidget *m_spinnerCover = nullptr;
    kit::LinearProgress *m_progressBar = nullptr;
    SupportSurface *m_banner = nullptr;
    SupportText *m_bannerText = nullptr;
    QWidget *m_fallback = nullptr;
    SupportText *m_versionText = nullptr;
    SupportText *m_fallbackText = nullptr;
    kit::RemoteFocusableIconButton *m_backButton = nullptr;
    kit::RemoteFocusableIconButton *m_retryButton = nullptr;
};

// Opens the chat in a side sheet and completes when the sheet has closed. Does nothing for the
// kind none, a link that normalises to empty, or while a chat sheet is already open.
QCoro::Task<void> openOnlineSupport(const PanelScreenContext &context, QWidget *caller, QString link,
    vantrel::panel::ChatType chatType, double maxWidth, bool isTvLayout = false);
// The same with the parts named one by one.
QCoro::Task<void> openOnlineSupport(OnlineSupportServices &services, async::Clock &clock,
    vantrel::panel::ExternalUrlOpener &opener, QWidget *caller, QString link,
    vantrel::panel::ChatType chatType, double maxWidth, bool isTvLayout = false);

} // namespace vantrel::ui::panel
