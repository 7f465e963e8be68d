#pragma once

#include <QPointer>
#include <QScrollBar>

class QAbstractScrollArea;
class QMouseEvent;
class QTimer;
class QVariantAnimation;

namespace vantrel::ui::kit {

class ThemeListener;

// The client's look and handling of a scroll bar: 6 thick with round ends,
// a thumb that can be dragged and a track that pages when clicked. Unless
// asked to stay, the thumb shows while the content moves or the pointer is
// over the bar and fades out shortly after. It is given to a bar that
// exists, so everything already connected to that bar stays connected.
class CommonScrollBarLook final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonScrollBarLook)

public:
    static constexpr int kThickness = 6;
    static constexpr double kRadius = 6;

    // Gives the bar the client's look, once; answers the bar's look.
    static CommonScrollBarLook *apply(QScrollBar *bar);
    // The bar's look, or null while it has the system's.
    static CommonScrollBarLook *of(const QScrollBar *bar);

    void setThumbVisibility(bool always);
    void setTrackVisibility(bool always);
    // How much of the thumb shows now, 0 to 1.
    double thumbOpacity() const { return m_opacity; }
    QRect thumbRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CommonScrollBarLook(QScrollBar *bar);

    void paint();
    // The thumb and track are ours, so the pointer is too: the style's
    // idea of where the thumb is does not match what is painted.
    void press(const QMouseEvent *event);
    void move(const QMouseEvent *event);
    void release();
    void reveal();
    void fadeTo(double target);

    QScrollBar *m_bar;
    bool m_thumbAlways = false;
    bool m_trackAlways = false;
    bool m_hovered = false;
    // Where in the thumb it was grabbed, along the bar.
    int m_grab = -1;
    double m_opacity = 0;
    QTimer *m_idle;
    QPointer<QVariantAnimation> m_fade;
    ThemeListener *m_listener = nullptr;
};

// A scroll bar made with the client's look from the start.
class CommonScrollBar final : public QScrollBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonScrollBar)

public:
    static constexpr int kThickness = CommonScrollBarLook::kThickness;
    static constexpr double kRadius = CommonScrollBarLook::kRadius;

    explicit CommonScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    void setThumbVisibility(bool always) { m_look->setThumbVisibility(always); }
    void setTrackVisibility(bool always) { m_look->setTrackVisibility(always); }
    double thumbOpacity() const { return m_look->thumbOpacity(); }
    QRect thumbRect() const { return m_look->thumbRect(); }

    QSize sizeHint() const override;

private:
    CommonScrollBarLook *m_look;
};

struct ScrollBehaviorOptions {
    // Leave out the scroll bar (content that draws its own).
    bool hiddenBar = false;
    // Leave the vertical bar as the area set it up (the client's bar given by
    // the area itself): only the drag is added.
    bool ownBar = false;
};

// The one list of areas the mouse does not drag, because there a press and
// move selects text: text fields and areas (read-only ones included) and the
// code editor. Answers why, or null when the mouse drags the area. Selectable
// text inside an area that drags is not on it: a drag that starts on that
// text selects it, a drag anywhere else moves the area.
const char *whyMouseDoesNotDrag(const QAbstractScrollArea *area);

// The client's scrolling for a scroll area: the client's look on its vertical
// scroll bar (unless hidden, or turned off by a row that scrolls only
// sideways), no bar for sideways scrolling, and drags by any
// pointer moving the content with momentum, stopping hard at the ends, except
// on the areas named above and a drag that starts on selectable text, which
// selects it.
void applyBaseScrollBehavior(QAbstractScrollArea *area, ScrollBehaviorOptions options = {});

// Whether an area already has its scrolling chosen (applied above).
bool hasScrollBehavior(const QAbstractScrollArea *area);

// The client's scrolling for every scroll area of the process, as each is
// first shown: an area that chose a variant above keeps it, every other one
// gets the base behaviour, and an area that gave itself the client's bar
// keeps it and gains the drag. It lasts as long as the returned object (the
// program keeps it for its whole run; tests scope it).
class BaseScrollBehaviorInstallation final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseScrollBehaviorInstallation)

public:
    BaseScrollBehaviorInstallation();
    ~BaseScrollBehaviorInstallation() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace vantrel::ui::kit
