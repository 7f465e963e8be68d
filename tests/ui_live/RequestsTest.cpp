#include "LiveFixture.h"

#include "ui/common/LiveListFollow.h"
#include "ui/common/PageVisibility.h"
#include "ui/connections/RequestsView.h"
#include "ui/connections/TrackerInfoList.h"
#include "ui/connections/TrackerInfoModel.h"
#include "ui/connections/TrackerListBody.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Fab.h"
#include "ui/kit/navigation/SwitcherBox.h"

#include <QScrollBar>
#include <QSignalSpy>

namespace vantrel::ui::live::test {
namespace {

using namespace std::chrono_literals;
using connections::RequestsView;

class RequestsTest : public LiveTest {
protected:
    void SetUp() override { page = place(new RequestsView(*h.controller, h.clock, &lifecycle)); }

    void addRequests(int count, std::chrono::milliseconds apart = 0ms)
    {
        for (int i = 0; i < count; ++i) {
            model::TrackerInfo info;
            info.id = QStringLiteral("r%1").arg(next++);
            info.chains = QStringList {QStringLiteral("DIRECT")};
            info.metadata.network = QStringLiteral("tcp");
            info.metadata.host = info.id + QStringLiteral(".test");
            info.metadata.destinationPort = QStringLiteral("443");
            info.start = util::MicroDateTime::fromLocal(h.clock.currentDateTime().toLocalTime());
            h.run().requestsProvider().addRequest(info);
            h.clock.advance(apart);
        }
    }
    int rows() const { return page->body()->model()->rowCount(); }
    QString topId() const
    {
        auto *list = page->body()->list();
        const QModelIndex top = list->indexAt(QPoint(1, 1));
        return top.isValid() ? page->body()->model()->info(top.row()).id : QString();
    }
    QString fabIcon() const
    {
        auto *fab = qobject_cast<ui::kit::Fab *>(page->follow()->button()->child());
        return fab != nullptr ? fab->iconName() : QString();
    }

    RequestsView *page = nullptr;
    int next = 0;
};

TEST_F(RequestsTest, TenRequestsWithin100msRefreshOnceAbout300msAfterTheFirst)
{
    QSignalSpy shown(&page->visibility(), &common::PageVisibility::visibleChanged);
    setPage(model::PageLabel::requests);
    // The refresh that follows the page's frame has run.
    ASSERT_TRUE(until([&] { return shown.count() == 1; }));
    QApplication::processEvents();
    const int before = page->refreshCount();
    addRequests(10, 10ms);
    h.clock.advance(199ms);
    QApplication::processEvents();
    EXPECT_EQ(page->refreshCount(), before);
    h.clock.advance(1ms);
    ASSERT_TRUE(until([&] { return page->refreshCount() == before + 1 && rows() == 10; }));
    EXPECT_EQ(page->body()->model()->info(0).id, QStringLiteral("r9")) << "newest on top";
    h.clock.advance(1s);
    QApplication::processEvents();
    EXPECT_EQ(page->refreshCount(), before + 1);

    // Requests that come while another page is shown wait for the page's return.
    setPage(model::PageLabel::logs);
    addRequests(1);
    h.clock.advance(1s);
    QApplication::processEvents();
    EXPECT_EQ(rows(), 10);
    setPage(model::PageLabel::requests);
    ASSERT_TRUE(until([&] { return rows() == 11; }));
}

TEST_F(RequestsTest, AUserScrollStopsFollowingAndTheButtonResumesIt)
{
    addRequests(60);
    setPage(model::PageLabel::requests);
    ASSERT_TRUE(until([&] { return rows() == 60 && page->body()->model()->isSettled(); }));
    QScrollBar *bar = page->body()->list()->verticalScrollBar();
    ASSERT_TRUE(
        until([&] { return bar->maximum() > 0 && bar->value() == 0 && !page->follow()->isScrolling(); }));
    // The catch-up steps queued for the first rows have run.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(fabIcon(), QStringLiteral("block"));

    // The user scrolls down: following stops and the button offers the top.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FALSE(page->listState().autoScrollToEnd);
    ASSERT_TRUE(until([&] { return fabIcon() == QStringLiteral("vertical_align_top"); }));
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    const QString reading = topId();

    // New requests come in above: what the user reads stays where it is.
    addRequests(5);
    h.clock.advance(300ms);
    ASSERT_TRUE(until([&] { return rows() == 65 && page->body()->model()->isSettled(); }));
    QApplication::processEvents();
    EXPECT_EQ(topId(), reading);
    EXPECT_GT(bar->value(), scrolled);

    // The button brings the newest back and follows again.
    QWidget *fab = page->follow()->button()->child();
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    EXPECT_TRUE(page->listState().autoScrollToEnd);
    ASSERT_TRUE(until([&] { return bar->value() == 0 && fabIcon() == QStringLiteral("block"); }));
    addRequests(3);
    h.clock.advance(300ms);
    ASSERT_TRUE(until([&] { return rows() == 68 && bar->value() == 0; }));
    EXPECT_EQ(topId(), QStringLiteral("r67"));
}

TEST_F(RequestsTest, ARowDuringTheJumpThatStartsFollowingLeavesAScrollStoppingIt)
{
    addRequests(60);
    setPage(model::PageLabel::requests);
    ASSERT_TRUE(until([&] { return rows() == 60 && page->body()->model()->isSettled(); }));
    QScrollBar *bar = page->body()->list()->verticalScrollBar();
    ASSERT_TRUE(
        until([&] { return bar->maximum() > 0 && bar->value() == 0 && !page->follow()->isScrolling(); }));
    QApplication::processEvents();
    QApplication::processEvents();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_FALSE(page->listState().autoScrollToEnd);
    ASSERT_GT(bar->value(), 0);

    // The button starts following with its jump to the newest, and a request comes meanwhile.
    scope->setReducedMotion(false);
    SteppedAnimations animations;
    QWidget *fab = page->follow()->button()->child();
    QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
    ASSERT_TRUE(until([&] { return page->follow()->isScrolling(); }));
    animations.step(50ms);
    ASSERT_GT(bar->value(), 0) << "still on the way";
    addRequests(1);
    h.clock.advance(300ms);
    ASSERT_TRUE(until([&] { return rows() == 61 && page->body()->model()->isSettled(); }));
    ASSERT_TRUE(until([&] {
        animations.step(20ms);
        return bar->value() == 0 && !page->follow()->isScrolling();
    }));
    EXPECT_EQ(topId(), QStringLiteral("r60"));

    // A scroll of the user's stops following again, and the next request leaves the list be.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FALSE(page->listState().autoScrollToEnd);
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    addRequests(1);
    h.clock.advance(300ms);
    ASSERT_TRUE(until([&] { return rows() == 62 && page->body()->model()->isSettled(); }));
    for (int step = 0; step < 20; ++step) {
        animations.step(20ms);
        QApplication::processEvents();
    }
    EXPECT_GE(bar->value(), scrolled);
}

TEST_F(RequestsTest, ScreenshotsLightAndDark)
{
    addRequests(12);
    setPage(model::PageLabel::requests);
    ASSERT_TRUE(until([&] { return rows() == 12; }));
    for (const auto mode : {ui::kit::ThemeMode::light, ui::kit::ThemeMode::dark}) {
        setTheme(mode);
        EXPECT_FALSE(shot(*window,
            QStringLiteral("requests-list-")
                + (mode == ui::kit::ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark")))
                         .isEmpty());
    }
}

} // namespace
} // namespace vantrel::ui::live::test
