#pragma once

#include "async/Clock.h"
#include "async/TimerHandle.h"

#include <QWidget>

#include <functional>

namespace vantrel::ui::settings {

// A tap area around a child that runs its activation on the fifth tap in a
// row, each within a second of the one before; a longer pause starts the
// count again. The pause is measured on the given clock.
class DeveloperModeDetector final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeveloperModeDetector)

public:
    static constexpr int kTaps = 5;
    static constexpr async::Duration kResetAfter {1000};

    DeveloperModeDetector(
        QWidget *child, async::Clock &clock, std::function<void()> onActivate, QWidget *parent = nullptr);

    int count() const { return m_counter; }
    void handleTap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void resetCounter();

    async::Clock &m_clock;
    std::function<void()> m_onActivate;
    int m_counter = 0;
    // Held by the detector, so a detector that goes away takes its timer along.
    async::TimerHandle m_reset;
    bool m_pressed = false;
};

} // namespace vantrel::ui::settings
