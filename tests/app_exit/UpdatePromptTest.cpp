// The automatic and the manual update check against a local feed, and the prompt that follows.
#include "../app_run/AppRunFixture.h"
#include "../platform_http/FakeHttpServer.h"

#include "i18n/AppLocalizations.h"
#include "platform/http/ProxyRule.h"
#include "platform/http/Request.h"

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;
using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;
using Outcome = platform::http::UpdateCheck::Outcome;

namespace {

// Newer than the rig's 1.0.0 and without force_update, so the prompt it leads to may be dismissed.
constexpr auto kOptional
    = R"({"version":"2.0.0","body":"notes","download_url":"https://dl.example/app.exe"})";

// The harness's controller with a local feed, a scripted update dialog and a recorded browser.
struct UpdateRig {
    explicit UpdateRig(const char *feedBody)
        : feed(h.clock, FakeAnswer::json(feedBody))
        , rule([] { return platform::http::RouteState {}; }, print)
        , request(h.clock, print, rule, nullptr, nullptr, settings())
    {
        // The callbacks capture this, so a rig has to stay where it was built; a copy or a move
        // would leave them pointing at the old object.
        ShellFacilities shell;
        shell.request = &request;
        shell.updateUrl = [this] { return std::optional<QString>(feed.url(QStringLiteral("/update.json"))); };
        shell.showUpdateDialog = [this](UpdatePrompt prompt) -> QCoro::Task<std::optional<bool>> {
            prompts.push_back(prompt);
            co_return answer;
        };
        shell.openUrl = [this](const QString &url) {
            opened << url;
            return true;
        };
        h.controller->setShellFacilities(shell);
        // Title and text are joined with a bar so that a test can compare one string per message.
        h.global->setMessageHost(
            [this](const QString &title, const QString &text) { messages << title + u'|' + text; });
    }

    static platform::http::RequestSettings settings()
    {
        platform::http::RequestSettings values;
        // Lower than the 2.0.0 that the feeds here offer, so a successful check finds an update.
        values.currentVersion = QStringLiteral("1.0.0");
        return values;
    }

    void autoCheck()
    {
        auto checking = h.controller->autoCheckUpdate();
        h.drive(checking);
        // The prompt runs on after the check; a scripted answer ends it at once.
        h.driveUntil([] { return false; }, 20ms);
    }

    bool autoChecksOn()
    {
        return h.global->root().configStates().appSettingProvider().value().autoCheckUpdate;
    }

