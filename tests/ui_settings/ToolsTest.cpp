// The tools page in the running client: how it opens for the window's width,
// its sections, the language choice with the window following it, the
// loopback seam and the keyboard.
#include "SettingsFixture.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/OptionsDialog.h"
#include "ui/kit/overlay/SheetRoutes.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/ResourcesView.h"
#include "ui/shell/HomePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

namespace vantrel::ui::settings::test {
namespace {

// A window width and the kind of route the tools page should open as at that width.
struct WidthCase {
    int width;
    kit::RouteKind kind;
};

TEST_F(SettingsTest, TheToolsPageOpensAsASideSheetOnlyAboveTheMobileWidth)
{
    // 600 and 601 sit on either side of the limit: 600 still counts as mobile and gives a full
    // page, one pixel more gives a side sheet.
    const WidthCase cases[] = {
        {1000, kit::RouteKind::sideSheet},
        {601, kit::RouteKind::sideSheet},
        {600, kit::RouteKind::page},
    };
    for (const WidthCase &test : cases) {
        SCOPED_TRACE(test.width);
        resizeTo(test.width);
        shell->context().openToolsSettings(&shell->homePage());
        auto *view = shownOnTop<tools::ToolsView>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(topRoute()->kind(), test.kind);
        if (test.kind == kit::RouteKind::sideSheet) {
            auto *sheet = qobject_cast<kit::ModalSideSheetRoute *>(topRoute());
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->maxWidth(), 760);
            // 760 is an upper limit for the sheet, so the view inside may be narrower.
            EXPECT_LE(view->width(), 760);
        }
        // Each width needs a new opening, since the kind of route is looked at just after the page
        // opens.
        closeAll();
    }
}

TEST_F(SettingsTest, TheSidebarButtonOpensTheToolsPageWithResourcesAloneInMore)
{
    resizeTo(1000);
    tools::ToolsView *view = openToolsFromSidebar();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->moreRows().size(), 1);
    kit::ListItem *resources = view->moreRows().front();
    EXPECT_EQ(resources->title(), QStringLiteral("Resources"));
    EXPECT_EQ(resources->tile()->subtitle(), QStringLiteral("External resource related info"));
    // std::get throws if the row carries another kind of delegate, so this line also checks that
    // the row opens a page.
    const auto &open = std::get<kit::OpenDelegate>(resources->delegate());
    EXPECT_EQ(open.maxWidth, 720);
    EXPECT_FALSE(open.forceFull);
    // With developer mode off the Other section holds About alone.
    EXPECT_FALSE(view->developerRow()->isVisible());
    EXPECT_TRUE(view->aboutRow()->isVisible());

    QTest::mouseClick(resources->tile(), Qt::LeftButton);
    auto *page = shownOnTop<ResourcesView>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(topRoute()->kind(), kit::RouteKind::sideSheet);
    // The sheet takes its limit from the row's delegate, the 720 read above, and not the 760 of
    // the tools page beneath it.
    EXPECT_EQ(qobject_cast<kit::ModalSideSheetRoute *>(topRoute())->maxWidth(), 720);
}

TEST_F(SettingsTest, TheMobileMoreSectionFollowsThePagesSwitchedOn)
{
    resizeTo(1000);
    tools::ToolsView *view = openToolsFromSidebar();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->moreSection()->isVisible());
    // The open page follows the narrow layout: requests, connections and logs join resources.
    resizeTo(600);
    // The rows are rebuilt after the resize, so their number is waited for: three pages plus
    // resources make 4.
    ASSERT_TRUE(until([&] { return view->moreRows().size() == 4; }));
    // Switching the three pages off takes their rows away again, 4 - 3 = 1, and only resources,
    // which has no such setting here, remains.
    editApp([](model::AppSettingProps &settings) {
        settings.openLogs = false;
        settings.openConnections = false;
        settings.openRequests = false;
    });
    ASSERT_TRUE(until([&] { return view->moreRows().size() == 1; }));
    EXPECT_EQ(view->moreRows().front()->objectName(), QStringLiteral("more-resources"));
}

