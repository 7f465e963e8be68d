// Pictures of the home page to look at: light, dark and pure black, wide
// and narrow, with a notice, the busy card and the import layer.
#include "ShellFixture.h"

#include "support/WidgetShot.h"
#include "ui/kit/ThemeScope.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/StatusManager.h"

#include <QTest>

namespace vantrel::ui::shell::test {
namespace {

struct Look {
    const char *name;
    model::ThemeMode mode;
    bool pureBlack;
};

TEST_F(ShellTest, HomePageShots)
{
    const Look looks[] = {
        {"light", model::ThemeMode::light, false},
        {"dark", model::ThemeMode::dark, false},
        {"black", model::ThemeMode::dark, true},
    };
    app.controller->toPage(model::PageLabel::proxies);
    for (const Look &look : looks) {
        editTheme([&](model::ThemeProps &theme) {
            theme.themeMode = look.mode;
            theme.pureBlack = look.pureBlack;
        });
        ASSERT_TRUE(until(
            [&] { return shell->themeScope().theme().dark() == (look.mode == model::ThemeMode::dark); }));
        const QString suffix = QString::fromLatin1(look.name);

        resizeTo(1040, 720);
        shell->statusManager().message(QStringLiteral("Profile \"test\" updated"), std::nullopt);
        runTime().loadingProvider().set(true);
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("shell-home-wide-") + suffix)
                .isEmpty());

        resizeTo(600, 720);
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("shell-home-narrow-") + suffix)
                .isEmpty());
        runTime().loadingProvider().set(false);

        shell->homePage().importLayer()->setShown(true);
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("shell-import-narrow-") + suffix)
                .isEmpty());
        resizeTo(1040, 720);
        QTest::qWait(20);
        EXPECT_FALSE(
            vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("shell-import-wide-") + suffix)
                .isEmpty());
        shell->homePage().importLayer()->setShown(false);
        app.clock.advance(std::chrono::seconds(3));
    }
}

} // namespace
} // namespace vantrel::ui::shell::test
