/*
 * Draws upload against download as a donut with a small key beside it, and the two amounts as
 * figures below. New totals arrive in show, which keeps a copy and fills in the figures. Both show
 * and the theme listener lead to applyColours, which gives the slices, the icons and the key the
 * same pair of colours. The chart takes its size from the height of its row through an event
 * filter, and the key gets the width that is left, painting itself only if its names fit.
 */
#include "ui/dashboard/widgets/TrafficUsage.h"

#include "i18n/AppLocalizations.h"
#include "ui/dashboard/widgets/CardText.h"
#include "ui/kit/Measure.h"
#include "ui/kit/Paint.h"
#include "ui/kit/TextPart.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/charts/DonutChart.h"
#include "ui/kit/lists/IconGlyph.h"
#include "ui/kit/lists/Superellipse.h"
#include "util/TrafficFormat.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantrel::ui::dashboard {

namespace {

constexpr double kLegendSwatchWidth = 20;
constexpr double kLegendSwatchHeight = 8;
constexpr double kLegendSwatchRadius = 3;
constexpr double kLegendGap = 4;

// Measures through the widget's ThemeScope if it has one and lays the text out directly otherwise,
// in both cases with the style that paintEvent draws in.
double legendTextWidth(const QWidget *widget, const QString &text)
{
    const kit::TextStyle &style = kit::themeOf(widget).text.bodySmall();
    if (kit::ThemeScope *scope = kit::ThemeScope::of(widget)) {
        return scope->measure().computeTextSize(text, style, 1).width();
    }
    return kit::layOutText(text, style, 1).width();
}

} // namespace

TrafficLegend::TrafficLegend(QWidget *parent)
    : QWidget(parent)
    , m_listener(new kit::ThemeListener(this, [this] {
        updateGeometry();
        update();
    }))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    i18n::bindText(
        this,
        [](const i18n::AppLocalizations &texts) -> QString {
            // One binding delivers both names as a single string joined by a line break; the
            // setter below splits it again at the first break.
            return texts.upload() + QChar(u'\n') + texts.download();
        },
        [this](const QString &both) {
            m_upload = both.section(QChar(u'\n'), 0, 0);
            m_download = both.section(QChar(u'\n'), 1);
            updateGeometry();
            update();
        });
}

bool TrafficLegend::fits(double width) const
{
    const double widest = std::max(legendTextWidth(this, m_upload), legendTextWidth(this, m_download));
    // With a wider name of 52 the legend needs a width of 76; at 75 paintEvent draws nothing at
    // all.
    return width >= widest + kSwatchRoom;
}

QSize TrafficLegend::sizeHint() const
{
    const double widest = std::max(legendTextWidth(this, m_upload), legendTextWidth(this, m_download));
    const double line = kit::themeOf(this).text.bodySmall().lineHeight;
    // Rounding up keeps fits true at the hinted width. A line height of 16 gives a height of 2 *
    // (8 + 4 + 16) + 4 = 60.
    return {static_cast<int>(std::ceil(widest + kSwatchRoom)),
        static_cast<int>(std::ceil(2 * (kLegendSwatchHeight + kLegendGap + line) + kLegendGap))};
}

