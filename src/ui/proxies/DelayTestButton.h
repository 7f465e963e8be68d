#pragma once

#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace vantrel::ui::kit {
class Fab;
} // namespace vantrel::ui::kit

namespace vantrel::ui::proxies {

// The floating button that tests the current group: it shrinks away while
// the test runs and comes back when it ends, however it ends. Presses while
// it is away do nothing.
class DelayTestButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DelayTestButton)

public:
    static constexpr int kSide = 56;
    static constexpr std::chrono::milliseconds kDuration {400};

    explicit DelayTestButton(std::function<QCoro::Task<void>()> action, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    // 1 shown, 0 gone; the curve overshoots a little past both ends.
    double shown() const { return m_shown; }
    kit::Fab *fab() const { return m_fab; }
    // The press: runs the action unless one runs.
    QCoro::Task<void> healthcheck();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animateTo(double target);

    std::function<QCoro::Task<void>()> m_action;
    kit::Fab *m_fab;
    bool m_busy = false;
    double m_shown = 1;
    QPixmap m_picture;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace vantrel::ui::proxies
