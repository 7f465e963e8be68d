// A settings-like page in the page frame with 200 rows: the time from
// building it to its first painted frame (goal under 50 ms), and frames per
// second while it scrolls (goal 60). Painting is synchronous, as the
// screen's would be, into the window's own backing store.

#include "colour/ColorScheme.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/page/CommonScaffold.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

using namespace vantrel::ui::kit;

namespace {

constexpr int kRows = 200;

QWidget *rowsPage()
{
    QList<QWidget *> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        ListItemProps props;
        props.title = QStringLiteral("Setting number %1").arg(i);
        props.subtitle = QStringLiteral("What the setting does, in one line");
        props.leadingIcon = QStringLiteral("tune");
        // Every third row gets a switch, alternately on and off: row 0 is on, row 3 off, row 6 on.
        // That makes 67 switches among the 200 rows.
        if (i % 3 == 0) {
            props.delegate = SwitchDelegate {i % 2 == 0, {}};
        }
        rows.append(new ListItem(props));
    }
    return generateListView(generateSection(rows, QStringLiteral("Settings"), true));
}

// The constructor prepares only the fonts, the theme and an empty window; scaffold stays null
// until build has run. Call build once per window, since a widget can hold only one layout.
struct PageWindow {
    QWidget window;
    CommonScaffold *scaffold = nullptr;

    PageWindow()
    {
        loadKitFonts();
        const auto generated
            = vantrel::colour::makeScheme(0xFF4A90E2u, vantrel::colour::Variant::tonalSpot, false);
        new ThemeScope(&window, buildClientTheme(generated, ThemeMode::light, 1.0));
        window.resize(900, 700);
    }

    void build()
    {
        ScaffoldProps props;
        props.title = QStringLiteral("Settings");
        props.body = rowsPage();
        scaffold = new CommonScaffold(std::move(props));
        auto *layout = new QVBoxLayout(&window);
        // Without margins the scaffold fills the whole 900 by 700 window.
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the scaffold a child of the window, which deletes it; the scaffold
        // pointer does not own it.
        layout->addWidget(scaffold);
    }
};

void BM_ScaffoldFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        // Held by pointer so that the page can be destroyed at a chosen moment, inside the paused
        // part. Loading the fonts and making the theme are in the timed part.
        auto page = std::make_unique<PageWindow>();
        page->build();
        page->window.show();
        // Paints before returning, so the iteration ends with a finished frame and needs no event
        // loop.
        page->window.repaint();
        state.PauseTiming();
        page.reset();
        // Flushes what the page released with deleteLater, so that this work does not fall into
        // the next iteration's time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaffoldFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaffoldScroll(benchmark::State &state)
{
    PageWindow page;
    page.build();
    page.window.show();
    page.window.repaint();
    auto *area = page.scaffold->body()->findChild<QScrollArea *>();
    // findChild looks only below the body, so it finds nothing when the body is itself the scroll
    // area; the cast covers that case. One of the two must succeed, as the result is used
    // unchecked.
    if (area == nullptr) {
        area = qobject_cast<QScrollArea *>(page.scaffold->body());
    }
    QScrollBar *bar = area->verticalScrollBar();
    const int step = 24;
    int frames = 0;
    for (auto _ : state) {
        // Moves on 24 pixels a frame and starts again from the top once a step would pass the end.
        // With a maximum of 1000 the values run 0, 24 and so on to 984, then 0, because 1008 is
        // too far. The bar thus moves on each frame as long as the page is at least one step
        // taller than its view.
        int next = bar->value() + step;
        if (next > bar->maximum()) {
            next = 0;
        }
        bar->setValue(next);
        // Setting the value moves the rows, and this paints the whole window at once, so one
        // iteration is one full frame.
        page.window.repaint();
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScaffoldScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which reads it when choosing its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
