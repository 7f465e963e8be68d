#pragma once

#include "ui/kit/navigation/Route.h"

#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel::ui::kit {

// Consecutive tweens over [0, 1], each taking a share of the input equal to
// its weight. The flipped sequence keeps the tweens in order and takes their
// weights in reverse, which is how a closing container transform replays the
// opening's timing backwards.
class TweenSequence final {
public:
    struct Item {
        double from;
        double to;
        double weight;
    };

    explicit TweenSequence(std::vector<Item> items);

    double value(double t) const;
    TweenSequence flipped() const;
    const std::vector<Item> &items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

// The container transform's opacity timings.
TweenSequence closedOpacitySequence();
TweenSequence openOpacitySequence();

// One frame of the container transform at raw progress t: how far the box
// has grown (0 at the container, 1 at the navigator) and the opacities of
// the container's content and of the page. A normal close mirrors the curve
// and flips the sequences; a close that interrupts the opening keeps both,
// so the page runs back along the path it came without a jump.
struct ContainerFrame {
    double grown;
    double closedOpacity;
    double openOpacity;
};
ContainerFrame containerTransformFrame(double t, RouteStatus previous, RouteStatus current);

// A container that opens into a full page: its bounds grow into the
// navigator's while the page fades in over its content, and closing shrinks
// the page back into it. While the page is open the container keeps its
// place in the page below, invisible. Tab reaches it, Enter or Space opens
// it, and the keyboard comes back to it when its page closes.
class OpenContainer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenContainer)

public:
    using Open = std::function<void()>;
    using Close = std::function<void(std::optional<std::any> returnValue)>;
    using ClosedBuilder = std::function<QWidget *(Open open)>;
    using OpenBuilder = std::function<QWidget *(Close close)>;
    using OnClosed = std::function<void(std::optional<std::any>)>;

    static constexpr motion::Duration kDuration {300};

    OpenContainer(ClosedBuilder closedBuilder, OpenBuilder openBuilder, OnClosed onClosed = {},
        QWidget *parent = nullptr);

    void open();
    QWidget *closedContent() const { return m_closed; }
    // Shown (not replaced by its empty place-holder).
    bool isContentVisible() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class OpenContainerRoute;

    QCoro::Task<void> openAndWait();
    void setContentVisible(bool visible);

    ClosedBuilder m_closedBuilder;
    OpenBuilder m_openBuilder;
    OnClosed m_onClosed;
    QWidget *m_closed;
    // Drawn over the content while the keyboard is here.
    QWidget *m_focusRing;
    bool m_opening = false;
};

} // namespace vantrel::ui::kit
