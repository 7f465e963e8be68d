// What the user opened stays open: the pages and what was opened in them while the window sits
// in the tray, and the page area when the page in view leaves the navigation. Also the client-wide scrolling
// as the shell installs it, and the proxies page's group icons as the shell builds the page.
#include "ShellFixture.h"

#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"
#include "support/PointerDrag.h"
#include "support/WidgetShot.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/ScriptsView.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/painted/CommonTargetIcon.h"
#include "ui/kit/painted/ImageCacheWidget.h"
#include "ui/profiles/OverwriteView.h"
#include "ui/proxies/ProxiesListView.h"
#include "ui/proxies/ProxiesView.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NavigationDestination.h"
#include "ui/shell/PageArea.h"
#include "ui/shell/WindowHeader.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"

#include "../platform_http/FakeHttpServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;
using model::PageLabel;
using vantrel::test::dragInWindow;

class KeptPagesTest : public ShellTest { };

TEST_F(KeptPagesTest, AnEditorLeftOpenOnAnotherPageKeepsItsTextWhileTheWindowSitsInTheTray)
{
    QPointer<profiles::OverwriteView> override;
    QPointer<editor::ScriptsView> scripts;
    QPointer<editor::EditorPage> scriptEditor;
    ASSERT_NO_FATAL_FAILURE(openScriptEditor(override, scripts, scriptEditor));
    const QString typed = scriptEditor->text();
    PageArea *area = shell->homePage().pageArea();
    app.controller->toPage(PageLabel::dashboard);
    ASSERT_TRUE(until([&] { return area->current() == PageLabel::dashboard && !scriptEditor->isVisible(); }));

    // What a hidden window may let go of: a picture it can draw again.
    const QString cached = QStringLiteral("kept-pages-marker");
    QPixmap marker(8, 8);
    marker.fill(Qt::red);
    ASSERT_TRUE(QPixmapCache::insert(cached, marker));

    // To the tray as the user sends it there: the title bar's close with minimise-on-exit set.
    QWidget &window = shell->window();
    clickCentre(shell->header().findChild<QAbstractButton *>(QStringLiteral("close")));
    ASSERT_TRUE(until([&] { return !window.isVisible(); }));
    app.clock.advance(Application::releaseDelay);
    QPixmap found;
    ASSERT_TRUE(until([&] { return !QPixmapCache::find(cached, &found); }))
        << "the hidden window lets go of what it can draw again";
    // A long while in the tray, rest delays and all.
    for (int minute = 0; minute < 10; ++minute) {
        app.clock.advance(1min);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(scriptEditor.isNull()) << "the editor lives on in the tray";
    ASSERT_FALSE(scripts.isNull());
    ASSERT_FALSE(override.isNull());
    EXPECT_NE(area->builtPage(PageLabel::profiles), nullptr);

    // The tray's show, then the profiles page: the editor as it was left, unsaved.
    app.controller->updateTray(true);
    QAction *show = nullptr;
    for (QAction *action : shell->trayManager().tray().menu()->actions()) {
        show = action->text() == i18n::appLocalizations().show() ? action : show;
    }
    ASSERT_NE(show, nullptr);
    show->trigger();
    ASSERT_TRUE(until([&] { return window.isVisible(); }));
    app.controller->toPage(PageLabel::profiles);
    ASSERT_TRUE(until([&] { return !scriptEditor.isNull() && scriptEditor->isVisible(); }));
    EXPECT_EQ(scriptEditor->titleField()->text(), QStringLiteral("unsaved"));
    EXPECT_EQ(scriptEditor->text(), typed);
    EXPECT_TRUE(scriptEditor->isChanged());
    EXPECT_FALSE(vantrel::test::saveWidgetShot(window, QStringLiteral("kept-editor-after-tray")).isEmpty());
}

TEST_F(KeptPagesTest, WhenThePageInViewLeavesTheNavigationThePageTheRailHighlightsShowsUntilItComesBack)
{
    // Started as the program starts it, so the proxies page follows the groups.
    shell->afterFirstFrame();
    ASSERT_TRUE(until([&] { return runTime().initProvider().value(); }, 100));
    ASSERT_TRUE(until([&] { return railPages().contains(PageLabel::proxies); }, 100));
    PageArea *area = shell->homePage().pageArea();
    app.controller->toPage(PageLabel::proxies);
    ASSERT_TRUE(until([&] {
        return area->builtPage(PageLabel::proxies) != nullptr
            && area->builtPage(PageLabel::proxies)->isVisible();
    }));
    const QPointer<QWidget> proxiesPage = area->builtPage(PageLabel::proxies);
    // Something opened on the proxies page, which back must leave alone once the page is hidden.
    auto *proxiesNavigator = qobject_cast<kit::Navigator *>(proxiesPage.data());
    ASSERT_NE(proxiesNavigator, nullptr);
    auto *detail = new QWidget;
    auto opening = kit::BaseNavigator::pushPage(proxiesNavigator->home(), detail);
    ASSERT_TRUE(until([&] { return detail->isVisible(); }));

    // The core goes, and the groups reload empty.
    auto stopping = app.state->coreController().shutdown();
    ASSERT_TRUE(until([&] { return stopping.isReady(); }, 100));
    auto reloading = app.controller->updateGroups();
    ASSERT_TRUE(until([&] { return reloading.isReady(); }, 100));
    ASSERT_TRUE(until([&] { return !railPages().isEmpty() && !railPages().contains(PageLabel::proxies); }));
    EXPECT_EQ(currentPage(), PageLabel::proxies) << "the current page is still the proxies page";
    ASSERT_TRUE(until([&] {
        const QList<NavigationDestination *> shown = shell->homePage().sidebar()->destinations();
        return !shown.isEmpty() && shown.last()->isVisible() && !shown.last()->geometry().isEmpty();
    }));
    std::optional<PageLabel> highlighted;
    for (NavigationDestination *destination : shell->homePage().sidebar()->destinations()) {
        highlighted = destination->isSelected() ? std::optional(destination->page()) : highlighted;
    }
    ASSERT_TRUE(highlighted.has_value());
    ASSERT_TRUE(area->current().has_value()) << "the area is not left empty";
    EXPECT_EQ(*area->current(), *highlighted) << "the page shown is the one the rail highlights";
    ASSERT_NE(area->builtPage(*highlighted), nullptr);
    EXPECT_TRUE(area->builtPage(*highlighted)->isVisible());
    EXPECT_FALSE(proxiesPage.isNull()) << "the proxies page is kept";
    EXPECT_FALSE(proxiesPage->isVisible());
    EXPECT_FALSE(
        vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("kept-page-unlisted")).isEmpty());

    // Back acts on the page shown, not on the one hidden: what the proxies page opened stays.
    auto *shownNavigator = qobject_cast<kit::Navigator *>(area->builtPage(*highlighted));
    ASSERT_NE(shownNavigator, nullptr);
    auto *shownDetail = new QWidget;
    auto openingShown = kit::BaseNavigator::pushPage(shownNavigator->home(), shownDetail);
    ASSERT_TRUE(until([&] { return shownDetail->isVisible(); }));
    shell->homePage().back();
    EXPECT_TRUE(until([&] { return openingShown.isReady(); })) << "back closes what the shown page opened";
    EXPECT_FALSE(opening.isReady()) << "and leaves the hidden page's alone";

    // The core back with its groups: the proxies page shows again, the same page, with what it opened.
    app.startCore();
    auto applying = app.controller->applyProfile(true);
    ASSERT_TRUE(until([&] { return applying.isReady(); }, 100));
    ASSERT_TRUE(until([&] { return railPages().contains(PageLabel::proxies); }, 100));
    ASSERT_TRUE(until([&] { return area->current() == PageLabel::proxies; }));
    EXPECT_EQ(area->builtPage(PageLabel::proxies), proxiesPage.data());
    EXPECT_TRUE(proxiesPage->isVisible());
    EXPECT_TRUE(detail->isVisible());
}

