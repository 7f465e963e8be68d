#include "ui/kit/painted/CommonTabBar.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlAccessible.h"
#include "ui/kit/painted/ContinuousShape.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::kit {

namespace {

// The distance a press may wander before it is a drag rather than a tap.
constexpr double kTouchSlop = 18;
constexpr double kTextSize = 13;
constexpr motion::Duration kFadeDuration {470};
constexpr motion::Duration kWeightDuration {200};
// Opacity and weight of the outline under the thumb.
constexpr QRgb kThumbOutline = 0x0A000000;
constexpr double kThumbOutlineGrowth = 0.5;

QFont segmentFont(const QWidget *widget, int weight, std::optional<double> size)
{
    TextStyle style = themeOf(widget).text.bodyMedium();
    style.size = size.value_or(kTextSize);
    style.weight = weight;
    return style.font();
}

motion::CriticallyDampedSpring thumbSpring()
{
    return motion::CriticallyDampedSpring(0, 1, 0, SegmentedBar::kSpringStiffness);
}

// One segment as assistive technology sees it: selectable, and pressing it
// always reports, even when it is already selected. The bar paints it and
// takes its pointer input.
class Segment final : public QAbstractButton {
public:
    Segment(const QString &label, QWidget *parent)
        : QAbstractButton(parent)
    {
        setAccessibleRole(this, QAccessible::PageTab);
        setText(label);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override { }
    // The owner decides the selection; a press only reports.
    void nextCheckState() override { }
};

} // namespace

SegmentedBar::SegmentedBar(
    const QStringList &labels, std::optional<int> selected, TabBarLook look, QWidget *parent)
    : QWidget(parent)
    , m_labels(labels)
    , m_look(std::move(look))
    , m_longPress(new QTimer(this))
    , m_listener(new ThemeListener(this, [this] {
        updateGeometry();
        update();
    }))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, false);
    if (selected && (*selected < 0 || *selected >= count())) {
        selected.reset();
    }
    m_selected = selected;
    m_highlighted = selected;
    m_motion.resize(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i) {
        auto *segment = new Segment(labels[i], this);
        connect(segment, &QAbstractButton::clicked, this, [this, i] { report(i); });
        m_segments.append(segment);
        m_motion[static_cast<std::size_t>(i)].weight = (m_highlighted == i) ? 1 : 0;
        m_motion[static_cast<std::size_t>(i)].weightTo = m_motion[static_cast<std::size_t>(i)].weight;
    }
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (m_gesture == Gesture::possible) {
            m_gesture = Gesture::longPress;
        }
    });
    syncSegments();
}

SegmentedBar::~SegmentedBar() = default;

void SegmentedBar::setSelectedIndex(std::optional<int> index)
{
    if (index && (*index < 0 || *index >= count())) {
        index.reset();
    }
    m_selected = index;
    syncSegments();
    // While the thumb is in the user's hand the owner is not followed; the
    // end of the drag reconciles.
    if (thumbDragged()) {
        return;
    }
    if (m_highlighted != m_selected) {
        m_highlighted = m_selected;
        restartThumb();
    }
    update();
}

void SegmentedBar::setLabels(const QStringList &labels)
{
    if (labels.size() != m_labels.size() || labels == m_labels) {
        return;
    }
    m_labels = labels;
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setText(labels[i]);
    }
    updateGeometry();
    update();
}

void SegmentedBar::setLook(TabBarLook look)
{
    m_look = std::move(look);
    updateGeometry();
    update();
}

void SegmentedBar::setRowHeight(std::optional<double> height)
{
    m_rowHeight = height;
    updateGeometry();
    update();
}

void SegmentedBar::setLabelSize(std::optional<double> size)
{
    m_labelSize = size;
    updateGeometry();
    update();
}

void SegmentedBar::setThumbColor(QColor colour)
{
    if (m_look.thumbColor != colour) {
        m_look.thumbColor = colour;
        update();
    }
}

void SegmentedBar::setLabelColors(QList<QColor> colours)
{
    if (m_labelColours != colours) {
        m_labelColours = std::move(colours);
        update();
    }
}

