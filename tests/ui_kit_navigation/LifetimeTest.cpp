#include "NavigationTestSupport.h"
#include "ui/kit/navigation/KeepScope.h"
#include "ui/kit/navigation/PageRoute.h"
#include "ui/kit/navigation/SwitcherBox.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/kit/overlay/DialogPresenters.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStackedLayout>

using namespace vantrel::ui::kit;
using vantrel::async::testing::resultOf;
using vantrel::test::ActsFromItsOwnHandler;
using vantrel::test::finishAnimations;
using vantrel::test::FlatPage;
using vantrel::test::NavigatorWindow;

namespace {

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(LifetimeTest, SwitcherGivenItsOwnChildKeepsItAndDropsAnOldChildOnlyLater)
{
    QWidget window;
    new ThemeScope(&window, vantrel::test::navigationTheme(ThemeMode::light));
    auto *box = new FadeThroughBox(Qt::AlignLeft | Qt::AlignVCenter, &window);
    box->resize(200, 40);
    window.show();
    QPointer<QLabel> label = new QLabel(QStringLiteral("12 ms"));
    box->setChild(label, QStringLiteral("delay"));
    for (const QString &key : {QStringLiteral("delay"), QStringLiteral("timeout")}) {
        box->setChild(box->child(), key);
        runDeferredDeletes();
        ASSERT_TRUE(label) << "handed its own child with key " << key.toStdString();
        EXPECT_EQ(box->child(), label);
        EXPECT_TRUE(label->isVisible());
        EXPECT_FALSE(box->isAnimating());
    }

    // The switch asked from inside the child's own handler.
    auto *self = new ActsFromItsOwnHandler;
    self->onPress = [box] { box->setChild(new QLabel(QStringLiteral("13 ms")), QStringLiteral("delay")); };
    box->setChild(self, QStringLiteral("pressable"));
    finishAnimations(window);
    QPointer<ActsFromItsOwnHandler> old = self;
    QTest::mousePress(self, Qt::LeftButton);
    ASSERT_TRUE(old) << "not deleted under its own handler";
    EXPECT_EQ(old->handled, 1);
    EXPECT_FALSE(old->isVisible()) << "hidden at once";
    runDeferredDeletes();
    EXPECT_FALSE(old) << "and deleted later";
    finishAnimations(window);
    EXPECT_TRUE(box->child()->isVisible());
}

// What the waiters of a navigator saw while it was destroyed.
struct TeardownSeen {
    bool resumed = false;
    std::optional<int> value = 7;
    bool popped = true;
    bool latePageGone = false;
    std::optional<int> late = 7;
};

// Waits for a pushed page, then pushes and pops on the navigator it came
// from: during teardown both must be refused, the list being walked left
// alone.
QCoro::Task<void> waitThenPushAndPop(Navigator *navigator, std::shared_ptr<TeardownSeen> seen, bool viaHome)
{
    auto pushed
        = navigator->push<int>(std::make_unique<CommonDesktopRoute>(new FlatPage(QStringLiteral("A"))));
    seen->value = co_await pushed;
    seen->resumed = true;
    seen->popped = navigator->pop(std::any(1));
    navigator->maybePop();
    QPointer<QWidget> page = new FlatPage(QStringLiteral("Late"));
    auto late = viaHome ? BaseNavigator::push<int>(navigator->home(), page)
                        : navigator->push<int>(std::make_unique<CommonDesktopRoute>(page));
    seen->latePageGone = page.isNull();
    seen->late = co_await late;
}

TEST(LifetimeTest, WaitersThatPushOrPopDuringNavigatorTeardownGetNothingAndAreRefused)
{
    auto window = std::make_unique<NavigatorWindow>();
    window->scope->setReducedMotion(true);
    std::vector<std::shared_ptr<TeardownSeen>> seen;
    std::vector<QCoro::Task<void>> waiters;
    for (const bool viaHome : {false, true, false, true}) {
        seen.push_back(std::make_shared<TeardownSeen>());
        waiters.push_back(waitThenPushAndPop(window->navigator, seen.back(), viaHome));
    }
    ASSERT_EQ(window->navigator->routes().size(), 5);
    window.reset();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(waiters[i].isReady());
        EXPECT_TRUE(seen[i]->resumed);
        EXPECT_EQ(seen[i]->value, std::nullopt) << "a waiter resumed during teardown gets nothing";
        EXPECT_FALSE(seen[i]->popped);
        EXPECT_TRUE(seen[i]->latePageGone) << "a push on a dying navigator is refused";
        EXPECT_EQ(seen[i]->late, std::nullopt);
    }
}

