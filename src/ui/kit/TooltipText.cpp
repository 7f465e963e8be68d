#include "ui/kit/TooltipText.h"

#include "ui/kit/Measure.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Styles.h"
#include "ui/kit/ThemeScope.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTimer>

#include <cmath>

namespace vantrel::ui::kit {

TooltipBubble::TooltipBubble(const QString &message, QWidget *anchor)
    : QWidget(anchor->window())
    , m_message(message)
    , m_anchor(anchor)
{
    setObjectName(QStringLiteral("tooltipBubble"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(message);
    anchor->installEventFilter(this);
    connect(anchor, &QObject::destroyed, this, [this] { dismiss(); });
    place();
}

void TooltipBubble::dismiss()
{
    hide();
    deleteLater();
}

bool TooltipBubble::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_anchor) {
        switch (event->type()) {
        case QEvent::Hide:
            dismiss();
            break;
        case QEvent::ParentChange:
            if (m_anchor->window() != parentWidget()) {
                dismiss();
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The message may be any length: it wraps at the style's width (inside a
// long word too) rather than being cut, since the bubble exists to show
// the text in full.
constexpr int kWrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

QSizeF wrappedTextSize(const TooltipStyle &style, const QString &message)
{
    const QFontMetricsF metrics(style.text.font());
    const double oneLine = metrics.horizontalAdvance(message);
    if (oneLine <= style.maxWidth) {
        return {oneLine, style.text.lineHeight};
    }
    const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, style.maxWidth, 1e6), kWrapFlags, message);
    return {std::min(std::ceil(wrapped.width()), style.maxWidth),
        std::max(wrapped.height(), style.text.lineHeight)};
}

} // namespace

void TooltipBubble::place()
{
    const TooltipStyle style = tooltipStyle(themeOf(this));
    const QSizeF text = wrappedTextSize(style, m_message);
    const QSizeF size(text.width() + style.padding.left() + style.padding.right(),
        text.height() + style.padding.top() + style.padding.bottom());
    const QRect host = parentWidget()->rect();
    QPointF topLeft;
    if (m_anchor != nullptr) {
        const QPoint anchorTop = m_anchor->mapTo(parentWidget(), QPoint(m_anchor->width() / 2, 0));
        topLeft = QPointF(anchorTop.x() - size.width() / 2, anchorTop.y() - style.gap - size.height());
    }
    // Kept inside the window: shown above, but never cut by its top.
    topLeft.setX(std::clamp(topLeft.x(), 0.0, std::max(0.0, host.width() - size.width())));
    topLeft.setY(std::max(0.0, topLeft.y()));
    setGeometry(QRectF(topLeft, size).toAlignedRect());
    raise();
}

void TooltipBubble::paintEvent(QPaintEvent *)
{
    const TooltipStyle style = tooltipStyle(themeOf(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), style.radius, style.radius);
    painter.fillPath(shape, style.background);
    const QRectF box = QRectF(rect()).marginsRemoved(style.padding);
    if (wrappedTextSize(style, m_message).height() <= style.text.lineHeight) {
        paintTextLine(
            painter, box, style.text, m_message, style.background, Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    painter.setFont(style.text.font());
    painter.setPen(style.text.color.value_or(style.background));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | kWrapFlags, m_message);
}

TooltipText::TooltipText(const QString &text, std::optional<TextStyle> style, QWidget *parent)
    : TextPart(text, std::move(style), parent)
    , m_longPress(new QTimer(this))
{
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(m_longPress, &QTimer::timeout, this, [this] { showTooltip(); });
}

double TooltipText::textWidth() const
{
    // The theme's styles are already at the text scale.
    return layOutText(text(), effectiveStyle(), 1).width();
}

bool TooltipText::isCut() const
{
    return textWidth() > width();
}

QSize TooltipText::sizeHint() const
{
    return QSize(
        static_cast<int>(std::ceil(textWidth())), static_cast<int>(std::ceil(effectiveStyle().lineHeight)));
}

void TooltipText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTextLine(painter, QRectF(rect()), effectiveStyle(), text(), palette().color(QPalette::WindowText));
}

void TooltipText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isCut()) {
        m_longPress->start();
    }
    QWidget::mousePressEvent(event);
}

void TooltipText::mouseReleaseEvent(QMouseEvent *event)
{
    endLongPress();
    QWidget::mouseReleaseEvent(event);
}

void TooltipText::hideEvent(QHideEvent *event)
{
    // A press that began before the text was hidden never ends here.
    endLongPress();
    TextPart::hideEvent(event);
}

void TooltipText::endLongPress()
{
    m_longPress->stop();
    if (m_bubble != nullptr) {
        m_bubble->hide();
        m_bubble->deleteLater();
        m_bubble = nullptr;
    }
}

void TooltipText::showTooltip()
{
    if (m_bubble == nullptr) {
        m_bubble = new TooltipBubble(text(), this);
    }
    m_bubble->show();
    emit tooltipShown();
}

} // namespace vantrel::ui::kit
