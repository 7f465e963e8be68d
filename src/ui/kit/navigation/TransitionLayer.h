#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace vantrel::ui::kit {

// Paints a transition over the live widgets it stands for: a frame is drawn
// from snapshots, so a whole page can slide, fade and scale at the cost of
// a few pixmap blits. It takes the pointer while shown, so nothing under a
// moving picture can be pressed.
class TransitionLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransitionLayer)

public:
    using Frame = std::function<void(QPainter &, const QRect &)>;

    explicit TransitionLayer(QWidget *parent);

    // Shows the layer over its parent with this frame, or repaints it.
    void showFrame(Frame frame);
    void end();
    bool isRunning() const { return static_cast<bool>(m_frame); }

    // A picture of the widget at its present size, painted even while it is
    // hidden. The widget's layout is settled first, so a page that was
    // never shown is drawn as it will look.
    static QPixmap snapshot(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Frame m_frame;
};

// Paints a snapshot at an offset, opacity and scale about an origin inside
// the picture (in the picture's own pixels).
void paintSnapshot(QPainter &painter, const QPixmap &picture, QPointF topLeft, double opacity,
    double scale = 1, QPointF origin = {});

} // namespace vantrel::ui::kit
