/*
 * Brings the client up on its dashboard and gives the cases helpers that find, click and picture
 * what it shows. SetUp returns once the page is visible, so a case can use view() at once. Widgets
 * are looked up anew on each call, because a rebuilt page leaves earlier pointers stale.
 */
#include "DashboardFixture.h"

#include "support/WidgetShot.h"
#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PageArea.h"

#include <QTest>

namespace vantrel::ui::dashboard::test {

void DashboardTest::SetUp()
{
    ShellTest::SetUp();
    ASSERT_EQ(currentPage(), model::PageLabel::dashboard);
    ASSERT_TRUE(until([&] { return view() != nullptr && view()->isVisible(); }));
}

DashboardView *DashboardTest::view() const
{
    QWidget *page = shell->homePage().pageArea()->builtPage(model::PageLabel::dashboard);
    if (page == nullptr) {
        return nullptr;
    }
    if (auto *direct = qobject_cast<DashboardView *>(page)) {
        return direct;
    }
    // The built page may be the view itself or a page around it; null when it holds neither.
    return page->findChild<DashboardView *>();
}

DashboardEndDrawer *DashboardTest::openDrawer()
{
    QAbstractButton *options = view()->findChild<QAbstractButton *>(QStringLiteral("optionsButton"));
    EXPECT_NE(options, nullptr);
    // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a
    // value, so the null case leaves by hand.
    if (options == nullptr) {
        return nullptr;
    }
    QTest::mouseClick(options, Qt::LeftButton);
    EXPECT_TRUE(until([&] { return view()->drawer() != nullptr && view()->drawer()->isVisible(); }));
    return view()->drawer();
}

QAbstractButton *DashboardTest::buttonWithText(const QString &text) const
{
    for (auto *button : shell->window().findChildren<kit::ButtonBase *>()) {
        // Hidden buttons with the same text are passed over.
        if (button->text() == text && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

bool DashboardTest::clickWhenShown(const QString &text)
{
    if (!until([&] { return buttonWithText(text) != nullptr; })) {
        return false;
    }
    QTest::mouseClick(buttonWithText(text), Qt::LeftButton);
    return true;
}

void DashboardTest::useFreeMixedPort()
{
    const int port = app::test::AppHarness::freePort();
    app.state->root().configStates().patchClashConfigProvider().update([port](model::ClashConfig patch) {
        patch.mixedPort = port;
        return patch;
    });
    // Waits for the profile to be applied, so a start that follows uses the new port.
    wait(app.controller->applyProfile(true));
}

void DashboardTest::shootBoth(const QString &name)
{
    // Each pass saves one file: "dashboard-639" gives "dashboard-639-light", then
    // "dashboard-639-dark". Light is set again after the loop.
    for (const bool dark : {false, true}) {
        editTheme([&](model::ThemeProps &theme) {
            theme.themeMode = dark ? model::ThemeMode::dark : model::ThemeMode::light;
        });
        ASSERT_TRUE(until([&] { return shell->themeScope().theme().dark() == dark; }));
        // A theme's new fonts resize the rows placed by hand, then the page's layout: a turn each.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(vantrel::test::saveWidgetShot(
            shell->window(), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")))
                         .isEmpty());
    }
    editTheme([&](model::ThemeProps &theme) { theme.themeMode = model::ThemeMode::light; });
}

} // namespace vantrel::ui::dashboard::test
