#include "ui/kit/navigation/OpenContainer.h"

#include "ui/kit/Paint.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/TransitionLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::ui::kit {

TweenSequence::TweenSequence(std::vector<Item> items)
    : m_items(std::move(items))
{
}

double TweenSequence::value(double t) const
{
    if (m_items.empty()) {
        return 0;
    }
    t = std::clamp(t, 0.0, 1.0);
    double start = 0;
    for (const Item &item : m_items) {
        const double end = start + item.weight;
        if (t <= end || &item == &m_items.back()) {
            const double local = item.weight > 0 ? std::clamp((t - start) / item.weight, 0.0, 1.0) : 1.0;
            return item.from + (item.to - item.from) * local;
        }
        start = end;
    }
    return m_items.back().to;
}

TweenSequence TweenSequence::flipped() const
{
    std::vector<Item> items = m_items;
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
        items[i].weight = m_items[n - 1 - i].weight;
    }
    return TweenSequence(std::move(items));
}

TweenSequence closedOpacitySequence()
{
    return TweenSequence({{1.0, 1.0, 1.0}});
}

TweenSequence openOpacitySequence()
{
    return TweenSequence({{0.0, 0.0, 0.2}, {0.0, 1.0, 0.2}, {1.0, 1.0, 0.6}});
}

ContainerFrame containerTransformFrame(double t, RouteStatus previous, RouteStatus current)
{
    const auto running = [](RouteStatus s) { return s == RouteStatus::forward || s == RouteStatus::reverse; };
    const bool interrupted = running(previous) && running(current);
    const bool flip = current == RouteStatus::reverse && !interrupted;
    const QEasingCurve curve = motion::legacy();
    const double grown = flip ? 1.0 - curve.valueForProgress(1.0 - t) : curve.valueForProgress(t);
    const TweenSequence closed = flip ? closedOpacitySequence().flipped() : closedOpacitySequence();
    const TweenSequence open = flip ? openOpacitySequence().flipped() : openOpacitySequence();
    return {grown, closed.value(t), open.value(t)};
}

// The page of an open container: painted as a box morphing between the
// container's bounds and the navigator's until it has arrived.
class OpenContainerRoute final : public Route {
public:
    OpenContainerRoute(OpenContainer &container, QWidget *page)
        : Route(RouteKind::page, page, OpenContainer::kDuration, OpenContainer::kDuration)
        , m_container(&container)
    {
    }

    ~OpenContainerRoute() override
    {
        // Removed without its closing run: the container shows again after
        // the next frame.
        if (m_container && !m_container->isContentVisible()) {
            QPointer<OpenContainer> container = m_container;
            QTimer::singleShot(0, container, [container] {
                if (container) {
                    container->setContentVisible(true);
                }
            });
        }
    }

protected:
    void onPushed() override
    {
        measure();
        m_page = TransitionLayer::snapshot(host());
        m_container->setContentVisible(false);
    }

    void onPopped() override
    {
        // The page below may have scrolled or been resized meanwhile.
        measure();
        m_page = TransitionLayer::snapshot(host());
    }

    void onProgress(double t) override
    {
        const ContainerFrame frame = containerTransformFrame(t, previousStatus(), status());
        const double curved = frame.grown;
        const QRectF end(QPointF(0, 0), navigator()->size());
        const QRectF box(m_begin.topLeft() + (end.topLeft() - m_begin.topLeft()) * curved,
            m_begin.size() + (end.size() - m_begin.size()) * curved);
        const double closedOpacity = frame.closedOpacity;
        const double openOpacity = frame.openOpacity;
        const QColor surface = themeOf(navigator()).color(colour::Role::surface);
        const double scale = m_begin.width() > 0 ? box.width() / m_begin.width() : 1.0;
        navigator()->transitionLayer()->showFrame(
            [below = m_below, closed = m_closed, page = m_page, box, surface, closedOpacity, openOpacity,
                scale](QPainter &painter, const QRect &) {
                paintSnapshot(painter, below, QPointF(0, 0), 1.0);
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                QPainterPath clip;
                clip.addRect(box);
                painter.setClipPath(clip);
                painter.fillRect(box, surface);
                paintSnapshot(painter, closed, box.topLeft(), closedOpacity, scale);
                paintSnapshot(painter, page, box.topLeft(), openOpacity);
                painter.restore();
            });
    }

