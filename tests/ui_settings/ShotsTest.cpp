// Pictures to look at: the tools page, the about page and the resources page
// over the running client, light and dark.
#include "SettingsFixture.h"

#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/ResourcesView.h"
#include "ui/shell/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace vantrel::ui::settings::test {
namespace {

// Each round takes three pictures in one theme, light first and then dark. The checks only ask
// that every picture was saved; how it looks is left to the viewer.
TEST_F(SettingsTest, ToolsAboutAndResourcesShots)
{
    // A database on disk, so its row shows its size and age.
    QFile file(QDir(app.paths.homeDirPath()).filePath(QStringLiteral("GEOIP.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Three MiB, a size that is easy to recognise in the resources picture.
    file.write(QByteArray(3 * 1024 * 1024, 'x'));
    file.close();
    // Brings up the developer row, which is hidden otherwise, so the tools picture shows the Other
    // section in full.
    editApp([](model::AppSettingProps &settings) { settings.developerMode = true; });
    for (const bool dark : {false, true}) {
        editTheme([&](model::ThemeProps &theme) {
            theme.themeMode = dark ? model::ThemeMode::dark : model::ThemeMode::light;
        });
        // The shell takes up the new theme after the setting has changed. Opening pages before
        // that could put the old colours into a picture with the new suffix.
        ASSERT_TRUE(until([&] { return shell->themeScope().theme().dark() == dark; }));
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        resizeTo(1040, 720);
        tools::ToolsView *tools = openToolsFromSidebar();
        ASSERT_NE(tools, nullptr);
        // Lets the event loop run briefly, so that pending layout and painting are done before the
        // picture is taken.
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("tools-page") + suffix).isEmpty());

        QTest::mouseClick(tools->aboutRow()->tile(), Qt::LeftButton);
        ASSERT_NE(shownOnTop<AboutView>(), nullptr);
        QTest::qWait(20);
        EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("settings-about") + suffix)
                         .isEmpty());
        navigator().pop();
        // The tools page has to be the same object as before, as its rows are clicked again
        // through the old pointer.
        ASSERT_TRUE(until([&] { return shownOnTop<tools::ToolsView>() == tools; }));

        QTest::mouseClick(tools->moreRows().front()->tile(), Qt::LeftButton);
        ASSERT_NE(shownOnTop<ResourcesView>(), nullptr);
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("settings-resources") + suffix)
                .isEmpty());
        // The next round opens the tools page afresh from the sidebar, so nothing of this one may
        // be left on top.
        closeAll();
    }
}

} // namespace
} // namespace vantrel::ui::settings::test
