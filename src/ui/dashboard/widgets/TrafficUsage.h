#pragma once

#include "model/CommonRecords.h"
#include "state/RunTimeContainers.h"
#include "ui/dashboard/widgets/DashboardCard.h"

#include <QColor>
#include <QString>

namespace vantrel::ui::kit {
class DonutChart;
class IconGlyph;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

class CardText;

// The donut's key: a swatch and a name for upload and download, shown only
// when both names fit beside their swatches.
class TrafficLegend final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficLegend)

public:
    // Room beside the wider name for its swatch and gap.
    static constexpr double kSwatchRoom = 24;

    explicit TrafficLegend(QWidget *parent = nullptr);

    // Whether a legend this wide shows anything.
    bool fits(double width) const;
    bool isShown() const { return fits(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_upload;
    QString m_download;
    kit::ThemeListener *m_listener;
};

// The traffic since the start: a donut of upload against download, and the
// two amounts. It follows the totals.
class TrafficUsage final : public DashboardCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficUsage)

public:
    explicit TrafficUsage(state::TotalTraffic &totals, QWidget *parent = nullptr);

    kit::DonutChart *chart() const { return m_chart; }
    TrafficLegend *legend() const { return m_legend; }
    // The shown figure of a row: the number and its unit.
    QString uploadText() const;
    QString downloadText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct FigureRow {
        kit::IconGlyph *icon = nullptr;
        CardText *value = nullptr;
        CardText *unit = nullptr;
    };
    QWidget *buildTrafficDataItem(FigureRow &row, const QString &icon);
    void show(const model::Traffic &total);
    void applyColours();
    void keepChartSquare();

    model::Traffic m_total;
    kit::DonutChart *m_chart;
    TrafficLegend *m_legend;
    QWidget *m_chartRow;
    FigureRow m_up;
    FigureRow m_down;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::dashboard