TEST_F(SettingsTest, TheLanguageChoiceIsStoredAndTheOpenWindowFollowsIt)
{
    resizeTo(1000);
    tools::ToolsView *view = openToolsFromSidebar();
    ASSERT_NE(view, nullptr);
    kit::ListItem *language = view->localeRow();
    EXPECT_EQ(language->tile()->subtitle(), QStringLiteral("Default"));

    QTest::mouseClick(language->tile(), Qt::LeftButton);
    auto *options = shownOnTop<kit::OptionsDialogView>();
    ASSERT_NE(options, nullptr);
    // Default is marked while nothing is stored.
    EXPECT_EQ(options->selected(), std::optional<qsizetype>(0));
    // Guards the fixed positions used below, 6 for the Chinese entry and 0 for Default.
    ASSERT_EQ(options->rows().size(), 8);
    QTest::mouseClick(options->rows()[6], Qt::LeftButton);
    // The choice travels in steps: first it is stored, then the row's subtitle follows, then the
    // page's other texts. Each step has its own wait, so a failure shows where it stopped.
    ASSERT_TRUE(until([&] { return app.state->config().appSetting.locale == QStringLiteral("zh_CN"); }));
    ASSERT_TRUE(until([&] { return language->tile()->subtitle() == QStringLiteral("中文简体"); }));
    // The page that stayed open speaks the new language.
    ASSERT_TRUE(until([&] { return view->applicationRow()->title() != QStringLiteral("Application"); }));
    // Needs the wait before it: while both sides were still English they would be equal too, and
    // the check would pass without any change of language.
    EXPECT_EQ(view->applicationRow()->title(), i18n::appLocalizations().application());

    QTest::mouseClick(language->tile(), Qt::LeftButton);
    options = shownOnTop<kit::OptionsDialogView>();
    ASSERT_NE(options, nullptr);
    // The dialog is built anew and has to find its mark from the stored locale.
    EXPECT_EQ(options->selected(), std::optional<qsizetype>(6));
    QTest::mouseClick(options->rows()[0], Qt::LeftButton);
    // Default is stored as no locale at all, not as a language of its own, so the optional has to
    // be empty again.
    ASSERT_TRUE(until([&] { return !app.state->config().appSetting.locale.has_value(); }));
    ASSERT_TRUE(until([&] { return view->applicationRow()->title() == QStringLiteral("Application"); }));
    EXPECT_EQ(language->tile()->subtitle(), QStringLiteral("Default"));
}

TEST_F(SettingsTest, TheLoopbackRowStartsTheToolBesideTheClientOnlyWithWindowsOperations)
{
    // Lives in the test, which hands the page only a pointer, so it has to outlast the page that
    // uses it.
    RecordingWindows windows;
    tools::ToolsView *view = openToolsWith(&windows);
    ASSERT_NE(view, nullptr);
    view->loopbackRow()->tap();
    const QString program = QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("EnableLoopback.exe")));
    // The recorder joins program and arguments with a bar. The program path is wrapped in quotes,
    // so a folder with spaces stays one path, and the arguments are empty, which leaves nothing
    // after the bar.
    EXPECT_EQ(windows.calls, QStringList {u'"' + program + u"\"|"});
    closeAll();

    // Here, as on every system without them, the running client's row does nothing.
    tools::ToolsView *shown = openToolsFromSidebar();
    ASSERT_NE(shown, nullptr);
    shown->loopbackRow()->tap();
    // Still the one call from the first page: the second tap added none.
    EXPECT_EQ(windows.calls.size(), 1);
}

TEST_F(SettingsTest, TabWalksTheToolsRowsAndEnterOpensOne)
{
    resizeTo(1000);
    tools::ToolsView *view = openToolsFromSidebar();
    ASSERT_NE(view, nullptr);
    // Tab moves through the rows in the order they are shown.
    view->moreRows().front()->tile()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(until([&] { return view->moreRows().front()->tile()->hasFocus(); }));
    // The developer row is left out because it is hidden while developer mode is off, and a hidden
    // widget takes no focus.
    const QList<kit::ListItem *> expected {view->moreRows().front(), view->localeRow(), view->themeRow(),
        view->applicationRow(), view->hotKeyRow(), view->loopbackRow(), view->configRow(),
        view->advancedConfigRow(), view->aboutRow()};
    QList<kit::ListItem *> walked;
    // Nine rows need at least nine rounds. The limit of 16 leaves room for a few extra stops and
    // ends the loop if Tab never reaches the last row.
    for (int i = 0; i < 16 && walked.size() < expected.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        kit::ListItem *row = nullptr;
        // The focus sits on a part inside the row, so the parents are climbed until a list row is
        // found. Focus outside the rows gives null and is skipped.
        for (QWidget *part = focus; part != nullptr && row == nullptr; part = part->parentWidget()) {
            row = qobject_cast<kit::ListItem *>(part);
        }
        // Two stops in a row within the same list row count once.
        if (row != nullptr && (walked.isEmpty() || walked.last() != row)) {
            walked << row;
        }
        // No Tab is sent after the last row, so the focus stays on About for the Return key below.
        if (walked.size() < expected.size()) {
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
    EXPECT_EQ(walked, expected);
    ASSERT_TRUE(view->aboutRow()->tile()->hasFocus());
    QTest::keyClick(view->aboutRow()->tile(), Qt::Key_Return);
    auto *about = shownOnTop<AboutView>();
    ASSERT_NE(about, nullptr);
    auto *sheet = qobject_cast<kit::ModalSideSheetRoute *>(topRoute());
    ASSERT_NE(sheet, nullptr);
    // About opens with its own limit, narrower than the 760 of the tools page and the 720 of
    // resources.
    EXPECT_EQ(sheet->maxWidth(), 640);
}

} // namespace
} // namespace vantrel::ui::settings::test
