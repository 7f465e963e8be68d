#pragma once

#include "async/Throttler.h"
#include "model/Enums.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractAnimation;
class QTimer;
class QWidget;

namespace vantrel::ui::kit {

// Stops frame production while the window is hidden or minimised: the
// window stops painting, and the kit's animations and live timers inside it
// halt. A pause takes effect 5 s after it is asked for, so a quick hide and
// show never stops anything.
class Render final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Render)

public:
    using Log = std::function<void(const QString &)>;
    static constexpr async::Duration pauseDelay {5000};

    Render(async::Throttler<model::FunctionTag> &throttler, QWidget *window, Log log);

    // Schedules the pause; while one is pending further calls change nothing.
    void pause();
    // Cancels a pending pause and restores rendering at once.
    void resume();
    // Renders now and, when the window is hidden or minimised, pauses again
    // 5 s later (a tray menu click).
    void active();

    bool isPaused() const { return m_paused; }

private:
    void doPause();
    void doResume();

    async::Throttler<model::FunctionTag> &m_throttler;
    QPointer<QWidget> m_window;
    Log m_log;
    bool m_paused = false;
    QList<QPointer<QAbstractAnimation>> m_heldAnimations;
    QList<QPointer<QTimer>> m_heldTimers;
};

} // namespace vantrel::ui::kit