void TrafficLegend::paintEvent(QPaintEvent *)
{
    if (!isShown()) {
        return;
    }
    const kit::Theme &theme = m_listener->theme();
    const kit::TextStyle style = theme.text.bodySmall();
    const double line = style.lineHeight;
    const double entry = kLegendSwatchHeight + kLegendGap + line;
    const double total = 2 * entry + kLegendGap;
    // Centres the two entries: a total of 60 in a height of 100 starts at 20, with the second
    // swatch at 52. If the legend is too low for them, they start at the top edge and run over the
    // bottom.
    double y = std::max(0.0, (height() - total) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = theme.color(colour::Role::onSurface);
    // Each call moves y past the entry it drew, so the order of the calls is the order on screen.
    const auto drawEntry = [&](QColor colour, const QString &name) {
        const QRectF swatch(0, y, kLegendSwatchWidth, kLegendSwatchHeight);
        painter.fillPath(kit::superellipseRect(swatch, kLegendSwatchRadius, kLegendSwatchRadius), colour);
        y += kLegendSwatchHeight + kLegendGap;
        kit::paintTextLine(painter, QRectF(0, y, width(), line), style, name, text);
        y += line + kLegendGap;
    };
    drawEntry(darken3PrimaryContainer(this), m_upload);
    drawEntry(darken2SecondaryContainer(this), m_download);
}

TrafficUsage::TrafficUsage(state::TotalTraffic &totals, QWidget *parent)
    : DashboardCard(2,
        CardHeading {[](const i18n::AppLocalizations &texts) { return texts.trafficUsage(); },
            QStringLiteral("data_saver_off")},
        Press::feedbackOnly, parent)
    , m_chart(new kit::DonutChart)
    , m_legend(new TrafficLegend)
    , m_chartRow(new QWidget)
{
    // The top inset is dropped because the chart row brings its own top margin of 12.
    setInsets([](QMarginsF base) { return QMarginsF(base.left(), 0, base.right(), base.bottom()); });
    m_chart->setDuration(std::chrono::milliseconds(300));

    auto *chartRow = new QHBoxLayout(m_chartRow);
    chartRow->setContentsMargins(0, 12, 0, 12);
    chartRow->setSpacing(8);
    chartRow->addWidget(m_chart, 0);
    // The legend takes the width the chart leaves over. Its minimum size of zero lets the row
    // squeeze it below its hint.
    chartRow->addWidget(m_legend, 1);
    bodyLayout()->addWidget(m_chartRow, 1);
    m_chartRow->installEventFilter(this);
    bodyLayout()->addWidget(buildTrafficDataItem(m_up, QStringLiteral("arrow_upward")));
    bodyLayout()->addSpacing(8);
    bodyLayout()->addWidget(buildTrafficDataItem(m_down, QStringLiteral("arrow_downward")));

    m_listener = new kit::ThemeListener(this, [this] { applyColours(); });
    // show writes to the labels of both rows, so the rows have to be built before this call.
    totals.listen(
        this, [this](const model::Traffic *, const model::Traffic &now) { show(now); },
        state::Delivery::Immediate);
}

// Fills the caller's row with pointers to the new widgets. The row does not own them: they belong
// to the returned item, which has no parent until the caller adds it to a layout.
QWidget *TrafficUsage::buildTrafficDataItem(FigureRow &row, const QString &icon)
{
    auto *item = new QWidget;
    auto *line = new QHBoxLayout(item);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    row.icon = new kit::IconGlyph(icon, 14);
    row.value = new CardText(QString(), [](const kit::Theme &theme) {
        return theme.text.bodySmall().withColor(theme.color(colour::Role::onSurface));
    });
    row.unit = new CardText(QString(), [](const kit::Theme &theme) {
        return theme.text.bodySmall().withColor(theme.color(colour::Role::onSurface)).toLighter();
    });
    line->addWidget(row.icon, 0, Qt::AlignVCenter);
    // The stretch on the value pushes the unit to the far edge.
    line->addWidget(row.value, 1, Qt::AlignVCenter);
    line->addWidget(row.unit, 0, Qt::AlignVCenter);
    return item;
}

QString TrafficUsage::uploadText() const
{
    return m_up.value->text() + m_up.unit->text();
}

QString TrafficUsage::downloadText() const
{
    return m_down.value->text() + m_down.unit->text();
}

void TrafficUsage::show(const model::Traffic &total)
{
    // Kept because a theme change runs applyColours again without bringing new totals.
    m_total = total;
    const util::TrafficShow up = util::traffic(total.up);
    const util::TrafficShow down = util::traffic(total.down);
    m_up.value->setText(up.value);
    m_up.unit->setText(up.unit);
    m_down.value->setText(down.value);
    m_down.unit->setText(down.unit);
    applyColours();
}

void TrafficUsage::applyColours()
{
    const QColor upload = darken3PrimaryContainer(this);
    const QColor download = darken2SecondaryContainer(this);
    // Each slice weighs its amount plus one, so totals of zero still draw
    // two equal halves.
    m_chart->setData({kit::DonutChartData(m_total.up, upload), kit::DonutChartData(m_total.down, download)});
    // The icons stay null until buildTrafficDataItem has filled the rows.
    if (m_up.icon != nullptr) {
        m_up.icon->setColor(upload);
        m_down.icon->setColor(download);
    }
    // The legend looks its colours up while painting, so a repaint is all it needs.
    m_legend->update();
}

bool TrafficUsage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chartRow && event->type() == QEvent::Resize) {
        keepChartSquare();
    }
    // The resize is only observed here; the base class decides whether the event goes on to the
    // row.
    return DashboardCard::eventFilter(watched, event);
}

void TrafficUsage::keepChartSquare()
{
    const QMargins margins = m_chartRow->layout()->contentsMargins();
    // A row 124 high gives a chart of 100 by 100; a row lower than its margins of 24 gives 0
    // instead of a negative size.
    const int side = std::max(0, m_chartRow->height() - margins.top() - margins.bottom());
    // setFixedSize makes the layout work again, so it is skipped when nothing changes. Comparing
    // the width is enough, as both sides are set together.
    if (m_chart->width() != side) {
        m_chart->setFixedSize(side, side);
    }
}

} // namespace vantrel::ui::dashboard
