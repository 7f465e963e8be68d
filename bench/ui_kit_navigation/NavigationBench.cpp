// Frames per second while a page transition and a sheet opening run over a
// window full of widgets. Each frame moves the route's animation on and
// paints the whole window synchronously, as the screen would; the rate is
// reported as the "fps" counter (the goal is 60).

#include "colour/ColorScheme.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/PageRoute.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/Sheets.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVariantAnimation>

#include <memory>

using namespace vantrel::ui::kit;

namespace {

// A settings-like page: a grid of labels and painted buttons.
QWidget *busyPage(int rows)
{
    // The page has no parent yet; whoever receives it takes it over. Adding to the layout makes
    // the labels and buttons children of the page, four to a row: 160 for 40 rows.
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    for (int r = 0; r < rows; ++r) {
        grid->addWidget(new QLabel(QStringLiteral("Proxy group %1 · 42 ms").arg(r)), r, 0);
        grid->addWidget(new QLabel(QStringLiteral("selected node %1").arg(r * 7)), r, 1);
        grid->addWidget(new Button(ButtonKind::tonal, QStringLiteral("Test")), r, 2);
        grid->addWidget(new Button(ButtonKind::text, QStringLiteral("Select")), r, 3);
    }
    return page;
}

struct BenchWindow {
    QWidget window;
    Navigator *navigator;

    explicit BenchWindow(QSize size)
    {
        // Fonts and theme are in place before the first page is built, so its widgets need not be
        // restyled during a measured run.
        loadKitFonts();
        const auto generated
            = vantrel::colour::makeScheme(0xFF4A90E2u, vantrel::colour::Variant::tonalSpot, false);
        new ThemeScope(&window, buildClientTheme(generated, ThemeMode::light, 1.0));
        navigator = new Navigator(busyPage(40), &window);
        // No layout ties the navigator to the window, so both are given the same size by hand.
        navigator->resize(size);
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
    }

    // Searches all descendants and returns the first animation found running. playFrames takes
    // that one for the route's, so no other should be running when it is called.
    QVariantAnimation *runningAnimation()
    {
        for (QVariantAnimation *animation : window.findChildren<QVariantAnimation *>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                return animation;
            }
        }
        return nullptr;
    }

    void finishRunning()
    {
        // A finite animation running forward stops when its time is set to its end, which is what
        // lets this loop finish. Searching again on each pass also catches an animation started by
        // the end of another.
        while (QVariantAnimation *animation = runningAnimation()) {
            animation->setCurrentTime(animation->duration());
        }
        // Objects released with deleteLater wait for the event loop, which does not run between
        // iterations. Sending the events here keeps closed routes from piling up and slowing later
        // iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Steps the running animation through `frames` frames, painting each.
    void playFrames(int frames)
    {
        QVariantAnimation *animation = runningAnimation();
        if (animation == nullptr) {
            return;
        }
        const int duration = animation->duration();
        for (int f = 1; f <= frames; ++f) {
            // Dividing by one more than the frame count keeps the last painted frame short of the
            // end, so the animation is still running throughout the loop. With 300 ms and 18
            // frames the steps go from 15 to 284.
            animation->setCurrentTime(duration * f / (frames + 1));
            // repaint paints before it returns; update would only queue the work and merge the
            // frames into one.
            window.repaint();
        }
        animation->setCurrentTime(duration);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// At the goal of 60 frames a second, 18 frames fill 300 ms.
constexpr int kFrames = 18;

void BM_PageTransition(benchmark::State &state)
{
    // The argument is the window's width, 600 or 1000; the height stays 700.
    BenchWindow bench(QSize(static_cast<int>(state.range(0)), 700));
    int frames = 0;
    for (auto _ : state) {
        auto pushed = BaseNavigator::pushPage(bench.navigator, busyPage(40));
        bench.playFrames(kFrames);
        // Closing is left out of the timing, but it has to be finished here: the next iteration
        // must start from the home page alone, with no animation still running for playFrames to
        // pick up.
        state.PauseTiming();
        bench.navigator->pop();
        bench.finishRunning();
        state.ResumeTiming();
        frames += kFrames;
    }
    // Pushing and taking the two pictures is part of the transition's cost.
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageTransition)->Arg(600)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SheetOpening(benchmark::State &state)
{
    BenchWindow bench(QSize(static_cast<int>(state.range(0)), 700));
    int frames = 0;
    for (auto _ : state) {
        // The builder receives the type that showSheet passes in and hands it on to the scaffold.
        // It builds the sheet's 12 rows within the timed part, so their cost counts as well.
        auto shown = showSheet(bench.navigator->home(), [](SheetType type) {
            return new AdaptiveSheetScaffold(type, busyPage(12), QStringLiteral("Settings"));
        });
        bench.playFrames(kFrames);
        state.PauseTiming();
        // The sheet is closed through the same navigator as a page, so finishRunning can clear it
        // away in the same manner.
        bench.navigator->pop();
        bench.finishRunning();
        state.ResumeTiming();
        frames += kFrames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SheetOpening)->Arg(600)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which loads the platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