class ShellScrollingTest : public ShellTest { };

TEST_F(ShellScrollingTest, AMessageScrollsWithTheClientsBarAndADragOverItsTextSelectsIt)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i) {
        lines << QStringLiteral("Line %1 of a long error from outside").arg(i);
    }
    app.state->showMessage(QStringLiteral("Error"), lines.join(u'\n'));
    QWidget &window = shell->window();
    QLabel *text = nullptr;
    ASSERT_TRUE(until([&] {
        text = shownIn<QLabel>(window, QStringLiteral("messageText"));
        return text != nullptr && text->isVisible();
    }));
    auto *body = qobject_cast<QScrollArea *>(text->parentWidget()->parentWidget());
    ASSERT_NE(body, nullptr);
    QScrollBar *bar = body->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the message is longer than its box";
    EXPECT_NE(kit::CommonScrollBarLook::of(bar), nullptr) << "the client's bar, as the shell installs it";
    EXPECT_EQ(bar->width(), kit::CommonScrollBarLook::kThickness);

    // Down over the text: it selects, and the text stays where it is.
    const QPoint start = text->mapTo(&window, QPoint(20, 10));
    EXPECT_TRUE(dragInWindow(window, start, start + QPoint(0, 120), [&] { return text->hasSelectedText(); }));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(vantrel::test::saveWidgetShot(window, QStringLiteral("shell-message-selected")).isEmpty());
}

