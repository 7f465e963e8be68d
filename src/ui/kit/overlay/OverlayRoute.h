#pragma once

#include "i18n/LocalizedText.h"
#include "ui/kit/navigation/Route.h"

#include <QColor>
#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace vantrel::ui::kit {

class OverlayRoute;

// How a modal overlay covers what lies under it.
struct OverlayOptions {
    // The scrim's colour once fully shown; transparent draws none.
    QColor barrier = QColor(0, 0, 0, 0);
    QEasingCurve barrierCurve = QEasingCurve(QEasingCurve::Linear);
    // A press on the scrim (or Escape, or the pointer's back button) asks
    // to close the route.
    bool dismissible = true;
    // Escape and the back button ask to close the route even where a press
    // on the scrim does not (a dialog that only the pointer cannot dismiss).
    bool escapeDismisses = false;
    // What lies behind the scrim is shown blurred.
    bool blur = false;
    // The scrim's spoken name, in the language of now.
    i18n::TextOf barrierLabel;
};

// The layer a modal route puts over its navigator: it draws the scrim (and
// the blurred picture of what is under it), keeps the pointer and the
// keyboard to itself, cycles Tab inside the content, and turns Escape, the
// pointer's back button and a press outside the content into a back request.
class OverlayLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayLayer)

public:
    explicit OverlayLayer(OverlayRoute &route);

    QWidget *content() const;
    void placeContent();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OverlayRoute &m_route;
};

// A modal route whose content sits on an OverlayLayer. The content's
// entrance and exit are painted from a picture of it; the live content
// shows once it has arrived. Focus moves into the content and, when the
// route closes, back to where it was.
class OverlayRoute : public Route {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayRoute)

public:
    OverlayRoute(RouteKind kind, QWidget *content, OverlayOptions options, motion::Duration enter,
        motion::Duration exit);

    QWidget *content() const { return m_content; }
    OverlayLayer *layer() const { return m_layer; }
    const OverlayOptions &options() const { return m_options; }
    // The blurred picture of what lies behind, when the options ask for one.
    const QPixmap &backdrop() const { return m_backdrop; }
    bool isAnimating() const;

    // Where the content goes inside the area the layer covers.
    virtual QRect placeContent(const QRect &area) const = 0;
    // One frame of the content's entrance or exit at progress t.
    virtual void paintContent(
        QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const = 0;
    // The part of the layer the content answers for; a press elsewhere is a
    // press on the scrim.
    virtual QRect contentArea() const;

protected:
    void onPushed() override;
    void onPopped() override;
    void onProgress(double progress) override;
    void onSettled(bool shown) override;

    // The content's preferred height for a width.
    static int preferredHeight(const QWidget *content, int width);

private:
    friend class OverlayLayer;

    QPointer<QWidget> m_content;
    OverlayOptions m_options;
    OverlayLayer *m_layer;
    QPixmap m_picture;
    QPixmap m_backdrop;
    QPointer<QWidget> m_returnFocus;
};

// The first widget inside that Tab would reach, or null.
QWidget *firstFocusable(QWidget *root);

} // namespace vantrel::ui::kit
