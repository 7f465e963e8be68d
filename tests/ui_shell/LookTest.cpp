// The system's look and languages reaching the running client through the
// platform's look source: brightness at start, text scale, reduced motion and
// the display languages, each followed live.
#include "ShellFixture.h"

#include "async/UncaughtError.h"
#include "support/WidgetShot.h"
#include "ui/dashboard/BigStartButton.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/NavigationDestination.h"

#include <QLabel>
#include <QLocale>
#include <QTest>

namespace vantrel::ui::shell::test {
namespace {

using namespace Qt::StringLiterals;

QString railTitle(Application &shell, model::PageLabel page)
{
    for (NavigationDestination *destination : shell.homePage().sidebar()->destinations()) {
        if (destination->page() == page) {
            return destination->accessibleName();
        }
    }
    return {};
}

// A dark desktop that shows Chinese while its regional format (this process's own locale) is
// English.
class DarkChinesePlatformTest : public ShellTest {
protected:
    DarkChinesePlatformTest()
    {
        systemLook.dark = true;
        systemLook.displayLanguages = {u"zh-Hans-CN"_s, u"en-US"_s};
    }
};

TEST_F(DarkChinesePlatformTest, StartsDarkInTheDisplayLanguageAndFollowsALocaleChangeLive)
{
    ASSERT_NE(QLocale::system().language(), QLocale::Chinese) << "the regional format must differ";
    EXPECT_TRUE(shell->themeScope().theme().dark()) << "dark from the first frame";
    EXPECT_EQ(shellFacilities.platformBrightness(), model::Brightness::dark);
    EXPECT_EQ(railTitle(*shell, model::PageLabel::dashboard), u"仪表盘"_s);
    EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), u"shell-look-dark-chinese"_s).isEmpty());

    // The system changes its languages and tells the window so.
    platform::SystemLook english = systemLook;
    english.displayLanguages = {u"en-US"_s};
    english.dark = false;
    platformLook->report(english);
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&shell->window(), &localeChange);
    EXPECT_TRUE(until([&] { return railTitle(*shell, model::PageLabel::dashboard) == u"Dashboard"_s; }));
    EXPECT_TRUE(until([&] { return !shell->themeScope().theme().dark(); }));
    EXPECT_TRUE(
        until([&] { return runTime().systemBrightnessProvider().value() == model::Brightness::light; }));
    EXPECT_FALSE(vantrel::test::saveWidgetShot(shell->window(), u"shell-look-light-english"_s).isEmpty());

    // A language the user chose stands above the system's.
    editApp([](model::AppSettingProps &settings) { settings.locale = u"ja"_s; });
    english.displayLanguages = {u"zh-TW"_s};
    platformLook->announce(english);
    EXPECT_TRUE(until([&] { return railTitle(*shell, model::PageLabel::dashboard) == u"ダッシュボード"_s; }));
    editApp([](model::AppSettingProps &settings) { settings.locale.reset(); });
    EXPECT_TRUE(until([&] { return railTitle(*shell, model::PageLabel::dashboard) == u"儀表板"_s; }));
}

TEST_F(ShellTest, TheSystemTextScaleSizesTheTextUnlessTheUserChoseOne)
{
    auto &scope = shell->themeScope();
    ASSERT_DOUBLE_EQ(scope.theme().textScale, 1.0);
    const double normal = scope.measure().bodyMediumHeight();

    struct Row {
        double system;
        double applied;
    };
    for (const Row row : {Row {1.25, 1.25}, Row {2.25, 1.4}, Row {1.0, 1.0}}) {
        platform::SystemLook bigger = platformLook->look();
        bigger.textScale = row.system;
        platformLook->announce(bigger);
        EXPECT_TRUE(until([&] { return scope.theme().textScale == row.applied; })) << row.system;
        EXPECT_NEAR(scope.measure().bodyMediumHeight(), normal * row.applied, 1.5) << row.system;
    }

    editTheme([](model::ThemeProps &theme) { theme.textScale = {true, 0.9}; });
    EXPECT_TRUE(until([&] { return scope.theme().textScale == 0.9; }));
    platform::SystemLook bigger = platformLook->look();
    bigger.textScale = 1.3;
    platformLook->announce(bigger);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(scope.theme().textScale, 0.9) << "the user's own scale wins";
}

TEST_F(ShellTest, ReducedMotionFromTheSystemMakesSheetsAndTheBreathingInstant)
{
    auto &scope = shell->themeScope();
    ASSERT_TRUE(scope.reducedMotion());
    platform::SystemLook moving = platformLook->look();
    moving.reducedMotion = false;
    platformLook->announce(moving);
    ASSERT_FALSE(scope.reducedMotion());

    kit::Navigator *navigator = kit::Navigator::forPresenter(&shell->homePage(), "test");
    ASSERT_NE(navigator, nullptr);
    const auto routesBefore = navigator->routes().size();
    auto openSheet = [&] {
        auto *content = new QLabel(u"sheet"_s);
        async::detach(kit::showModalSideSheet(&shell->homePage(), content, 300));
        return navigator->top();
    };
    kit::Route *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_LT(sheet->progress(), 1.0) << "with motion the sheet slides in";
    ASSERT_TRUE(until([&] { return sheet->progress() == 1.0; }));
    navigator->pop();
    ASSERT_TRUE(until([&] { return navigator->routes().size() == routesBefore; }));

    // The proxy runs and the start button breathes, until the system asks for no motion.
    const int port = app::test::AppHarness::freePort();
    app.state->root().configStates().patchClashConfigProvider().update([port](model::ClashConfig patch) {
        patch.mixedPort = port;
        return patch;
    });
    wait(app.controller->applyProfile(true));
    auto *button = shell->window().findChild<dashboard::BigStartButton *>();
    ASSERT_NE(button, nullptr);
    wait(app.controller->updateStatus(true));
    EXPECT_TRUE(until([&] { return button->isBreathing(); }));

    moving.reducedMotion = true;
    platformLook->announce(moving);
    EXPECT_TRUE(scope.reducedMotion());
    EXPECT_FALSE(button->isBreathing());
    EXPECT_EQ(button->breath(), 0.0);
    sheet = openSheet();
    EXPECT_EQ(sheet->progress(), 1.0) << "without motion the sheet is there at once";
    navigator->pop();
    EXPECT_EQ(navigator->routes().size(), routesBefore) << "and gone at once";
    wait(app.controller->updateStatus(false));
}

} // namespace
} // namespace vantrel::ui::shell::test
