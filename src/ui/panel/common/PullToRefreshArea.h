#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QAbstractScrollArea;
class QWindow;

namespace vantrel::ui::panel {

class RefreshIndicator;

// Wraps a body so that dragging it down while it is scrolled to the top asks for a refresh:
// an indicator follows the pull and, once let go past the trigger distance, spins until the
// refresh completes. A body that cannot scroll can always be pulled.
class PullToRefreshArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullToRefreshArea)

public:
    using Refresh = std::function<QCoro::Task<void>()>;

    static constexpr double kStrokeWidth = 2.5;
    // How far the indicator travels for the finger's (or pointer's) pull: half, so it lags.
    static constexpr double kResistance = 0.5;
    static constexpr double kTriggerDistance = 64;
    static constexpr double kMaxDistance = 96;
    static constexpr double kIndicatorSize = 40;

    PullToRefreshArea(QWidget *body, Refresh onRefresh, QWidget *parent = nullptr);
    ~PullToRefreshArea() override;

    QWidget *body() const { return m_body; }
    bool isRefreshing() const { return m_refreshing; }
    double pullDistance() const { return m_pull; }
    RefreshIndicator *indicator() const { return m_indicator; }
    // Runs the refresh as a completed pull would; nothing while one runs.
    void refresh();

signals:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watch(QObject *object);
    void watchWindow();
    bool atTop() const;
    bool underBody(QPointF global) const;
    void press(QPointF global);
    // Whether the pointer pulls now.
    bool move(QPointF global);
    // Whether it had pulled.
    bool release();
    void setPull(double distance);
    void placeIndicator();

    QWidget *m_body;
    Refresh m_onRefresh;
    RefreshIndicator *m_indicator;
    bool m_refreshing = false;
    bool m_pressed = false;
    bool m_pulling = false;
    // The press was heard from the window, which follows it to its release.
    bool m_fromWindow = false;
    // The release of a pull that reached a widget in the body is not a click.
    bool m_swallowRelease = false;
    QPointer<QWindow> m_window;
    double m_pressY = 0;
    double m_pull = 0;
};

} // namespace vantrel::ui::panel
