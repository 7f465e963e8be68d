// The entry of the benchmarks that paint the kit's widgets: offscreen unless a
// platform is asked for, with the kit's fonts loaded as the client loads them.
#include "ui/kit/Fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    vantrel::ui::kit::loadKitFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