QSizeF SegmentedBar::contentSize() const
{
    // Measured in the heavier weight, so a change of weight never changes
    // the size.
    const QFontMetricsF metrics(segmentFont(this, m_look.selectedWeight, m_labelSize));
    double widest = 0;
    for (const QString &label : m_labels) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    const bool icons = !m_look.selectedIcon.isEmpty()
        || std::any_of(m_look.segmentIcons.begin(), m_look.segmentIcons.end(),
            [](const QString &icon) { return !icon.isEmpty(); });
    if (icons) {
        widest += m_look.selectedIconSize + m_look.selectedIconGap;
    }
    return {widest, std::max(metrics.height(), icons ? m_look.selectedIconSize : 0)};
}

double SegmentedBar::rowHeight() const
{
    if (m_rowHeight) {
        return *m_rowHeight;
    }
    return std::max(kMinRowHeight, contentSize().height());
}

QRectF SegmentedBar::rowRect() const
{
    const QRectF inner = QRectF(rect()).marginsRemoved(m_look.insets.toMarginsF());
    return {inner.left(), inner.top(), inner.width(), rowHeight()};
}

double SegmentedBar::segmentWidth() const
{
    // The bar takes the width it is given, so every segment gets an equal
    // share of it whatever its content.
    const int n = count();
    if (n == 0) {
        return 0;
    }
    return std::max(0.0, (rowRect().width() - kSeparator * (n - 1)) / n);
}

int SegmentedBar::visualIndex(int index) const
{
    return layoutDirection() == Qt::RightToLeft ? count() - 1 - index : index;
}

QRectF SegmentedBar::segmentRect(int index) const
{
    const QRectF row = rowRect();
    const double w = segmentWidth();
    return {row.left() + visualIndex(index) * (w + kSeparator), row.top(), w, row.height()};
}

int SegmentedBar::indexAt(double x) const
{
    const QRectF row = rowRect();
    const double w = segmentWidth();
    int visual = count() - 1;
    for (int i = 0; i < count(); ++i) {
        if (row.left() + i * (w + kSeparator) + w >= x) {
            visual = i;
            break;
        }
    }
    return visualIndex(visual);
}

QSize SegmentedBar::sizeHint() const
{
    const QSizeF content = contentSize();
    const int n = count();
    const double width = (content.width() + kContentRoom) * n + kSeparator * std::max(0, n - 1);
    return {static_cast<int>(std::ceil(width)) + m_look.insets.left() + m_look.insets.right(),
        static_cast<int>(std::ceil(rowHeight())) + m_look.insets.top() + m_look.insets.bottom()};
}

QSize SegmentedBar::minimumSizeHint() const
{
    return {m_look.insets.left() + m_look.insets.right() + count() * 2,
        static_cast<int>(std::ceil(rowHeight())) + m_look.insets.top() + m_look.insets.bottom()};
}

void SegmentedBar::syncSegments()
{
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setChecked(m_selected == i);
        m_segments[i]->setGeometry(segmentRect(i).toAlignedRect());
    }
}

void SegmentedBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncSegments();
}

void SegmentedBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        syncSegments();
        update();
    }
}

// Gestures ------------------------------------------------------------------

void SegmentedBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || count() == 0) {
        return;
    }
    // While the thumb is dragged a further pointer is not taken.
    if (thumbDragged()) {
        return;
    }
    m_gesture = Gesture::possible;
    m_downAt = event->position();
    m_longPress->start();
    onDown(event->position());
}

void SegmentedBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_gesture == Gesture::possible) {
        const QPointF moved = at - m_downAt;
        if (std::hypot(moved.x(), moved.y()) <= kTouchSlop) {
            return;
        }
        m_longPress->stop();
        if (std::abs(moved.x()) < std::abs(moved.y())) {
            // A vertical move belongs to whatever scrolls around the bar.
            m_gesture = Gesture::none;
            onCancel();
            return;
        }
        m_gesture = Gesture::drag;
    }
    if (m_gesture == Gesture::drag || m_gesture == Gesture::longPress) {
        onUpdate(at);
    }
}

void SegmentedBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_longPress->stop();
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    if (gesture == Gesture::possible) {
        // The tap wins; the drag that began with the press is dropped.
        onTapUp(event->position());
        onCancel();
    } else if (gesture == Gesture::drag || gesture == Gesture::longPress) {
        onEnd();
    }
}

void SegmentedBar::keyPressEvent(QKeyEvent *event)
{
    const int n = count();
    if (n == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int cursor = m_keyIndex.value_or(m_highlighted.value_or(0));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool forward = (event->key() == Qt::Key_Right) != rtl;
        const int to = std::clamp(cursor + (forward ? 1 : -1), 0, n - 1);
        m_keyIndex = to;
        update();
        if (to != m_selected) {
            report(to);
        }
        return;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cursor != m_selected) {
            report(cursor);
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SegmentedBar::onDown(QPointF at)
{
    const int v = indexAt(at.x());
    m_startedOnSelected = (m_highlighted == v);
    setPressed(v);
    if (thumbDragged()) {
        playThumbScale(true);
    }
}

void SegmentedBar::onUpdate(QPointF at)
{
    const int v = indexAt(at.x());
    if (thumbDragged()) {
        setPressed(v);
        moveHighlight(v);
    } else {
        setPressed(draggedTooFar(at) ? std::nullopt : std::optional<int>(v));
    }
}

void SegmentedBar::onEnd()
{
    if (thumbDragged()) {
        playThumbScale(false);
        if (m_highlighted && m_highlighted != m_selected) {
            report(*m_highlighted);
        }
    } else if (m_pressed) {
        moveHighlight(*m_pressed);
        if (m_highlighted != m_selected) {
            report(*m_highlighted);
        }
    }
    m_startedOnSelected.reset();
    setPressed(std::nullopt);
}

void SegmentedBar::onCancel()
{
    if (thumbDragged()) {
        playThumbScale(false);
    }
    m_startedOnSelected.reset();
    setPressed(std::nullopt);
}

void SegmentedBar::onTapUp(QPointF at)
{
    if (thumbDragged()) {
        return;
    }
    const int v = indexAt(at.x());
    setPressed(std::nullopt);
    if (v != m_selected) {
        report(v);
    }
}

bool SegmentedBar::draggedTooFar(QPointF at) const
{
    const QPointF d = at - QPointF(width() / 2.0, height() / 2.0);
    const double dx = std::max(0.0, std::abs(d.x()) - width() / 2.0);
    const double dy = std::max(0.0, std::abs(d.y()) - height() / 2.0);
    return dx * dx + dy * dy > kCancelDistanceSquared;
}

void SegmentedBar::report(int index)
{
    emit chosen(index);
}

// Motion ---------------------------------------------------------------------

void SegmentedBar::animateMember(int index, double SegmentMotion::*value, double SegmentMotion::*target,
    QPointer<QVariantAnimation> SegmentMotion::*run, double to, motion::Duration duration)
{
    SegmentMotion &motion = m_motion[static_cast<std::size_t>(index)];
    if (qFuzzyCompare(1 + motion.*target, 1 + to)) {
        return;
    }
    motion.*target = to;
    if (motion.*run != nullptr) {
        (motion.*run)->stop();
    }
    const double from = motion.*value;
    motion.*run = motion::animate(this, duration, motion::ease(), [this, index, value, from, to](double t) {
        m_motion[static_cast<std::size_t>(index)].*value = from + (to - from) * t;
        update();
    });
}

void SegmentedBar::setPressed(std::optional<int> index)
{
    m_pressed = index;
    const bool dragged = thumbDragged();
    for (int i = 0; i < count(); ++i) {
        SegmentMotion &motion = m_motion[static_cast<std::size_t>(i)];
        const bool pressed = (index == i);
        const bool highlighted = (m_highlighted == i);
        animateMember(i, &SegmentMotion::opacity, &SegmentMotion::opacityTo, &SegmentMotion::opacityRun,
            (pressed && !highlighted) ? kPressedOpacity : 1.0, kFadeDuration);
        animateMember(i, &SegmentMotion::weight, &SegmentMotion::weightTo, &SegmentMotion::weightRun,
            highlighted ? 1.0 : 0.0, kWeightDuration);
        const bool scaled = pressed && highlighted && dragged;
        if (scaled != motion.scaled) {
            motion.scaled = scaled;
            if (motion.scaleRun != nullptr) {
                motion.scaleRun->stop();
            }
            const double from = motion.contentScale;
            const double to = scaled ? kDragScale : 1.0;
            motion.scaleRun = motion::animateSpring(this, thumbSpring(), [this, i, from, to](double t) {
                m_motion[static_cast<std::size_t>(i)].contentScale = from + (to - from) * t;
                update();
            });
        }
    }
    update();
}

void SegmentedBar::moveHighlight(int index)
{
    if (m_highlighted == index) {
        return;
    }
    m_highlighted = index;
    restartThumb();
}

void SegmentedBar::restartThumb()
{
    if (m_thumbRun != nullptr) {
        m_thumbRun->stop();
    }
    m_tween.reset();
    m_tweenFloor = 0;
    m_thumbProgress = 0;
    m_thumbRun = motion::animateSpring(this, thumbSpring(), [this](double t) {
        m_thumbProgress = t;
        update();
    });
    // The text weights follow the highlight.
    setPressed(m_pressed);
}

void SegmentedBar::playThumbScale(bool shrink)
{
    if (m_scaleRun != nullptr) {
        m_scaleRun->stop();
    }
    const double from = m_thumbScale;
    const double to = shrink ? kDragScale : 1.0;
    m_scaleRun = motion::animateSpring(this, thumbSpring(), [this, from, to](double t) {
        m_thumbScale = from + (to - from) * t;
        update();
    });
}

// Painting -------------------------------------------------------------------

QRectF SegmentedBar::targetThumbRect() const
{
    return segmentRect(*m_highlighted).adjusted(-kThumbOverhang, 0, kThumbOverhang, 0);
}

QRectF SegmentedBar::boundedThumbRect(const QRectF &rect) const
{
    const QRectF first = segmentRect(visualIndex(0));
    const QRectF last = segmentRect(visualIndex(count() - 1));
    const double left = std::max(rect.left(), first.left() - kThumbOverhang);
    const double right = std::min(rect.right(), last.right() + kThumbOverhang);
    return {QPointF(left, first.top()), QPointF(right, first.bottom())};
}

QRectF SegmentedBar::currentThumbAt(double t)
{
    const QRectF target = targetThumbRect();
    const bool running = m_thumbRun != nullptr && m_thumbRun->state() == QAbstractAnimation::Running;
    if (!running) {
        m_tween.reset();
        return target;
    }
    const auto lerp = [](const QRectF &a, const QRectF &b, double s) {
        return QRectF(a.left() + (b.left() - a.left()) * s, a.top() + (b.top() - a.top()) * s,
            a.width() + (b.width() - a.width()) * s, a.height() + (b.height() - a.height()) * s);
    };
    if (!m_tween || m_tween->second != target) {
        // A new target mid-run (a resize, another highlight): continue from
        // where the thumb is and arrive together with the spring.
        const QRectF from = boundedThumbRect(m_thumbRect.value_or(target));
        m_tweenFloor = m_tween ? std::min(t, 0.999999) : 0;
        m_tween = std::make_pair(from, target);
    }
    const double s = m_tweenFloor > 0 ? (t - m_tweenFloor) / (1 - m_tweenFloor) : t;
    return lerp(m_tween->first, m_tween->second, s);
}

void SegmentedBar::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath bar = continuousRoundedRect(QRectF(rect()), m_look.barRadius);
    painter.setClipPath(bar);
    if (m_look.backgroundColor.isValid()) {
        painter.fillPath(bar, m_look.backgroundColor);
    }

    if (!m_highlighted || count() == 0) {
        m_thumbRect.reset();
    } else {
        const QRectF unscaled = currentThumbAt(m_thumbProgress);
        m_thumbRect = unscaled;
        const double s = m_thumbScale;
        const double w = unscaled.width();
        const int visual = visualIndex(*m_highlighted);
        double shift = 0;
        if (visual == 0) {
            shift = w - w * s;
        } else if (visual == count() - 1) {
            shift = w * s - w;
        }
        const QPointF centre(unscaled.center().x() - shift / 2, unscaled.center().y());
        QRectF thumb(0, 0, w * s, unscaled.height() * s);
        thumb.moveCenter(centre);
        const double grow = kThumbOutlineGrowth;
        painter.fillPath(
            continuousRoundedRect(thumb.adjusted(-grow, -grow, grow, grow), m_look.thumbRadius + grow),
            QColor::fromRgba(kThumbOutline));
        painter.fillPath(continuousRoundedRect(thumb, m_look.thumbRadius), m_look.thumbColor);
    }

    const QColor text
        = m_look.labelColor.isValid() ? m_look.labelColor : theme.color(colour::Role::onSurface);
    const QColor selectedText = m_look.selectedLabelColor.isValid() ? m_look.selectedLabelColor : text;
    const QFont regular = segmentFont(this, 500, m_labelSize);
    const QFont bold = segmentFont(this, m_look.selectedWeight, m_labelSize);
    for (int i = 0; i < count(); ++i) {
        const SegmentMotion &motion = m_motion[static_cast<std::size_t>(i)];
        const QRectF box = segmentRect(i);
        painter.save();
        const int visual = visualIndex(i);
        QPointF anchor = box.center();
        Qt::Alignment align = Qt::AlignCenter;
        if (visual == 0) {
            anchor.setX(box.left());
        } else if (visual == count() - 1) {
            anchor.setX(box.right());
        }
        painter.translate(anchor);
        painter.scale(motion.contentScale, motion.contentScale);
        painter.translate(-anchor);
        // The weight change is a cross-fade of the two weights.
        const auto drawWeight = [&](const QFont &font, double share) {
            if (share <= 0.001) {
                return;
            }
            painter.setFont(font);
            painter.setOpacity(motion.opacity * share);
            const QColor own = m_labelColours.value(i);
            const bool selected = m_selected == i;
            const QColor colour = own.isValid() ? own : (selected ? selectedText : text);
            painter.setPen(colour);
            QString icon = m_look.segmentIcons.value(i);
            if (icon.isEmpty() && selected) {
                icon = m_look.selectedIcon;
            }
            if (icon.isEmpty()) {
                painter.drawText(box, static_cast<int>(align), m_labels[i]);
                return;
            }
            // The icon and the text centred together.
            const double size = m_look.selectedIconSize;
            const double textWidth = QFontMetricsF(font).horizontalAdvance(m_labels[i]);
            const double left = box.center().x() - (size + m_look.selectedIconGap + textWidth) / 2;
            paintIcon(painter, QRectF(left, box.center().y() - size / 2, size, size), icon, colour);
            const double textLeft = left + size + m_look.selectedIconGap;
            painter.drawText(QRectF(textLeft, box.top(), box.right() - textLeft, box.height()),
                static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter), m_labels[i]);
        };
        drawWeight(regular, 1 - motion.weight);
        drawWeight(bold, motion.weight);
        painter.restore();
    }
    if (hasFocus() && count() > 0) {
        const int cursor = m_keyIndex.value_or(m_highlighted.value_or(0));
        // Arrow keys choose at once, so the ring mostly sits on the thumb: there it takes the
        // colour chosen to read on the thumb, elsewhere the primary that reads on the bar.
        const bool onThumb = m_highlighted == cursor;
        painter.setOpacity(1);
        painter.setPen(QPen(onThumb ? selectedText : theme.color(colour::Role::primary), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(
            continuousRoundedRect(segmentRect(cursor).adjusted(1, 1, -1, -1), m_look.thumbRadius));
    }
}

} // namespace vantrel::ui::kit
