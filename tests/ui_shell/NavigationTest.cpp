// The home page over the whole client: which pages the rail and the bottom
// bar offer, the switch between them at 600 wide, choosing a page by click
// and by keyboard, and back.
#include "ShellFixture.h"

#include "ui/kit/navigation/Navigator.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NavigationDestination.h"
#include "ui/shell/PageArea.h"

#include <QLabel>
#include <QTest>

namespace vantrel::ui::shell::test {
namespace {

using model::PageLabel;

TEST_F(ShellTest, RailListsEveryPageAndTheNarrowBarItsFive)
{
    EXPECT_EQ(railPages(),
        (QList<PageLabel> {PageLabel::dashboard, PageLabel::shop, PageLabel::proxies, PageLabel::profiles,
            PageLabel::requests, PageLabel::connections, PageLabel::logs, PageLabel::account}));

    resizeTo(600);
    EXPECT_FALSE(shell->homePage().sidebar()->sidebar()->isVisible());
    EXPECT_EQ(barPages(),
        (QList<PageLabel> {PageLabel::dashboard, PageLabel::shop, PageLabel::proxies, PageLabel::profiles,
            PageLabel::account}));
    EXPECT_EQ(shell->homePage().bottomBar()->height(), NavigationBar::kHeight);
    EXPECT_TRUE(until([&] { return runTime().sideWidthProvider().value() == 0; }));

    resizeTo(601);
    QWidget *sidebar = shell->homePage().sidebar()->sidebar();
    EXPECT_FALSE(shell->homePage().bottomBar()->isVisible());
    EXPECT_GE(sidebar->width(), AppSidebarContainer::kMinRailWidth);
    EXPECT_TRUE(until([&] { return runTime().sideWidthProvider().value() == sidebar->width(); }))
        << runTime().sideWidthProvider().value() << " for a sidebar " << sidebar->width() << " wide";
    EXPECT_EQ(railPages().size(), 8);
}

TEST_F(ShellTest, ClickOrTabThenSpaceChangesThePage)
{
    const auto destination = [&](PageLabel page) {
        for (NavigationDestination *shown : shell->homePage().sidebar()->destinations()) {
            if (shown->page() == page) {
                return shown;
            }
        }
        return static_cast<NavigationDestination *>(nullptr);
    };
    QTest::mouseClick(destination(PageLabel::profiles), Qt::LeftButton);
    EXPECT_EQ(currentPage(), PageLabel::profiles);
    ASSERT_TRUE(until([&] { return shell->homePage().pageArea()->current() == PageLabel::profiles; }));
    EXPECT_TRUE(until([&] { return destination(PageLabel::profiles)->isSelected(); }));

    shell->window().activateWindow();
    destination(PageLabel::requests)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), destination(PageLabel::connections));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(currentPage(), PageLabel::connections);
    EXPECT_TRUE(until([&] { return shell->homePage().pageArea()->current() == PageLabel::connections; }));

    // The narrow bar chooses the same way.
    resizeTo(600);
    NavigationDestination *shop = shell->homePage().bottomBar()->destinations().at(1);
    QTest::mouseClick(shop, Qt::LeftButton);
    EXPECT_EQ(currentPage(), PageLabel::shop);
}

TEST_F(ShellTest, BackClosesAPageOpenedInThePageAreaThenHidesTheWindow)
{
    app.controller->toPage(PageLabel::shop);
    ASSERT_TRUE(until([&] { return shell->homePage().pageArea()->builtPage(PageLabel::shop) != nullptr; }));
    auto *pageNavigator
        = qobject_cast<kit::Navigator *>(shell->homePage().pageArea()->builtPage(PageLabel::shop));
    ASSERT_NE(pageNavigator, nullptr) << "each page has a navigator of its own in the wide layout";
    auto *detail = new QLabel(QStringLiteral("detail"));
    auto pushed = kit::BaseNavigator::pushPage(pageNavigator->home(), detail);
    ASSERT_TRUE(until([&] { return pageNavigator->canPop(); }));
    EXPECT_TRUE(shell->homePage().sidebar()->sidebar()->isVisible()) << "the sidebar stays beside the detail";

    // Alt+Left closes the detail page, not the window.
    QTest::keyClick(&shell->window(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(until([&] { return pushed.isReady(); }));
    EXPECT_FALSE(pageNavigator->canPop());
    EXPECT_TRUE(shell->window().isVisible());

    // The mouse's back button with nothing left to close hides the client
    // (the settings keep it running).
    QTest::mousePress(shell->homePage().pageArea(), Qt::BackButton);
    EXPECT_TRUE(until([&] { return !shell->window().isVisible(); }, 50));
    EXPECT_EQ(exits, 0);
}

TEST_F(ShellTest, HiddenToTheTrayItLetsGoOfThePagesOutOfView)
{
    PageArea *area = shell->homePage().pageArea();
    app.controller->toPage(PageLabel::shop);
    ASSERT_TRUE(until([&] { return area->builtPage(PageLabel::shop) != nullptr; }));
    app.controller->toPage(PageLabel::profiles);
    ASSERT_TRUE(until([&] { return area->builtPage(PageLabel::profiles) != nullptr && !area->isSliding(); }));
    ASSERT_NE(area->builtPage(PageLabel::shop), nullptr) << "kept while the window shows";

    shell->window().hide();
    EXPECT_TRUE(until([&] { return area->builtPage(PageLabel::shop) == nullptr; }));
    EXPECT_NE(area->builtPage(PageLabel::profiles), nullptr) << "the page in view stays";

    shell->window().show();
    app.controller->toPage(PageLabel::shop);
    EXPECT_TRUE(until([&] { return area->builtPage(PageLabel::shop) != nullptr; })) << "built again";
}

} // namespace
} // namespace vantrel::ui::shell::test
