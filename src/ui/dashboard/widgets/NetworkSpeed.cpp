/*
 * Draws the traffic history as a line chart with the latest speed as text on the header's row.
 * Each change of the history is copied into a vector, from which show() derives both the chart's
 * points and the text, so the two always describe the same samples. The text lies outside any
 * layout and the chart reaches the card's edges, so an event filter on the card, its body and the
 * chart places the text and clips the chart again when they move or resize.
 */
#include "ui/dashboard/widgets/NetworkSpeed.h"

#include "i18n/AppLocalizations.h"
#include "state/RunTimeContainers.h"
#include "ui/dashboard/widgets/CardText.h"
#include "ui/kit/Colors.h"
#include "ui/kit/TextPart.h"
#include "ui/kit/lists/CommonCard.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <chrono>

namespace vantrel::ui::dashboard {

namespace {

// An unset list gives an empty vector, so the callers need no null check of their own.
std::vector<model::Traffic> samplesOf(const model::AppState::Bounded<model::Traffic> &list)
{
    std::vector<model::Traffic> samples;
    if (!list) {
        return samples;
    }
    samples.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        samples.push_back((*list)[i]);
    }
    return samples;
}

} // namespace

NetworkSpeed::NetworkSpeed(state::Traffics &traffics, QWidget *parent)
    : DashboardCard(2,
        CardHeading {[](const i18n::AppLocalizations &texts) { return texts.networkSpeed(); },
            QStringLiteral("speed")},
        Press::feedbackOnly, parent)
    , m_chart(new kit::LineChart)
{
    // The samples arrive every second; a morph between them would lag
    // behind the figure shown above.
    m_chart->setDuration(std::chrono::milliseconds(0));
    // Ignores the base insets: with 0 at the sides and the bottom the chart touches the card's
    // edges, which is why clipChart() is needed.
    setInsets([](QMarginsF) { return QMarginsF(0, 16, 0, 0); });
    bodyLayout()->addWidget(m_chart, 1);
    // Laid over the card rather than the body, since it sits on the
    // header's row.
    m_speed = new CardText(
        QString(),
        [](const kit::Theme &theme) {
            return theme.text.bodySmall().withColor(
                kit::opacity80(theme.color(colour::Role::onSurfaceVariant)));
        },
        CardText::Kind::plain, card());
    // The label lies on top of the card, so without this it would take the presses meant for the
    // card.
    m_speed->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The filters go in after m_speed is set, because a resize or move they report leads to
    // placeSpeed(), which uses it. The traffic listener comes last for the same reason.
    card()->installEventFilter(this);
    body()->installEventFilter(this);
    m_chart->installEventFilter(this);
    traffics.listen(
        this,
        [this](const model::AppState::Bounded<model::Traffic> *,
            const model::AppState::Bounded<model::Traffic> &now) { show(samplesOf(now)); },
        state::Delivery::Immediate);
}

// x is the place in the list, not a time. Three samples give five points with x from 0 to 4, the
// first sample at x = 2.
std::vector<kit::LineChart::Point> NetworkSpeed::points(const std::vector<model::Traffic> &samples)
{
    std::vector<kit::LineChart::Point> points {{0, 0}, {1, 0}};
    points.reserve(samples.size() + 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        points.push_back({static_cast<double>(i + 2), samples[i].speed()});
    }
    return points;
}

model::Traffic NetworkSpeed::lastTraffic(const std::vector<model::Traffic> &samples)
{
    return samples.empty() ? model::Traffic {} : samples.back();
}

void NetworkSpeed::show(const std::vector<model::Traffic> &samples)
{
    m_chart->setPoints(points(samples));
    m_speed->setText(lastTraffic(samples).speedText());
    // Must follow setText(): the right edge is fixed, so a text of another width needs a new left
    // edge.
    placeSpeed();
}

bool NetworkSpeed::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        if (watched == card() || watched == body()) {
            placeSpeed();
        }
        if (watched == m_chart) {
            clipChart();
        }
    }
    // The event is only observed here and still goes on to the base class, so the watched widgets
    // handle their own resize and move.
    return DashboardCard::eventFilter(watched, event);
}

void NetworkSpeed::clipChart()
{
    // The line runs to the card's edges; its fill must not cover the
    // rounded corners or the outline.
    const kit::CommonCard *frame = card();
    const double border = frame->style().borderWidth;
    const QRectF inner = QRectF(frame->rect()).adjusted(border, border, -border, -border);
    // The inner curve runs parallel to the outer one: a radius of 12 with a border of 1 gives 11.
    // A border wider than the radius gives square corners, not a negative radius.
    const double radius = std::max(0.0, frame->radius() - border);
    QPainterPath shape;
    shape.addRoundedRect(inner, radius, radius);
    // The shape is in the card's coordinates but a mask is in the chart's own. With the chart at
    // (0, 50) in the card, the card's point (10, 60) becomes (10, 10).
    const QPoint offset = m_chart->mapTo(frame, QPoint(0, 0));
    m_chart->setMask(QRegion(shape.translated(-offset).toFillPolygon().toPolygon()));
}

void NetworkSpeed::placeSpeed()
{
    // Right-aligned 16 from the card's edge, 20 above the body's top: on
    // the header's row.
    const int width = std::min(m_speed->part()->sizeHint().width(), std::max(0, card()->width() - 32));
    const int height = m_speed->sizeHint().height();
    // In a card 300 wide a text of 90 starts at 300 - 16 - 90 = 194. The width is held to the
    // card's width less 32, so a long text keeps 16 free on both sides.
    m_speed->setGeometry(card()->width() - 16 - width, body()->geometry().top() - 20, width, height);
    m_speed->raise();
}

} // namespace vantrel::ui::dashboard
