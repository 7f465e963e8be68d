// The home page over the whole client: which pages the rail and the bottom
// bar offer, the switch between them at 600 wide, choosing a page by click
// and by keyboard, back, and what a page opened in the page area keeps
// across that switch.
#include "ShellFixture.h"

#include "support/PointerDrag.h"
#include "support/WidgetShot.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/profiles/OverwriteView.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NavigationDestination.h"
#include "ui/shell/PageArea.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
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

TEST_F(ShellTest, InAShortWindowAMouseDragMovesTheRailAndAStillPressStillNavigates)
{
    resizeTo(1040, 330);
    QWidget *rail = shell->window().findChild<QWidget *>(QStringLiteral("navigationRail"));
    ASSERT_NE(rail, nullptr);
    auto *scroll = qobject_cast<QScrollArea *>(rail->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_TRUE(until([&] { return bar->maximum() > 0; })) << "the rail is taller than the window";
    EXPECT_FALSE(bar->isVisible()) << "and shows no bar";

    const QList<NavigationDestination *> destinations = shell->homePage().sidebar()->destinations();
    ASSERT_GE(destinations.size(), 5);
    QWidget &window = shell->window();
    // From the middle of the rail, on an entry, up.
    const QPoint start = scroll->viewport()->mapTo(&window, scroll->viewport()->rect().center());
    EXPECT_TRUE(
        vantrel::test::dragInWindow(window, start, start - QPoint(0, 100), [&] { return bar->value() > 0; }));
    ASSERT_TRUE(
        until([&] { return QScroller::scroller(scroll->viewport())->state() == QScroller::Inactive; }));
    EXPECT_EQ(currentPage(), PageLabel::dashboard) << "the drag chose no page";

    // The lowest page whose entry shows whole now.
    NavigationDestination *last = nullptr;
    for (NavigationDestination *destination : destinations) {
        const QRect place(destination->mapTo(scroll->viewport(), QPoint(0, 0)), destination->size());
        if (scroll->viewport()->rect().contains(place) && destination->page() != PageLabel::dashboard) {
            last = destination;
        }
    }
    ASSERT_NE(last, nullptr);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, last->mapTo(&window, last->rect().center()));
    EXPECT_TRUE(until([&] { return currentPage() == last->page(); }));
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

TEST_F(ShellTest, PagesOpenedInTheWidePageAreaOutliveTheWindowTurningNarrowAndBack)
{
    QWidget &window = shell->window();
    QPointer<profiles::OverwriteView> override;
    QPointer<editor::ScriptsView> scripts;
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openScriptEditor(override, scripts, scriptEditor));
    const QString typed = scriptEditor->text();

    auto shots = [&](const QString &name) {
        for (const model::ThemeMode mode : {model::ThemeMode::light, model::ThemeMode::dark}) {
            editTheme([&](model::ThemeProps &theme) { theme.themeMode = mode; });
            const bool dark = mode == model::ThemeMode::dark;
            ASSERT_TRUE(until([&] { return shell->themeScope().theme().dark() == dark; }));
            QCoreApplication::processEvents();
            const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
            EXPECT_FALSE(vantrel::test::saveWidgetShot(window, name + suffix).isEmpty());
        }
    };
    shots(QStringLiteral("shell-subpage-wide"));

    for (const int width : {500, 1040, 500}) {
        resizeTo(width);
        SCOPED_TRACE(width);
        ASSERT_FALSE(scriptEditor.isNull()) << "the editor lives on";
        ASSERT_FALSE(scripts.isNull());
        ASSERT_FALSE(override.isNull());
        EXPECT_TRUE(until([&] { return scriptEditor->isVisible(); })) << "and is still shown";
        EXPECT_EQ(scriptEditor->titleField()->text(), QStringLiteral("unsaved"));
        EXPECT_EQ(scriptEditor->text(), typed);
        EXPECT_TRUE(scriptEditor->isChanged());
        EXPECT_EQ(currentPage(), PageLabel::profiles);
        EXPECT_EQ(shell->homePage().pageArea()->current(), PageLabel::profiles);
        shots(width == 500 ? QStringLiteral("shell-subpage-narrow")
                           : QStringLiteral("shell-subpage-wide-again"));
    }

    // Back still closes what the page opened, the top one first.
    kit::Navigator *navigator = kit::Navigator::of(override);
    ASSERT_NE(navigator, nullptr);
    EXPECT_TRUE(kit::Navigator::closeRouteOf(scriptEditor));
    ASSERT_TRUE(until([&] { return scriptEditor.isNull(); }));
    EXPECT_FALSE(scripts.isNull());
    EXPECT_EQ(kit::Navigator::of(scripts), navigator);

    // A page first built in the narrow window is the same page once the window widens, now in a
    // navigator of its own.
    PageArea *area = shell->homePage().pageArea();
    app.controller->toPage(PageLabel::shop);
    ASSERT_TRUE(until([&] { return area->builtPage(PageLabel::shop) != nullptr && !area->isSliding(); }));
    QPointer<QWidget> shop = area->builtPage(PageLabel::shop);
    ASSERT_EQ(qobject_cast<kit::Navigator *>(shop), nullptr) << "no navigator of its own when narrow";
    resizeTo(1040);
    auto *shopNavigator = qobject_cast<kit::Navigator *>(area->builtPage(PageLabel::shop));
    ASSERT_NE(shopNavigator, nullptr);
    EXPECT_EQ(shopNavigator->home(), shop.data()) << "moved, not built again";
    EXPECT_TRUE(until([&] { return shop->isVisible(); }));
}

} // namespace
} // namespace vantrel::ui::shell::test
