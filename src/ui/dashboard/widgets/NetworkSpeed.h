#pragma once

#include "model/CommonRecords.h"
#include "ui/dashboard/widgets/DashboardCard.h"
#include "ui/kit/charts/LineChart.h"

#include <vector>

namespace vantrel::state {
class Traffics;
}

namespace vantrel::ui::dashboard {

class CardText;

// The speed of the last seconds as a line, the latest sample as text over
// the header. It follows the traffic history.
class NetworkSpeed final : public DashboardCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkSpeed)

public:
    explicit NetworkSpeed(state::Traffics &traffics, QWidget *parent = nullptr);

    // Two points at zero first, so an empty or one-sample history still
    // draws a line; then each sample's up + down in order.
    static std::vector<kit::LineChart::Point> points(const std::vector<model::Traffic> &samples);
    // The last sample, or one of zeros.
    static model::Traffic lastTraffic(const std::vector<model::Traffic> &samples);

    kit::LineChart *chart() const { return m_chart; }
    CardText *speedText() const { return m_speed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(const std::vector<model::Traffic> &samples);
    void placeSpeed();
    void clipChart();

    kit::LineChart *m_chart;
    CardText *m_speed;
};

} // namespace vantrel::ui::dashboard
