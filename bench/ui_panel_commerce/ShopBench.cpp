// The shop's first paint after the plan list arrives: 60 plans whose descriptions are HTML, each
// made into a card and laid out in the grid of a 1280-wide page, then the first frame of a
// 1280x900 window that scrolls the grid as the page does (goal: at most 50 ms); beside it the
// same with the whole grid painted, every card at once. And one frame of the purchase sheet's
// step cross-fade (goal: 60 frames a second).
#include "async/VirtualClock.h"
#include "colour/ColorScheme.h"
#include "panel/records/PanelDisplay.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeScope.h"
#include "ui/panel/commerce/CommerceParts.h"
#include "ui/panel/commerce/PlanCard.h"
#include "ui/panel/commerce/ShopPage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

class NoBrowser final : public panel::ExternalUrlOpener {
public:
    bool canOpen(const QUrl &) override { return false; }
    bool open(const QUrl &) override { return false; }
};

QList<panel::Plan> htmlPlans()
{
    QList<panel::Plan> plans;
    for (int n = 1; n <= 60; ++n) {
        panel::Plan plan;
        plan.id = n;
        plan.name = QStringLiteral("Plan %1").arg(n);
        plan.transferEnable = 100 * n;
        plan.monthPrice = 1500 + n;
        plan.deviceLimit = 3;
        plan.capacityLimit = n % 7 == 0 ? 0 : 50;
        plan.content
            = QStringLiteral("<h3>Plan %1</h3><ul><li>%1 00 GB every month</li><li>Up to 3 devices</li>"
                             "<li>Streaming and <b>gaming</b> nodes</li><li><a href=\"https://example.com\">"
                             "Terms</a></li></ul><p>Renews monthly.</p>")
                  .arg(n);
        plans.append(plan);
    }
    return plans;
}

void BM_ShopFirstPaintOf60HtmlPlans(benchmark::State &state)
{
    NoBrowser opener;
    const QList<panel::Plan> plans = htmlPlans();
    QWidget window;
    ui::kit::loadKitFonts();
    const auto generated = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false);
    new ui::kit::ThemeScope(&window, ui::kit::buildClientTheme(generated, ui::kit::ThemeMode::light, 1.0));
    window.resize(1280, 900);
    auto *layout = new QVBoxLayout(&window);
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto *grid = new ui::panel::PlanGrid(&window);
        QList<ui::panel::PlanCard *> cards;
        for (const panel::Plan &plan : plans) {
            cards.append(new ui::panel::PlanCard(opener, plan, {}, grid));
        }
        grid->setCards(cards);
        layout->addWidget(grid);
        grid->resize(1280, grid->sizeHint().height());
        QPainter painter(&frame);
        grid->render(&painter);
        painter.end();
        state.PauseTiming();
        delete grid;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShopFirstPaintOf60HtmlPlans)->Unit(benchmark::kMillisecond)->Iterations(10);

// The page's own arrangement: the grid inside a scroll area filling a 1280x900 window, so the
// first frame paints the cards in sight; every card is still built and laid out.
void BM_ShopFirstFrameOf60HtmlPlans(benchmark::State &state)
{
    NoBrowser opener;
    const QList<panel::Plan> plans = htmlPlans();
    QWidget window;
    const auto generated = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false);
    new ui::kit::ThemeScope(&window, ui::kit::buildClientTheme(generated, ui::kit::ThemeMode::light, 1.0));
    window.resize(1280, 900);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);
    window.show();
    QCoreApplication::processEvents();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // As the page does: the grid is in place and the cards are made inside it.
        auto *grid = new ui::panel::PlanGrid;
        scroll->setWidget(grid);
        QList<ui::panel::PlanCard *> cards;
        for (const panel::Plan &plan : plans) {
            cards.append(new ui::panel::PlanCard(opener, plan, {}, grid));
        }
        grid->setCards(cards);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&frame);
        window.render(&painter);
        painter.end();
        state.PauseTiming();
        delete scroll->takeWidget();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShopFirstFrameOf60HtmlPlans)->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame of the fade between two steps of a sheet-sized host (the old step's picture over a
// live card fading in): the clock moves one frame and the host is painted.
void BM_StepCrossFadeFrame(benchmark::State &state)
{
    NoBrowser opener;
    const QList<panel::Plan> plans = htmlPlans();
    QWidget host;
    const auto generated = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false);
    new ui::kit::ThemeScope(&host, ui::kit::buildClientTheme(generated, ui::kit::ThemeMode::light, 1.0));
    host.resize(560, 760);
    auto *layout = new QVBoxLayout(&host);
    auto *outgoing = new ui::panel::PlanCard(opener, plans[0], {});
    layout->addWidget(outgoing);
    host.show();
    QCoreApplication::processEvents();
    const QPixmap picture = outgoing->grab();
    delete outgoing;
    auto *incoming = new ui::panel::PlanCard(opener, plans[1], {});
    layout->addWidget(incoming);
    QCoreApplication::processEvents();
    async::VirtualClock clock;
    ui::panel::StepCrossFade fade(&host, clock, std::chrono::milliseconds(300));
    QImage frame(host.size(), QImage::Format_ARGB32_Premultiplied);
    fade.start(picture, incoming);
    for (auto _ : state) {
        if (!fade.isRunning()) {
            state.PauseTiming();
            fade.start(picture, incoming);
            state.ResumeTiming();
        }
        clock.advance(ui::panel::StepCrossFade::kFrame);
        QPainter painter(&frame);
        host.render(&painter);
        painter.end();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepCrossFadeFrame)->Unit(benchmark::kMillisecond)->Iterations(180);

} // namespace
