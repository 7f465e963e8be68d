// The chat's web session against an engine that records every call: queue order, failures,
// sign-out resets and view replacement.
#include "ui/panel/support/OnlineSupportWebViewSession.h"

#include "async/AsyncTestSupport.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "ui/panel/support/OnlineSupportEmbedProbe.h"
#include "ui_panel_support/FakeSupportWeb.h"
#include "ui_panel_support/SupportUiSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel::ui::panel::test {
namespace {

using namespace std::chrono_literals;
using async::testing::waitForResult;

const QString kChatA = QStringLiteral("https://chat-a.test/");
const QString kChatB = QStringLiteral("https://chat-b.test/");

// The calls a fresh view gets on its way to showing `url`.
QStringList firstLoad(int view, const QString &url, bool clearFirst = false)
{
    const QString n = QString::number(view) + u' ';
    QStringList lines {n + u"initialize", n + u"popupsInSameView", n + u"background #ffffff"};
    if (clearFirst) {
        // A clear that is owed comes after the view is set up and before its load, so the new page
        // cannot start with data left by an earlier chat.
        lines << n + u"clearCookies" << n + u"clearCache";
    }
    lines << n + u"load " + url;
    return lines;
}

// The calls that end a view, in their required order. Page storage goes first, while the chat page
// is still loaded and its own storage can be reached; about:blank then replaces that page, and
// dispose comes last because each earlier step needs a living view.
QStringList wipe(int view)
{
    const QString n = QString::number(view) + u' ';
    return {n + u"clearPageStorage", n + u"clearCookies", n + u"clearCache", n + u"load about:blank",
        n + u"dispose"};
}

// The session is built from control and backend, so it is declared after them: members are
// destroyed in reverse order, and the session goes while both still exist.
class SessionTest : public ::testing::Test {
protected:
    // A failure inside the task is thrown again by waitForResult, so this also fails a test whose
    // operation was expected to succeed.
    void finish(QCoro::Task<void> &task) { waitForResult(task); }

