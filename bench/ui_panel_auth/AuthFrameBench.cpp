// The sign-in frame at 1280 × 800: the carousel's frames while it is dragged and while it slides
// on its own (goal: 60 frames a second, 16.7 ms a frame), and the wide frame from its making to
// its first painted frame against the stand-in panel (goal: at most 50 ms). Frames are painted
// into an image as the window would paint them.
#include "AuthFixture.h"

#include "async/VirtualClock.h"
#include "panel/desktop/PanelImageCache.h"
#include "ui/kit/ThemeScope.h"
#include "ui/panel/auth/AuthCarousel.h"
#include "ui/panel/auth/AuthFrame.h"
#include "ui/panel/auth/V2boardLoginPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace vantrel;

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
// The left panel's share of a wide frame: flex 4 of 10.
constexpr int kPanelWidth = kWindowWidth * 4 / 10;
constexpr int kImages = 5;

class NoDownloads final : public panel::PanelImageFetcher {
public:
    QCoro::Task<QByteArray> fetch(QString) override
    {
        throw panel::ImageFetchError("the benchmark's images are all cached");
        co_return QByteArray();
    }
};

QString carouselUrl(int n)
{
    return QStringLiteral("https://panel.invalid/carousel/%1.jpg").arg(n);
}

// A carousel of provider-sized pictures already in the disk cache, shown and decoded.
struct ShownCarousel {
    ShownCarousel()
        : cache(dir.path(), fetcher, clock)
    {
        QImage image(1920, 1080, QImage::Format_RGB32);
        QList<panel::CarouselItem> items;
        for (int n = 0; n < kImages; ++n) {
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 1920, 1080);
            gradient.setColorAt(0, QColor::fromHsv((n * 67) % 360, 160, 220));
            gradient.setColorAt(1, QColor::fromHsv((n * 67 + 120) % 360, 200, 120));
            painter.fillRect(image.rect(), gradient);
            painter.end();
            image.save(cache.fileFor(carouselUrl(n)), "JPG", 85);
            items.append(panel::CarouselItem {carouselUrl(n)});
        }
        window.resize(kPanelWidth, kWindowHeight);
        new ui::kit::ThemeScope(&window,
            ui::kit::buildClientTheme(colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false),
                ui::kit::ThemeMode::light, 1.0));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        carousel = new ui::panel::AuthCarouselBackground(cache, clock, items);
        layout->addWidget(carousel);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Every picture decoded before any frame is timed: the figures are of painting.
        for (int page = 0; page < kImages; ++page) {
            const bool ready = QTest::qWaitFor(
                [&] {
                    clock.advance(std::chrono::milliseconds(10));
                    return carousel->loadedImages().contains(carousel->currentIndex());
                },
                10000);
            if (!ready) {
                throw std::runtime_error("a cached picture did not decode");
            }
            carousel->animateToPage((carousel->currentIndex() + 1) % kImages);
            (void)QTest::qWaitFor(
                [&] { return carousel->position() == double(carousel->currentIndex()); }, 3000);
        }
        frame = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    }

    // One frame as the window paints it, in milliseconds.
    double paintFrame()
    {
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        window.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        return double(timer.nsecsElapsed()) / 1e6;
    }

    QTemporaryDir dir;
    async::VirtualClock clock;
    NoDownloads fetcher;
    panel::PanelImageCache cache;
    QWidget window;
    ui::panel::AuthCarouselBackground *carousel = nullptr;
    QImage frame;
};

void reportFrames(benchmark::State &state, const std::vector<double> &frames)
{
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.empty() ? 0 : sorted.back();
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double p95 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    state.counters["frames"] = double(frames.size());
    state.counters["median_frame_ms"] = median;
    state.counters["p95_frame_ms"] = p95;
    state.counters["worst_frame_ms"] = worst;
    state.counters["fps_at_p95"] = p95 > 0 ? 1000.0 / p95 : 0;
}

// A finger dragging the pictures across half the panel and back, one frame per 4 px move.
void BM_CarouselSwipeFrames(benchmark::State &state)
{
    ShownCarousel shown;
    std::vector<double> frames;
    QWidget *target = shown.carousel;
    const int y = kWindowHeight / 2;
    for (auto _ : state) {
        int x = kPanelWidth - 40;
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(x, y));
        for (int step = 0; step < 60; ++step) {
            x -= 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), target->mapToGlobal(QPointF(x, y)),
                Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            frames.push_back(shown.paintFrame());
        }
        for (int step = 0; step < 60; ++step) {
            x += 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), target->mapToGlobal(QPointF(x, y)),
                Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            frames.push_back(shown.paintFrame());
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(x, y));
    }
    reportFrames(state, frames);
}
BENCHMARK(BM_CarouselSwipeFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The timed slide to the next picture, every frame of its 500 ms painted.
void BM_CarouselAutoAdvanceFrames(benchmark::State &state)
{
    ShownCarousel shown;
    std::vector<double> frames;
    for (auto _ : state) {
        const int next = (shown.carousel->currentIndex() + 1) % kImages;
        shown.carousel->animateToPage(next);
        QElapsedTimer slide;
        slide.start();
        while (shown.carousel->position() != double(next) && slide.elapsed() < 3000) {
            frames.push_back(shown.paintFrame());
        }
    }
    reportFrames(state, frames);
}
BENCHMARK(BM_CarouselAutoAdvanceFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The sign-in fixture's client against the stand-in panel, kept for the whole run.
class FrameClient final : public ui::panel::test::AuthTest {
public:
    void TestBody() override { }
    void start()
    {
        startPanel();
        loadConfig();
    }
    ui::panel::AuthScreenContext screen() { return authContext(); }
};

// From making the wide frame with its sign-in page to its first painted frame at 1280 × 800.
void BM_WideFrameFirstPaint(benchmark::State &state)
{
    FrameClient client;
    client.start();
    ui::panel::AuthScreenContext context = client.screen();
    QImage frame(kWindowWidth, kWindowHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> firsts;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<QWidget>();
        new ui::kit::ThemeScope(window.get(),
            ui::kit::buildClientTheme(colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false),
                ui::kit::ThemeMode::light, 1.0));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *login = new ui::panel::V2boardLoginPage(
            context, [] {}, [] {});
        layout->addWidget(new ui::panel::AuthFrame(context, login));
        window->resize(kWindowWidth, kWindowHeight);
        window->show();
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        window->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        firsts.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::sort(firsts.begin(), firsts.end());
    state.counters["median_first_paint_ms"] = firsts[firsts.size() / 2];
    state.counters["worst_first_paint_ms"] = firsts.back();
}
BENCHMARK(BM_WideFrameFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