TEST_F(ShellScrollingTest, TheProxiesPageAsTheShellBuildsItDrawsItsGroupsIcons)
{
    vantrel::test::FakeHttpServer icons(app.clock);
    QByteArray png;
    {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    // The cache dates its files by the client's clock and the icons judge them by the calendar.
    app.clock.setWallTime(QDateTime::currentDateTimeUtc());
    icons.setHandler([png](const QByteArray &head) {
        if (head.startsWith("GET /icons/red.png ")) {
            return vantrel::test::FakeAnswer::with(200, {{"Content-Type", "image/png"}}, png);
        }
        return vantrel::test::FakeAnswer::text("missing", 404);
    });
    QByteArray yaml = "proxies:\n"
                      "  - {name: n0, type: socks5, server: 127.0.0.1, port: 1080}\n"
                      "proxy-groups:\n"
                      "  - {name: Red, type: select, icon: '{icons}/red.png', proxies: [n0]}\n"
                      "rules:\n  - MATCH,Red\n";
    yaml.replace("{icons}", icons.url(QStringLiteral("/icons")).toUtf8());
    app.writeProfileFile(QStringLiteral("1"), yaml);
    app.state->root().configStates().proxiesStyleSettingProvider().updateState(
        [](const model::ProxiesStyle &style) {
            model::ProxiesStyle next = style;
            next.type = model::ProxiesType::list;
            return next;
        });
    auto applying = app.controller->applyProfile(true);
    ASSERT_TRUE(until([&] { return applying.isReady(); }, 100));

    app.controller->toPage(PageLabel::proxies);
    proxies::ProxiesView *page = nullptr;
    ASSERT_TRUE(until([&] {
        page = shownIn<proxies::ProxiesView>(shell->window());
        return page != nullptr && page->listView() != nullptr && !page->listView()->groups().isEmpty();
    }));
    const QString url = icons.url(QStringLiteral("/icons/red.png"));
    ASSERT_TRUE(until([&] { return page->listView()->groupIcon(url) != nullptr; }));
    // The file is written on a worker thread: waited for in real time.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page->listView()->groupIcon(url)->networkImage()->showsImage(); }, 10000))
        << icons.requests() << " requests";
    const QDir cache(QDir(app.paths.homeDirPath()).filePath(QStringLiteral("group_icons")));
    EXPECT_FALSE(cache.entryList(QDir::Files).isEmpty()) << "kept in the client's icon folder";
}

} // namespace
} // namespace vantrel::ui::shell::test
