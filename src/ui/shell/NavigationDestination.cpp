/*
 * Draws and operates one navigation button in two variants, rail and bar, whose sizes come from a
 * single metrics table. sizeHint(), indicatorBox() and paintEvent() all read that table, so layout
 * and drawing agree. Selection and label visibility are plain state set from outside: clicking
 * reports through QAbstractButton and does not select the button by itself. The title follows the
 * language, and the theme listener refreshes both size and picture.
 */
#include "ui/shell/NavigationDestination.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ControlStyles.h"
#include "ui/kit/controls/StateLayer.h"
#include "ui/shell/PageTable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantrel::ui::shell {

using colour::Role;

namespace {

// The rail's destinations: a 56 x 32 indicator under a 24 icon, the label
// 4 below; the bar's: 64 x 32 under a 23 icon in a 76 high bar.
struct DestinationMetrics {
    QSizeF indicator;
    double iconSize;
    double width;
    double heightWithLabel;
    double heightWithoutLabel;
    double labelGap;
};

// The rail shrinks from 64 to 48 high when labels are off, while the bar keeps 76 either way, so
// hiding labels there only moves the icon to the middle.
DestinationMetrics metricsOf(NavigationDestination::Place place)
{
    if (place == NavigationDestination::Place::rail) {
        return {QSizeF(56, 32), 24, 80, 64, 48, 4};
    }
    return {QSizeF(64, 32), 23, 80, 76, 76, 4};
}

// How strongly the rail's indicator shows the primary colour over the
// surface; a dark surface needs more to read as tinted.
constexpr double kRailIndicatorLight = 0.16;
constexpr double kRailIndicatorDark = 0.28;

} // namespace

NavigationDestination::NavigationDestination(
    Place place, model::PageLabel page, const QString &icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_place(place)
    , m_page(page)
    , m_icon(icon)
    , m_listener(new kit::ThemeListener(this,
          [this] {
              updateGeometry();
              update();
          }))
    , m_layer(new kit::StateLayer(this))
{
    setObjectName(QStringLiteral("destination-") + QString::fromStdString(model::enumName(page)));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // In the bar the destinations stretch to share the width; in the rail they keep to their
    // preferred width. The height is fixed to sizeHint() in both.
    setSizePolicy(place == Place::bar ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    i18n::bindText(
        this, [page](const i18n::AppLocalizations &) { return PageTable::title(page); },
        [this](const QString &title) {
            m_title = title;
            setAccessibleName(title);
            update();
        });
}

// Selection changes only colours, icon variant and label weight, not the size, so a repaint is
// enough.
void NavigationDestination::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void NavigationDestination::setShowLabel(bool show)
{
    if (m_showLabel != show) {
        m_showLabel = show;
        // The size hint depends on the label, so the layout has to be told before the repaint.
        updateGeometry();
        update();
    }
}

QSize NavigationDestination::sizeHint() const
{
    const DestinationMetrics metrics = metricsOf(m_place);
    const double height = m_showLabel ? metrics.heightWithLabel : metrics.heightWithoutLabel;
    return {static_cast<int>(metrics.width), static_cast<int>(height)};
}

QRectF NavigationDestination::indicatorBox() const
{
    const DestinationMetrics metrics = metricsOf(m_place);
    const kit::Theme &theme = m_listener->theme();
    const double labelHeight
        = m_showLabel ? metrics.labelGap + theme.text[kit::TextRole::labelMedium].lineHeight : 0;
    const double top = (height() - metrics.indicator.height() - labelHeight) / 2;
    return QRectF((width() - metrics.indicator.width()) / 2, top, metrics.indicator.width(),
        metrics.indicator.height());
}

// Order matters here: the selection fill goes down first, the state layer tints it, and icon and
// label are drawn last so that neither covers them.
void NavigationDestination::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    const DestinationMetrics metrics = metricsOf(m_place);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF indicator = indicatorBox();
    QPainterPath pill;
    // A radius of half the height, 16 for an indicator 32 high, gives fully round ends.
    pill.addRoundedRect(indicator, indicator.height() / 2, indicator.height() / 2);
    const QColor primary = theme.color(Role::primary);
    if (m_selected) {
        // The rail tints the surface with a translucent primary, stronger in a dark theme; the bar
        // uses the theme's solid container colour.
        const QColor fill = m_place == Place::rail
            ? kit::withOpacity(primary, theme.dark() ? kRailIndicatorDark : kRailIndicatorLight)
            : theme.color(Role::secondaryContainer);
        painter.fillPath(pill, fill);
    }
    // One colour serves the state layer, icon and label, so they change together on selection.
    const QColor ink = m_selected ? primary : theme.color(Role::onSurfaceVariant);
    m_layer->paint(painter, pill, ink);
    const QRectF iconBox(indicator.center().x() - metrics.iconSize / 2,
        indicator.center().y() - metrics.iconSize / 2, metrics.iconSize, metrics.iconSize);
    kit::paintIcon(
        painter, iconBox, m_icon, ink, m_selected ? kit::IconVariant::filled : kit::IconVariant::outlined);
    if (m_showLabel) {
        kit::TextStyle label = theme.text[kit::TextRole::labelMedium];
        if (m_selected) {
            label = label.toBold();
        }
        // Spans the button's width less 2 on each side, not the indicator's, so a title wider than
        // the pill still has room. In the example of indicatorBox() it starts at 6 + 32 + 4 = 42.
        const QRectF labelBox(2, indicator.bottom() + metrics.labelGap, width() - 4, label.lineHeight);
        kit::paintTextLine(painter, labelBox, label, m_title, ink, Qt::AlignHCenter | Qt::AlignVCenter);
    }
    if (m_layer->focusVisible()) {
        // The ring lies 2 outside the indicator, so its radius grows by the same 2, from 16 to 18,
        // and the curves stay parallel.
        kit::paintFocusRing(painter, indicator.adjusted(-2, -2, 2, 2), indicator.height() / 2 + 2,
            theme.color(Role::secondary));
    }
}

void NavigationDestination::keyPressEvent(QKeyEvent *event)
{
    // Enter chooses a destination as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() gives the same signals as a mouse click and does nothing on a disabled button.
        // Other keys, Space among them, go on to the base class.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace vantrel::ui::shell
