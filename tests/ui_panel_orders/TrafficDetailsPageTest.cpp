// The traffic details: the card texts, and the page against the stand-in panel's 30 records.
#include "OrdersFixture.h"
#include "support/WidgetShot.h"

#include "i18n/LocalizedText.h"
#include "ui/panel/account/TrafficDetailsPage.h"
#include "ui/panel/common/PanelRefreshHelper.h"

#include <QDateTime>
#include <QSignalSpy>

namespace vantrel::ui::panel::test {
namespace {

using vantrel::panel::TrafficLog;

TEST(TrafficCardTextsTable, AmountsRateAndLocalDay)
{
    struct Row {
        const char *name;
        TrafficLog log;
        QString speed;
        QString upload;
        QString download;
        QString total;
    };
    const Row rows[] = {
        {"bytes add up into kilobytes", TrafficLog {0, 1023, 1, 1.0}, QStringLiteral("Speed: 1.00x"),
            QStringLiteral("1023 B"), QStringLiteral("1 B"), QStringLiteral("1.00 KB")},
        {"rate 1.5", TrafficLog {0, 0, 0, 1.5}, QStringLiteral("Speed: 1.50x"), QStringLiteral("0 B"),
            QStringLiteral("0 B"), QStringLiteral("0 B")},
        {"megabytes and gigabytes", TrafficLog {0, 1048576, 1073741824, 0.25}, QStringLiteral("Speed: 0.25x"),
            QStringLiteral("1.00 MB"), QStringLiteral("1.00 GB"), QStringLiteral("1.00 GB")},
    };
    for (const Row &row : rows) {
        const TrafficCardTexts card = trafficCardTexts(row.log);
        EXPECT_EQ(card.speed, row.speed) << row.name;
        EXPECT_EQ(card.upload, row.upload) << row.name;
        EXPECT_EQ(card.download, row.download) << row.name;
        EXPECT_EQ(card.total, row.total) << row.name;
    }
    // A record without a rate reads 1.00x.
    EXPECT_EQ(trafficCardTexts(TrafficLog::fromJson(vantrel::panel::Json {{"record_at", 0}})).speed,
        QStringLiteral("Speed: 1.00x"));
    // Late evening in local time stays on its local day.
    const QDateTime evening(QDate(2026, 3, 14), QTime(23, 30));
    EXPECT_EQ(trafficCardTexts(TrafficLog {evening.toSecsSinceEpoch(), 0, 0, 1.0}).day,
        QStringLiteral("2026-03-14"));
}

using Traffic = OrdersTest;

TEST_F(Traffic, TheStandinRecordsShowWithTheirRates)
{
    startPanel();
    loadConfig();
    signIn();
    auto *page = new TrafficDetailsPage(*context);
    place(page);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->shownState() != QStringLiteral("loading"); }, 20000));
    ASSERT_EQ(page->shownState(), QStringLiteral("list"));
    ASSERT_EQ(page->listView()->model()->rowCount(), 30);
    int fast = 0;
    for (const TrafficLog &log : *page->logs()) {
        if (log.serverRate == 1.5) {
            ++fast;
            EXPECT_EQ(trafficCardTexts(log).speed, QStringLiteral("Speed: 1.50x"));
        }
    }
    EXPECT_GT(fast, 0) << "the stand-in has records at rate 1.5";
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        QCoreApplication::processEvents();
        vantrel::test::saveWidgetShot(window,
            QStringLiteral("panel-traffic-%1")
                .arg(mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }

    // A background refresh keeps the records shown.
    auto refreshing = page->fetchTrafficLogs();
    EXPECT_TRUE(page->refreshHelper()->backgroundRefreshing());
    EXPECT_EQ(page->shownState(), QStringLiteral("list"));
    wait(refreshing);
    EXPECT_EQ(page->listView()->model()->rowCount(), 30);
}

TEST_F(Traffic, AFailedFirstLoadLeavesTheEmptyStateAndSaysWhy)
{
    startPanel();
    loadConfig();
    QSignalSpy messages(snackBars.get(), &kit::SnackBarHost::shown);
    auto *page = new TrafficDetailsPage(*context);
    place(page);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->shownState() != QStringLiteral("loading"); }, 20000));
    EXPECT_EQ(page->shownState(), QStringLiteral("empty"));
    EXPECT_EQ(messages.size(), 1);
    vantrel::test::saveWidgetShot(window, QStringLiteral("panel-traffic-empty-light"));
}

} // namespace
} // namespace vantrel::ui::panel::test
