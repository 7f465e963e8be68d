#pragma once

#include "ui/kit/Theme.h"
#include "ui/shell/ShellContext.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QWindow;

namespace vantrel::i18n {
class LocalizationScope;
}

namespace vantrel::app {
class DetectionState;
}

namespace vantrel::platform {
class ConnectivityMonitor;
class GlobalHotKeys;
class PlatformLookSource;
class SingleInstanceLock;
} // namespace vantrel::platform

namespace vantrel::ui::kit {
class Navigator;
class Render;
class ThemeScope;
} // namespace vantrel::ui::kit

namespace vantrel::ui::shell {

class AppStateManager;
class ConnectivityManager;
class FileDialogs;
class HomePage;
class HotKeyManager;
class MainWindow;
class PageTable;
class Picker;
class StatusManager;
class TrayManager;
class WindowHeader;
class WindowManager;

// The root of the interface: the window with its theme, fonts, language and
// title, the root navigator with the panel's start-up page (sign-in, then the
// home page), and the chain of managers
// around it (pre-release banner, notices, view size, window events, tray,
// hotkeys, lifecycle, network changes, title bar). It hands the
// window-facing facilities (file dialogs and the QR import among them) to
// the controller and, once the first frame is painted, starts the panel's
// configuration and session and the controller's init.
class Application final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)

public:
    static constexpr int kThemeFadeMs = 200;
    static inline const QString kDefaultTitle = QStringLiteral("Dorvik");

    Application(ShellContext context, PageTable &pages);
    ~Application() override;

    // Shows the window, or with a silent start draws it off screen without showing it;
    // firstFrame follows its first paint.
    void show();
    // What waits for the first frame: the start-up page's first attempt at the
    // panel's configuration and session, then the controller's init. Once.
    void afterFirstFrame();

    // A later start of the client asks this one for its window: it comes forward as the tray's
    // show brings it, drawing again.
    void followSecondStarts(platform::SingleInstanceLock &lock);

    MainWindow &window() const { return *m_window; }
    kit::Navigator &navigator() const { return *m_navigator; }
    // The home content; it exists while the panel account is signed in.
    HomePage &homePage() const;
    bool hasHomePage() const;
    StatusManager &statusManager() const { return *m_status; }
    WindowHeader &header() const { return *m_header; }
    kit::ThemeScope &themeScope() const { return *m_theme; }
    kit::Render &render() const { return *m_render; }
    ShellContext &context() { return m_context; }
    TrayManager &trayManager() const { return *m_trayManager; }
    HotKeyManager &hotKeyManager() const { return *m_hotKeyManager; }
    AppStateManager &appStateManager() const { return *m_appStateManager; }
    app::DetectionState &detection() const { return *m_detection; }
    Picker &picker() const { return *m_picker; }

    // The theme the settings ask for now.
    kit::Theme currentTheme() const;
    // The families text falls back through, for scripts the first lacks.
    static QStringList fontFallbacks();

    // How long the window on screen goes without input, a new page or being shown before it
    // hands back the memory it has not touched, and when it looks once more for what the
    // work that was still under way let go of.
    static constexpr async::Duration restDelay {10000};
    static constexpr async::Duration restFollowUp {60000};
    // How long the window stays in the tray before it lets go of what it can rebuild, so that
    // a quick toggle from the tray keeps everything.
    static constexpr async::Duration releaseDelay {2000};

signals:
    void firstFrame();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showWindow(bool visible);
    // What a window hidden to the tray lets go of: what comes back without the user noticing
    // (pixmap caches, the heap's free pages), never a page or what was opened in it.
    void releaseWhileHidden();
    // Something changed on screen: the window is not at rest yet.
    void stir();
    void restTimerFired();
    void buildManagers();
    void fillFacilities();
    void applyTheme(bool animated);
    // The system's look changed: motion, languages, brightness and theme follow it.
    void followLook();
    void followLocale(const std::optional<QString> &locale);
    void followTitle();
    QCoro::Task<void> presentFatal(QString message);
    QCoro::Task<std::optional<bool>> showUpdate(app::UpdatePrompt prompt);

    ShellContext m_context;
    PageTable &m_pages;
    MainWindow *m_window = nullptr;
    // Made only when neither the context nor the graph brings one.
    std::unique_ptr<platform::PlatformLookSource> m_ownLook;
    platform::PlatformLookSource *m_look = nullptr;
    kit::ThemeScope *m_theme = nullptr;
    i18n::LocalizationScope *m_localization = nullptr;
    // A child of the window, as the render pause belongs to it.
    kit::Render *m_render = nullptr;
    kit::Navigator *m_navigator = nullptr;
    // The panel's start-up page.
    QWidget *m_startup = nullptr;
    QPointer<HomePage> m_home;
    StatusManager *m_status = nullptr;
    WindowHeader *m_header = nullptr;
    WindowManager *m_windowManager = nullptr;
    QWidget *m_envBanner = nullptr;
    std::unique_ptr<app::DetectionState> m_detection;
    std::unique_ptr<platform::GlobalHotKeys> m_hotKeys;
    std::unique_ptr<FileDialogs> m_fileDialogs;
    std::unique_ptr<Picker> m_picker;
    platform::ConnectivityMonitor *m_connectivityMonitor = nullptr;
    TrayManager *m_trayManager = nullptr;
    HotKeyManager *m_hotKeyManager = nullptr;
    AppStateManager *m_appStateManager = nullptr;
    ConnectivityManager *m_connectivityManager = nullptr;
    bool m_painted = false;
    async::TimerHandle m_releaseTimer;
    // Where the user's input arrives, before any widget sees it.
    QPointer<QWindow> m_inputWindow;
    async::TimerHandle m_restTimer;
    async::TimePoint m_stirredAt {};
    int m_restTrims = 0;
    bool m_started = false;
};

} // namespace vantrel::ui::shell
