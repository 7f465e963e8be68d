// The about page and the developer page in the running client: the hidden
// developer switch on virtual time, the developer tools, the user's update
// check and the masked diagnostic export against the stand-in panel.
#include "SettingsFixture.h"

#include "async/AsyncTestSupport.h"
#include "async/UncaughtError.h"
#include "panel/routing/ConfigState.h"
#include "ui/kit/controls/ButtonBase.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/kit/painted/UpdateDialog.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/DeveloperModeDetector.h"
#include "ui/settings/DeveloperView.h"
#include "ui/shell/HomePage.h"
#include "ui/shell/StatusManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <zip.h>

#include <chrono>

namespace vantrel::ui::settings::test {
namespace {

using namespace std::chrono_literals;

// Every entry of a ZIP archive as text.
QStringList archiveTexts(const QString &path)
{
    // The list stays empty when nothing can be read. The export test therefore asserts that it is
    // not empty before it looks for secrets, since a search through no text at all would find
    // none.
    QStringList texts;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return texts;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        zip_file_t *file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr) {
            continue;
        }
        // The size in the entry's stat is its uncompressed length, which is the room the unpacked
        // bytes need.
        QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        texts << QString::fromUtf8(bytes);
    }
    zip_close(archive);
    return texts;
}

// The tests work on the live shell with real mouse and key events, but the pauses between taps
// come from app.clock, which a test moves by hand. Results are read from the stored configuration
// as well as from the widgets.
class AboutTest : public SettingsTest {
protected:
    // The about page over the tools page, as a user reaches it.
    AboutView *openAbout(tools::ToolsView *&tools)
    {
        resizeTo(1000);
        // The tools page is handed back through the reference because it stays alive under the
        // about page, and a test can watch its developer row from there. A null result means that
        // one of the two pages did not come up.
        tools = openToolsFromSidebar();
        if (tools == nullptr) {
            return nullptr;
        }
        QTest::mouseClick(tools->aboutRow()->tile(), Qt::LeftButton);
        return shownOnTop<AboutView>();
    }
    // The clock moves between taps and not after the last one, so five taps at 900 ms span 4 × 900
    // = 3600 ms. A caller that wants a pause before the next run has to advance the clock itself.
    void tapPill(AboutView &about, int times, std::chrono::milliseconds apart)
    {
        for (int i = 0; i < times; ++i) {
            if (i > 0) {
                app.clock.advance(apart);
            }
            QTest::mouseClick(about.detector(), Qt::LeftButton);
        }
    }
    bool developerMode() const { return app.state->config().appSetting.developerMode; }
    // The facilities the program's graph gives the controller for these actions.
    void wireExport(std::function<QCoro::Task<std::optional<QString>>(QString)> choose)
    {
        // Four members are replaced here. The others keep what the fixture put there, such as
        // showUpdateDialog, which the forced prompt test calls directly.
        shellFacilities.request = app.request.get();
        // A missing configuration and a blank address both give nullopt, so the caller has one
        // case to handle. An address of blanks trims to nothing and counts as missing.
        shellFacilities.updateUrl = [this]() -> std::optional<QString> {
            const auto current = config->state().currentOrCached();
            if (!current || current->updateUrl.trimmed().isEmpty()) {
                return std::nullopt;
            }
            return current->updateUrl.trimmed();
        };
        // The values are collected when the function is called, not when it is wired, so an
        // account or profile that changes in between is still covered.
        shellFacilities.redactValues = [this] {
            return app::collectRedactValues(user->state(), config->state(), app.state->config().profiles,
                app.state->landingProxies().loadStore());
        };
        shellFacilities.chooseSavePath = std::move(choose);
        app.controller->setShellFacilities(shellFacilities);
    }
};

