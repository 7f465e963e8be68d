// Notices, the shop and the commerce facade against the stand-in panel.
#include "PanelStateHarness.h"
#include "panel/state/CommerceRepository.h"
#include "panel/state/NoticeNotifier.h"
#include "panel/state/ShopNotifier.h"

namespace vantrel::panel::test {
namespace {

class NoticesAndShop : public PanelStateTest { };

TEST_F(NoticesAndShop, APopUpNoticeShowsOncePerRevisionAndARefreshFailureKeepsTheList)
{
    // The panel and client are built first, then the configuration names the API address, then the
    // account signs in; the notifier made below works through that session.
    start();
    loadConfig();
    signIn();
    NoticeNotifier notices(*user, app.services->prefsStore());

    const auto first = wait(notices.getPopupNotice());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->tags.contains(QStringLiteral("弹窗")));
    EXPECT_EQ(notices.state().status, NoticeState::Status::loaded);
    // The first call left the notice's revision in the preferences, so the unchanged notice is not
    // offered a second time.
    EXPECT_EQ(wait(notices.getPopupNotice()), std::nullopt);

    // The panel changed the notice: the stored revision no longer matches.
    wait(app.services->prefsStore().setString(
        PanelPrefKeys::lastPopupRevision(first->id), QStringLiteral("%1:0:0").arg(first->id)));
    const auto again = wait(notices.getPopupNotice());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, first->id);

    // Copied before the panel stops, so the check at the end compares against the list as it was
    // loaded.
    const QList<UserNotice> shown = notices.state().notices;
    panel->stop();
    // The failure reaches the caller, yet the state stays loaded because there is an earlier list
    // to keep.
    EXPECT_FALSE(failureOf(notices.refresh()).isEmpty());
    EXPECT_EQ(notices.state().status, NoticeState::Status::loaded);
    EXPECT_EQ(notices.state().notices, shown);
}

TEST_F(NoticesAndShop, AFirstRefreshThatFailsLeavesTheNoticesFailedWhileTheInitialLoadGivesNone)
{
    start();
    NoticeNotifier notices(*user, app.services->prefsStore());
    // No configuration was loaded, so there is no API to ask: load() turns that failure into an
    // empty list instead of throwing.
    EXPECT_TRUE(wait(notices.load()).isEmpty());

    // A second notifier, so that nothing the first one went through plays into the state after
    // refresh().
    NoticeNotifier fresh(*user, app.services->prefsStore());
    EXPECT_EQ(failureOf(fresh.refresh()), QStringLiteral("panelApiUnavailable"));
    EXPECT_EQ(fresh.state().status, NoticeState::Status::failed);
}

TEST_F(NoticesAndShop, ShopAndOrdersGoThroughTheReadyApi)
{
    start();
    loadConfig();
    signIn();
    CommerceRepository commerce(*user);
    ShopNotifier shop(commerce);

    wait(shop.fetchPlans());
    ASSERT_FALSE(shop.state().plans.isEmpty());
    EXPECT_FALSE(shop.state().isLoading);
    EXPECT_EQ(shop.state().error, std::nullopt);

    const qint64 planId = shop.state().plans.first().id;
    const QString tradeNo = wait(commerce.saveOrder(std::nullopt, QStringLiteral("month_price"), planId));
    ASSERT_FALSE(tradeNo.isEmpty());
    EXPECT_EQ(wait(commerce.checkOrderStatus(tradeNo)), 0);
    wait(commerce.cancelOrder(tradeNo));
    // Status 2 is the cancelled one, where the fresh order read 0, still open.
    EXPECT_EQ(wait(commerce.getOrderDetail(tradeNo)).status, 2);

    // A failed load keeps the plans on screen with the error.
    const QList<Plan> plans = shop.state().plans;
    panel->stop();
    // The wait would rethrow a failure of the task, so this also shows that fetchPlans() puts the
    // error into its state.
    wait(shop.fetchPlans());
    EXPECT_EQ(shop.state().plans, plans);
    EXPECT_TRUE(shop.state().error);
    EXPECT_FALSE(shop.state().isLoading);
}

} // namespace
} // namespace vantrel::panel::test
