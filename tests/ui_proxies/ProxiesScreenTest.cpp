// The proxies page against the stand-in core over TCP: delays, choosing,
// the group tabs, the settings and the keyboard, with screenshots.
#include "ProxiesFixture.h"
#include "state/DelayDataSource.h"
#include "support/PointerDrag.h"

#include "ui/kit/Measure.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/TabBar.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/SettingCards.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/proxies/DelayTestButton.h"
#include "ui/proxies/ProxiesSetting.h"
#include "ui/proxies/ProxyCardPainter.h"
#include "ui/proxies/ProxyMetrics.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QWindow>

using namespace std::chrono_literals;

namespace vantrel::ui::proxies::test {
namespace {

const QString kBig = QStringLiteral("Big");

// Gives the place in the grid's own order, which choose() takes, or -1 if no proxy has the name.
int indexOf(ProxyCardGrid &grid, const QString &name)
{
    const auto &all = grid.proxies();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

model::TextMap selectedMap(app::test::AppHarness &h)
{
    return h.controller->currentSelectedMap();
}

// Collects what the grid's viewport is asked to repaint.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget *viewport) { viewport->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Regions add up until a test clears them, so a single stray paint stays on record.
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        // False lets the event go on to the viewport, which still paints as usual.
        return false;
    }
    QRegion painted;
};

class ProxiesScreen : public ProxiesTest {
protected:
    // Loads a profile made for 60 nodes but opens no page, as the tests differ in window size and
    // theme. Each calls openPage() before showGroup().
    void SetUp() override
    {
        writeProfile(QStringLiteral("1"), proxiesProfile(60));
        connectAndLoad();
    }