TEST(LifetimeTest, KeepScopeNeverDropsThePageInViewAndDropsOthersLater)
{
    QWidget window;
    auto *stack = new QStackedLayout(&window);
    auto *other = new FlatPage(QStringLiteral("Other"));
    int builds = 0;
    auto *scope = new KeepScope(
        [&builds, stack, other] {
            ++builds;
            // The page itself asks for the switch that takes it out of view.
            return new ActsFromItsOwnHandler([stack, other] { stack->setCurrentWidget(other); });
        },
        true);
    stack->addWidget(scope);
    stack->addWidget(other);
    window.show();
    QPointer<QWidget> page = scope->child();
    ASSERT_TRUE(page);

    // The window goes to the tray, and keep is turned off meanwhile.
    window.hide();
    scope->setKeep(false);
    runDeferredDeletes();
    ASSERT_TRUE(page) << "the page in view stays while its window is hidden";
    window.show();
    EXPECT_EQ(scope->child(), page.data());
    EXPECT_EQ(builds, 1);

    QTest::mousePress(page, Qt::LeftButton);
    ASSERT_TRUE(page) << "dropped later, not under its own handler";
    EXPECT_EQ(static_cast<ActsFromItsOwnHandler *>(page.data())->handled, 1);
    EXPECT_EQ(scope->child(), nullptr);
    runDeferredDeletes();
    EXPECT_FALSE(page);
    stack->setCurrentWidget(scope);
    EXPECT_NE(scope->child(), nullptr) << "built again when it comes back";
    EXPECT_EQ(builds, 2);
}

// A window with a menu button on its home page; the button's box is the
// menu's owner.
struct OwnedMenu {
    NavigatorWindow window;
    QPointer<CommonPopupBox> box;
    QPushButton *target = nullptr;

    explicit OwnedMenu(QList<PopupMenuItemData> items)
    {
        window.scope->setReducedMotion(true);
        box = new CommonPopupBox(
            [this](CommonPopupBox::Open open) {
                target = new QPushButton(QStringLiteral("More"));
                QObject::connect(target, &QPushButton::clicked, target, [open] { open({}); });
                return target;
            },
            [items] { return new CommonPopupMenu(items); }, window.home);
        box->setGeometry(QRect(QPoint(400, 100), QSize(40, 40)));
        EXPECT_TRUE(window.showActive());
    }

    CommonPopupRoute *open()
    {
        QTest::mouseClick(target, Qt::LeftButton);
        return dynamic_cast<CommonPopupRoute *>(window.navigator->top());
    }
};

TEST(LifetimeTest, MenuClosesWithNothingWhenItsOwnerIsDestroyedAndNoEntryRunsAfter)
{
    for (const bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered by a dialog" : "on top");
        int ran = 0;
        OwnedMenu menu({PopupMenuItemData {QStringLiteral("Edit"), [&ran] { ++ran; }}});
        CommonPopupRoute *route = menu.open();
        ASSERT_NE(route, nullptr);
        auto *card = qobject_cast<CommonPopupMenu *>(route->content());
        const QRect placed = card->geometry();
        QPointer<PopupMenuEntry> entry = card->items()->entries()[0];
        QPointer<QObject> routeAlive = route;
        std::optional<QCoro::Task<std::optional<std::any>>> dialog;
        if (covered) {
            dialog.emplace(showCommonDialog(menu.window.home, new FlatPage(QStringLiteral("Dialog"))));
        }

        delete menu.box.data();
        ASSERT_TRUE(routeAlive);
        EXPECT_TRUE(route->isOrphaned());
        route->layer()->placeContent();
        EXPECT_EQ(card->geometry(), placed) << "no jump to the corner";
        if (entry) {
            entry->click();
        }
        if (covered) {
            EXPECT_EQ(menu.window.navigator->routes().size(), 3) << "a covered menu waits until it is on top";
            menu.window.navigator->pop();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(menu.window.navigator->routes().size(), 1) << "the menu closed";
        if (entry) {
            entry->click();
        }
        EXPECT_EQ(ran, 0) << "no entry runs once its owner is gone";
        finishAnimations(menu.window);
    }
}

} // namespace
