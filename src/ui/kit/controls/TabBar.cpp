/*
 * Lays out, scrolls and paints a row of text tabs with one of them chosen. Tab places are worked
 * out from the labels on demand, in content coordinates; m_offset turns them into widget
 * coordinates and is changed only through setOffset, which keeps it in range. Clicks and keys both
 * end in setCurrentIndex, which starts the indicator's slide, scrolls the tab into view and then
 * emits the change. The slide itself only stores a start index and a progress value that
 * paintEvent blends.
 */
#include "ui/kit/controls/TabBar.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/controls/StateLayer.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace vantrel::ui::kit {

TabBar::TabBar(const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_listener(new ThemeListener(this,
          [this] {
              updateGeometry();
              update();
          }))
    , m_layer(new StateLayer(this))
{
    setAccessibleRole(this, QAccessible::PageTabList);
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

TabBarStyle TabBar::style() const
{
    return tabBarStyle(m_listener->theme());
}

void TabBar::setTabs(const QStringList &labels)
{
    m_labels = labels;
    // Keeps the chosen index where it can: index 4 becomes 2 with three labels, and the initial -1
    // becomes 0, so the first tab is chosen. This changes the choice without emitting
    // currentChanged.
    m_current = labels.isEmpty() ? -1 : std::clamp(m_current, 0, static_cast<int>(labels.size()) - 1);
    m_hovered = -1;
    // The same offset again, to clamp it to the new content width.
    setOffset(m_offset);
    updateGeometry();
    update();
}

void TabBar::setCurrentIndex(int index)
{
    // The key handler relies on this check: it passes m_current - 1 or count() - 1 unchecked, so
    // Left on the first tab does nothing and nothing wraps round.
    if (index < 0 || index >= count() || index == m_current) {
        return;
    }
    const int previous = m_current;
    m_current = index;
    setAccessibleDescription(m_labels.at(index));
    slideIndicator(previous, index);
    ensureVisible(index);
    emit currentChanged(index);
}

QRectF TabBar::tabRect(int index) const
{
    const TabBarStyle style = this->style();
    const QFontMetricsF metrics(style.label.font());
    double x = 0;
    for (int i = 0; i < count(); ++i) {
        // With a minimum of 90 and a padding of 16, a label 40 wide gives a tab of 90 and one 80
        // wide a tab of 112, which then spans 90 to 202.
        const double width
            = std::max(style.minTabWidth, metrics.horizontalAdvance(m_labels.at(i)) + 2 * style.tabPadding);
        if (i == index) {
            return QRectF(x, 0, width, style.height);
        }
        x += width;
    }
    return {};
}

double TabBar::contentWidth() const
{
    return count() == 0 ? 0 : tabRect(count() - 1).right();
}

QSize TabBar::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(contentWidth())), static_cast<int>(std::ceil(style().height)));
}

QSize TabBar::minimumSizeHint() const
{
    // One tab is enough, so a layout may squeeze the bar below its contents and the row scrolls.
    return QSize(static_cast<int>(style().minTabWidth), sizeHint().height());
}

int TabBar::tabAt(QPointF point) const
{
    const double x = point.x() + m_offset;
    for (int i = 0; i < count(); ++i) {
        const QRectF tab = tabRect(i);
        // The right edge is left out, so a point on a shared edge belongs to the right-hand tab
        // alone.
        if (x >= tab.left() && x < tab.right()) {
            return i;
        }
    }
    return -1;
}

void TabBar::setOffset(double offset)
{
    // Contents of 300 in a width of 200 allow 0 to 100. The inner max keeps the upper bound from
    // going below 0 when the row fits, which std::clamp does not allow.
    m_offset = std::clamp(offset, 0.0, std::max(0.0, contentWidth() - width()));
    update();
}

void TabBar::ensureVisible(int index)
{
    const QRectF tab = tabRect(index);
    if (tab.left() < m_offset) {
        setOffset(tab.left());
    } else if (tab.right() > m_offset + width()) {
        // Scrolls no further than needed: a tab from 250 to 350 in a width of 200 gives an offset
        // of 150.
        setOffset(tab.right() - width());
    }
}

void TabBar::slideIndicator(int from, int to)
{
    if (m_slideAnimation != nullptr) {
        m_slideAnimation->stop();
    }
    // The start is kept as an index, not as pixels, so a new font or scroll position during the
    // slide still paints in the right place.
    m_slideFrom = from;
    m_slide = 0;
    m_slideAnimation = motion::animate(this, motion::medium2, motion::emphasized(), [this, to](double t) {
        m_slide = t;
        if (t >= 1.0) {
            m_slideFrom = to;
        }
        update();
    });
}

void TabBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentIndex(m_current - 1);
        break;
    case Qt::Key_Right:
        setCurrentIndex(m_current + 1);
        break;
    case Qt::Key_Home:
        setCurrentIndex(0);
        break;
    case Qt::Key_End:
        setCurrentIndex(count() - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? tabAt(event->position()) : -1;
    update();
}

void TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    const int tab = tabAt(event->position());
    // The press and the release must hit the same tab, so dragging off cancels the click. The
    // check for 0 is needed because -1 also equals an unset m_pressed.
    if (event->button() == Qt::LeftButton && tab >= 0 && tab == m_pressed) {
        setCurrentIndex(tab);
    }
    m_pressed = -1;
    update();
}

void TabBar::mouseMoveEvent(QMouseEvent *event)
{
    const int tab = tabAt(event->position());
    if (tab != m_hovered) {
        m_hovered = tab;
        update();
    }
}

void TabBar::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void TabBar::wheelEvent(QWheelEvent *event)
{
    // A vertical wheel scrolls the row too: most mice have no other.
    const QPoint delta = event->angleDelta();
    // The larger axis wins and a tie goes to the vertical one. A usual notch of 120 moves the row
    // by 60 pixels.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (contentWidth() <= width() || step == 0) {
        // Left to the parent, so a page around a bar that fits can still scroll.
        event->ignore();
        return;
    }
    setOffset(m_offset - step / 2.0);
    event->accept();
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    // A wider bar may allow less scrolling, so the offset is clamped before the chosen tab is
    // brought back into view.
    setOffset(m_offset);
    if (m_current >= 0) {
        ensureVisible(m_current);
    }
    QWidget::resizeEvent(event);
}

void TabBar::paintEvent(QPaintEvent *)
{
    const TabBarStyle style = this->style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), style.background);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), style.divider);
    // From here on painting is in content coordinates; the background and divider above stay put
    // while the row scrolls.
    painter.translate(-m_offset, 0);
    const bool enabled = isEnabled();
    const QFontMetricsF metrics(style.label.font());

    // The layer shows on the tab under the pointer, or on the chosen one
    // while the bar has keyboard focus.
    const int layered = m_hovered >= 0 ? m_hovered : (m_pressed >= 0 ? m_pressed : m_current);
    if (enabled && layered >= 0) {
        QPainterPath shape;
        shape.addRect(tabRect(layered));
        painter.save();
        // Undoes the scroll for the layer, which is given its shape in widget coordinates: a tab
        // at 250 with an offset of 150 is passed at 100.
        painter.translate(m_offset, 0);
        QPainterPath shifted = shape.translated(-m_offset, 0);
        m_layer->paint(painter, shifted, style.stateLayer);
        painter.restore();
    }
    for (int i = 0; i < count(); ++i) {
        const QRectF tab = tabRect(i);
        QColor ink = i == m_current ? style.active : style.inactive;
        if (!enabled) {
            ink = withOpacity(style.inactive, style.states.disabled);
        }
        paintTextLine(painter, tab, style.label, m_labels.at(i), ink, Qt::AlignCenter);
    }
    if (m_current >= 0) {
        // The indicator spans the label, sliding between two tabs.
        const auto labelSpan = [&](int index) {
            const QRectF tab = tabRect(index);
            const double width = metrics.horizontalAdvance(m_labels.at(index));
            return QRectF(tab.center().x() - width / 2, 0, width, 0);
        };
        QRectF span = labelSpan(m_current);
        // setTabs may have shortened the row during a slide, so the start index is checked before
        // its label is read.
        if (m_slideFrom >= 0 && m_slideFrom < count() && m_slide < 1.0) {
            const QRectF from = labelSpan(m_slideFrom);
            span = QRectF(from.left() + (span.left() - from.left()) * m_slide, 0,
                from.width() + (span.width() - from.width()) * m_slide, 0);
        }
        const QRectF indicator(
            span.left(), height() - style.indicatorHeight, span.width(), style.indicatorHeight);
        QPainterPath path;
        // The shape reaches below the bar by one radius and the clip cuts that part off, leaving
        // only the top corners rounded.
        path.addRoundedRect(
            indicator.adjusted(0, 0, 0, style.indicatorRadius), style.indicatorRadius, style.indicatorRadius);
        painter.save();
        painter.setClipRect(QRectF(indicator.left(), indicator.top(), indicator.width(), indicator.height()));
        painter.fillPath(path, enabled ? style.active : withOpacity(style.inactive, style.states.disabled));
        painter.restore();
        if (m_layer->focusVisible()) {
            paintFocusRing(painter, tabRect(m_current), 4, style.focusRing);
        }
    }
}

} // namespace vantrel::ui::kit
