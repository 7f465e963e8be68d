#include "platform/desktop/WindowPlacement.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <iterator>

namespace {

using vantrel::model::WindowProps;
using vantrel::platform::placeWindow;
using vantrel::platform::ScreenArea;

WindowProps props(
    double width, double height, std::optional<double> left = {}, std::optional<double> top = {})
{
    WindowProps p;
    p.width = width;
    p.height = height;
    p.left = left;
    p.top = top;
    return p;
}

TEST(WindowPlacement, UsesAStoredPositionOnlyWhenADisplayHoldsACorner)
{
    // A primary display with a 40-pixel taskbar at the bottom, a second one to
    // its right whose work area starts below a 30-pixel top bar.
    const QList<ScreenArea> screens {
        {QPointF(0, 0), QSizeF(1920, 1080)}, {QPointF(1920, 30), QSizeF(1280, 1024)}};
    const QRect primaryWorkArea(0, 0, 1920, 1040);

    struct Case {
        const char *name;
        WindowProps stored;
        QPoint topLeft;
        QSize size;
    };
    const Case cases[] = {
        {"never saved: default size, centred", props(0, 0), {487, 175}, {945, 690}},
        {"size without position: centred", props(1000, 700), {460, 170}, {1000, 700}},
        {"half a size counts as none", props(1200, 0, 100, 100), {100, 100}, {945, 690}},
        {"stored at exactly 0,0: centred, not the corner", props(1000, 700, 0, 0), {460, 170}, {1000, 700}},
        {"top-left on the second display", props(1000, 700, 2000, 100), {2000, 100}, {1000, 700}},
        {"top-left off, bottom-right on", props(1000, 700, -500, 100), {-500, 100}, {1000, 700}},
        {"both corners off every display: back on the primary", props(1000, 700, 5000, 5000), {460, 170},
            {1000, 700}},
        {"right edge of the last display is outside", props(100, 100, 3200, 100), {910, 470}, {100, 100}},
        {"last pixel column is inside", props(100, 100, 3199, 100), {3199, 100}, {100, 100}},
        {"a display starts at its work area", props(100, 10, 2500, 10), {910, 515}, {100, 10}},
        {"and reaches its full size below it", props(100, 100, 2500, 1050), {2500, 1050}, {100, 100}},
        {"fractions are rounded", props(1000, 700, 10.6, 20.4), {11, 20}, {1000, 700}},
        {"larger than the work area: the title bar stays reachable", props(2400, 1400), {0, 0}, {2400, 1400}},
    };
    for (const Case &c : cases) {
        const auto placement = placeWindow(c.stored, screens, primaryWorkArea);
        EXPECT_EQ(placement.topLeft, c.topLeft) << c.name;
        EXPECT_EQ(placement.size, c.size) << c.name;
    }
}

// The real window on a real X server: the rules, the display list and the
// window system agree on where a fresh window opens.
TEST(WindowPlacement, AFreshWindowOpensCentredUnderXvfb)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    struct Case {
        QStringList window;
        const char *expected;
    };
    const Case cases[] = {
        {{QStringLiteral("0"), QStringLiteral("0")}, "window 167 55 945 690"},
        {{QStringLiteral("945"), QStringLiteral("690"), QStringLiteral("9000"), QStringLiteral("9000")},
            "window 167 55 945 690"},
        {{QStringLiteral("945"), QStringLiteral("690"), QStringLiteral("20"), QStringLiteral("30")},
            "window 20 30 945 690"},
    };
    std::array<QTemporaryDir, std::size(cases)> dirs;
    // One X server per case, all at once: starting them dominates the time.
    std::array<QProcess, std::size(cases)> processes;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        processes[i].setProcessEnvironment(env);
        processes[i].start(xvfbRun,
            QStringList {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                QStringLiteral(VANTREL_BIN_DIR "/platform_desktop_instance"), dirs[i].path(),
                QStringLiteral("--window")}
                + cases[i].window);
    }
    for (std::size_t i = 0; i < processes.size(); ++i) {
        ASSERT_TRUE(processes[i].waitForFinished(30000));
        const QByteArray out = processes[i].readAllStandardOutput();
        EXPECT_TRUE(out.contains(cases[i].expected))
            << out.constData() << processes[i].readAllStandardError().constData();
        EXPECT_EQ(processes[i].exitCode(), 0);
    }
}

} // namespace
