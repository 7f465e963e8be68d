// The orderly exit, back-or-exit, the preference file, the reset, the log list and its export,
// and the hotkey list, against the stand-in core and files in a temporary data directory.
#include "../app_run/AppRunFixture.h"

#include "async/UncaughtError.h"
#include "platform/desktop/JsonFileRegistry.h"
#include "platform/desktop/WindowExtManager.h"
#include "platform/desktop/windows/SessionEndHold.h"
#include "platform/system/ProxyChannel.h"
#include "platform/system/SystemProxyController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <csignal>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// A system-proxy setting whose clearing never comes back, as a wedged system call would.
class HangingProxyChannel final : public platform::system::ProxyChannel {
public:
    // The clock is kept by reference, so it has to outlive the channel; the test builds the
    // harness that owns it first.
    explicit HangingProxyChannel(async::Clock &clock)
        : m_clock(clock)
    {
    }
    QCoro::Task<std::optional<bool>> startProxy(int, QStringList) override { co_return true; }
    QCoro::Task<std::optional<bool>> stopProxy() override
    {
        // A thousand virtual hours lies far beyond the time the exit is allowed, so the caller is
        // left with a stop that is still pending. The wait is on the harness's clock, which lets
        // the test run into the caller's limit without spending real time.
        co_await m_clock.sleep(std::chrono::hours(1000));
        co_return true;
    }
    QCoro::Task<std::optional<bool>> isProxyApplied(int) override { co_return true; }

private:
    async::Clock &m_clock;
};

// What the exit did to the window and the process, on the harness's virtual clock.
struct ExitProbe {
    // Empty until the window is hidden, as endedAt is until the process is ended, so a step that
    // did not happen can't be mistaken for one at time zero.
    std::optional<async::TimePoint> hiddenAt;
    std::optional<async::TimePoint> endedAt;
    // A count, since a second call to exitProcess would merely overwrite endedAt and go unseen.
    int ends = 0;

    // The callbacks capture the probe and the clock by reference, so they may run only while both
    // are alive. A test can add further callbacks to the returned object before handing it to the
    // controller.
    ShellFacilities facilities(async::Clock &clock)
    {
        ShellFacilities shell;
        shell.hideWindow = [this, &clock]() -> QCoro::Task<void> {
            hiddenAt = clock.now();
            co_return;
        };
        shell.exitProcess = [this, &clock] {
            endedAt = clock.now();
            ++ends;
        };
        return shell;
    }
    // Measures from the hiding of the window, so work done before that is not counted. It throws
    // std::bad_optional_access if either moment is missing; check that the exit ended first.
    async::Duration took() const
    {
        return std::chrono::duration_cast<async::Duration>(endedAt.value() - hiddenAt.value());
    }
};

bool processGone(qint64 pid)
{
    // A killed child that was reaped has no entry; one not yet reaped is a zombie.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QString text = QString::fromUtf8(stat.readAll());
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain spaces or a parenthesis. Searching for the last one and stepping over it and the
    // space lands on the state: "71 (core) Z 1" leaves "Z 1".
    return text.mid(text.lastIndexOf(u')') + 2).startsWith(u'Z');
}