    vantrel::panel::OnlineSupportSessionControl control;
    RecordingWebBackend backend;
    OnlineSupportWebViewSession session {control, sourceOf(backend), QStringLiteral("/unused")};
};

// All three operations are started before any is waited for, so the order in the log comes from
// the session's queue and not from the test.
TEST_F(SessionTest, QueuedOperationsRunInCallOrder)
{
    async::VirtualClock clock;
    backend.clock = &clock;
    // A slow start keeps the first load busy while the others queue behind it.
    backend.startDelay = 100ms;
    auto loadA = session.ensureLoaded(kChatA);
    auto reset = session.resetForLogout();
    auto loadB = session.ensureLoaded(kChatB);
    clock.advance(100ms);
    finish(loadA);
    finish(reset);
    // The second view has a start delay of its own on the same virtual clock. Advancing before
    // that start is under way would use up the 100 ms too early and leave loadB waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.log.contains(QStringLiteral("2 initialize")); }, 2000));
    clock.advance(100ms);
    finish(loadB);

    QStringList expected = firstLoad(1, kChatA);
    // The view is wiped once only: the reset has already disposed of view 1 when loadB gets its
    // turn, so the change of address finds nothing to replace.
    expected << wipe(1) << firstLoad(2, kChatB);
    EXPECT_EQ(backend.log, expected);
    EXPECT_TRUE(session.isReadyFor(kChatB));
}

TEST_F(SessionTest, SameUrlLoadsOnceAndAFailedStepDoesNotBlockTheNext)
{
    backend.failing = {QStringLiteral("initialize")};
    auto failed = session.ensureLoaded(kChatA);
    EXPECT_THROW(waitForResult(failed), SupportPlatformError);
    EXPECT_FALSE(session.isControllerReady());

    backend.failing.clear();
    auto again = session.ensureLoaded(kChatA);
    // Called while the first request may still be queued or running; when its turn comes the
    // address is already loaded, so it completes without another load.
    auto same = session.ensureLoaded(kChatA);
    finish(again);
    finish(same);
    // The second start goes on from the view the first one made.
    EXPECT_EQ(backend.made, 1);
    // The failed attempt stopped at initialize and never reached its load, so the one line here
    // belongs to the retry.
    EXPECT_EQ(backend.log.filter(QStringLiteral("load ")).size(), 1);
    EXPECT_TRUE(session.isReadyFor(kChatA));
}

TEST_F(SessionTest, ANewUrlWipesAndReplacesTheView)
{
    auto first = session.ensureLoaded(kChatA);
    finish(first);
    backend.log.clear();
    auto second = session.ensureLoaded(kChatB);
    finish(second);
    // A change of address wipes as thoroughly as a sign-out, although no reset was asked for: view
    // 1 is disposed of before view 2 is initialized.
    QStringList expected = wipe(1);
    expected << firstLoad(2, kChatB);
    EXPECT_EQ(backend.log, expected);
}

TEST_F(SessionTest, TwoSignOutsShareOneReset)
{
    async::VirtualClock clock;
    backend.clock = &clock;
    backend.startDelay = 100ms;
    // A slow load keeps the queue busy, so both sign-outs arrive while the reset waits its turn.
    auto load = session.ensureLoaded(kChatA);
    LogCapture logs("vantrel.panel.support");
    // Sign-outs go through the control, which passes them to the session. Both callers get a task
    // that completes, though a single wipe serves them.
    auto one = control.reset();
    auto two = control.reset();
    // The page takes its time over clearing its storage: nothing else of the wipe may happen,
    // above all not the view's end, before it is done.
    backend.scriptDelay = 100ms;
    clock.advance(100ms);
    finish(load);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return backend.log.contains(QStringLiteral("1 clearPageStorage")); }, 2000));
    EXPECT_EQ(backend.log.last(), QStringLiteral("1 clearPageStorage"));
    // At 100 ms the load ended and the wipe began; this second step, to 200 ms, lets the storage
    // script finish and the other four wipe calls follow.
    clock.advance(100ms);
    finish(one);
    finish(two);
    EXPECT_EQ(logs.lines.filter(QStringLiteral("Resetting session after logout")).size(), 1);
    QStringList expected = firstLoad(1, kChatA);
    expected << wipe(1);
    EXPECT_EQ(backend.log, expected);
    EXPECT_FALSE(session.isControllerReady());
    EXPECT_FALSE(session.browsingDataClearPending());
}

TEST_F(SessionTest, SignOutWhileSuspendedResumesBeforeWiping)
{
    auto load = session.ensureLoaded(kChatA);
    finish(load);
    auto suspend = session.suspendWindows();
    // Suspending a view that is already suspended, or about to be, adds no second call to the log.
    auto twice = session.suspendWindows();
    finish(suspend);
    finish(twice);
    EXPECT_EQ(backend.log.filter(QStringLiteral("suspend")).size(), 1);
    backend.log.clear();
    auto reset = session.resetForLogout();
    finish(reset);
    // The resume has to come before the wipe, whose first step works inside the page.
    QStringList expected {QStringLiteral("1 resume")};
    expected << wipe(1);
    EXPECT_EQ(backend.log, expected);
}

TEST_F(SessionTest, AFailedClearKeepsThePendingClearForTheNextView)
{
    auto load = session.ensureLoaded(kChatA);
    finish(load);
    backend.failing = {QStringLiteral("clearCookies")};
    auto reset = session.resetForLogout();
    // The reset completes without throwing even though a clear failed; the failure is remembered
    // in browsingDataClearPending instead.
    finish(reset);
    // The cache is still cleared after the cookies failed.
    EXPECT_TRUE(backend.log.contains(QStringLiteral("1 clearCache")));
    EXPECT_TRUE(session.browsingDataClearPending());
    backend.failing.clear();
    backend.log.clear();
    auto next = session.ensureLoaded(kChatA);
    finish(next);
    // Both clears are repeated on view 2, the cache included although it was cleared before, and
    // the flag drops once they succeed.
    EXPECT_EQ(backend.log, firstLoad(2, kChatA, true));
    EXPECT_FALSE(session.browsingDataClearPending());
}

