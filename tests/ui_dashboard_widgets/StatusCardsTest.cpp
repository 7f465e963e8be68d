// The status cards: speed, traffic, memory, the local and the public address.
#include "WidgetsFixture.h"
#include "corelink/CoreController.h"
#include "i18n/AppLocalizations.h"
#include "platform/desktop/ProcessMemory.h"
#include "ui/dashboard/widgets/CardText.h"
#include "ui/dashboard/widgets/IntranetIP.h"
#include "ui/dashboard/widgets/MemoryInfo.h"
#include "ui/dashboard/widgets/NetworkDetection.h"
#include "ui/dashboard/widgets/NetworkSpeed.h"
#include "ui/dashboard/widgets/TrafficUsage.h"
#include "ui/kit/CommonCircleLoading.h"
#include "ui/kit/charts/DonutChart.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/IconGlyph.h"
#include "ui/kit/navigation/SwitcherBox.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace vantrel::ui::dashboard::test {
namespace {

// Pins the rule that only codes of exactly two letters are turned into a flag; other lengths must
// come back untouched, case included.
TEST(CountryCodeToEmoji, TwoLettersInEitherCaseGiveTheFlagOtherLengthsComeBackAsGiven)
{
    // A flag is two regional indicator symbols, one for each letter, counted from U+1F1E6 for A. U
    // is 20 letters after A and gives U+1F1FA, S is 18 after and gives U+1F1F8.
    const QString usFlag = QString::fromUcs4(U"\U0001F1FA\U0001F1F8");
    const struct {
        const char *name;
        QString code;
        QString flag;
    } cases[] = {
        {"lower case", QStringLiteral("us"), usFlag},
        {"upper case", QStringLiteral("US"), usFlag},
        {"mixed case", QStringLiteral("jP"), QString::fromUcs4(U"\U0001F1EF\U0001F1F5")},
        {"three letters keep their case", QStringLiteral("usa"), QStringLiteral("usa")},
        {"empty", QString(), QString()},
        {"one letter", QStringLiteral("u"), QStringLiteral("u")},
    };
    for (const auto &row : cases) {
        // Adds the row's name to a failure's output; the check below is an EXPECT, so the
        // remaining rows still run.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(countryCodeToEmoji(row.code), row.flag);
    }
}

TEST(ProcessMemory, ReadsThisProcesssResidentSizeFromTheSystem)
{
    const std::optional<qint64> bytes = platform::residentMemoryBytes();
    // An ASSERT, because the value is dereferenced at the end and an empty optional must not get
    // that far.
    ASSERT_TRUE(bytes.has_value());
    // The figure the kernel reports in its status file, in kB.
    QFile status(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    // Stays 0 if the status text has no VmRSS line, which the ASSERT_GT after the loop turns into
    // a clear failure.
    qint64 vmRss = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // Skips the six characters of "VmRSS:", squeezes the padding and takes the first word,
            // so "VmRSS:   5120 kB" gives 5120 and then 5242880 bytes.
            vmRss = line.mid(6).simplified().split(' ').value(0).toLongLong() * 1024;
        }
    }
    ASSERT_GT(vmRss, 0);
    // The two figures are read one after the other and the process may grow between them, so up to
    // 4 MiB of difference is accepted.
    EXPECT_NEAR(double(*bytes), double(vmRss), 4.0 * 1024 * 1024);
}