// Reads the disk on each call, so it shows what was really written and not what the providers
// hold. A file that can't be opened reads as empty text, which means that a check for absent text
// also passes when there is no file.
QString storedPreferences(AppHarness &h)
{
    QFile file(h.services->paths().sharedPreferencesPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Exit, HungCoreAndHungProxyStopStillEndWithinTheLimitsAndTheCoreIsGone)
{
    AppHarness h;
    h.addProfile();
    HangingProxyChannel channel(h.clock);
    // The supplied check answers true at once and ignores its arguments, so the channel's stop is
    // the part of the proxy handling that hangs.
    platform::system::SystemProxyController systemProxy(
        h.clock, channel, [](int, std::function<bool()>) -> QCoro::Task<bool> { co_return true; });
    RunFacilities run;
    run.systemProxy = &systemProxy;
    h.controller->setRunFacilities(run);
    ExitProbe probe;
    h.controller->setShellFacilities(probe.facilities(h.clock));

    auto init = h.controller->init();
    h.drive(init);
    // Kept now because the process has to be looked up again after the exit has dealt with it.
    const qint64 core = h.coreChildPid();
    // kill() takes 0 as the caller's whole process group and -1 as every process it may signal, so
    // going on without a real pid would stop the test itself.
    ASSERT_GT(core, 0);
    // The core stops answering anything.
    ASSERT_EQ(::kill(static_cast<pid_t>(core), SIGSTOP), 0);

    auto exiting = h.controller->handleExit();
    h.drive(exiting);
    // took() needs both moments, so an exit that did not reach its last step has to stop the test
    // here.
    ASSERT_EQ(probe.ends, 1);
    // The proxy stop is abandoned after 500 ms; the core and the flush each have their own limit.
    EXPECT_GE(probe.took(), 500ms);
    // The bound leaves 800 ms beyond the abandoned proxy stop for the core and the flush together.
    EXPECT_LE(probe.took(), 1300ms);
    // The log line shows that the save was reached; the file checked below shows that it was also
    // written.
    EXPECT_TRUE(h.logged(QStringLiteral("save preferences")));
    EXPECT_TRUE(h.logs.contains(QStringLiteral("[APP] exit")));
    EXPECT_TRUE(storedPreferences(h).contains(QStringLiteral("\"config\"")));
    // The wait is in real time, since the system reaps the process regardless of the virtual
    // clock. SIGTERM alone would stay pending on a process halted by SIGSTOP, so a polite request
    // is not enough to pass here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(core); }, 5000));

    // The watchdog was disarmed, and a second exit request changes nothing.
    auto again = h.controller->handleExit();
    h.drive(again);
    // Five seconds is well past the 1300 ms the first exit was allowed, so a watchdog left armed
    // would fire here and raise the count to 2.
    h.clock.advance(5s);
    EXPECT_EQ(probe.ends, 1);
}

// The end of the Windows session with the client in the tray: the message is held while the
// orderly exit runs, and the toolkit, which finds no visible window, asks the application to quit
// meanwhile. The quit ends the event loops; the held exit must still have switched the system
// proxy off and stopped the core when the message returns, or the process ends before it has.
TEST(Exit, AQuitWhileTheSessionEndIsHeldDoesNotCutTheExitShort)
{
    AppHarness h;
    h.addProfile();
    const QString key = QString::fromLatin1(platform::system::kInternetSettingsKey);
    // The setting lives in a JSON file that the test can write and read behind the controller's
    // back.
    platform::JsonFileRegistry registry(h.data.filePath(QStringLiteral("registry.json")));
    platform::system::RecordedProxyChannel channel(registry, {});
    platform::system::SystemProxyController systemProxy(h.clock, channel);
    RunFacilities run;
    run.systemProxy = &systemProxy;
    h.controller->setRunFacilities(run);

    platform::WindowExtManager windowEvents;
    platform::SessionEndHold hold(windowEvents);
    // What the client's graph does on "shouldTerminate", and its last step.
    struct Terminate final : platform::WindowExtListener {
        explicit Terminate(AppController &controller)
            : m_controller(controller)
        {
        }
        // The listener returns nothing and can't wait, so the exit is detached and goes on while
        // hold() keeps the message.
        void onShouldTerminate() override { async::detach(m_controller.handleExit()); }
        AppController &m_controller;
    } terminate(*h.controller);
    windowEvents.addListener(terminate);
    ShellFacilities shell;
    shell.hideWindow = []() -> QCoro::Task<void> { co_return; };
    // Reports to the hold where the real client would end its process. That report is what makes
    // hold() return true before its limit.
    shell.exitProcess = [&hold] { hold.exitFinished(); };
    h.controller->setShellFacilities(shell);

    auto init = h.controller->init();
    h.drive(init);
    const qint64 core = h.coreChildPid();
    ASSERT_GT(core, 0);
    // Switched on by hand after start-up, so that a 0 read later shows the exit cleared it and not
    // that it was never on.
    registry.setValue(key, QStringLiteral("ProxyEnable"), QStringLiteral("1"));

    // The client's clock is the system's: virtual time goes on with real time while the
    // message is held.
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&h] { h.clock.advance(10ms); });
    ticking.start(10);
    bool finished = false;
    std::optional<QString> proxyAtReturn;
    bool coreGoneAtReturn = false;
    int quits = 0;
    // Queued so that the hold begins inside the running event loop; started before exec(), the
    // quit would find no main loop to end.
    QTimer::singleShot(0, [&] {
        // This has to be queued before hold() is entered. The loop that hold() runs then delivers
        // the quit in the middle of the wait; queued afterwards, it would come when the message
        // had already returned.
        QTimer::singleShot(0, [&quits] {
            ++quits;
            QCoreApplication::quit();
        });
        finished = hold.hold(4500ms);
        // Sampled in the same callback, right after the hold, because the process may end as soon
        // as the message returns. Reading it after exec() could hide an exit that finished too
        // late.
        proxyAtReturn = platform::stringValue(registry, key, QStringLiteral("ProxyEnable"));
        coreGoneAtReturn = processGone(core);
    });
    // Returns after the callback above has unwound, so the sampled values are set by then even
    // though the quit came earlier.
    QCoreApplication::exec();
    ticking.stop();
    EXPECT_EQ(quits, 1) << "the quit arrived while the message was held";
    EXPECT_TRUE(finished) << "the exit reached its last step before the message returned";
    EXPECT_EQ(proxyAtReturn, QStringLiteral("0")) << "the system proxy is left pointing at a dead port";
    // The end of a process is noticed with some delay, so a core that goes shortly after the
    // return passes as well.
    EXPECT_TRUE(coreGoneAtReturn || QTest::qWaitFor([&] { return processGone(core); }, 5000));
}

