// What the painted controls cost: frames per second of the whole gallery
// while every control runs its state-layer animation, and the resident
// memory the gallery window adds beside a bare window.
#include "Gallery.h"

#include "colour/ColorScheme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace vantrel;

namespace {

ui::kit::Theme benchTheme()
{
    return ui::kit::buildClientTheme(
        colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false), ui::kit::ThemeMode::light, 1.0);
}

void setHovered(QWidget *widget, bool inside)
{
    if (inside) {
        const QPointF point(widget->width() / 2.0, widget->height() / 2.0);
        QEnterEvent enter {point, point, widget->mapToGlobal(point)};
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave {QEvent::Leave};
        QApplication::sendEvent(widget, &leave);
    }
}

// Resident set size in KiB, from the kernel's page count.
double residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024
                             : 0;
}

// Resident memory added by a shown, painted window: a bare QWidget first,
// then the gallery, in the same process. It runs first, before any other
// window has left freed memory for the allocator to reuse.
void BM_GalleryResidentMemory(benchmark::State &state)
{
    double bare = 0;
    double gallery = 0;
    for (auto _ : state) {
        const double start = residentKiB();
        {
            QWidget window;
            window.resize(800, 600);
            window.show();
            benchmark::DoNotOptimize(window.grab());
            bare = residentKiB() - start;
            const double before = residentKiB();
            test::GalleryWindow controls(benchTheme());
            controls.resize(controls.sizeHint());
            controls.show();
            benchmark::DoNotOptimize(controls.grab());
            QApplication::processEvents();
            gallery = residentKiB() - before;
        }
    }
    state.counters["bare_window_KiB"] = bare;
    state.counters["gallery_window_KiB"] = gallery;
}
BENCHMARK(BM_GalleryResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every frame repaints the whole window; every eighth flips the hover of
// every control, so each state layer is always part-way through its 150 ms
// fade while the frames are drawn.
void BM_GalleryFramesWhileEveryLayerAnimates(benchmark::State &state)
{
    test::GalleryWindow gallery(benchTheme());
    gallery.resize(gallery.sizeHint());
    gallery.show();
    QImage frame(gallery.size(), QImage::Format_ARGB32_Premultiplied);
    const QList<QWidget *> controls = gallery.controls();
    bool hovered = false;
    int frames = 0;
    for (auto _ : state) {
        if (frames % 8 == 0) {
            hovered = !hovered;
            for (QWidget *control : controls) {
                setHovered(control, hovered);
            }
        }
        QApplication::processEvents();
        QPainter painter(&frame);
        gallery.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["controls"] = static_cast<double>(controls.size());
}
BENCHMARK(BM_GalleryFramesWhileEveryLayerAnimates)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