TEST_F(WidgetsTest, SpeedChartStartsFromTwoZerosAndShowsTheLastSample)
{
    openWindow();
    auto *card = place(new NetworkSpeed(run().trafficsProvider()), 400);
    // Nothing measured yet: a flat line and zero amounts.
    std::vector<kit::LineChart::Point> expected {{0, 0}, {1, 0}};
    const auto empty = NetworkSpeed::points({});
    ASSERT_EQ(empty.size(), 2U);
    EXPECT_EQ(empty[1].x, 1);
    EXPECT_EQ(empty[1].y, 0);
    EXPECT_EQ(card->speedText()->text(), QStringLiteral("↑ 0B/s   ↓ 0B/s"));
    EXPECT_EQ(card->chart()->shownSeries().size(), 2U);

    // Nothing runs the event loop between these calls and the checks below, so the card has to be
    // up to date by the time it is asked.
    run().trafficsProvider().addTraffic({100, 2000});
    run().trafficsProvider().addTraffic({1024, 3072});
    // The two leading zero points remain, so the first sample lands at x = 2. Its y is upload plus
    // download: 100 + 2000 = 2100, then 1024 + 3072 = 4096.
    const auto points = NetworkSpeed::points({{100, 2000}, {1024, 3072}});
    ASSERT_EQ(points.size(), 4U);
    EXPECT_EQ(points[2].x, 2);
    EXPECT_EQ(points[2].y, 2100);
    EXPECT_EQ(points[3].x, 3);
    EXPECT_EQ(points[3].y, 4096);
    // The text shows the last sample only, not a sum: 1024 up is 1KB/s and 3072 down is 3KB/s.
    EXPECT_EQ(card->speedText()->text(), QStringLiteral("↑ 1KB/s   ↓ 3KB/s"));
    // Drawn at once: no morph between seconds.
    EXPECT_EQ(card->chart()->shownSeries().size(), 4U);
    // On the header's row, at the right.
    EXPECT_LT(card->speedText()->geometry().top(), card->body()->geometry().top());
    EXPECT_LE(card->speedText()->geometry().right(), card->card()->width() - 16);
}

TEST_F(WidgetsTest, TrafficDonutKeepsTwoSlicesAtZeroAndTheLegendOnlyWhereItFits)
{
    openWindow();
    auto *card = place(new TrafficUsage(run().totalTrafficProvider()), 300);
    const auto slices = card->chart()->shownSlices();
    ASSERT_EQ(slices.size(), 2U);
    // With no traffic each slice still weighs 1, so the ring is drawn as two equal halves instead
    // of having nothing to divide.
    EXPECT_EQ(slices[0].weight(), 1);
    EXPECT_EQ(slices[1].weight(), 1);
    EXPECT_EQ(card->uploadText(), QStringLiteral("0B"));

    run().totalTrafficProvider().set({2048, 1024 * 1024 * 3});
    // Finishes the donut's animation; without it the weights read next could still be on their way
    // from 1.
    settle();
    // The extra 1 is kept once there is traffic: 2048 bytes weigh 2049. The texts below come from
    // the plain amounts, 2048 as 2KB and 3145728 as 3MB.
    EXPECT_NEAR(card->chart()->shownSlices()[0].weight(), 2049, 0.01);
    EXPECT_EQ(card->uploadText(), QStringLiteral("2KB"));
    EXPECT_EQ(card->downloadText(), QStringLiteral("3MB"));

    // The legend's room against the wider of "Upload" and "Download" plus 24.
    TrafficLegend *legend = card->legend();
    // Measured from the localized labels in the theme's own text style, so the limit follows the
    // font and language instead of being a fixed number.
    double widest = 0;
    for (const QString &text : {i18n::appLocalizations().upload(), i18n::appLocalizations().download()}) {
        widest = std::max(widest, kit::layOutText(text, theme().text.bodySmall(), 1).width());
    }
    // The limit is inclusive: exactly the label's width plus 24 fits, one less does not.
    EXPECT_TRUE(legend->fits(widest + 24));
    EXPECT_FALSE(legend->fits(widest + 23));
    EXPECT_TRUE(legend->isShown());
    // The same provider on a card 120 wide instead of 300, so width alone accounts for the hidden
    // legend.
    auto *narrow = place(new TrafficUsage(run().totalTrafficProvider()), 120);
    EXPECT_FALSE(narrow->legend()->isShown());
}