TEST(Exit, AFailedPreferenceWriteStillShutsTheCoreDown)
{
    AppHarness h;
    h.addProfile();
    ExitProbe probe;
    h.controller->setShellFacilities(probe.facilities(h.clock));
    auto init = h.controller->init();
    h.drive(init);
    const qint64 core = h.coreChildPid();
    ASSERT_GT(core, 0);

    // A password typed by the user must be sealed to be stored; a damaged key makes that fail.
    model::DAV dav;
    dav.uri = QStringLiteral("https://dav.example/");
    dav.password.clear = QStringLiteral("typed secret");
    h.global->root().configStates().appDAVSettingProvider().set(dav);
    QFile key(h.services->paths().userKeyPath());
    // Opening a file for writing creates no folders, so the key's folder has to exist first.
    QDir().mkpath(QFileInfo(key).absolutePath());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    // WriteOnly has emptied the file, so these five bytes replace whatever key was there.
    key.write("short");
    // Closing flushes the buffered bytes; without it the exit could find an empty file in place of
    // a damaged one.
    key.close();

    auto exiting = h.controller->handleExit();
    h.drive(exiting);
    EXPECT_EQ(probe.ends, 1);
    EXPECT_TRUE(h.logged(QStringLiteral("exit error: the protection key file is damaged")))
        << h.logs.join(u'\n').toStdString();
    // A failed seal must not fall back to storing the clear text. This also holds when no file was
    // written.
    EXPECT_FALSE(storedPreferences(h).contains(QStringLiteral("typed secret")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(core); }, 5000));
}

