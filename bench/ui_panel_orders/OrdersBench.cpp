// The order list and the traffic record list with 5,000 entries each in a 600 × 900 window, the
// side sheet's width: frames per second while they scroll (goal 60), and the time from the list's
// arrival to its first painted frame (goal: at most 50 ms).
#include "colour/ColorScheme.h"
#include "ui/kit/ThemeScope.h"
#include "ui/panel/account/TrafficDetailsPage.h"
#include "ui/panel/commerce/OrderHistoryPage.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vantrel;

namespace {

// Synthetic records go into a list model, a view over that model goes into the layout of a themed
// window, and the window is painted into an image held beside it. The two scroll cases fill the
// model once, before timing, and share one frame loop. The two first-paint cases make a new model
// and view in each iteration, while the records, the window and the image are reused. The window
// has to exist first, since the models are constructed with it and the views join its layout.
constexpr int kEntries = 5000;

// The remainders of n vary the rows and repeat from run to run; only the times depend on the
// clock. Order 12, for example, has status 2, amount 1500 + 5 * 1010 = 6550, both optional amounts
// and a plan, while order 13 has neither amount and no plan.
QList<panel::Order> manyOrders()
{
    QList<panel::Order> orders;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int n = 0; n < kEntries; ++n) {
        panel::Order order;
        // The counter is zero-padded to 16 decimal digits, so each number is 20 characters long
        // and unique.
        order.tradeNo = QStringLiteral("2026%1").arg(n, 16, 10, QLatin1Char('0'));
        order.status = n % 5;
        order.totalAmount = 1500 + n % 7 * 1010;
        order.balanceAmount = n % 3 == 0 ? std::optional<qint64>(250) : std::nullopt;
        order.surplusAmount = n % 4 == 0 ? std::optional<qint64>(120) : std::nullopt;
        order.createdAt = now - n * 3600;
        order.type = 1 + n % 3;
        order.period = QStringLiteral("month_price");
        if (n % 2 == 0) {
            panel::Plan plan;
            plan.name = QStringLiteral("Plan %1 premium lines").arg(n % 9);
            order.plan = plan;
        }
        orders.append(order);
    }
    return orders;
}

QList<panel::TrafficLog> manyLogs()
{
    QList<panel::TrafficLog> logs;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int n = 0; n < kEntries; ++n) {
        // The LL constants make the products 64-bit from the first multiplication: at n = 4999 the
        // second value is already 24,990,001,000, too large for 32 bits.
        logs.append(
            panel::TrafficLog {now - n * 86400, 1000LL * n * n, 5000LL * n * n + 17, n % 7 == 0 ? 1.5 : 1.0});
    }
    return logs;
}

// A themed window holding one list, painted into an image as the screen would show it.
struct ListWindow {
    ListWindow()
    {
        window = std::make_unique<QWidget>();
        new ui::kit::ThemeScope(window.get(),
            ui::kit::buildClientTheme(colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false),
                ui::kit::ThemeMode::light, 1.0));
        layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->resize(600, 900);
        window->show();
        frame = QImage(window->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Pending events run first, so layout work they carry is done before the paint and counts
    // towards the frame's time.
    void render()
    {
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        window->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }

    std::unique_ptr<QWidget> window;
    QVBoxLayout *layout;
    QImage frame;
};

// About a screen a second of frames, wrapping at the end.
template <typename View> void scrollFrames(benchmark::State &state, ListWindow &host, View *view)
{
    // This first frame lets the view take its size from the layout before its items are laid out.
    host.render();
    // The whole list laid out first, so the scroll reaches the end.
    view->doItemsLayout();
    QScrollBar *bar = view->verticalScrollBar();
    int frames = 0;
    for (auto _ : state) {
        int next = bar->value() + 15;
        // A step past the maximum restarts at 0 and is not clamped: with a maximum of 100 the
        // values run 15 to 90, then 0.
        if (next > bar->maximum()) {
            next = 0;
        }
        bar->setValue(next);
        host.render();
        ++frames;
    }
    // The rate divides the frames by wall-clock time, because both callers are registered with
    // UseRealTime.
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["extent"] = bar->maximum();
}

void BM_ScrollFiveThousandOrders(benchmark::State &state)
{
    ListWindow host;
    auto *model = new ui::panel::OrderListModel(host.window.get());
    model->setRecords(manyOrders());
    auto *view = new ui::panel::OrderListView(model);
    host.layout->addWidget(view);
    scrollFrames(state, host, view);
}
BENCHMARK(BM_ScrollFiveThousandOrders)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ScrollFiveThousandTrafficRecords(benchmark::State &state)
{
    ListWindow host;
    auto *model = new ui::panel::TrafficLogModel(host.window.get());
    model->setRecords(manyLogs());
    auto *view = new ui::panel::TrafficLogListView(model);
    host.layout->addWidget(view);
    scrollFrames(state, host, view);
}
BENCHMARK(BM_ScrollFiveThousandTrafficRecords)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FirstPaintFiveThousandOrders(benchmark::State &state)
{
    ListWindow host;
    const QList<panel::Order> orders = manyOrders();
    for (auto _ : state) {
        auto *model = new ui::panel::OrderListModel(host.window.get());
        auto *view = new ui::panel::OrderListView(model);
        host.layout->addWidget(view);
        // The records arrive with the view already attached, so its reaction to them is timed too.
        model->setRecords(orders);
        host.render();
        state.PauseTiming();
        // Left in place, the old view would share the layout's height with the next one. It goes
        // before the model it reads from.
        delete view;
        delete model;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintFiveThousandOrders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPaintFiveThousandTrafficRecords(benchmark::State &state)
{
    ListWindow host;
    const QList<panel::TrafficLog> logs = manyLogs();
    for (auto _ : state) {
        auto *model = new ui::panel::TrafficLogModel(host.window.get());
        auto *view = new ui::panel::TrafficLogListView(model);
        host.layout->addWidget(view);
        model->setRecords(logs);
        host.render();
        state.PauseTiming();
        delete view;
        delete model;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaintFiveThousandTrafficRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