// A client reader that counts its readings.
struct CountedClient {
    int readings = 0;
    // The returned function keeps a pointer to this object, so the object must stay where it is
    // for as long as a card may still read through it.
    std::function<qint64()> reader()
    {
        return [this] {
            ++readings;
            // A fixed 10 MiB lets the tests foretell the total; the qint64 at the front makes the
            // whole product 64-bit.
            return qint64(10) * 1024 * 1024;
        };
    }
};

TEST_F(WidgetsTest, MemoryIsReadAfterAFrameThenEveryTwoSecondsUntilTheCardGoes)
{
    openWindow();
    // The figure is shared by the whole process, so a total left by an earlier test has to be
    // cleared first.
    MemoryFigure::shared().setValue(0);
    CountedClient client;
    MemorySources sources;
    sources.clientMemory = client.reader();
    // No core linked: the client's memory alone.
    sources.coreLinked = [] { return false; };
    // One byte is enough to give a wrong call away: if the unlinked core were asked, the total
    // below would be 10 MiB plus 1.
    sources.coreMemory = []() -> QCoro::Task<qint64> { co_return 1; };
    auto *card = place(new MemoryInfo(h.clock, sources));
    // Waits without moving the virtual clock, so the first reading must come from the event loop
    // alone and not from the 2 s timer.
    ASSERT_TRUE(until([&] { return client.readings == 1; }));
    EXPECT_EQ(MemoryFigure::shared().value(), 10 * 1024 * 1024);
    EXPECT_EQ(card->valueText()->text() + card->unitText()->text(), QStringLiteral("10MB"));
    EXPECT_TRUE(card->nextReadingTimed());

    // Checks the edge of the interval: at 1999 ms nothing may have been read, and the next
    // millisecond completes the 2 s.
    h.clock.advance(1999ms);
    // Gives a reading that came too early the chance to run; without it the count below would
    // prove nothing.
    paintNow();
    EXPECT_EQ(client.readings, 1);
    h.clock.advance(1ms);
    ASSERT_TRUE(until([&] { return client.readings == 2; }));
    h.clock.advance(2s);
    ASSERT_TRUE(until([&] { return client.readings == 3; }));

    // A second card starts from the shared total and reads on its own.
    auto *second = place(new MemoryInfo(h.clock, sources));
    EXPECT_EQ(second->valueText()->text(), QStringLiteral("10"));

    delete card;
    delete second;
    settle();
    // Taken after settling, so that readings already under way are part of the baseline.
    const int before = client.readings;
    // Moves on in four steps of 2 s, running events after each, so a timer left behind by a
    // deleted card would show up as another reading.
    for (int i = 0; i < 4; ++i) {
        h.clock.advance(2s);
        paintNow();
    }
    EXPECT_EQ(client.readings, before);
    // The total outlives the cards.
    EXPECT_EQ(MemoryFigure::shared().value(), 10 * 1024 * 1024);
}

