// The "PRE" banner of a pre-release build over the whole window, and the
// tray menu, as pictures to look at in light and dark.
#include "ShellFixture.h"

#include "i18n/AppLocalizations.h"
#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/shell/AppEnvManager.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"

#include <QMenu>
#include <QTest>

namespace vantrel::ui::shell::test {
namespace {

TEST_F(ShellTest, ThePreBannerSitsInTheTopEndCornerOverEverything)
{
    auto *env = shell->window().findChild<AppEnvManager *>(QStringLiteral("appEnvManager"));
    ASSERT_NE(env, nullptr);
    // The banner follows the global state's flag.
    EXPECT_EQ(env->isPre(), app.state->isPre());

    env->setPre(true);
    auto *banner = env->findChild<QWidget *>(QStringLiteral("preBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->geometry().topRight(), env->rect().topRight());
    // It takes no clicks from what lies under it.
    EXPECT_TRUE(banner->testAttribute(Qt::WA_TransparentForMouseEvents));

    app.controller->updateTray(true);
    for (const model::ThemeMode mode : {model::ThemeMode::light, model::ThemeMode::dark}) {
        editTheme([&](model::ThemeProps &theme) { theme.themeMode = mode; });
        ASSERT_TRUE(
            until([&] { return shell->themeScope().theme().dark() == (mode == model::ThemeMode::dark); }));
        const QString suffix
            = mode == model::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("shell-pre-") + suffix).isEmpty());
    }
    QMenu *menu = shell->trayManager().tray().menu();
    menu->adjustSize();
    EXPECT_FALSE(vantrel::test::saveWidgetShot(*menu, QStringLiteral("shell-tray-menu")).isEmpty());
    env->setPre(false);
    EXPECT_FALSE(banner->isVisible());
}

} // namespace
} // namespace vantrel::ui::shell::test