TEST_F(AboutTest, FiveQuickTapsOnTheVersionTurnDeveloperModeOnAndAPauseStartsOver)
{
    tools::ToolsView *tools = nullptr;
    AboutView *about = openAbout(tools);
    ASSERT_NE(about, nullptr);

    // The gap of 900 ms keeps a run going and the one of 1000 ms ends it. Eight taps are made here
    // in two runs of four, so the mode stays off. If the pause did not start over, the fifth tap
    // overall would turn it on.
    tapPill(*about, 4, 900ms);
    app.clock.advance(1000ms);
    tapPill(*about, 4, 900ms);
    EXPECT_FALSE(developerMode());
    // isHidden reads the row's own flag. isVisible would also depend on the parents, and the tools
    // page lies under the about page at this point.
    EXPECT_TRUE(tools->developerRow()->isHidden());

    // The run of four is still open, so without this pause the next tap would already be its
    // fifth.
    app.clock.advance(1000ms);
    tapPill(*about, 5, 900ms);
    EXPECT_TRUE(developerMode());
    // The count is back at zero once the mode is on, so further taps begin a new run.
    EXPECT_EQ(about->detector()->count(), 0);
    EXPECT_TRUE(noticeShown(QStringLiteral("Developer mode is enabled.")));
    // The tools page under the about page lists the developer page at once.
    EXPECT_FALSE(tools->developerRow()->isHidden());
}

TEST_F(AboutTest, SwitchingDeveloperModeOffOnItsPageRemovesTheRowButKeepsThePage)
{
    // The mode is set before the tools page opens, so the row is there from the start and no taps
    // are needed.
    editApp([](model::AppSettingProps &settings) { settings.developerMode = true; });
    resizeTo(1000);
    tools::ToolsView *tools = openToolsFromSidebar();
    ASSERT_NE(tools, nullptr);
    ASSERT_FALSE(tools->developerRow()->isHidden());
    QTest::mouseClick(tools->developerRow()->tile(), Qt::LeftButton);
    DeveloperView *developer = shownOnTop<DeveloperView>();
    ASSERT_NE(developer, nullptr);
    EXPECT_EQ(topRoute()->kind(), kit::RouteKind::page);

    QTest::mouseClick(developer->developerSwitch()->tile(), Qt::LeftButton);
    EXPECT_FALSE(developerMode());
    EXPECT_TRUE(tools->developerRow()->isHidden());
    // The same pointer shows that the page was neither closed nor built again when its row went
    // away.
    EXPECT_EQ(shownOnTop<DeveloperView>(), developer);
}