    void onSettled(bool shown) override
    {
        navigator()->transitionLayer()->end();
        if (!shown && m_container) {
            m_container->setContentVisible(true);
        }
    }

private:
    void measure()
    {
        if (!m_container) {
            return;
        }
        Navigator *nav = navigator();
        m_begin = QRectF(QPointF(m_container->mapTo(nav, QPoint(0, 0))), QSizeF(m_container->size()));
        const bool wasVisible = m_container->isContentVisible();
        m_container->setContentVisible(true);
        m_closed = TransitionLayer::snapshot(m_container->closedContent());
        m_container->setContentVisible(wasVisible);
        m_below = belowPicture();
    }

    QPixmap belowPicture() const
    {
        const QList<Route *> stack = navigator()->routes();
        const qsizetype index = stack.indexOf(const_cast<OpenContainerRoute *>(this));
        const qsizetype from = index < 0 ? stack.size() - 1 : index - 1;
        for (qsizetype i = from; i >= 0; --i) {
            if (stack[i]->isOpaque()) {
                return TransitionLayer::snapshot(stack[i]->host());
            }
        }
        return {};
    }

    QPointer<OpenContainer> m_container;
    QRectF m_begin;
    QPixmap m_below;
    QPixmap m_closed;
    QPixmap m_page;
};

namespace {

// The container's focus ring, above the content that covers the container.
class ContainerFocusRing final : public QWidget {
public:
    explicit ContainerFocusRing(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()), 0, themeOf(this).color(colour::Role::secondary));
    }
};

} // namespace

OpenContainer::OpenContainer(
    ClosedBuilder closedBuilder, OpenBuilder openBuilder, OnClosed onClosed, QWidget *parent)
    : QWidget(parent)
    , m_closedBuilder(std::move(closedBuilder))
    , m_openBuilder(std::move(openBuilder))
    , m_onClosed(std::move(onClosed))
    , m_closed(m_closedBuilder([this] { open(); }))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy = m_closed->sizePolicy();
    // Hidden while its page is open, the content still holds its place.
    policy.setRetainSizeWhenHidden(true);
    m_closed->setSizePolicy(policy);
    layout->addWidget(m_closed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The row's own name is what a screen reader says for the container.
    if (accessibleName().isEmpty()) {
        setAccessibleName(m_closed->accessibleName());
    }
    m_focusRing = new ContainerFocusRing(this);
}

bool OpenContainer::isContentVisible() const
{
    return !m_closed->isHidden();
}

void OpenContainer::setContentVisible(bool visible)
{
    m_closed->setVisible(visible);
}

void OpenContainer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void OpenContainer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
    }
}

void OpenContainer::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()
        && event->modifiers() == Qt::NoModifier) {
        event->accept();
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OpenContainer::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // A pointer press focuses the row too, but only the keyboard shows it.
    if (event->reason() != Qt::MouseFocusReason) {
        m_focusRing->setGeometry(rect());
        m_focusRing->raise();
        m_focusRing->show();
    }
}

void OpenContainer::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_focusRing->hide();
}

void OpenContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_focusRing->setGeometry(rect());
}

void OpenContainer::open()
{
    if (!m_opening) {
        openAndWait();
    }
}

QCoro::Task<void> OpenContainer::openAndWait()
{
    Navigator *navigator = Navigator::forPresenter(this, "OpenContainer");
    if (navigator == nullptr) {
        co_return;
    }
    m_opening = true;
    QPointer<OpenContainer> self(this);
    // Opened from the keyboard, the keyboard comes back on closing: to the
    // container, or to the part of its content that held it (a row that is
    // its own Tab stop).
    QPointer<QWidget> hadFocus;
    if (QWidget *focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused)) {
        hadFocus = focused;
    } else if (hasFocus()) {
        hadFocus = this;
    }
    // The page closes the route that holds it, whatever navigator that is.
    auto holder = std::make_shared<QPointer<QWidget>>();
    QWidget *page = m_openBuilder([holder](std::optional<std::any> value) {
        if (*holder) {
            Navigator::closeRouteOf(*holder, std::move(value));
        }
    });
    *holder = page;
    auto pushed = navigator->pushRoute(std::make_unique<OpenContainerRoute>(*this, page));
    std::optional<std::any> value = co_await pushed;
    if (!self) {
        co_return;
    }
    m_opening = false;
    if (hadFocus != nullptr && hadFocus->isVisible()) {
        hadFocus->setFocus(Qt::OtherFocusReason);
    }
    if (m_onClosed) {
        m_onClosed(std::move(value));
    }
}

} // namespace vantrel::ui::kit
