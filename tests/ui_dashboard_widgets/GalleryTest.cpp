// The ten cards side by side, light and dark, with figures in them: the
// pictures to look at.
#include "WidgetsFixture.h"
#include "support/WidgetShot.h"
#include "ui/dashboard/widgets/IntranetIP.h"
#include "ui/dashboard/widgets/MemoryInfo.h"
#include "ui/dashboard/widgets/NetworkDetection.h"
#include "ui/dashboard/widgets/NetworkSpeed.h"
#include "ui/dashboard/widgets/OutboundMode.h"
#include "ui/dashboard/widgets/OutboundModeV2.h"
#include "ui/dashboard/widgets/TrafficUsage.h"

using namespace std::chrono_literals;

namespace vantrel::ui::dashboard::test {
namespace {

// Sets up one state and takes two pictures of it. Traffic, totals, address, mode, detection and
// memory source are set once, before the loop, so the light and the dark window draw the same
// data. Each pass opens its own window and places new cards over those shared providers. Beyond a
// memory reading and a saved picture it checks nothing.
TEST_F(WidgetsTest, GalleryOfTheTenCards)
{
    const double samples[][2] = {{1200, 52000}, {900, 180000}, {4000, 260000}, {2000, 90000}, {800, 40000},
        {15000, 620000}, {7000, 310000}, {3000, 150000}};
    for (const auto &sample : samples) {
        run().trafficsProvider().addTraffic({sample[0], sample[1]});
    }
    run().totalTrafficProvider().set({48.0 * 1024 * 1024, 1.6 * 1024 * 1024 * 1024});
    run().localIpProvider().set(QStringLiteral("192.168.1.20"));
    h.controller->changeMode(model::Mode::global);
    makeDetection();
    // The lookup's answer is set before the check starts, and the clock is then moved on by the
    // debounce, so no real time is spent waiting for it.
    nextLookup = model::Result<model::IpInfo>::success(
        model::IpInfo {QStringLiteral("203.0.113.7"), QStringLiteral("jp")});
    detection->startCheck();
    h.clock.advance(app::DetectionState::kDebounce);
    MemorySources memory;
    // 38 MiB and 400 KiB make 40,255,488 bytes, about 38.4 MiB; the cast comes first so that the
    // product is worked out in 64 bits.
    memory.clientMemory = [] { return qint64(38) * 1024 * 1024 + 400 * 1024; };
    memory.coreLinked = [] { return false; };

    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        openWindow(mode, false, {1040, 720});
        // The cards below come wide, wide, narrow: 360 + 360 + 240 = 960 of the window's 1040.
        const int wide = 360;
        const int narrow = 240;
        place(new NetworkSpeed(run().trafficsProvider()), wide);
        place(new TrafficUsage(run().totalTrafficProvider()), wide);
        place(new OutboundMode(*h.controller), narrow);
        place(new MemoryInfo(h.clock, memory), wide);
        place(new IntranetIP(run().localIpProvider()), wide);
        place(new NetworkDetection(*detection, {}), narrow);
        place(new OutboundModeV2(*h.controller), wide);
        place(new TUNButton(*h.controller, standInRows()), wide);
        place(new SystemProxyButton(*h.controller, standInRows()), narrow);
        place(new VpnButton(*h.controller, standInRows()), wide);
        // A picture taken before the first reading would show no memory figure.
        ASSERT_TRUE(until([&] { return MemoryFigure::shared().value() > 0; }));
        settle();
        const QString name = QStringLiteral("dashboard-widgets-")
            + (mode == kit::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"));
        EXPECT_FALSE(vantrel::test::saveWidgetShot(*window, name).isEmpty());
    }
}

} // namespace
} // namespace vantrel::ui::dashboard::test
