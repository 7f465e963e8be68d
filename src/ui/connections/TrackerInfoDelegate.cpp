/*
 * Lays out, hit-tests and paints list rows from one shared geometry. For a row's rectangle, layout
 * computes where the texts, chips and close button go; paint draws into these places and hitTest
 * compares a press with them, so both have to keep using layout to agree. Row heights come from
 * three cached line heights, which lets sizeHint answer without looking at the row's data. The
 * chip positions depend on the chain names and are worked out anew on each call.
 */
#include "ui/connections/TrackerInfoDelegate.h"

#include "ui/connections/TrackerInfoModel.h"
#include "ui/connections/TrackerTexts.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Styles.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ListItemStyle.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel::ui::connections {

using colour::Role;

namespace {

constexpr double kChipGap = 8;
constexpr double kCloseSize = 36;
// Centred in the larger press area: (36 - 20) / 2 leaves 8 on each side.
constexpr double kCloseIcon = 20;

TrackerInfoDelegate::Lines measureLines(const QWidget *view);

} // namespace

TrackerInfoDelegate::Lines TrackerInfoDelegate::lineHeightsOf(const QWidget *view) const
{
    // Laying a text out costs more than a row's paint; the heights change only with the type.
    const kit::TextStyle &large = kit::themeOf(view).text[kit::TextRole::bodyLarge];
    // The body-large style is the key for all three heights. Another style replaces the whole set,
    // since only one is kept.
    if (m_lines && m_linesStyle == large) {
        return *m_lines;
    }
    m_linesStyle = large;
    m_lines = measureLines(view);
    return *m_lines;
}

namespace {

TrackerInfoDelegate::Lines measureLines(const QWidget *view)
{
    const kit::Theme &theme = kit::themeOf(view);
    kit::ThemeScope *scope = view != nullptr ? kit::ThemeScope::of(view) : nullptr;
    // Without a view or a theme scope there is nothing to measure with, so the theme's nominal
    // line heights are used.
    if (scope == nullptr) {
        return {theme.text[kit::TextRole::bodyLarge].lineHeight, theme.text.bodyMedium().lineHeight,
            theme.text.bodySmall().lineHeight};
    }
    kit::Measure &measure = scope->measure();
    return {measure.computeTextSize(QStringLiteral("A"), theme.text[kit::TextRole::bodyLarge]).height(),
        measure.bodyMediumHeight(), measure.bodySmallHeight()};
}

// Both layout and paint take the chip style from here. If they differed, the labels would not fit
// the widths computed for them.
kit::ChipStyle rowChipStyle(const kit::Theme &theme)
{
    kit::ChipStyle style = kit::chipStyle(theme);
    style.label = theme.text.bodySmall().withColor(theme.color(Role::onSurfaceVariant));
    return style;
}

} // namespace

TrackerInfoDelegate::TrackerInfoDelegate(async::Clock &clock, bool closable, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_clock(clock)
    , m_closable(closable)
{
}

double TrackerInfoDelegate::subTitleHeight(const kit::Theme &, double bodySmallHeight)
{
    // A body-small line of 16, for example, gives 36, just the height of the close button.
    return bodySmallHeight + 20;
}

int TrackerInfoDelegate::rowHeight(const QWidget *view) const
{
    const kit::Theme &theme = kit::themeOf(view);
    const kit::ListItemStyle style = kit::listItemStyle(theme);
    const Lines lines = lineHeightsOf(view);
    // Rounded up so that fractional heights still fit. With a padding of 8 and lines of 24.4, 20
    // and 16 the sum is 16 + 24.4 + 20 + 36 = 96.4, and the row is 97 high.
    return static_cast<int>(std::ceil(
        2 * style.minVerticalPadding + lines.large + lines.medium + subTitleHeight(theme, lines.small)));
}

TrackerRowLayout TrackerInfoDelegate::layout(
    const QWidget *view, const QRect &rect, const model::TrackerInfo &info) const
{
    const kit::Theme &theme = kit::themeOf(view);
    const kit::ListItemStyle style = kit::listItemStyle(theme);
    const Lines lines = lineHeightsOf(view);
    const QRectF box = QRectF(rect).marginsRemoved(QMarginsF(
        style.padding.left(), style.minVerticalPadding, style.padding.right(), style.minVerticalPadding));
    TrackerRowLayout out;
    out.description = QRectF(box.left(), box.top(), box.width(), lines.large);
    out.sourceLine = QRectF(box.left(), out.description.bottom(), box.width(), lines.medium);
    out.chipLine
        = QRectF(box.left(), out.sourceLine.bottom(), box.width(), subTitleHeight(theme, lines.small));
    out.chipArea = out.chipLine;
    if (m_closable) {
        // If the chip line ends at 300, the button spans 264 to 300 and the chips have to end at
        // 256.
        const QRectF close(out.chipLine.right() - kCloseSize, out.chipLine.center().y() - kCloseSize / 2,
            kCloseSize, kCloseSize);
        out.close = close;
        out.chipArea.setRight(close.left() - kChipGap);
    }
    const kit::ChipStyle chip = rowChipStyle(theme);
    const QFontMetricsF metrics(chip.label.font());
    const double height = std::min(chip.height, out.chipLine.height());
    double x = out.chipArea.left();
    // In a strip from 0 to 200, chips 90, 80 and 60 wide start at 0, 98 and 186, and the third is
    // cut to 14. As x moves on by the full width, to 254, the loop then stops. Only chips at the
    // end are left out, so chip i still belongs to chain i, which hitTest and paint rely on.
    for (const QString &name : info.chains) {
        if (x >= out.chipArea.right()) {
            break;
        }
        const double width = chip.padding * 2 + chip.labelPadding * 2 + metrics.horizontalAdvance(name);
        // The last chip that starts inside the strip is cut at its end.
        out.chips.append(QRectF(
            x, out.chipLine.center().y() - height / 2, std::min(width, out.chipArea.right() - x), height));
        x += width + kChipGap;
    }
    return out;
}

TrackerHit TrackerInfoDelegate::hitTest(
    const QWidget *view, const QRect &rect, const model::TrackerInfo &info, const QPoint &pos) const
{
    const TrackerRowLayout rows = layout(view, rect, info);
    if (rows.close && rows.close->contains(pos)) {
        return {TrackerHit::Kind::close, {}};
    }
    for (int i = 0; i < rows.chips.size(); ++i) {
        if (rows.chips[i].contains(pos)) {
            return {TrackerHit::Kind::chip, info.chains[i]};
        }
    }
    // A press on the texts or in a gap between chips counts as the row itself, the default kind.
    return {};
}

QSize TrackerInfoDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight(option.widget));
}

void TrackerInfoDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The row's record is read through TrackerInfoModel, so with another model, a proxy included,
    // nothing is painted.
    const auto *model = qobject_cast<const TrackerInfoModel *>(index.model());
    if (model == nullptr) {
        return;
    }
    const model::TrackerInfo &info = model->info(index.row());
    const QWidget *view = option.widget;
    const kit::Theme &theme = kit::themeOf(view);
    const TrackerRowLayout rows = layout(view, option.rect, info);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const bool focused = (option.state & QStyle::State_HasFocus) != 0;
    const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
    if (hovered || focused) {
        QPainterPath shape;
        shape.addRect(QRectF(option.rect));
        // One layer is drawn even when the row is both hovered and focused, and focus wins.
        kit::paintStateLayer(
            *painter, shape, theme.color(Role::onSurface), focused ? theme.states.focus : theme.states.hover);
    }

    kit::paintTextLine(*painter, rows.description, theme.text[kit::TextRole::bodyLarge], info.desc(),
        theme.color(Role::onSurface));
    // The time is read at each paint, so the age shown moves on only when the row is painted
    // again.
    kit::paintTextLine(*painter, rows.sourceLine, theme.text.bodyMedium(),
        trackerSourceLine(info, util::MicroDateTime::fromLocal(m_clock.currentDateTime().toLocalTime())),
        theme.color(Role::onSurfaceVariant));

    const kit::ChipStyle chip = rowChipStyle(theme);
    // The inner save limits the clip to the chips. The close icon lies outside chipArea and would
    // be cut away if the clip were still set.
    painter->save();
    painter->setClipRect(rows.chipArea);
    for (int i = 0; i < rows.chips.size(); ++i) {
        const QRectF box = rows.chips[i];
        // A pen draws half its width on either side of the path; moving in by half the border
        // keeps the stroke inside the box.
        const QRectF inner = box.adjusted(
            chip.borderWidth / 2, chip.borderWidth / 2, -chip.borderWidth / 2, -chip.borderWidth / 2);
        painter->setPen(QPen(chip.border, chip.borderWidth));
        painter->setBrush(chip.background);
        painter->drawRoundedRect(inner, chip.radius, chip.radius);
        // An uncut chip is 2 * padding + 2 * labelPadding + text wide. Taking labelPadding off on
        // the left only leaves the text one labelPadding more than its measured width.
        const QRectF label = box.adjusted(chip.padding + chip.labelPadding, 0, -chip.padding, 0);
        kit::paintTextLine(*painter, label, chip.label, info.chains[i], chip.content);
    }
    painter->restore();

    if (rows.close) {
        const QRectF icon(
            rows.close->center() - QPointF(kCloseIcon / 2, kCloseIcon / 2), QSizeF(kCloseIcon, kCloseIcon));
        kit::paintIcon(*painter, icon, QStringLiteral("block"), theme.color(Role::onSurfaceVariant));
    }
    painter->restore();
}

} // namespace vantrel::ui::connections