TEST_F(AboutTest, TheDeveloperToolsWriteLogsFlipLoadingAndClearOnlyWhenConfirmed)
{
    app.controller->addLog(model::Log::app(QStringLiteral("before the test")));
    auto *developer = new DeveloperView(*app.controller);
    // The sheet stays open for the rest of the test, so its task is detached. Waiting for it here
    // would block until the sheet closes.
    async::detach(kit::showModalSideSheet(&shell->homePage(), developer, 720));
    ASSERT_EQ(shownOnTop<DeveloperView>(), developer);

    developer->logsTestRow()->tap();
    const auto entries = runTime().logsProvider().value();
    // The list in memory is capped at kMaxLogs, while the file below must hold the whole batch, so
    // the two are checked apart. The newest entry is the last one, here number 999.
    EXPECT_EQ(entries->size(), model::AppState::kMaxLogs);
    EXPECT_TRUE((*entries)[entries->size() - 1].payload.startsWith(QStringLiteral("[999]")));
    // Lines may still be on their way to the disk, so the file is read after the flush has
    // finished.
    wait(app.services->diagnosticLog().flush());
    QFile file(QDir(app.services->diagnosticLog().logDirPath()).filePath(QStringLiteral("app.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // A set counts different numbers: "[999]" adds "999" once, however often it occurs. A lost
    // line therefore cannot be hidden by another one written twice.
    QSet<QString> numbers;
    const QRegularExpression mark(QStringLiteral("\\[(\\d+)\\]"));
    for (auto match = mark.globalMatch(written); match.hasNext();) {
        numbers.insert(match.next().captured(1));
    }
    EXPECT_EQ(numbers.size(), DeveloperView::kTestLogCount);

    // The starting value is read, not assumed. The first tap must flip it and the second must
    // bring it back.
    const bool loading = runTime().loadingProvider().value();
    developer->loadTestRow()->tap();
    EXPECT_NE(runTime().loadingProvider().value(), loading);
    developer->loadTestRow()->tap();
    EXPECT_EQ(runTime().loadingProvider().value(), loading);

    // Without a profile to begin with, the last wait of this test would succeed even if nothing
    // had been cleared.
    ASSERT_FALSE(app.state->config().profiles.isEmpty());
    developer->clearDataRow()->tap();
    ASSERT_TRUE(until([&] { return !dialogTexts().isEmpty(); }));
    EXPECT_EQ(dialogTexts(), QStringList {QStringLiteral("tip|Are you sure you want to clear all data?")});
    // Popping the route closes the question without choosing an action, which must count as a
    // refusal.
    navigator().pop();
    ASSERT_TRUE(until([&] { return dialogTexts().isEmpty(); }, 50));
    EXPECT_FALSE(app.state->config().profiles.isEmpty());

    developer->clearDataRow()->tap();
    auto *dialog = shownOnTop<kit::CommonDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->actions().last(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return app.state->config().profiles.isEmpty(); }, 50));
}

TEST_F(AboutTest, TheExportMasksTheAccountAndProfileSecretsAndACancelShowsNothing)
{
    loadConfig();
    signIn();
    const panel::UserState &account = user->state();
    ASSERT_TRUE(account.token && !account.token->isEmpty());
    ASSERT_TRUE(account.subscribe && account.subscribe->subscribeUrl);
    const QString token = *account.token;
    const QString subscription = *account.subscribe->subscribeUrl;
    const QString profileUrl = QStringLiteral("https://sub.example/link?token=profile-secret-7731");
    model::Profile profile;
    profile.id = QStringLiteral("2");
    profile.label = QStringLiteral("remote");
    profile.url = profileUrl;
    app.state->root().configStates().profilesProvider().setProfile(profile);
    // The three secrets go into the log in plain text, so the export has something to mask. The
    // profile address carries a token of its own in its query.
    app.controller->addLog(model::Log::app(QStringLiteral("token=") + token + QStringLiteral(" sub=")
        + subscription + QStringLiteral(" profile=") + profileUrl));

    const QString target = QDir(app.data.path()).filePath(QStringLiteral("export.zip"));
    int asked = 0;
    bool cancel = true;
    // The chooser is a coroutine that captures by reference, so asked, cancel and target must
    // outlive both exports. Flipping cancel later changes the answer without wiring again.
    wireExport([&](QString suggested) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        EXPECT_TRUE(suggested.startsWith(QStringLiteral("Dorvik_diagnostic_")));
        EXPECT_TRUE(suggested.endsWith(QStringLiteral(".zip")));
        co_return cancel ? std::nullopt : std::optional<QString>(target);
    });

    tools::ToolsView *tools = nullptr;
    AboutView *about = openAbout(tools);
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about->exportCard(), Qt::LeftButton);
    // The chooser must have been asked first, otherwise the missing notice below would only show
    // that the export had not started yet.
    ASSERT_TRUE(until([&] { return asked == 1; }, 50));
    // Both the virtual clock and the real event loop get time to run, so a late success notice
    // would be there when the messages are searched.
    app.clock.advance(3s);
    QTest::qWait(50);
    for (const auto &message : shell->statusManager().messages()) {
        EXPECT_NE(message.text, QStringLiteral("Export Success"));
    }
    EXPECT_FALSE(QFile::exists(target));

    cancel = false;
    QTest::mouseClick(about->exportCard(), Qt::LeftButton);
    ASSERT_TRUE(noticeShown(QStringLiteral("Export Success")));
    const QStringList texts = archiveTexts(target);
    ASSERT_FALSE(texts.isEmpty());
    const QString all = texts.join(u'\n');
    // The label must survive while its value is gone. This proves that the log line reached the
    // archive, without which the checks below would hold for an export that lacks it.
    EXPECT_TRUE(all.contains(QStringLiteral("token=")));
    for (const QString &secret : {token, subscription, profileUrl}) {
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
    }
}

TEST_F(AboutTest, WithoutAPanelConfigurationTheCheckSaysTheRequestFailed)
{
    // No save path is chosen in this test, so the chooser stays empty. Unlike the export test, it
    // does not call loadConfig, so updateUrl finds no panel configuration to take an address from.
    wireExport({});
    tools::ToolsView *tools = nullptr;
    AboutView *about = openAbout(tools);
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about->checkUpdateCard(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !dialogTexts().isEmpty(); }, 50));
    EXPECT_EQ(dialogTexts(), QStringList {QStringLiteral("Check for updates|Request failed")});
}