    // Members are built in this order: the feed needs the harness's clock, the rule needs print,
    // and the request needs the clock, print and the rule. Moving one above what it uses would
    // hand over an object not yet built.
    AppHarness h;
    FakeHttpServer feed;
    platform::CommonPrint print;
    platform::http::ProxyRule rule;
    platform::http::Request request;
    std::vector<UpdatePrompt> prompts;
    // What the scripted dialog returns: true asks for the download, false just closes it, and
    // empty stands for "Don't remind again".
    std::optional<bool> answer = false;
    QStringList opened;
    QStringList messages;
};

TEST(UpdateCheck, AnOptionalUpdateIsPromptedOnceADayAndDismissingItTurnsAutomaticChecksOff)
{
    UpdateRig rig(kOptional);
    rig.autoCheck();
    ASSERT_EQ(rig.prompts.size(), 1u);
    EXPECT_EQ(rig.prompts[0].tagName, QStringLiteral("v2.0.0"));
    EXPECT_EQ(rig.prompts[0].body, QStringLiteral("notes"));
    EXPECT_FALSE(rig.prompts[0].isUser);
    EXPECT_FALSE(rig.prompts[0].isForced);
    EXPECT_TRUE(rig.prompts[0].hasDownloadUrl);

    // The check at 23 hours shows nothing and must not restart the count, or the one an hour later
    // would be silent too. The first prompt is what the 24 hours run from.
    rig.h.clock.advance(23h);
    rig.autoCheck();
    EXPECT_EQ(rig.prompts.size(), 1u) << "within 24 hours";
    rig.h.clock.advance(1h);
    rig.answer = std::nullopt;
    rig.autoCheck();
    ASSERT_EQ(rig.prompts.size(), 2u) << "after 24 hours";
    EXPECT_FALSE(rig.autoChecksOn()) << "\"Don't remind again\" on an automatic prompt";

    // Requests are counted here because a missing prompt could also come from the 24-hour limit.
    // An unchanged count shows that the check ended before asking the feed.
    const int requests = rig.feed.requests();
    rig.autoCheck();
    EXPECT_EQ(rig.feed.requests(), requests) << "automatic checks are off";
}

TEST(UpdateCheck, ManualChecksChangeNoSettingAndSayWhetherTheyFailed)
{
    UpdateRig rig(kOptional);
    rig.answer = std::nullopt;
    auto found = rig.request.checkForUpdate(rig.feed.url());
    const auto check = rig.h.drive(found);
    ASSERT_EQ(check.outcome, Outcome::update);
    // The second argument marks the check as the user's own; it reaches the prompt as isUser.
    auto prompting = rig.h.controller->checkUpdateResultHandle(check, true);
    rig.h.drive(prompting);
    ASSERT_EQ(rig.prompts.size(), 1u);
    EXPECT_TRUE(rig.prompts[0].isUser);
    // The same empty answer turned automatic checks off in the test above; on a manual prompt it
    // leaves them on.
    EXPECT_TRUE(rig.autoChecksOn());

    const struct {
        platform::http::UpdateCheck check;
        const char *message;
    } rows[] = {
        {platform::http::UpdateCheck::upToDate(),
            "Check for updates|The current application is already the latest version"},
        {platform::http::UpdateCheck::failed(QStringLiteral("HTTP 500")), "Check for updates|Request failed"},
    };
    for (const auto &row : rows) {
        // Emptied for each row, so the manual check accounts for the one message and the automatic
        // check after it must add none.
        rig.messages.clear();
        auto manual = rig.h.controller->checkUpdateResultHandle(row.check, true);
        rig.h.drive(manual);
        EXPECT_EQ(rig.messages, QStringList {QString::fromUtf8(row.message)});
        // An automatic check that finds nothing says nothing.
        auto automatic = rig.h.controller->checkUpdateResultHandle(row.check, false);
        rig.h.drive(automatic);
        EXPECT_EQ(rig.messages.size(), 1);
    }
    EXPECT_EQ(rig.prompts.size(), 1u);
}

TEST(UpdateCheck, AForcedPromptReturnsAfterEachOpeningUntilTheInterfaceIsGone)
{
    UpdateRig rig(R"({"version":"2.0.0","download_url":"https://dl.example/app.exe","force_update":1})");
    auto interface = std::make_unique<QObject>();
    // A second controller over the same global state, tied to an object the test can destroy to
    // play the interface going away.
    AppController controller(*rig.h.global, interface.get());
    ShellFacilities shell;
    shell.request = &rig.request;
    shell.updateUrl = [&rig] { return std::optional<QString>(rig.feed.url()); };
    int shown = 0;
    shell.showUpdateDialog = [&](UpdatePrompt prompt) -> QCoro::Task<std::optional<bool>> {
        EXPECT_TRUE(prompt.isForced);
        // The interface goes while the third dialog is still open. That dialog's answer is still
        // honoured, which makes three openings, but no fourth prompt may follow.
        if (++shown == 3) {
            interface.reset();
        }
        co_return true;
    };
    shell.openUrl = [&rig](const QString &url) {
        rig.opened << url;
        return true;
    };
    controller.setShellFacilities(shell);

    auto checking = controller.autoCheckUpdate();
    rig.h.drive(checking);
    // Stops as soon as the first address is opened, since the 300 ms are counted from there.
    ASSERT_TRUE(rig.h.driveUntil([&] { return shown == 1 && rig.opened.size() == 1; }, 100ms));
    // Counted from the first opening, the second prompt is due at 300 ms and the third at 600 ms,
    // so 299 ms must still show one.
    rig.h.clock.advance(299ms);
    EXPECT_EQ(shown, 1) << "300 ms after opening, not sooner";
    rig.h.clock.advance(1ms);
    EXPECT_EQ(shown, 2);
    rig.h.clock.advance(300ms);
    EXPECT_EQ(shown, 3);
    // Longer than three repeat delays, so a prompt still scheduled would have appeared.
    rig.h.clock.advance(1s);
    EXPECT_EQ(shown, 3) << "no prompt once the interface is gone";
    EXPECT_EQ(rig.opened.size(), 3);

    // A forced update is still shown when the same run prompted within 24 hours.
    rig.opened.clear();
    rig.autoCheck();
    // The rig's own controller and dialog are used here, so this is the first prompt recorded in
    // the rig; those above were counted in shown.
    EXPECT_EQ(rig.prompts.size(), 1u);
}

TEST(UpdateCheck, AnUnusableDownloadAddressIsNoAddressAndNothingIsForced)
{
    // One address has a scheme that is not accepted and the other has no host. Both feeds ask for
    // a forced update, which is dropped because a prompt that keeps returning would offer nothing
    // to download.
    for (const char *feed : {R"({"version":"2.0.0","download_url":"ftp://dl.example/a","force_update":1})",
             R"({"version":"2.0.0","download_url":"https://","force_update":1})"}) {
        UpdateRig rig(feed);
        // Accepting the download is what brings up the notice: with no usable address, nothing is
        // opened and the user is told so.
        rig.answer = true;
        rig.autoCheck();
        ASSERT_EQ(rig.prompts.size(), 1u) << feed;
        EXPECT_FALSE(rig.prompts[0].hasDownloadUrl) << feed;
        EXPECT_FALSE(rig.prompts[0].isForced) << feed;
        EXPECT_TRUE(rig.opened.isEmpty()) << feed;
        EXPECT_EQ(rig.h.notices, QStringList {i18n::appLocalizations().updateDownloadUrlUnavailable()});
    }
}

} // namespace