TEST_F(WidgetsTest, ASlowCoreDelaysTheNextReadingAndReadingsNeverOverlap)
{
    openWindow();
    CountedClient client;
    int asked = 0;
    int inFlight = 0;
    int mostInFlight = 0;
    MemorySources sources;
    sources.clientMemory = client.reader();
    sources.coreLinked = [] { return true; };
    // The core answers 5 s after it was asked, in virtual time.
    sources.coreMemory = [&]() -> QCoro::Task<qint64> {
        ++asked;
        // Counts this request before comparing, so two overlapping requests would leave 2 here.
        mostInFlight = std::max(mostInFlight, ++inFlight);
        co_await h.clock.sleep(5s);
        --inFlight;
        co_return qint64(5) * 1024 * 1024;
    };
    auto *card = place(new MemoryInfo(h.clock, sources));
    ASSERT_TRUE(until([&] { return asked == 1; }));
    // While an answer is awaited no timer is set; the next one is started only when the answer is
    // in.
    EXPECT_TRUE(card->readingInFlight());
    EXPECT_FALSE(card->nextReadingTimed());
    // Long past the 2 s: still the one question, the figure not yet stored.
    h.clock.advance(4s);
    paintNow();
    EXPECT_EQ(asked, 1);
    h.clock.advance(1s);
    // 10 MiB from the client and 5 MiB from the core, stored together once the core has answered
    // at 4 + 1 = 5 s.
    ASSERT_TRUE(until([&] { return MemoryFigure::shared().value() == 15 * 1024 * 1024; }));
    EXPECT_TRUE(card->nextReadingTimed());
    // The next question 2 s after the answer, not 2 s after the last one.
    h.clock.advance(1999ms);
    paintNow();
    EXPECT_EQ(asked, 1);
    h.clock.advance(1ms);
    ASSERT_TRUE(until([&] { return asked == 2; }));

    // Gone while the core is still answering: nothing is stored or timed.
    MemoryFigure::shared().setValue(0);
    // The second request is still sleeping here. The 5 s that follow let it end, and the 10 s
    // after them would cover several more intervals if one had been timed.
    delete card;
    h.clock.advance(5s);
    settle();
    h.clock.advance(10s);
    settle();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(mostInFlight, 1);
    EXPECT_EQ(MemoryFigure::shared().value(), 0);
}

TEST_F(WidgetsTest, AFailedCoreAnswerCountsAsNothingAndTheReadingsGoOn)
{
    openWindow();
    CountedClient client;
    MemorySources sources;
    sources.clientMemory = client.reader();
    sources.coreLinked = [] { return true; };
    sources.coreMemory = []() -> QCoro::Task<qint64> {
        throw std::runtime_error("unreadable");
        // Never reached, but it makes the lambda a coroutine: the exception is then kept in the
        // task and thrown where the task is awaited, not at the call.
        co_return 0;
    };
    place(new MemoryInfo(h.clock, sources));
    ASSERT_TRUE(until([&] { return client.readings == 1; }));
    EXPECT_EQ(MemoryFigure::shared().value(), 10 * 1024 * 1024);
    h.clock.advance(2s);
    // A second reading shows that the exception ended neither the loop nor its timer.
    ASSERT_TRUE(until([&] { return client.readings == 2; }));
}

// Takes the resident page count, the second field of statm, times pages of 4096 bytes. A process
// whose file cannot be opened gives -1 and a missing field gives 0; the caller's check for more
// than 0 catches both.
qint64 residentOf(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return statm.readLine().simplified().split(' ').value(1).toLongLong() * 4096;
}

TEST_F(WidgetsTest, WithTheCoreLinkedTheFigureAddsTheCoresMemoryAndAPressAsksItToCollect)
{
    auto init = h.controller->init();
    h.drive(init);
    // The controller is complete only after init has been driven to its end, and the memory
    // sources below are built from it.
    ASSERT_TRUE(h.global->coreController().isCompleted());
    openWindow();
    MemorySources sources = memorySources(h.global->coreController());
    qint64 clientPart = 0;
    // Copied before the member is replaced, so the wrapper calls the real reader and not itself.
    const auto realClient = sources.clientMemory;
    // Remembers what the client reported in that very reading, so the core's share can be had by
    // subtraction from the total.
    sources.clientMemory = [&] { return clientPart = realClient(); };
    int gcRequests = 0;
    const auto realGc = sources.requestGc;
    sources.requestGc = [&] {
        ++gcRequests;
        realGc();
    };
    MemoryFigure::shared().setValue(0);
    auto *card = place(new MemoryInfo(h.clock, sources));
    ASSERT_TRUE(h.driveUntil([&] { return MemoryFigure::shared().value() > 0; }, 5s));
    // Total minus client: if 60 MiB were stored and the client had reported 40, the core's part
    // would be 20 MiB. It is compared with what the system says of the child process.
    const qint64 corePart = MemoryFigure::shared().value() - clientPart;
    const qint64 coreResident = residentOf(h.coreChildPid());
    ASSERT_GT(coreResident, 0);
    EXPECT_NEAR(double(corePart), double(coreResident), 2.0 * 1024 * 1024);

    QTest::mouseClick(card->card(), Qt::LeftButton);
    // Checked straight after the click with no waiting, so the press itself must make the request,
    // and make it once.
    EXPECT_EQ(gcRequests, 1);
}