// The update prompt as the shell shows it over the window, where the keyboard is on the
// dialog's overlay layer: Escape and the pointer's back button close a forced prompt that has no
// download to offer, and leave one that has.
TEST_F(AboutTest, AForcedPromptWithoutADownloadClosesOnEscapeAndBackOneWithADownloadStays)
{
    struct Case {
        const char *name;
        bool hasDownloadUrl;
        bool escape;
    };
    // The four cases pair both ways of closing with and without a download address. The prompt is
    // forced in each, so the address alone decides whether it may close.
    for (const Case c : {Case {"Escape, no address", false, true}, Case {"back, no address", false, false},
             Case {"Escape, an address", true, true}, Case {"back, an address", true, false}}) {
        app::UpdatePrompt prompt;
        prompt.tagName = QStringLiteral("v9.0.0");
        prompt.body = QStringLiteral("notes");
        prompt.isUser = true;
        prompt.isForced = true;
        prompt.hasDownloadUrl = c.hasDownloadUrl;
        prompt.unavailableText
            = QStringLiteral("Update download address is unavailable. Check update config.");
        prompt.unavailableAction = QStringLiteral("Download unavailable");
        ASSERT_TRUE(shellFacilities.showUpdateDialog) << "the shell shows the prompt";
        // The task is kept, not detached, because its state tells whether the prompt is still open
        // and its result tells how it ended.
        auto showing = shellFacilities.showUpdateDialog(prompt);
        auto *dialog = shownOnTop<kit::UpdateDialog>();
        ASSERT_NE(dialog, nullptr) << c.name;
        auto *route = dynamic_cast<kit::UpdateDialogRoute *>(topRoute());
        ASSERT_NE(route, nullptr) << c.name;
        // The key goes to whatever has the focus, so the focus must be on the overlay layer or
        // inside it. Otherwise Escape would say nothing about the dialog.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(
            focused != nullptr && (focused == route->layer() || route->layer()->isAncestorOf(focused)))
            << c.name;

        if (c.escape) {
            QTest::keyClick(focused, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->notesLabel(), Qt::BackButton);
        }
        if (!c.hasDownloadUrl) {
            ASSERT_TRUE(until([&] { return showing.isReady(); })) << c.name;
            // Closing without a choice gives nullopt, which is distinct from the true of the
            // primary action.
            EXPECT_EQ(async::testing::resultOf(showing), std::nullopt) << c.name;
        } else {
            // Pending events run first, so a close that was merely queued would show up in the
            // next two checks.
            QCoreApplication::processEvents();
            EXPECT_FALSE(showing.isReady()) << c.name;
            EXPECT_EQ(topRoute(), route) << c.name;
            // The primary action proves that the prompt still works, and it also clears the prompt
            // away for the next case.
            QTest::mouseClick(dialog->primaryAction(), Qt::LeftButton);
            ASSERT_TRUE(until([&] { return showing.isReady(); })) << c.name;
            EXPECT_EQ(async::testing::resultOf(showing), std::optional<bool>(true)) << c.name;
        }
        // The next case needs a top route without an update prompt, or it could pick up the dialog
        // of this one.
        ASSERT_TRUE(until([&] { return dynamic_cast<kit::UpdateDialogRoute *>(topRoute()) == nullptr; }));
    }
}

TEST(GridPainterTest, LinesReachTheFarEdgeOnlyOnAMultipleOfTheStep)
{
    // The step is 24. A length of 48 is twice that, so a line lands on the far edge, while 50
    // still ends at 48. Below one step only the line at 0 is left, and a length of 0 keeps it too.
    EXPECT_EQ(GridPainter::lineOffsets(48), (QList<double> {0, 24, 48}));
    EXPECT_EQ(GridPainter::lineOffsets(50), (QList<double> {0, 24, 48}));
    EXPECT_EQ(GridPainter::lineOffsets(23), (QList<double> {0}));
    EXPECT_EQ(GridPainter::lineOffsets(0), (QList<double> {0}));
}

} // namespace
} // namespace vantrel::ui::settings::test