TEST(Exit, BackOrExitFollowsTheBackBlockAndTheMinimiseSetting)
{
    // The first row sets both flags and so shows that the block is looked at first: nothing goes
    // back, ends or is saved. The other two differ in minimizeOnExit alone, and both save.
    const struct {
        const char *name;
        bool backBlock;
        bool minimizeOnExit;
        int backs;
        int ends;
        bool saved;
    } rows[] = {
        {"blocked", true, true, 0, 0, false},
        {"minimise", false, true, 1, 0, true},
        {"exit", false, false, 0, 1, true},
    };
    for (const auto &row : rows) {
        // A new harness for each row, so a file saved by one row can't satisfy the next.
        AppHarness h;
        ExitProbe probe;
        ShellFacilities shell = probe.facilities(h.clock);
        int backs = 0;
        shell.back = [&backs]() -> QCoro::Task<void> {
            ++backs;
            co_return;
        };
        h.controller->setShellFacilities(shell);
        h.run().backBlockProvider().set(row.backBlock);
        h.global->root().configStates().appSettingProvider().updateState([&row](model::AppSettingProps s) {
            s.minimizeOnExit = row.minimizeOnExit;
            return s;
        });

        auto closing = h.controller->handleBackOrExit();
        h.drive(closing);
        EXPECT_EQ(backs, row.backs) << row.name;
        EXPECT_EQ(probe.ends, row.ends) << row.name;
        EXPECT_EQ(storedPreferences(h).contains(QStringLiteral("\"config\"")), row.saved) << row.name;
    }
}

TEST(Preferences, DebouncedSaveWritesOnceThreeSecondsAfterTheLastCall)
{
    AppHarness h;
    auto &settings = h.global->root().configStates().appSettingProvider();
    // The calls come at 0, 2 and 4 s and the loop ends at 6 s. Each call restarts the three
    // seconds, so the write is due at 7 s; a delay counted from the first call would have saved at
    // 3 s.
    for (int i = 0; i < 3; ++i) {
        settings.updateState([](model::AppSettingProps s) {
            s.showTrayTitle = !s.showTrayTitle;
            return s;
        });
        h.controller->savePreferencesDebounce();
        h.clock.advance(2s);
    }
    EXPECT_EQ(h.logs.count(QStringLiteral("[APP] save preferences")), 0);
    // Up to two more seconds reach 8 s, one past the due time. The file is polled, as the log line
    // alone doesn't show that the write has finished.
    ASSERT_TRUE(
        h.driveUntil([&] { return storedPreferences(h).contains(QStringLiteral("showTrayTitle")); }, 2s));
    EXPECT_EQ(h.logs.count(QStringLiteral("[APP] save preferences")), 1);
    // The configuration is stored as JSON text inside a JSON string, so its quotes carry
    // backslashes in the file and in the pattern. Three flips from false end at true.
    EXPECT_TRUE(storedPreferences(h).contains(QStringLiteral(R"(\"showTrayTitle\":true)")))
        << storedPreferences(h).toStdString();
}