    // Stores the name as the current group and also moves the tab bar to it, then checks that the
    // grid really shows that group. A name without a tab gives -1 and fails here, not later in the
    // test.
    void showGroup(const QString &name)
    {
        h.controller->updateCurrentGroupName(name);
        const int index = static_cast<int>(tabs().groupNames().indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        tabs().tabBar()->setCurrentIndex(index);
        settle();
        ASSERT_TRUE(grid() != nullptr);
        ASSERT_EQ(grid()->group().name, name);
    }
};

TEST(ProxyCardLook, TheIndicatorFollowsTheDelay)
{
    // The colour turns between 599 and 600. A timeout is stored as -1 and has a text of its own,
    // while 0 (pending) and no value (never tested) both give an empty text, as the card draws a
    // sign instead.
    const struct {
        std::optional<qint64> delay;
        QString text;
        std::optional<QColor> colour;
    } cases[] = {
        {599, QStringLiteral("599 ms"), ProxyCardPainter::green()},
        {600, QStringLiteral("600 ms"), ProxyCardPainter::amber()},
        {-1, QStringLiteral("Timeout"), ProxyCardPainter::red()}, {0, QString(), std::nullopt}, // the ring
        {std::nullopt, QString(), std::nullopt}, // the bolt
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProxyCardPainter::delayText(c.delay), c.text);
        // The two cases without a text have no colour to compare, and one of them has no delay
        // either, so reading *c.delay there would be undefined.
        if (c.colour) {
            EXPECT_EQ(ProxyCardPainter::delayColor(*c.delay), *c.colour) << c.text.toStdString();
        }
    }
    EXPECT_EQ(ProxyCardPainter::amber(), QColor(0xFFC57F0A));
}

TEST(ProxyCardMetrics, HeightsAndOffsetsAtEveryTextScale)
{
    for (const double scale : {0.8, 1.0, 1.4}) {
        kit::Measure measure(kit::fallbackTheme().text, scale);
        const double expand = ProxyMetrics::getItemHeight(measure, model::ProxyCardType::expand);
        const double shrink = ProxyMetrics::getItemHeight(measure, model::ProxyCardType::shrink);
        const double min = ProxyMetrics::getItemHeight(measure, model::ProxyCardType::min);
        EXPECT_LT(shrink, expand) << scale;
        // The smallest card is the shrink card less one line of body text, at every scale.
        EXPECT_DOUBLE_EQ(min, shrink - measure.bodyMediumHeight()) << scale;
        // The offset is rows * height + (rows - 1) * 8, so row 0 gives -8, which a caller's own
        // margin of 8 brings to 0. Index 7 in three columns is in row 2, hence 2 * shrink + 8.
        EXPECT_DOUBLE_EQ(ProxyMetrics::rowOffset(0, 3, shrink), -8) << scale;
        EXPECT_DOUBLE_EQ(ProxyMetrics::rowOffset(7, 3, shrink), 2 * shrink + 8) << scale;
    }
}

TEST_F(ProxiesScreen, TheTestButtonMarksEveryCardAtOnceThenStoresWhatTheCoreMeasured)
{
    openPage();
    showGroup(kBig);
    auto &delays = run().delayDataSourceProvider();
    int changes = 0;
    QObject context;
    // Counts writes to the state, not cards: 60 separate marks would give 60 here.
    delays.listen(&context, [&](const auto *, const auto &) { ++changes; });

    // The marks are checked right after the call, before anything is driven, so they have to be
    // set before healthcheck() returns.
    auto testing = page->testButton()->healthcheck();
    EXPECT_TRUE(page->testButton()->isBusy());
    EXPECT_EQ(changes, 1) << "the pending marks land in one write";
    const QString url = h.controller->getRealTestUrl(std::nullopt);
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(delays.delayOf({url, QStringLiteral("node-%1").arg(i)}), 0) << i;
    }
    const int visible = grid()->boundCount();
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, 60) << "only the cards in view are watched";

    h.drive(testing);
    // Results may still be on their way into the state when the test itself is done, so driving
    // goes on until each node has a time above zero. A mark still pending (0) or a timeout (-1)
    // keeps it waiting.
    EXPECT_TRUE(h.driveUntil([&] {
        for (int i = 0; i < 60; ++i) {
            const auto value = delays.delayOf({url, QStringLiteral("node-%1").arg(i)});
            if (!value || *value <= 0) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_FALSE(page->testButton()->isBusy());
    EXPECT_FALSE(tabs().isTesting());
}

TEST_F(ProxiesScreen, ChoosingPinsInComputedGroupsAndIsRefusedWhereNothingCanBeChosen)
{
    openPage();
    showGroup(QStringLiteral("Auto"));
    const int index = indexOf(*grid(), QStringLiteral("node-2"));
    // Auto picks its proxy by itself, so a choice is a pin on top of that. The same call made
    // again takes the pin off and leaves an empty name in the map.
    grid()->choose(index);
    EXPECT_EQ(selectedMap(h).value(QStringLiteral("Auto")), QStringLiteral("node-2"));
    grid()->choose(index);
    EXPECT_EQ(selectedMap(h).value(QStringLiteral("Auto")), QString()) << "the second tap un-pins";

    for (const QString &group : {QStringLiteral("Balance"), QStringLiteral("Chain")}) {
        showGroup(group);
        // Cleared for each group, so the exact comparison below sees one notice from this choice
        // only.
        h.notices.clear();
        grid()->choose(0);
        EXPECT_EQ(h.notices, QStringList {QStringLiteral("The current proxy group cannot be selected.")});
        // A refused choice leaves no entry at all, unlike the un-pinned Auto above, whose name is
        // empty.
        EXPECT_EQ(selectedMap(h).find(group), nullptr);
    }
}

TEST_F(ProxiesScreen, ChoicesInTwoGroupsWithinTheDebounceBothReachTheCore)
{
    openPage();
    showGroup(QStringLiteral("Proxy"));
    grid()->choose(indexOf(*grid(), QStringLiteral("node-1")));
    // The second choice comes while the first is still waiting to be sent. If the two shared one
    // pending call, the later would replace the earlier and Proxy would never reach the core.
    h.clock.advance(200ms);
    showGroup(kBig);
    grid()->choose(indexOf(*grid(), QStringLiteral("node-5")));
    // The state holds both choices at once; only the sending to the core waits for the clock.
    EXPECT_EQ(selectedMap(h).value(QStringLiteral("Proxy")), QStringLiteral("node-1"));
    EXPECT_EQ(selectedMap(h).value(kBig), QStringLiteral("node-5"));

    h.clock.advance(600ms);
    EXPECT_TRUE(until([&] { return coreNow(kBig) == QStringLiteral("node-5"); }, 50));
    EXPECT_EQ(coreNow(QStringLiteral("Proxy")), QStringLiteral("node-1"));
}

TEST_F(ProxiesScreen, OneDelayResultRepaintsOnlyItsCard)
{
    openPage();
    showGroup(kBig);
    const QString url = h.controller->getRealTestUrl(std::nullopt);
    std::vector<model::Delay> all;
    for (int i = 0; i < 60; ++i) {
        // Every card gets a delay first, so the later result only changes a number on one card and
        // nothing else on the page.
        all.push_back({QStringLiteral("node-%1").arg(i), url, 120});
    }
    h.controller->setDelays(all, h.controller->delayEpoch());
    // The paints caused by the 60 delays must be over before the recorder starts, or they would
    // count against the single result.
    settle();

    PaintRecorder recorder(grid()->viewport());
    h.controller->setDelay({QStringLiteral("node-5"), url, 640});
    h.clock.advance(50ms);
    ASSERT_TRUE(until([&] { return !recorder.painted.isEmpty(); }));
    settle();
    // The bounding box of all recorded paints must lie inside card 5, so one repaint elsewhere,
    // even during the settling, makes it too large. The node's number is also its index in the
    // grid.
    EXPECT_TRUE(QRegion(grid()->cardRect(5)).contains(recorder.painted.boundingRect()))
        << "painted " << recorder.painted.boundingRect().x() << "," << recorder.painted.boundingRect().y()
        << " " << recorder.painted.boundingRect().width() << "x" << recorder.painted.boundingRect().height();
}

TEST_F(ProxiesScreen, ACardsOwnTestReachesItsCardAsTheCoreAnswersWithTheClientRunning)
{
    openPage();
    showGroup(kBig);
    settle();
    const int index = 3;
    // The address comes from the group's own test setting, so the key is the one this group's
    // results are stored under.
    const state::DelayDataSource::Key key {
        h.controller->getRealTestUrl(grid()->group().testUrl), QStringLiteral("node-3")};
    auto &delays = run().delayDataSourceProvider();
    PaintRecorder recorder(grid()->viewport());
    // What the card paints from the moment the measurement is in the state on.
    QObject context;
    // Clears the record when the measured time is in the state, so the repaint that showed the
    // pending mark cannot pass for the one that shows the result.
    delays.listen(&context, [&](const auto *, const auto &) {
        if (delays.delayOf(key).value_or(0) > 0) {
            recorder.painted = {};
        }
    });

    // The card's own test asks the stand-in core over TCP. The clock moves a batch window for each
    // batch window of real time, never ahead of it, while the client, its state and its delays stay
    // as they are.
    grid()->testDelay(index);
    // A limit in real time, so the loop ends and the ASSERT reports it if no answer comes.
    QDeadlineTimer limit(20000);
    while (delays.delayOf(key).value_or(0) <= 0 && !limit.hasExpired()) {
        // qWait() runs the event loop, which lets the core's answer in over TCP; the clock then
        // moves on by the same span to release the batch.
        QTest::qWait(static_cast<int>(state::DelayDataSource::kBatchWindow.count()));
        h.clock.advance(state::DelayDataSource::kBatchWindow);
    }
    ASSERT_GT(delays.delayOf(key).value_or(0), 0)
        << "the measured delay is in the state while the client runs";
    settle();
    // It is enough that the card is among what was painted, as other parts may repaint too.
    EXPECT_TRUE(recorder.painted.intersects(grid()->cardRect(index))) << "and the card shows it";
    EXPECT_EQ(delays.pendingCount(), 0U);
    shot(QStringLiteral("proxies-card-own-delay"));
}

TEST_F(ProxiesScreen, LocatePutsTheSelectedRowEightPixelsBelowTheTop)
{
    openPage({900, 600});
    showGroup(kBig);
    const int index = 22;
    grid()->choose(index);
    settle();
    page->locateButton()->click();
    settle();
    // Makes sure the scroll was not stopped by the end of the content, where the row would lie
    // lower than 8. The tolerance of 1 below leaves room for whole-pixel scrolling.
    ASSERT_GT(grid()->maxScrollExtent(), grid()->scrollOffset());
    EXPECT_NEAR(grid()->cardRect(index).top(), 8, 1);
}

TEST_F(ProxiesScreen, EachProfileReopensOnItsOwnGroupAndAMissingOneFallsBackToTheFirst)
{
    openPage();
    showGroup(QStringLiteral("Auto"));
    ASSERT_TRUE(until([&] { return h.controller->getCurrentGroupName() == QStringLiteral("Auto"); }));

    // The order matters: writing the profile makes it current, so the group name stored next
    // belongs to it and not to the one before. Only then is the profile applied and the groups
    // reloaded, as at a real switch.
    const auto switchTo
        = [&](const QString &id, const QByteArray &yaml, const std::optional<QString> &stored) {
              writeProfile(id, yaml);
              if (stored) {
                  h.controller->updateCurrentGroupName(*stored);
              }
              auto applying = h.controller->applyProfile(true);
              h.drive(applying);
              reloadGroups();
              settle();
          };
    // A second profile whose groups differ, that last showed "Balance".
    QByteArray second = proxiesProfile(5);
    // Puts one more group in front of the rules, so the tabs are not the same as in the first
    // profile.
    second.replace("rules:", "  - {name: Extra, type: select, proxies: [node-0]}\nrules:");
    switchTo(QStringLiteral("2"), second, QStringLiteral("Balance"));
    EXPECT_EQ(grid()->group().name, QStringLiteral("Balance"));

    QByteArray third = proxiesProfile(4);
    third.replace("rules:", "  - {name: Third, type: select, proxies: [node-1]}\nrules:");
    // No group in this profile is called Gone, so the page falls back to tab 0.
    switchTo(QStringLiteral("3"), third, QStringLiteral("Gone"));
    EXPECT_EQ(tabs().tabBar()->currentIndex(), 0);
    const QString first = tabs().groupNames().value(0);
    EXPECT_TRUE(until([&] { return h.controller->getCurrentGroupName() == first; }))
        << "the first tab is stored as the current group";

    // Only the id is set this time. Nothing writes the group name again, so Auto can come only
    // from what profile 1 had kept.
    h.global->root().configStates().currentProfileIdProvider().set(QStringLiteral("1"));
    auto applying = h.controller->applyProfile(true);
    h.drive(applying);
    reloadGroups();
    settle();
    EXPECT_EQ(grid()->group().name, QStringLiteral("Auto"));
}

TEST_F(ProxiesScreen, DensityGivesTheColumnsAndTheListStyleShowsTheIconSection)
{
    openPage({400, 700});
    showGroup(kBig);
    // The settings stand in a window of their own and reach the page only through the shared
    // controller. They have no parent, hence the delete at the end.
    auto *settings = new ProxiesSetting(*h.controller);
    settings->resize(400, 600);
    settings->show();
    // Finds the choice by its object name and clicks the card inside it. A failed ASSERT leaves
    // only this lambda.
    const auto press = [&](const char *choice) {
        auto *card = settings->findChild<QWidget *>(QString::fromLatin1(choice));
        ASSERT_TRUE(card != nullptr) << choice;
        auto *common = card->findChild<kit::CommonCard *>();
        ASSERT_TRUE(common != nullptr);
        common->click();
        settle();
    };
    const struct {
        const char *choice;
        int columns;
    } cases[] = {{"choice-loose", 1}, {"choice-standard", 2}, {"choice-tight", 3}};
    for (const auto &c : cases) {
        press(c.choice);
        EXPECT_EQ(grid()->columns(), c.columns) << c.choice;
    }

    // isVisibleTo() asks whether the section itself is hidden within the settings, whatever the
    // state of the window on the screen.
    EXPECT_FALSE(settings->iconStyleSection()->isVisibleTo(settings));
    press("choice-list");
    EXPECT_EQ(h.global->config().proxiesStyle.type, model::ProxiesType::list);
    EXPECT_TRUE(settings->iconStyleSection()->isVisibleTo(settings)) << "shown at once";
    // Tight was the last density pressed above, so it must outlast the change of type.
    EXPECT_EQ(h.global->config().proxiesStyle.layout, model::ProxiesLayout::tight)
        << "a copy with one field changed";
    EXPECT_FALSE(page->locateButton() != nullptr && page->locateButton()->isVisibleTo(page));
    press("choice-tab");
    EXPECT_FALSE(settings->iconStyleSection()->isVisibleTo(settings));
    delete settings;
}

TEST_F(ProxiesScreen, TheKeyboardAloneChoosesAProxy)
{
    openPage();
    showGroup(kBig);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->setFocus();
    // Tab goes to whichever widget has the focus, as a user's key would. The limit of 12 ends the
    // loop if the grid is never reached, and the ASSERT below then fails.
    for (int i = 0; i < 12 && !grid()->hasFocus(); ++i) {
        QTest::keyClick(
            QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
    }
    ASSERT_TRUE(grid()->hasFocus());
    EXPECT_EQ(grid()->focusedIndex(), 0) << "the first card in view takes the focus";
    QTest::keyClick(grid(), Qt::Key_Right);
    QTest::keyClick(grid(), Qt::Key_Down);
    const int focused = grid()->focusedIndex();
    // Right leads to card 1 and Down adds one row, so with three columns this is 4.
    EXPECT_EQ(focused, 1 + grid()->columns());
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(selectedMap(h).value(kBig), QStringLiteral("node-%1").arg(focused));
    QTest::keyClick(grid(), Qt::Key_End);
    EXPECT_EQ(grid()->focusedIndex(), 59);
}

TEST_F(ProxiesScreen, AMouseDragMovesTheCardsAndChoosesNothingWhileAStillPressChooses)
{
    openPage();
    showGroup(kBig);
    ProxyCardGrid *cards = grid();
    QScrollBar *bar = cards->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QString before = selectedMap(h).value(kBig);

    // Down on a card and up the page: the cards move, the card stays unchosen.
    const QPoint start = cards->viewport()->mapTo(window.get(), cards->cardRect(7).center());
    EXPECT_TRUE(vantrel::test::dragInWindow(
        *window, start, start - QPoint(0, 160), [&] { return bar->value() > 0; }));
    // The scroller has to come to rest first, since the cards still move after the release.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QScroller::scroller(cards->viewport())->state() == QScroller::Inactive; }, 5000));
    EXPECT_EQ(selectedMap(h).value(kBig), before) << "a drag that moved chose nothing";

    // A press that does not move still chooses the card it landed on.
    int index = -1;
    // Takes the first card wholly in view that is not already chosen; pressing the chosen one
    // would prove nothing.
    for (int i = 1; i < 60 && index < 0; ++i) {
        if (cards->viewport()->rect().contains(cards->cardRect(i))
            && QStringLiteral("node-%1").arg(i) != before) {
            index = i;
        }
    }
    ASSERT_GE(index, 0);
    const QPoint on = cards->viewport()->mapTo(window.get(), cards->cardRect(index).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, on);
    EXPECT_TRUE(until([&] { return selectedMap(h).value(kBig) == QStringLiteral("node-%1").arg(index); }));
}

TEST_F(ProxiesScreen, SearchNarrowsTheGroupsAndLeavingThePageEndsIt)
{
    // Leaving the page is told by this label, so it has to name the proxies page before it can
    // change to another below.
    run().currentPageLabelProvider().set(model::PageLabel::proxies);
    openPage();
    showGroup(kBig);
    ASSERT_TRUE(page->scaffold()->searchButton() != nullptr);
    page->scaffold()->searchButton()->click();
    settle();
    ASSERT_TRUE(page->scaffold()->isSearch());
    QTest::keyClicks(page->scaffold()->searchField(), QStringLiteral("NODE-2"));
    // The text goes into the query only after a pause in typing, so the clock is moved just past
    // it.
    h.clock.advance(kit::CommonScaffold::kSearchPause + 10ms);
    // node-2 and the ten from node-20 to node-29 make 11.
    ASSERT_TRUE(until([&] { return grid() && grid()->proxies().size() == 11; }))
        << "node-2 and node-20 to node-29, any case";
    EXPECT_EQ(run().queryProvider(model::QueryTag::proxies)->value(), QStringLiteral("NODE-2"));
    EXPECT_FALSE(tabs().groupNames().contains(QStringLiteral("Proxy"))) << "a group with no match is hidden";

    run().currentPageLabelProvider().set(model::PageLabel::dashboard);
    settle();
    EXPECT_FALSE(page->scaffold()->isSearch());
    // The search field closes at once, but the emptied query is waited for past the same pause.
    h.clock.advance(kit::CommonScaffold::kSearchPause + 10ms);
    EXPECT_TRUE(until([&] { return run().queryProvider(model::QueryTag::proxies)->value().isEmpty(); }));
}

class ProxiesShots : public ProxiesScreen, public ::testing::WithParamInterface<kit::ThemeMode> { };

TEST_P(ProxiesShots, ScreenAndSheets)
{
    const QString mode
        = GetParam() == kit::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
    openPage({900, 640}, GetParam());
    showGroup(QStringLiteral("Auto"));
    grid()->choose(indexOf(*grid(), QStringLiteral("node-1")));
    showGroup(kBig);
    grid()->choose(4);
    const QString url = h.controller->getRealTestUrl(std::nullopt);
    // The values lie on both sides of the 600 limit, with a timeout, a pending test and a low
    // delay besides. node-4, chosen above, gets none, so the picture also has a chosen card that
    // was never tested.
    h.controller->setDelays({{QStringLiteral("node-0"), url, 599}, {QStringLiteral("node-1"), url, 600},
                                {QStringLiteral("node-2"), url, -1}, {QStringLiteral("node-3"), url, 0},
                                {QStringLiteral("node-5"), url, 45}},
        h.controller->delayEpoch());
    EXPECT_FALSE(shot(QStringLiteral("proxies-screen-") + mode).isEmpty());
    showGroup(QStringLiteral("Auto"));
    EXPECT_FALSE(shot(QStringLiteral("proxies-computed-") + mode).isEmpty());

    page->showSettings();
    settle();
    EXPECT_FALSE(shot(QStringLiteral("proxies-settings-") + mode).isEmpty());
    // pop() returns false when nothing is left to close, so the settings are gone before the
    // groups sheet opens and is pictured.
    while (window->navigator->pop()) { }
    settle();
    tabs().showMoreMenu();
    settle();
    EXPECT_FALSE(shot(QStringLiteral("proxies-groups-sheet-") + mode).isEmpty());
    while (window->navigator->pop()) { }
    settle();
}

INSTANTIATE_TEST_SUITE_P(Modes, ProxiesShots, ::testing::Values(kit::ThemeMode::light, kit::ThemeMode::dark));

} // namespace
} // namespace vantrel::ui::proxies::test
