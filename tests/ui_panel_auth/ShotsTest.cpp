#include "AuthFixture.h"
#include "support/WidgetShot.h"

#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/panel/auth/AuthControls.h"
#include "ui/panel/auth/AuthFrame.h"
#include "ui/panel/auth/V2boardForgetPasswordPage.h"
#include "ui/panel/auth/V2boardLoginPage.h"
#include "ui/panel/auth/V2boardRegisterPage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

namespace vantrel::ui::panel::test {
namespace {

class AuthShotsTest : public AuthTest {
protected:
    // The page's heading has taken the size of the layout just entered.
    bool headingSettled(QWidget *page)
    {
        auto *heading = page->findChild<AuthPageHeading *>();
        return heading != nullptr
            && until([&] { return heading->height() == heading->sizeHint().height(); }, 0);
    }
};

// The three pages, wide and compact, light and dark, saved for a look; the compact card lies
// over the band, and a press just inside its top edge reaches its field.
TEST_F(AuthShotsTest, PagesWideAndCompactInLightAndDark)
{
    startPanel();
    ASSERT_EQ(
        panel->postJson("/_standin/config", {{"description", "Fast lines for every day."}}).status, 200);
    V2boardStartupPage &page = makeStartup();
    ASSERT_TRUE(window.showActive());
    page.start();
    ASSERT_TRUE(until([&] { return !page.startupBusy() && page.loginPage()->status().configLoaded; }, 0));
    V2boardLoginPage *login = page.loginPage();
    login->registerLink()->click();
    ASSERT_TRUE(until([&] {
        auto *shown = qobject_cast<V2boardRegisterPage *>(topAuthPage());
        return shown != nullptr && !shown->loading();
    }));
    auto *registration = qobject_cast<V2boardRegisterPage *>(topAuthPage());
    const QList<std::pair<QString, QWidget *>> pages = {{QStringLiteral("register"), registration}};
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        const QString tone = mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {kWide, kCompact}) {
            window.resize(width, 760);
            ASSERT_TRUE(until([&] { return registration->panelFrame()->compact() == (width < 800); }, 0));
            ASSERT_TRUE(headingSettled(registration));
            const QString layout = width < 800 ? QStringLiteral("compact") : QStringLiteral("wide");
            EXPECT_FALSE(
                vantrel::test::saveWidgetShot(window, QStringLiteral("auth-register-%1-%2").arg(layout, tone))
                    .isEmpty());
        }
    }
    EXPECT_TRUE(kit::Navigator::closeRouteOf(registration));
    ASSERT_TRUE(until([&] { return topAuthPage() == login; }));
    login->forgotLink()->click();
    ASSERT_TRUE(until([&] { return qobject_cast<V2boardForgetPasswordPage *>(topAuthPage()) != nullptr; }));
    auto *reset = qobject_cast<V2boardForgetPasswordPage *>(topAuthPage());
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        const QString tone = mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {kWide, kCompact}) {
            window.resize(width, 760);
            ASSERT_TRUE(until([&] { return reset->panelFrame()->compact() == (width < 800); }, 0));
            ASSERT_TRUE(headingSettled(reset));
            const QString layout = width < 800 ? QStringLiteral("compact") : QStringLiteral("wide");
            EXPECT_FALSE(
                vantrel::test::saveWidgetShot(window, QStringLiteral("auth-reset-%1-%2").arg(layout, tone))
                    .isEmpty());
        }
    }
    EXPECT_TRUE(kit::Navigator::closeRouteOf(reset));
    ASSERT_TRUE(until([&] { return topAuthPage() == login; }));
    for (const kit::ThemeMode mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        window.scope->setTheme(panelTheme(mode));
        const QString tone = mode == kit::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {kWide, kCompact}) {
            window.resize(width, 760);
            ASSERT_TRUE(until([&] { return login->panelFrame()->compact() == (width < 800); }, 0));
            ASSERT_TRUE(headingSettled(login));
            const QString layout = width < 800 ? QStringLiteral("compact") : QStringLiteral("wide");
            EXPECT_FALSE(
                vantrel::test::saveWidgetShot(window, QStringLiteral("auth-login-%1-%2").arg(layout, tone))
                    .isEmpty());
        }
    }
    // Compact now: the card's top 52 px lie over the band and still take presses.
    QWidget *card = login->panelFrame()->card();
    QWidget *hero = login->panelFrame()->hero();
    EXPECT_LT(card->mapTo(&window, QPoint(0, 0)).y(), hero->mapTo(&window, QPoint(0, hero->height())).y());
    const QPoint inside = card->mapTo(&window, QPoint(card->width() / 2, 20));
    EXPECT_TRUE(card->isAncestorOf(window.childAt(inside)) || window.childAt(inside) == card);
    // Crossing the width keeps what the form holds.
    login->emailField()->field()->setText(QStringLiteral("kept@vantrel.test"));
    window.resize(kWide, 760);
    ASSERT_TRUE(until([&] { return !login->panelFrame()->compact(); }, 0));
    EXPECT_EQ(page.loginPage(), login);
    EXPECT_EQ(login->emailField()->field()->text(), QStringLiteral("kept@vantrel.test"));
    window.resize(799, 760);
    ASSERT_TRUE(until([&] { return login->panelFrame()->compact(); }, 0));
    EXPECT_FALSE(page.authFrame()->leftPanel()->isVisible());
    window.resize(800, 760);
    ASSERT_TRUE(until([&] { return !login->panelFrame()->compact(); }, 0));
    EXPECT_TRUE(page.authFrame()->leftPanel()->isVisible());
}

} // namespace
} // namespace vantrel::ui::panel::test