TEST_F(WidgetsTest, IntranetCardShowsProgressThenTheAddressOrNoNetwork)
{
    openWindow();
    // No value means the address is still being looked for, which is different from the empty
    // string further down, an answer that says there is none.
    run().localIpProvider().set(std::nullopt);
    auto *card = place(new IntranetIP(run().localIpProvider()));
    EXPECT_EQ(card->addressText(), nullptr);
    EXPECT_NE(card->switcher()->child()->findChild<kit::CircularProgress *>(), nullptr);

    run().localIpProvider().set(QStringLiteral("192.168.1.20"));
    settle();
    ASSERT_NE(card->addressText(), nullptr);
    EXPECT_EQ(card->addressText()->text(), QStringLiteral("192.168.1.20"));
    run().localIpProvider().set(QString());
    settle();
    EXPECT_EQ(card->addressText()->text(), QStringLiteral("No network"));
}

TEST_F(WidgetsTest, DetectionCardFollowsTheCheckWithFlagAddressLoadingAndTimeout)
{
    openWindow();
    // Has to come before the card, which is given a reference to the detection state.
    makeDetection();
    auto *card = place(new NetworkDetection(*detection, [this](const QString &title, const QString &text) {
        messages << title + QStringLiteral("|") + text;
    }));
    // The check has not answered yet.
    EXPECT_EQ(card->shown(), NetworkDetection::Shown::loading);
    EXPECT_NE(card->switcher()->child()->findChild<kit::CommonCircleLoading *>(), nullptr);
    EXPECT_TRUE(card->placeholderIcon()->isVisible());
    EXPECT_FALSE(card->flag()->isVisible());

    // Set before the check starts, because the lookup reads this member at the moment it runs.
    nextLookup = model::Result<model::IpInfo>::success(
        model::IpInfo {QStringLiteral("203.0.113.7"), QStringLiteral("us")});
    detection->startCheck();
    h.clock.advance(app::DetectionState::kDebounce);
    ASSERT_TRUE(until([&] { return card->shown() == NetworkDetection::Shown::address; }));
    settle();
    EXPECT_EQ(card->lineText(), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(card->flag()->text(), QString::fromUcs4(U"\U0001F1FA\U0001F1F8"));
    EXPECT_TRUE(card->flag()->isVisible());
    EXPECT_FALSE(card->placeholderIcon()->isVisible());

    // Nothing found: "timeout" in red, and the placeholder icon again.
    detectionApp.runTime = 1;
    // A lookup that succeeded but carries no data. It is followed by a second wait, kEmptyDelay,
    // where the address above needed only the debounce.
    nextLookup = model::Result<model::IpInfo> {std::nullopt, model::ResultType::success, {}};
    detection->startCheck();
    h.clock.advance(app::DetectionState::kDebounce);
    h.clock.advance(app::DetectionState::kEmptyDelay);
    ASSERT_TRUE(until([&] { return card->shown() == NetworkDetection::Shown::timeout; }));
    settle();
    EXPECT_EQ(card->lineText(), QStringLiteral("timeout"));
    // The timeout line is expected to be the switcher's direct child; the cast gives null for
    // another type, and the ASSERT stops before it is used.
    auto *timeout = qobject_cast<CardText *>(card->switcher()->child());
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->style().color, QColor(Qt::red));
    EXPECT_TRUE(card->placeholderIcon()->isVisible());

    QTest::mouseClick(card->infoButton(), Qt::LeftButton);
    EXPECT_EQ(messages, QStringList {QStringLiteral("tip|Relying on third-party api is for reference only")});
}

} // namespace
} // namespace vantrel::ui::dashboard::test