TEST(Preferences, ClearLeavesDefaultsThatLiveContainersSeeAndNothingStaleIsWrittenBack)
{
    AppHarness h;
    h.addProfile();
    // The same reference is read before and after the clear, so the checks see the providers a
    // running client already holds and not newly made ones.
    auto &configs = h.global->root().configStates();
    auto save = h.controller->savePreferences();
    h.drive(save);
    // The panel keeps its own keys in the same store.
    auto panelKey = h.services->prefsStore().setString(QStringLiteral("panel_session"), QStringLiteral("x"));
    h.drive(panelKey);
    // Without this the later check that the key is gone would pass even if it had never been
    // stored.
    ASSERT_TRUE(storedPreferences(h).contains(QStringLiteral("panel_session")));

    auto clearing = h.controller->handleClear();
    h.drive(clearing);
    EXPECT_TRUE(h.logged(QStringLiteral("clear preferences")));
    EXPECT_TRUE(configs.profilesProvider().value().isEmpty());
    EXPECT_EQ(configs.currentProfileIdProvider().value(), std::nullopt);
    EXPECT_EQ(configs.patchClashConfigProvider().value().mixedPort, 7990);

    // Saves whatever is still in memory: a profile or key that survived the clear there would come
    // back into the file.
    auto saveAgain = h.controller->savePreferences();
    h.drive(saveAgain);
    const QString stored = storedPreferences(h);
    EXPECT_FALSE(stored.contains(QStringLiteral("panel_session")));
    EXPECT_FALSE(stored.contains(QStringLiteral(R"(\"label\":\"test\")"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral(R"(\"mixed-port\":7990)"))) << stored.toStdString();
}

model::Log entry(const QString &payload, const QString &time)
{
    model::Log log;
    log.payload = payload;
    log.dateTime = time;
    return log;
}

TEST(Logs, ExportWritesOneMaskedEntryPerLineOldestFirst)
{
    AppHarness h;
    // The token is also part of the subscription address, so the two values overlap. Whichever is
    // masked first, no piece of the token may remain.
    const QString token = QStringLiteral("tok-4f8a9c");
    const QString subscription = QStringLiteral("https://panel.example/sub?token=") + token;
    ShellFacilities shell;
    shell.redactValues = [&] { return QStringList {token, subscription, QStringLiteral("ab")}; };
    // Empty means the save dialog was cancelled. The callback reads it by reference, so assigning
    // it later changes the next answer.
    std::optional<QString> chosen;
    QString suggested;
    shell.chooseSavePath = [&](QString name) -> QCoro::Task<std::optional<QString>> {
        suggested = name;
        // A copy: g++ 12 moves a by-reference capture named in co_return.
        const std::optional<QString> answer = chosen;
        co_return answer;
    };
    h.controller->setShellFacilities(shell);

    h.controller->addLog(entry(QStringLiteral("first ab"), QStringLiteral("t1")));
    h.controller->addLog(entry(QStringLiteral("fetch ") + subscription, QStringLiteral("t2")));
    h.controller->addLog(entry(QStringLiteral("mail someone@example.com"), QStringLiteral("t3")));
    // Every entry also went to the diagnostic log.
    EXPECT_EQ(h.services->diagnosticLog().pendingCount(), 3);

    auto cancelled = h.controller->exportLogs();
    EXPECT_FALSE(h.drive(cancelled));
    EXPECT_EQ(suggested, QStringLiteral("Dorvik_2026-01-01.log"));

    chosen = h.data.filePath(QStringLiteral("export/") + suggested);
    // The export makes no folder of its own, as the last case of this test shows.
    QDir().mkpath(h.data.filePath(QStringLiteral("export")));
    auto exported = h.controller->exportLogs();
    ASSERT_TRUE(h.drive(exported));
    QFile file(*chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << chosen->toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Exactly three parts also means no line break after the last entry, which would add an empty
    // fourth. The test stops here on another count because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("first ab"))) << "short values are not masked";
    EXPECT_TRUE(lines[1].contains(QStringLiteral("fetch "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("<masked-email>"))) << lines[2].toStdString();
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("someone@example.com"))) << line.toStdString();
    }

    // A path that cannot be written is a failure, not a saved export.
    chosen = h.data.filePath(QStringLiteral("missing-folder/x.log"));
    auto failing = h.controller->exportLogs();
    // The exception leaves the coroutine through drive(), so callers have three outcomes to
    // handle: true for saved, false for cancelled, and a throw.
    EXPECT_THROW(h.drive(failing), std::runtime_error);
}

TEST(HotKeys, UpdateOrAddReplacesInPlaceOrAppends)
{
    AppHarness h;
    auto binding = [](model::HotAction action, qint64 key) {
        model::HotKeyAction item;
        item.action = action;
        item.key = key;
        return item;
    };
    auto &list = h.global->root().configStates().hotKeyActionsProvider();
    // Entries are matched by action and not by key: start with key 9 takes the place of start with
    // key 1 at the front, while proxy matches nothing and goes to the end.
    list.set({binding(model::HotAction::start, 1), binding(model::HotAction::mode, 2)});

    h.controller->updateOrAddHotKeyAction(binding(model::HotAction::start, 9));
    h.controller->updateOrAddHotKeyAction(binding(model::HotAction::proxy, 3));
    const QList<model::HotKeyAction> expected {binding(model::HotAction::start, 9),
        binding(model::HotAction::mode, 2), binding(model::HotAction::proxy, 3)};
    EXPECT_EQ(list.value(), expected);
}

} // namespace
