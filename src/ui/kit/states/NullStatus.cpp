/*
 * Draws what an empty list shows: a tinted rounded frame around an SVG drawing, with one line of
 * text under it. The frame is a child widget that paints its own background, while the label is
 * painted by its parent, which reads the label's position from the frame's geometry. Moving the
 * frame in place() therefore moves the label too. Both widgets look up the theme each time they
 * paint, so a theme change needs a repaint but no stored colours to refresh.
 */
#include "ui/kit/states/NullStatus.h"

#include "ui/kit/Colors.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/states/ThemeAwareSvg.h"

#include <QPainter>

#include <cmath>

namespace vantrel::ui::kit {

using colour::Role;

namespace {

constexpr double kFrameRadius = 24;
constexpr int kLabelGap = 16;

// Measuring and painting share this style, so the height reserved for the label matches the line
// drawn in it.
TextStyle nullLabelStyle(const Theme &theme)
{
    return theme.text.titleMedium().withColor(theme.color(Role::onSurface)).toBold().toLight();
}

} // namespace

QString emptyIllustrationPath(EmptyIllustration illustration)
{
    // The switch has no default case, so a compiler can warn about a new drawing left out of it; a
    // value outside the enum keeps "data". Each name is also the asset's file name: log gives
    // ":/vantrel/kit/empty/log.svg".
    const char *name = "data";
    switch (illustration) {
    case EmptyIllustration::log:
        name = "log";
        break;
    case EmptyIllustration::proxy:
        name = "proxy";
        break;
    case EmptyIllustration::data:
        name = "data";
        break;
    case EmptyIllustration::profile:
        name = "profile";
        break;
    case EmptyIllustration::script:
        name = "script";
        break;
    case EmptyIllustration::rule:
        name = "rule";
        break;
    case EmptyIllustration::connection:
        name = "connection";
        break;
    }
    return QStringLiteral(":/vantrel/kit/empty/%1.svg").arg(QLatin1String(name));
}

EmptyIllustrationFrame::EmptyIllustrationFrame(const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_drawing(new ThemeAwareSvg(path, this))
{
    m_listener = new ThemeListener(this, [this] { update(); });
    setFixedSize(ThemeAwareSvg::kSide, ThemeAwareSvg::kSide);
    // Needs the fixed size set just above, since rect() is read once here and no resize handler
    // repeats it.
    m_drawing->setGeometry(rect());
}

QColor EmptyIllustrationFrame::fill() const
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    return blendOver(
        theme.color(Role::primary), theme.color(Role::surfaceContainerLow), theme.dark() ? 0.14 : 0.07);
}

void EmptyIllustrationFrame::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel pen, which is centred on the outline, covers
    // whole pixels and is not cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = theme.color(Role::primary);
    border.setAlphaF(0.14);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill());
    painter.drawRoundedRect(box, kFrameRadius, kFrameRadius);
}

NullStatus::NullStatus(const QString &label, EmptyIllustration illustration, QWidget *parent)
    : NullStatus(label, emptyIllustrationPath(illustration), parent)
{
}

NullStatus::NullStatus(const QString &label, const QString &illustrationPath, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_frame(new EmptyIllustrationFrame(illustrationPath, this))
{
    // The label's line height comes from the theme, so a theme change can move the frame as well
    // as recolour the text.
    m_listener = new ThemeListener(this, [this] {
        place();
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NullStatus::setLabel(const QString &label)
{
    // A repaint is enough: the reserved height depends on the text style, not on the text.
    m_label = label;
    update();
}

double NullStatus::labelHeight() const
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    return nullLabelStyle(theme).lineHeight;
}

QSize NullStatus::sizeHint() const
{
    return {
        ThemeAwareSvg::kSide, static_cast<int>(std::ceil(ThemeAwareSvg::kSide + kLabelGap + labelHeight()))};
}

QRectF NullStatus::labelRect() const
{
    // QRect::bottom() is the last row inside the frame, hence the + 1: a frame ending at row 99
    // puts the label's top at 116.
    const QRect frame = m_frame->geometry();
    return {
        0, static_cast<double>(frame.bottom() + 1 + kLabelGap), static_cast<double>(width()), labelHeight()};
}

void NullStatus::place()
{
    const double runHeight = ThemeAwareSvg::kSide + kLabelGap + labelHeight();
    // Alignment (0, -0.25): 37.5 % of the free height above the run.
    const double top = std::max(0.0, (height() - runHeight) * 0.375);
    // With 100 px of free height the top is 37.5, rounded to 38. When the widget is shorter than
    // the run, the top stays at 0 and the label is what gets cut off.
    m_frame->move(static_cast<int>(std::round((width() - ThemeAwareSvg::kSide) / 2.0)),
        static_cast<int>(std::round(top)));
}

void NullStatus::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void NullStatus::paintEvent(QPaintEvent *)
{
    const Theme &theme = m_listener != nullptr ? m_listener->theme() : fallbackTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintTextLine(painter, labelRect(), nullLabelStyle(theme), m_label, theme.color(Role::onSurface),
        Qt::AlignHCenter | Qt::AlignVCenter);
}

} // namespace vantrel::ui::kit
