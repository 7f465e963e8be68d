// A page of 50 panel images whose 1920×1080 files are already in the disk cache: from the
// moment the page asks for them until every one is on screen, the longest time the interface
// thread went without turning its event loop (goal: at most 16 ms, one frame), on the wall
// clock and in the thread's own processor time.
#include "async/VirtualClock.h"
#include "panel/desktop/PanelImageCache.h"
#include "ui/kit/ThemeScope.h"
#include "ui/panel/common/PanelCachedImage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>

#include <time.h>

using namespace vantrel;

namespace {

constexpr int kImages = 50;

// Every file is already cached; a download would be a fault of the benchmark.
class NoDownloads final : public panel::PanelImageFetcher {
public:
    QCoro::Task<QByteArray> fetch(QString) override
    {
        throw panel::ImageFetchError("the benchmark's images are all cached");
        co_return QByteArray();
    }
};

// The interface thread's own processor time: unlike the wall clock it does not count the time
// the thread waited for a processor, which on a busy machine says nothing about our work.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

QString benchUrl(int n)
{
    return QStringLiteral("https://panel.invalid/carousel/%1.jpg").arg(n);
}

void writeCachedFiles(panel::PanelImageCache &cache)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int n = 0; n < kImages; ++n) {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor::fromHsv((n * 37) % 360, 160, 220));
        gradient.setColorAt(1, QColor::fromHsv((n * 37 + 120) % 360, 200, 120));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        image.save(cache.fileFor(benchUrl(n)), "JPG", 85);
    }
}

void BM_FiftyCachedFullHdImagesOnAPage(benchmark::State &state)
{
    QTemporaryDir dir;
    async::VirtualClock clock;
    NoDownloads fetcher;
    panel::PanelImageCache cache(dir.path(), fetcher, clock);
    writeCachedFiles(cache);
    double worstStallMs = 0;
    double worstBusyMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        QWidget window;
        new ui::kit::ThemeScope(&window, ui::kit::fallbackTheme());
        auto *grid = new QGridLayout(&window);
        QList<ui::panel::PanelCachedImage *> images;
        for (int n = 0; n < kImages; ++n) {
            ui::panel::PanelCachedImage::Options options;
            options.fit = ui::panel::PanelImageFit::cover;
            // Tiles of 192 × 108 on a 2× screen.
            options.cacheWidth = 384;
            auto *image = new ui::panel::PanelCachedImage(cache, options, &window);
            image->setMinimumSize(192, 108);
            grid->addWidget(image, n / 5, n % 5);
            images.append(image);
        }
        window.show();
        QApplication::processEvents();

        int shown = 0;
        for (auto *image : images) {
            QObject::connect(image, &ui::panel::PanelCachedImage::ready, &window, [&shown] { ++shown; });
        }
        QElapsedTimer turn;
        QElapsedTimer total;
        double stall = 0;
        double busy = 0;
        double turnCpu = threadCpuMs();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, &window, [&] {
            stall = std::max(stall, turn.nsecsElapsed() / 1e6);
            turn.restart();
            const double cpu = threadCpuMs();
            busy = std::max(busy, cpu - turnCpu);
            turnCpu = cpu;
        });
        total.start();
        turn.start();
        ticker.start();
        for (int n = 0; n < kImages; ++n) {
            images[n]->setUrl(benchUrl(n));
        }
        while (shown < kImages) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // The first paint of every picture is part of the work.
        window.repaint();
        stall = std::max(stall, turn.nsecsElapsed() / 1e6);
        busy = std::max(busy, threadCpuMs() - turnCpu);
        ticker.stop();
        worstStallMs = std::max(worstStallMs, stall);
        worstBusyMs = std::max(worstBusyMs, busy);
        totalMs += total.nsecsElapsed() / 1e6;
    }
    state.counters["longest_stall_ms"] = worstStallMs;
    state.counters["longest_busy_turn_ms"] = worstBusyMs;
    state.counters["all_shown_ms"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FiftyCachedFullHdImagesOnAPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
