/*
 * Drives the running client for the settings tests: it opens the tools page, closes what is open
 * and reads the messages on screen. Both ways of opening end in shownOnTop(), which waits for the
 * page and gives null when it doesn't appear, so callers check the pointer first. closeAll() works
 * down the navigator's route stack, and dialogTexts() reads the same stack. Closing and notices
 * are waited for through until(), whereas dialogTexts() takes a single look.
 */
#include "SettingsFixture.h"

#include "async/UncaughtError.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/AdvancedConfigView.h"
#include "ui/settings/ApplicationSettingView.h"
#include "ui/settings/ConfigView.h"
#include "ui/settings/DeveloperView.h"
#include "ui/shell/AppSidebarContainer.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/StatusManager.h"

#include <QLabel>
#include <QTest>

namespace vantrel::ui::settings::test {

void SettingsTest::SetUp()
{
    ShellTest::SetUp();
    // As the program wires it: a change of the current profile or of the DNS sets the core up
    // again, one of the live settings updates it.
    app.controller->followConfigChanges();
}

tools::ToolsView *SettingsTest::openToolsFromSidebar()
{
    kit::IconButton *button = shell->homePage().sidebar()->settingsButton();
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded here and null is returned to the caller.
    EXPECT_NE(button, nullptr);
    if (button == nullptr) {
        return nullptr;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return shownOnTop<tools::ToolsView>();
}

tools::ToolsView *SettingsTest::openToolsWith(tools::WindowsOperations *windows)
{
    app::AppController &controller = *app.controller;
    // The factories run later, when a row is opened. They capture a reference to the controller
    // itself and not to anything local, so they stay valid after this function has returned.
    tools::ToolsContext context {controller, app.clock, *layout, windows,
        [&controller] { return new ApplicationSettingView(controller); },
        [&controller] { return new DeveloperView(controller); },
        [&controller] { return new AboutView(controller); },
        [&controller] { return new ConfigView(controller); },
        [&controller] { return new AdvancedConfigView(controller, editor::EditorImports {}); }};
    auto *view = new tools::ToolsView(context);
    async::detach(kit::showModalSideSheet(&shell->homePage(), view, 760));
    return shownOnTop<tools::ToolsView>() == view ? view : nullptr;
}

void SettingsTest::closeAll()
{
    while (navigator().canPop()) {
        navigator().pop();
        // Waits for the route underneath to become current before the next pop, so that each pop
        // meets a settled stack.
        until([&] { return topRoute() == nullptr || topRoute()->isCurrent(); });
    }
    // A popped route may stay in the list for a while, so the end of the loop alone doesn't mean
    // that it is gone.
    until([&] { return navigator().routes().size() <= 1; });
}

bool SettingsTest::noticeShown(const QString &text)
{
    shell::StatusManager &status = shell->statusManager();
    return until(
        [&] {
            for (const auto &message : status.messages()) {
                if (message.text == text) {
                    return true;
                }
            }
            return false;
        },
        250);
}

// Gives one string per dialog, the title followed by each label of the content after a bar, for
// example "MMDB|Invalid url". It doesn't wait, so a test expecting a dialog calls it inside
// until().
QStringList SettingsTest::dialogTexts() const
{
    QStringList texts;
    for (kit::Route *route : shell->navigator().routes()) {
        if (route->kind() != kit::RouteKind::dialog) {
            continue;
        }
        for (auto *dialog : route->host()->findChildren<kit::CommonDialog *>()) {
            QString text = dialog->titleLabel()->text();
            for (auto *label : dialog->child()->findChildren<QLabel *>()) {
                text += u'|' + label->text();
            }
            texts << text;
        }
    }
    return texts;
}

} // namespace vantrel::ui::settings::test
