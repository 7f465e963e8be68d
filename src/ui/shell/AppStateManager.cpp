#include "ui/shell/AppStateManager.h"

#include "app/AppController.h"
#include "app/DetectionState.h"
#include "async/UncaughtError.h"
#include "ui/kit/Render.h"
#include "viewstate/LayoutViewStates.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vantrel::ui::shell {

QString AppStateManager::lifecycleName(Lifecycle state)
{
    switch (state) {
    case Lifecycle::resumed:
        return QStringLiteral("resumed");
    case Lifecycle::inactive:
        return QStringLiteral("inactive");
    case Lifecycle::hidden:
        return QStringLiteral("hidden");
    case Lifecycle::paused:
        return QStringLiteral("paused");
    case Lifecycle::detached:
        return QStringLiteral("detached");
    }
    return {};
}

AppStateManager::AppStateManager(app::AppController &controller, kit::Render &render,
    app::DetectionState &detection, viewstate::LayoutViewStates &layout, QWidget &window, Steps steps)
    : QObject(&window)
    , m_controller(controller)
    , m_render(render)
    , m_detection(detection)
    , m_window(window)
    , m_steps(std::move(steps))
    , m_checkIp(layout.checkIpProvider())
{
    setObjectName(QStringLiteral("appStateManager"));
    if (!m_steps.savePreferences) {
        m_steps.savePreferences = [&controller] { return controller.savePreferences(); };
    }
    if (!m_steps.flushLog) {
        auto &diagnosticLog = controller.globalState().services().diagnosticLog();
        m_steps.flushLog = [&diagnosticLog]() -> QCoro::Task<void> {
            auto flushing = diagnosticLog.flush();
            co_await std::move(flushing);
        };
    }
    m_checkIp->listen(
        this,
        [this](
            const layoutstate::NetworkCheckTrigger *previous, const layoutstate::NetworkCheckTrigger &now) {
            const std::optional<layoutstate::NetworkCheckTrigger> before
                = previous != nullptr ? std::optional(*previous) : std::nullopt;
            if (layoutstate::startsNetworkCheck(before, now)) {
                m_detection.startCheck();
            }
        },
        state::Delivery::Immediate);

    window.installEventFilter(this);
    if (window.windowHandle() != nullptr) {
        m_nativeWindow = window.windowHandle();
        m_nativeWindow->installEventFilter(this);
    }
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { followWindow(Lifecycle::detached); });
}

void AppStateManager::log(const QString &line, model::LogLevel level)
{
    m_controller.globalState().services().print().log(line, level);
}

void AppStateManager::handleLifecycle(Lifecycle state)
{
    m_current = state;
    log(QStringLiteral("AppLifecycleState.") + lifecycleName(state), model::LogLevel::info);
    switch (state) {
    case Lifecycle::paused:
    case Lifecycle::hidden:
    case Lifecycle::detached: {
        // A flush that fails loses nothing that the next one will not write.
        async::detach([](std::function<QCoro::Task<void>()> flush) -> QCoro::Task<void> {
            try {
                auto flushing = flush();
                co_await std::move(flushing);
            } catch (...) {
            }
        }(m_steps.flushLog));
        if (!m_inBackground) {
            m_inBackground = true;
            ++m_lifecycleGeneration;
            async::detach(saveInBackground());
        }
        break;
    }
    case Lifecycle::resumed: {
        const bool wasInBackground = m_inBackground;
        m_inBackground = false;
        const int generation = ++m_lifecycleGeneration;
        m_render.resume();
        if (!wasInBackground) {
            scheduleIpRetry(generation);
            break;
        }
        // After the frame under way; a pause or another resume since then wins.
        QTimer::singleShot(0, this, [this, generation] {
            if (m_inBackground || m_lifecycleGeneration != generation || m_current != Lifecycle::resumed) {
                return;
            }
            m_controller.clearDelay();
            scheduleIpRetry(generation);
        });
        break;
    }
    case Lifecycle::inactive:
        break;
    }
}

void AppStateManager::scheduleIpRetry(int generation)
{
    if (m_inBackground || m_lifecycleGeneration != generation) {
        return;
    }
    QTimer::singleShot(0, this, [this, generation] {
        if (m_inBackground || m_lifecycleGeneration != generation) {
            return;
        }
        m_detection.tryStartCheck();
    });
}

QCoro::Task<void> AppStateManager::saveInBackground()
{
    // Held here: the manager may go while the save runs; the services outlive the window.
    const auto save = m_steps.savePreferences;
    const auto &print = m_controller.globalState().services().print();
    try {
        auto saving = save();
        co_await std::move(saving);
    } catch (const std::exception &error) {
        print.log(QStringLiteral("Save preferences in background failed: ") + QString::fromUtf8(error.what()),
            model::LogLevel::warning);
    }
}

void AppStateManager::followWindow(Lifecycle state)
{
    if (state == m_current) {
        return;
    }
    handleLifecycle(state);
}

bool AppStateManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nativeWindow) {
        if (event->type() == QEvent::MouseMove) {
            m_render.resume();
        }
        return false;
    }
    if (watched != &m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
        if (m_nativeWindow == nullptr && m_window.windowHandle() != nullptr) {
            m_nativeWindow = m_window.windowHandle();
            m_nativeWindow->installEventFilter(this);
        }
        if (!m_window.isActiveWindow()) {
            followWindow(Lifecycle::inactive);
        }
        break;
    case QEvent::Hide:
        followWindow(Lifecycle::hidden);
        break;
    case QEvent::WindowStateChange:
        if (m_window.isMinimized()) {
            followWindow(Lifecycle::hidden);
        }
        break;
    case QEvent::WindowActivate:
        followWindow(Lifecycle::resumed);
        break;
    case QEvent::WindowDeactivate:
        if (m_window.isVisible() && !m_window.isMinimized()) {
            followWindow(Lifecycle::inactive);
        }
        break;
    case QEvent::ThemeChange:
        m_controller.updateBrightness();
        break;
    default:
        break;
    }
    return false;
}

} // namespace vantrel::ui::shell