TEST_F(SessionTest, EventsReachTheSessionAndBackNavigationFollowsHistory)
{
    auto load = session.ensureLoaded(kChatA);
    finish(load);
    int changes = 0;
    // Counts notifications: loading, error and the first history event make three, and the
    // repeated history event adds none.
    QObject::connect(&session, &OnlineSupportWebViewSession::changed, &session, [&] { ++changes; });
    backend.emitLoading(SupportLoadingState::loading);
    backend.emitError(SupportWebErrorStatus::timeout);
    EXPECT_EQ(session.loadingState(), SupportLoadingState::loading);
    EXPECT_EQ(session.lastWebErrorStatus(), SupportWebErrorStatus::timeout);

    auto noHistory = session.goBackIfPossible();
    EXPECT_FALSE(waitForResult(noHistory));
    backend.emitHistory(true);
    backend.emitHistory(true);
    EXPECT_EQ(changes, 3) << "an unchanged history flag notifies nobody";
    auto back = session.goBackIfPossible();
    EXPECT_TRUE(waitForResult(back));
    EXPECT_EQ(backend.log.last(), u"1 goBack");
}

// Stands outside the fixture because the control must be reset before any session exists to carry
// the reset out.
TEST(SessionBeforeAnyChat, ASignOutBeforeTheFirstChatClearsTheFirstViewBeforeItsLoad)
{
    vantrel::panel::OnlineSupportSessionControl control;
    auto early = control.reset();
    waitForResult(early);
    ASSERT_TRUE(control.resetPending());

    RecordingWebBackend backend;
    OnlineSupportWebViewSession session(control, sourceOf(backend), QStringLiteral("/unused"));
    // Creating the session takes the waiting reset over from the control at once, but the session
    // marks its own clear as pending a little later, hence the wait below.
    EXPECT_FALSE(control.resetPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.browsingDataClearPending(); }, 2000));
    auto load = session.ensureLoaded(kChatA);
    waitForResult(load);
    EXPECT_EQ(backend.log, firstLoad(1, kChatA, true));
}

TEST(EmbedProbe, StatusesAndTheSharedCache)
{
    RecordingWebBackend backend;
    int asked = 0;
    // The probe asks for its backend through this function, so the count shows how many real
    // queries were made: two get calls share one.
    OnlineSupportEmbedProbe probe([&]() -> SupportWebBackend & {
        ++asked;
        return backend;
    });
    auto first = probe.get();
    auto second = probe.get();
    EXPECT_EQ(waitForResult(first),
        (OnlineSupportEmbedProbeResult {
            OnlineSupportEmbedStatus::supported, QStringLiteral("108.0.5359.220"), QString()}));
    waitForResult(second);
    EXPECT_EQ(asked, 1);

    backend.version = QStringLiteral("   ");
    // Without this the probe would answer from the first result and never see the changed backend.
    probe.clearCache();
    auto blank = probe.get();
    EXPECT_EQ(waitForResult(blank).status, OnlineSupportEmbedStatus::runtimeMissing);

    // The version is still blank here, but a query that throws is reported as unavailable, not as
    // a missing runtime.
    backend.versionFailure = true;
    probe.clearCache();
    auto failing = probe.get();
    const OnlineSupportEmbedProbeResult unavailable = waitForResult(failing);
    EXPECT_EQ(unavailable.status, OnlineSupportEmbedStatus::unavailable);
    EXPECT_EQ(unavailable.message, u"version-query") << "an empty message falls back to the code";

    // A module that cannot be loaded has its own status, apart from a loaded one whose version
    // query fails.
    OnlineSupportEmbedProbe missing(missingModule());
    auto none = missing.get();
    EXPECT_EQ(waitForResult(none).status, OnlineSupportEmbedStatus::pluginUnavailable);
}

} // namespace
} // namespace vantrel::ui::panel::test
