#include "LiveFixture.h"

#include "ui/common/PageVisibility.h"
#include "ui/connections/ConnectionsView.h"
#include "ui/connections/TrackerInfoDelegate.h"
#include "ui/connections/TrackerInfoList.h"
#include "ui/connections/TrackerInfoModel.h"
#include "ui/connections/TrackerListBody.h"
#include "ui/kit/navigation/Navigator.h"

#include <QSignalSpy>

#include <csignal>

namespace vantrel::ui::live::test {
namespace {

using namespace std::chrono_literals;
using connections::ConnectionsView;
using model::PageLabel;

class ConnectionsTest : public LiveTest {
protected:
    void SetUp() override
    {
        startProxy();
        openConnection();
        page = place(new ConnectionsView(*h.controller, h.clock, &lifecycle));
    }

    int rows() const { return page->body()->model()->rowCount(); }
    // The next poll starts exactly one second after the last answer.
    void expectNextPollAfterOneSecond(QSignalSpy &polls)
    {
        const int before = static_cast<int>(polls.count());
        h.clock.advance(999ms);
        QApplication::processEvents();
        EXPECT_EQ(polls.count(), before);
        EXPECT_TRUE(page->isPolling());
        h.clock.advance(1ms);
        ASSERT_TRUE(until([&] { return polls.count() > before; }));
    }
    // No poll runs, however long one waits.
    void expectStill(QSignalSpy &polls)
    {
        ASSERT_TRUE(until([&] { return !page->isPolling(); }));
        const auto before = polls.count();
        h.clock.advance(5s);
        QApplication::processEvents();
        EXPECT_EQ(polls.count(), before);
        EXPECT_FALSE(page->isPolling());
    }

    ConnectionsView *page = nullptr;
};

TEST_F(ConnectionsTest, PollsOnceASecondOnlyWhileCurrentOnTopAndActive)
{
    QSignalSpy polls(page, &ConnectionsView::polled);
    // Another page is selected: nothing is asked.
    expectStill(polls);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(page->body()->showsEmpty());

    setPage(PageLabel::connections);
    ASSERT_TRUE(until([&] { return polls.count() == 1 && rows() == 1; }));
    EXPECT_FALSE(page->body()->showsEmpty());
    EXPECT_TRUE(page->body()->model()->info(0).desc().endsWith(
        QStringLiteral(":") + QString::number(target.serverPort())));
    expectNextPollAfterOneSecond(polls);

    // The application leaves the front, and comes back.
    lifecycle.setState(Qt::ApplicationInactive);
    expectStill(polls);
    const auto beforeResume = polls.count();
    lifecycle.setState(Qt::ApplicationActive);
    ASSERT_TRUE(until([&] { return polls.count() > beforeResume; }));
    expectNextPollAfterOneSecond(polls);

    // The details sheet covers the page; its pop brings the polls back after a frame.
    page->body()->openDetails(0);
    ASSERT_TRUE(until([&] { return navigator->canPop(); }));
    EXPECT_FALSE(page->visibility().isRouteCurrent());
    expectStill(polls);
    navigator->pop();
    ASSERT_TRUE(until([&] { return page->visibility().isVisible(); }));
    const auto beforePop = polls.count();
    ASSERT_TRUE(until([&] { return polls.count() > beforePop; }));

    // Another page selected: stops again.
    setPage(PageLabel::logs);
    expectStill(polls);
}

TEST_F(ConnectionsTest, CloseAllEmptiesTheNextRead)
{
    QSignalSpy polls(page, &ConnectionsView::polled);
    setPage(PageLabel::connections);
    ASSERT_TRUE(until([&] { return rows() == 1; }));
    page->closeAll();
    // The core lets its sessions go as it can; a poll's read after that lists none.
    ASSERT_TRUE(h.driveUntil([&] { return rows() == 0 && page->body()->model()->isSettled(); }, 5s));
    EXPECT_TRUE(page->body()->showsEmpty());
    // A connection opened afterwards shows on a later poll.
    openConnection();
    h.clock.advance(1s);
    ASSERT_TRUE(until([&] { return rows() == 1; }));
}

TEST_F(ConnectionsTest, APollTheCoreDoesNotAnswerKeepsTheListAndTheRhythm)
{
    QSignalSpy polls(page, &ConnectionsView::polled);
    setPage(PageLabel::connections);
    ASSERT_TRUE(until([&] { return polls.count() == 1 && rows() == 1; }));
    const qint64 core = h.coreChildPid();
    ASSERT_GT(core, 0);
    ::kill(static_cast<pid_t>(core), SIGSTOP);
    h.clock.advance(1s);
    ASSERT_TRUE(until([&] { return page->isPolling(); }));
    // The link waits for its answer as long as it waits for any, then gives up.
    const auto before = polls.count();
    for (int i = 0; i < 400 && polls.count() == before; ++i) {
        h.clock.advance(1s);
        QApplication::processEvents();
    }
    ::kill(static_cast<pid_t>(core), SIGCONT);
    ASSERT_GT(polls.count(), before);
    EXPECT_EQ(rows(), 1) << "the last list stays";
    EXPECT_TRUE(page->isPolling()) << "the next poll is armed";
    expectNextPollAfterOneSecond(polls);
}

TEST_F(ConnectionsTest, ChipsNarrowAndTheRowClosesItsConnection)
{
    setPage(PageLabel::connections);
    ASSERT_TRUE(until([&] { return rows() == 1; }));
    openConnection();
    h.clock.advance(1s);
    ASSERT_TRUE(until([&] { return rows() == 2; }));
    connections::TrackerInfoList *list = page->body()->list();
    const model::TrackerInfo first = page->body()->model()->info(0);
    ASSERT_FALSE(first.chains.isEmpty());

    // A tap on the first chip adds its chain as a keyword.
    const QRect rect = list->visualRect(list->model()->index(0, 0));
    const auto layout = list->trackerDelegate()->layout(list, rect, first);
    ASSERT_FALSE(layout.chips.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, layout.chips.first().center().toPoint());
    ASSERT_TRUE(until([&] { return page->listState().keywords == QStringList {first.chains.first()}; }));

    // The close button of the first row closes that one connection only.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, layout.close->center().toPoint());
    ASSERT_TRUE(h.driveUntil([&] { return rows() == 1; }, 5s));
    EXPECT_NE(page->body()->model()->info(0).id, first.id);

    // Delete on the focused row closes it.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(h.driveUntil([&] { return rows() == 0; }, 5s));
}

TEST_F(ConnectionsTest, ScreenshotsLightAndDark)
{
    openConnection();
    setPage(PageLabel::connections);
    ASSERT_TRUE(until([&] { return rows() == 2; }));
    for (const auto mode : {ui::kit::ThemeMode::light, ui::kit::ThemeMode::dark}) {
        setTheme(mode);
        const QString name
            = mode == ui::kit::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        EXPECT_FALSE(shot(*window, QStringLiteral("connections-list-") + name).isEmpty());
        page->body()->openDetails(0);
        ASSERT_TRUE(until([&] {
            return navigator->canPop() && navigator->top()->status() == ui::kit::RouteStatus::completed;
        }));
        EXPECT_FALSE(shot(*window, QStringLiteral("connections-details-") + name).isEmpty());
        navigator->pop();
        ASSERT_TRUE(until([&] { return !navigator->canPop(); }));
    }
}

} // namespace
} // namespace vantrel::ui::live::test
