// The update check as the running client shows it: a local feed, the
// controller's check and the shell's dialog over the window.
#include "ShellFixture.h"

#include "support/WidgetShot.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/kit/painted/UpdateDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/tray/Tray.h"
#include "ui/shell/tray/TrayManager.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace vantrel::ui::shell::test {

namespace {

using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;

// The client claims version 1.0.0 and `feed` offers 2.0.0, so a check against it finds an update.
// The fixture owns the request; the shell's facilities get only a raw pointer to it, so it has to
// stay alive as long as they may use it.
class UpdatePromptTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first: the lines below use the app's clock and controller.
        ShellTest::SetUp();
        platform::http::RequestSettings settings;
        settings.currentVersion = QStringLiteral("1.0.0");
        request
            = std::make_unique<platform::http::Request>(app.clock, print, rule, nullptr, nullptr, settings);
        shellFacilities.request = request.get();
        // The address is a callback, worked out when it is called, which lets a derived test point
        // the client at another feed.
        shellFacilities.updateUrl
            = [this] { return std::optional<QString>(feed.url(QStringLiteral("/update.json"))); };
        app.controller->setShellFacilities(shellFacilities);
    }

    // Looked up afresh on each call and null while the window has no such dialog, so a polling
    // condition tests for null before it asks about visibility.
    kit::UpdateDialog *dialog() const { return shell->window().findChild<kit::UpdateDialog *>(); }
    bool autoChecksOn() const
    {
        return app.state->root().configStates().appSettingProvider().value().autoCheckUpdate;
    }

    // The order matters: the rule is built on `print`, and the request on both. Members are
    // destroyed in reverse, so the request goes before the two it refers to.
    platform::CommonPrint print;
    platform::http::ProxyRule rule {[] { return platform::http::RouteState {}; }, print};
    std::unique_ptr<platform::http::Request> request;
    FakeHttpServer feed {app.clock,
        FakeAnswer::json(
            R"({"version":"2.0.0","body":"notes","download_url":"https://dl.example/app.exe"})")};
};

TEST_F(UpdatePromptTest, AnAutomaticPromptOffersNoFurtherRemindersAndThatTurnsAutomaticChecksOff)
{
    ASSERT_TRUE(autoChecksOn());
    wait(app.controller->autoCheckUpdate());
    ASSERT_TRUE(until([&] { return dialog() != nullptr && dialog()->isVisible(); }, 20));
    EXPECT_EQ(feed.requests(), 1);
    EXPECT_TRUE(dialog()->tagLabel()->text().startsWith(QStringLiteral("v2.0.0")));
    ASSERT_NE(dialog()->secondaryAction(), nullptr);
    EXPECT_EQ(dialog()->secondaryAction()->text(), QStringLiteral("Don't remind again"));
    EXPECT_FALSE(
        vantrel::test::saveWidgetShot(shell->window(), QStringLiteral("shell-update-prompt")).isEmpty());

    QTest::mouseClick(dialog()->secondaryAction(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !autoChecksOn(); }, 20));
    ASSERT_TRUE(until([&] { return dialog() == nullptr || !dialog()->isVisible(); }, 20));

    // A later automatic check asks the feed nothing.
    wait(app.controller->autoCheckUpdate());
    // The count still stands at 1 from the first check, so the second one ended before it reached
    // the feed.
    EXPECT_EQ(feed.requests(), 1);
}

TEST_F(UpdatePromptTest, TheUsersOwnCheckOffersCancelAndLeavesAutomaticChecksOn)
{
    // The check is made on the request itself, and its result is handed to the controller with
    // `true`, marking it as the user's own; the second button then reads Cancel instead of "Don't
    // remind again".
    auto found = request->checkForUpdate(feed.url());
    const platform::http::UpdateCheck check = wait(found);
    ASSERT_EQ(check.outcome, platform::http::UpdateCheck::Outcome::update);
    // Kept and awaited only after the click: waiting for it here would leave the dialog with
    // nobody to answer it.
    auto prompting = app.controller->checkUpdateResultHandle(check, true);
    ASSERT_TRUE(until([&] { return dialog() != nullptr && dialog()->isVisible(); }, 20));
    ASSERT_NE(dialog()->secondaryAction(), nullptr);
    EXPECT_EQ(dialog()->secondaryAction()->text(), QStringLiteral("Cancel"));

    QTest::mouseClick(dialog()->secondaryAction(), Qt::LeftButton);
    wait(prompting);
    EXPECT_TRUE(autoChecksOn());
}

// The tray's Exit with an update prompt open, the automatic one and a forced one: the exit goes on
// (a forced prompt refuses back only), and closing the prompt on the way is "not now", so automatic
// checks stay on.
class PromptOpenAtExit : public UpdatePromptTest {
protected:
    void exitWithThePromptOpen(bool isForced)
    {
        if (isForced) {
            shellFacilities.updateUrl
                = [this] { return std::optional<QString>(forced.url(QStringLiteral("/update.json"))); };
            app.controller->setShellFacilities(shellFacilities);
        }
        wait(app.controller->autoCheckUpdate());
        ASSERT_TRUE(until([&] { return dialog() != nullptr && dialog()->isVisible(); }, 20));
        // Makes sure the feed's flag reached the dialog, so that the forced and the automatic case
        // really differ.
        ASSERT_EQ(dialog()->params().forceUpdate, isForced);
        app.controller->updateTray(true);
        QAction *exit = nullptr;
        // The entry is found by its localized text; `exit` stays null when no action matches,
        // which the assertion below catches before the trigger.
        for (QAction *action : shell->trayManager().tray().menu()->actions()) {
            exit = action->text() == i18n::appLocalizations().exit() ? action : exit;
        }
        ASSERT_NE(exit, nullptr);
        exit->trigger();
        ASSERT_TRUE(until([&] { return exits > 0; }, 20)) << "the exit is not stopped by the prompt";
        EXPECT_TRUE(until([&] { return dialog() == nullptr || !dialog()->isVisible(); }, 20));
        EXPECT_TRUE(autoChecksOn()) << "closing the prompt on the way out is not now";
    }

    // The same update as `feed` offers, plus `force_update`; the two literals join into one JSON
    // object.
    FakeHttpServer forced {app.clock,
        FakeAnswer::json(R"({"version":"2.0.0","body":"notes","download_url":"https://dl.example/app.exe",)"
                         R"("force_update":1})")};
};

TEST_F(PromptOpenAtExit, AForcedPromptDoesNotStopTheTraysExit)
{
    exitWithThePromptOpen(true);
}

TEST_F(PromptOpenAtExit, AnAutomaticPromptClosedByTheTraysExitLeavesAutomaticChecksOn)
{
    exitWithThePromptOpen(false);
}

} // namespace

} // namespace vantrel::ui::shell::test
