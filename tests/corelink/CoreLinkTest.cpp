// The link itself: connect-back, who may connect, framing, time limits and shutdown, against the
// stand-in core and a scripted core over real loopback sockets.
#include "CoreLinkFixture.h"

#include <QMutex>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>

#include <chrono>
#include <string>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::corelink;
using namespace vantrel::corelink::test;

namespace {

// A connection from this test process; true when the link closed it at once.
bool intruderIsRefused(quint16 port)
{
    QTcpSocket intruder;
    intruder.connectToHost(QHostAddress::LocalHost, port);
    // This call blocks without running the event loop. The connection is made by the system's
    // listen queue before the link has even seen it, so a false here means that nothing listens on
    // the port, not that the link refused.
    if (!intruder.waitForConnected(5000)) {
        return false;
    }
    // Waiting here runs the event loop, and that is when the link accepts the socket, judges it
    // and closes it. The wait ends as soon as the socket is closed; a connection still open after
    // 5 s of real time counts as accepted.
    return QTest::qWaitFor([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }, 5000);
}

// Points the scripted core at its files for the cores started while it lives.
class FakeCoreFiles final {
public:
    // A child process copies the environment when it starts, so this object must be made before
    // the preload that starts the core. Empty content for either argument means that its variable
    // is not set at all.
    FakeCoreFiles(const QByteArray &answers, const QByteArray &script)
    {
        set(m_answers, "CORELINK_FAKE_ANSWERS", answers);
        set(m_script, "CORELINK_FAKE_SCRIPT", script);
    }
    ~FakeCoreFiles()
    {
        // The variables go before the files do: members are destroyed after this body, and each
        // QTemporaryFile then removes its file. A later test therefore does not inherit a path
        // that no longer exists.
        qunsetenv("CORELINK_FAKE_ANSWERS");
        qunsetenv("CORELINK_FAKE_SCRIPT");
    }

private:
    static void set(QTemporaryFile &file, const char *variable, const QByteArray &content)
    {
        if (content.isEmpty()) {
            // Clearing the variable, rather than just leaving it, also drops a value inherited
            // from the environment the tests were started in.
            qunsetenv(variable);
            return;
        }
        // Opening comes first because a QTemporaryFile has no unique name until it is opened. The
        // file stays open and on disk until the owner is destroyed.
        file.open();
        file.write(content);
        // Another process reads this file by its name, so bytes still held in this object's write
        // buffer would be missing for it.
        file.flush();
        qputenv(variable, file.fileName().toUtf8());
    }

    QTemporaryFile m_answers;
    QTemporaryFile m_script;
};

TEST(CoreLink, OwnChildConnectsBackAndShutdownAlwaysAsksTheHelperToo)
{
    LinkHarness h;
    EXPECT_FALSE(h.service->isCompleted());
    auto preload = h.service->preload();
    // An empty string is the success result of preload; a core that cannot be started is reported
    // by a CoreLinkError instead.
    EXPECT_EQ(h.wait(preload), QString());
    EXPECT_TRUE(h.service->isCompleted());
    EXPECT_TRUE(h.helper.startArgs.isEmpty()) << "the helper does not run, so it is not asked to start";
    auto isInit = h.controller->isInit();
    EXPECT_FALSE(h.wait(isInit));

    auto shutdown = h.service->shutdown();
    EXPECT_TRUE(h.wait(shutdown));
    EXPECT_FALSE(h.service->isCompleted());
    // The helper was not running and started nothing, yet the shutdown sent it one stop.
    EXPECT_EQ(h.helper.stops, 1);

    // The port stays open for the next start, and a loss the client caused is no crash.
    auto again = h.service->preload();
    EXPECT_EQ(h.wait(again), QString());
    auto answered = h.controller->isInit();
    EXPECT_FALSE(h.wait(answered));
    EXPECT_TRUE(h.listener.events.isEmpty()) << h.listener.events.join(u',').toStdString();
}

TEST(CoreLink, AHelperThatRefusesTheStartLeavesTheCoreToTheClientAndSaysWhy)
{
    // As another copy's helper refuses this copy's core: the core runs, but without the
    // helper's rights, and the log says so.
    LinkHarness h;
    h.helper.running = true;
    h.helper.acceptStart = false;
    auto preload = h.service->preload();
    EXPECT_EQ(h.wait(preload), QString());
    // The port is the whole argument: it is what a core needs to connect back to this link.
    EXPECT_EQ(h.helper.startArgs, QStringList {QString::number(h.service->port())});
    // The refusal does not fail the preload. It falls back to a child of the client, and the link
    // is complete just as without a helper.
    EXPECT_TRUE(h.service->isCompleted());
    EXPECT_TRUE(h.logged(QStringLiteral("The helper service refused to start the core")))
        << h.logs.join(u'\n').toStdString();
}

TEST(CoreLink, HelpersCoreIsUsedAndItsDeathIsOneCrash)
{
    LinkHarness h;
    h.helper.running = true;
    h.helper.acceptStart = true;
    h.helper.program = standinCorePath();
    auto preload = h.service->preload();
    EXPECT_EQ(h.wait(preload), QString());
    EXPECT_EQ(h.helper.startArgs, QStringList {QString::number(h.service->port())});
    auto isInit = h.controller->isInit();
    EXPECT_FALSE(h.wait(isInit));

    // The harness owns this process, not the service, so the link learns of the death from its
    // closed socket. That is where the text "socket done" comes from.
    h.helper.core->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.listener.events.isEmpty(); }, 10000));
    // One more turn of the event loop lets a second crash event that is already queued arrive, so
    // that the exact comparison below would catch it.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.listener.events, QStringList {QStringLiteral("crash:socket done")});
    // The dead socket stays current until the crash handling shuts the link down.
    EXPECT_TRUE(h.service->isCompleted());
}

TEST(CoreLink, HelpersCoreThatConnectsBeforeTheHelperAnswersIsTaken)
{
    LinkHarness h;
    h.helper.running = true;
    h.helper.acceptStart = true;
    h.helper.program = standinCorePath();
    // The helper holds back its answer until the link has a core, which forces the order under
    // test: connection first, answer second. If the link turned the early core away, this would
    // stay false and the helper would answer after its own 10 s.
    h.helper.answerWhen = [&h] { return h.service->isCompleted(); };
    auto start = h.service->start();
    // The 15 s of real time outlast the helper's 10 s fallback, so a refused early core shows up
    // in the checks below and not as a helper that never answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.isReady(); }, 15000)) << "the helper never answered";
    EXPECT_NO_THROW(h.wait(start));
    EXPECT_FALSE(h.logged(QStringLiteral("Core link refused")));
    auto isInit = h.controller->isInit();
    EXPECT_FALSE(h.wait(isInit)) << "the early core answers over the link";
}

TEST(CoreLink, RefusesConnectionsItDidNotAskFor)
{
    LinkHarness h;
    // Nobody is being started.
    EXPECT_TRUE(intruderIsRefused(h.service->port()));
    EXPECT_TRUE(h.logged(QStringLiteral("no core is being started")));

    // The helper claims to start the core, but this test process connects instead.
    h.helper.running = true;
    // No program is set, so accepting the start launches nothing, and the start keeps waiting
    // while the test process connects in the core's place.
    h.helper.acceptStart = true;
    // The coroutine runs at once up to its first wait. The task is kept without being awaited, so
    // the link is in the waiting state when the intruder comes.
    auto start = h.service->start();
    EXPECT_TRUE(intruderIsRefused(h.service->port()));
    // The reason names the connecting program, which shows that the link looked up which process
    // owns the other end of the socket.
    EXPECT_TRUE(h.logged(QStringLiteral("corelink_tests, not the core")));
    EXPECT_FALSE(h.service->isCompleted());
    // A refused connection neither completes nor cancels the start. It goes on waiting for the
    // real core until its 10 s of virtual time are over.
    h.clock.advance(10s);
    EXPECT_THROW(h.wait(start), CoreLinkError);

    // A live core keeps its link when someone else connects.
    h.helper.running = false;
    // The same service is used again after the failed start, now with a child of its own, so a
    // time-out must leave it able to start a core.
    auto preload = h.service->preload();
    EXPECT_EQ(h.wait(preload), QString());
    EXPECT_TRUE(intruderIsRefused(h.service->port()));
    EXPECT_TRUE(h.logged(QStringLiteral("a core is connected")));
    auto isInit = h.controller->isInit();
    EXPECT_FALSE(h.wait(isInit));
    // A crash event would be delivered by the event loop, so it gets a turn before the list is
    // expected to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.listener.events.isEmpty());
}

TEST(CoreLink, CoreThatCannotStartOrNeverConnectsFailsTheStart)
{
    LinkHarness missing(QStringLiteral("/nonexistent/DorvikCore"));
    auto failed = missing.service->preload();
    EXPECT_THROW(missing.wait(failed), CoreLinkError);

    // The helper accepted, but no core ever comes: the time-out reaches the caller.
    LinkHarness silent;
    silent.helper.running = true;
    silent.helper.acceptStart = true;
    auto start = silent.service->start();
    // The two steps pin the limit to the millisecond: at 9999 ms the start still waits, at 10000
    // ms it fails. Real time plays no part in it.
    silent.clock.advance(9999ms);
    EXPECT_FALSE(start.isReady());
    silent.clock.advance(1ms);
    EXPECT_THROW(silent.wait(start), CoreLinkError);
}

TEST(CoreLink, WithoutACoreRequestsGiveTheirDefaultsAfterTenSeconds)
{
    LinkHarness h;
    // No preload was made, so there is no core to send to. The requests are all begun before the
    // clock moves, so their limits run side by side and one advance of 10 s ends them together.
    auto memory = h.controller->getMemory();
    auto listener = h.controller->startListener();
    auto connections = h.controller->getConnections();
    auto delay = h.controller->getDelay(QStringLiteral("http://probe.test/"), QStringLiteral("P"));
    auto update = h.controller->updateExternalProvider(QStringLiteral("ads"));
    const QString providerFile = h.paths.homeDirPath() + QStringLiteral("/providers/extra.yaml");
    auto sideLoad = h.controller->sideLoadProviderFile(
        QStringLiteral("extra"), providerFile, QByteArrayLiteral("proxies: []\n"));
    h.clock.advance(9999ms);
    EXPECT_FALSE(memory.isReady());
    h.clock.advance(1ms);
    EXPECT_EQ(h.wait(memory), 0);
    // Requests that change something give an error text instead of an empty string, because an
    // empty string would read as success.
    EXPECT_EQ(h.wait(update), QStringLiteral("coreNoAnswer"));
    EXPECT_EQ(h.wait(sideLoad), QStringLiteral("coreNoAnswer"));
    EXPECT_FALSE(QFile::exists(providerFile)) << "nothing is written for a core that did not take it";
    EXPECT_FALSE(h.wait(listener));
    EXPECT_TRUE(h.wait(connections).isEmpty());
    // A delay of -1 means no measurement. The name and the address are those of the request, so
    // the caller can still tell which proxy it belongs to.
    EXPECT_EQ(h.wait(delay), (model::Delay {QStringLiteral("P"), QStringLiteral("http://probe.test/"), -1}));
    EXPECT_TRUE(h.logged(QStringLiteral("Invoke pre getMemory timeout ")));
    // Requests that ran out before a core came must leave no entry behind, or the table would grow
    // with each call made while the core is down.
    EXPECT_EQ(h.service->pendingCount(), 0);
}

TEST(CoreLink, UnansweredRequestsEndByTheirLimitsOrAtShutdown)
{
    // With both contents empty neither variable is set, so the scripted core connects but has no
    // answers to give.
    FakeCoreFiles files({}, {});
    LinkHarness h(fakeCorePath());
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());

    auto delay = h.controller->getDelay(QStringLiteral("http://probe.test/"), QStringLiteral("P"));
    h.clock.advance(5999ms);
    EXPECT_FALSE(delay.isReady());
    h.clock.advance(1ms);
    EXPECT_EQ(h.wait(delay).value, -1);
    // The caller has its -1 after 6000 ms, but the entry stays for 300 ms more and is gone at 6300
    // ms. The two limits are separate: the first frees the caller, the second forgets the request.
    EXPECT_EQ(h.service->pendingCount(), 1) << "an answer on its way may still land";
    h.clock.advance(300ms);
    EXPECT_EQ(h.service->pendingCount(), 0);

    auto first = h.controller->isInit();
    auto second = h.controller->getMemory();
    auto third = h.controller->updateExternalProvider(QStringLiteral("ads"));
    EXPECT_EQ(h.service->pendingCount(), 3);
    auto shutdown = h.service->shutdown();
    // Checked before anything runs the event loop again: shutdown ends the open requests within
    // its own call, before its first wait, so no caller hangs on a link that is going away.
    EXPECT_TRUE(first.isReady() && second.isReady() && third.isReady());
    EXPECT_FALSE(h.wait(first));
    EXPECT_EQ(h.wait(second), 0);
    EXPECT_EQ(h.wait(third), QStringLiteral("coreNoAnswer")) << "silence is no success";
    EXPECT_TRUE(h.wait(shutdown));
    EXPECT_EQ(h.helper.stops, 1);
}

TEST(CoreLink, ShutdownEndsTheOwnCoreWithoutWaitingForTheHelper)
{
    // The scripted core outlives its socket, as a hung core would.
    qputenv("CORELINK_FAKE_LINGER", "1");
    LinkHarness h(fakeCorePath());
    auto preload = h.service->preload();
    const QString started = h.wait(preload);
    // The child has its own copy of the environment by now. The variable is cleared before the
    // assertion, because a failed ASSERT leaves the test at once and would pass the setting on to
    // later tests.
    qunsetenv("CORELINK_FAKE_LINGER");
    ASSERT_EQ(started, QString());
    // The service may delete the process object during shutdown. The QPointer then turns null,
    // which the wait below accepts as an ended child instead of touching a deleted object.
    const QPointer<QProcess> child = h.service->findChild<QProcess *>();
    ASSERT_TRUE(child);
    ASSERT_EQ(child->state(), QProcess::Running);

    // The helper's stop now takes 10 s of virtual time, and the clock does not move until the
    // child has ended. So the child's end cannot be the result of the helper's answer.
    h.helper.stopClock = &h.clock;
    h.helper.stopDelay = 10s;
    auto shutdown = h.service->shutdown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !child || child->state() == QProcess::NotRunning; }, 5000));
    EXPECT_FALSE(shutdown.isReady()) << "the helper has not answered yet";
    h.clock.advance(10s);
    EXPECT_TRUE(h.wait(shutdown));
    EXPECT_EQ(h.helper.stops, 1);
    // The delay applies while the clock is set; without it, a later stop is answered at once and
    // does not hang on virtual time that no one advances.
    h.helper.stopClock = nullptr;
}

TEST(CoreLink, LinesAreCutOnBytesAndBadLinesAreDropped)
{
    // "é" is split between two reads; line ends of all three kinds; lines that are not answers,
    // unknown methods, answers nobody waits for and unreadable events change nothing else.
    const QByteArray script
        = QByteArrayLiteral(
              R"({"method":"message","id":"","data":{"type":"log","data":{"LogLevel":"warning","Payload":"h)")
        + QByteArray("\xc3\x1f\xa9", 3)
        + QByteArrayLiteral(R"(llo"}}})"
                            "\r\n"
                            R"({"method":"startLog","id":"","data":{"type":"loaded","data":"ads"}})"
                            "\r"
                            "  not json  \n[1,2]\n"
                            R"({"method":"nope","id":"","data":{"type":"loaded","data":"x"}})"
                            "\n"
                            R"({"method":"message","id":"ghost#1","data":{"type":"loaded","data":"y"}})"
                            "\n"
                            R"({"method":"message","id":"","data":{"type":"loaded","data":"z)"
                            "\xff"
                            R"("}})"
                            "\n"
                            R"({"method":"message","id":"","data":5})"
                            "\n"
                            R"({"method":"message","id":"","data":{"type":"delay","data":{"name":"A"}}})"
                            "\n"
                            R"({"method":"message","id":"","code":3,"data":{"type":"loaded","data":"w"}})"
                            "\n"
                            R"({"method":"message","id":"","data":{"type":"log","data":{"Payload":"plain"}}})"
                            "\n"
                            R"({"method":"message","id":"","data":{"type":"crash","data":"boom"}})"
                            "\n");
    FakeCoreFiles files({}, script);
    LinkHarness h(fakeCorePath());
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());
    // The crash event is the last line of the script and the fourth good one, so once four events
    // are there the lines before it have been handled too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.listener.events.size() >= 4; }, 10000))
        << h.listener.events.join(u',').toStdString();
    QCoreApplication::processEvents();
    // The log event without a level arrives as info, and "loaded:ads" gets through although its
    // method is startLog. The unknown method, the unknown id, the error code, the incomplete delay
    // and the broken bytes leave no event.
    EXPECT_EQ(h.listener.events,
        (QStringList {QStringLiteral("log:warning:h\u00e9llo"), QStringLiteral("loaded:ads"),
            QStringLiteral("log:info:plain"), QStringLiteral("crash:boom")}));
    EXPECT_TRUE(h.logged(QStringLiteral("Core socket error: a line is not valid UTF-8")));
    EXPECT_TRUE(h.logged(QStringLiteral("Handle core result failed: ")));
    EXPECT_TRUE(h.logged(QStringLiteral("Core event dropped: ")));
}

// A core's line may be long (a whole configuration), never endless: a line past the limit is
// dropped, whether it comes in one read or in many, and the lines after it are read.
TEST(CoreLink, ALineLongerThanTheLimitIsDroppedAndTheLinesAfterItAreRead)
{
    // The line is 3072 bytes long: 68 before the payload, 3000 of payload and 4 after it. That is
    // three times the limit set below.
    const QByteArray longEvent
        = QByteArrayLiteral(R"({"method":"message","id":"","data":{"type":"log","data":{"Payload":")")
        + QByteArray(3000, 'x') + QByteArrayLiteral(R"("}}})");
    // The return type is written out so that the lambda gives a finished QByteArray even where +
    // builds a lazy expression over temporaries.
    const auto loaded = [](const char *name) -> QByteArray {
        return QByteArrayLiteral(R"({"method":"message","id":"","data":{"type":"loaded","data":")") + name
            + QByteArrayLiteral("\"}}\n");
    };
    // The first long line in pieces that arrive in separate reads, the second in one.
    const QByteArray script = longEvent.left(900) + '\x1f' + longEvent.mid(900, 900) + '\x1f'
        + longEvent.mid(1800) + '\n' + loaded("after") + longEvent + "\r\n" + loaded("end");
    FakeCoreFiles files({}, script);
    // The small limit keeps the script short. The first piece of 900 bytes still fits, the second
    // brings the unfinished line to 1800 and past 1024, and the last 1272 bytes end it. The reader
    // must skip up to that line end and then start afresh.
    LinkHarness h(fakeCorePath(), [](CoreServiceOptions &options) { options.maxLineBytes = 1024; });
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return h.listener.events.contains(QStringLiteral("loaded:end")); }, 10000))
        << h.listener.events.join(u',').toStdString();
    EXPECT_EQ(
        h.listener.events, (QStringList {QStringLiteral("loaded:after"), QStringLiteral("loaded:end")}));
    // Two messages for two long lines: the one that came in three pieces is reported once, not
    // once for each read.
    EXPECT_EQ(
        h.logs.filter(QStringLiteral("Core socket error: a line longer than 1024 bytes was dropped")).size(),
        2)
        << h.logs.join(u'\n').toStdString();
}

// Whoever connects while a start waits is judged on a worker: the system's tables are read, and
// every process may be looked into, for each connection, which must not hold the interface.
TEST(CoreLink, ConnectionsWhileAStartWaitsAreJudgedOffTheInterfaceThread)
{
    // Both are declared before the harness and so outlive it, because the judge given to the
    // service refers to them. The lock is needed since the judge runs on other threads than the
    // checks.
    QMutex lock;
    QList<QThread *> judgedOn;
    LinkHarness h(standinCorePath(), [&](CoreServiceOptions &options) {
        options.judgePeer = [&](const ExpectedPeer &expected, quint16 serverPort, const PeerEnd &peer) {
            {
                // The lock covers just the note, not the judging, so the test does not force
                // judgements to run one after another.
                const QMutexLocker locked(&lock);
                judgedOn << QThread::currentThread();
            }
            // The real check still decides; the wrapper merely records the thread, so the refusals
            // below are genuine.
            return peerRefusal(expected, serverPort, peer);
        };
    });
    h.helper.running = true;
    h.helper.acceptStart = true;
    auto start = h.service->start();
    // Each round waits on this thread's event loop until its socket is closed, which lets the
    // verdict come back from the worker. The judgements are thus finished before the list is read.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(intruderIsRefused(h.service->port()));
    }
    EXPECT_EQ(h.logs.filter(QStringLiteral("Core link refused a connection from 127.0.0.1:")).size(), 3)
        << h.logs.join(u'\n').toStdString();
    {
        const QMutexLocker locked(&lock);
        ASSERT_EQ(judgedOn.size(), 3);
        for (QThread *thread : judgedOn) {
            // Just the addresses are compared. A worker thread may have ended by now, so its
            // pointer must not be followed.
            EXPECT_NE(thread, QCoreApplication::instance()->thread());
        }
    }
    h.clock.advance(10s);
    EXPECT_THROW(h.wait(start), CoreLinkError);
}

// An empty id marks the message as an event; with an id it would be taken as the answer to a
// request.
model::Json logEvent(const std::string &payload)
{
    return model::Json {{"method", "message"}, {"id", ""},
        {"data", {{"type", "log"}, {"data", {{"LogLevel", "info"}, {"Payload", payload}}}}}};
}

// The task is taken by value so that this coroutine keeps it alive while waiting. The two
// references must outlive the coroutine, so the caller declares them before the call.
QCoro::Task<void> noteProxies(QCoro::Task<model::Json> call, QStringList &answered, model::Json &received)
{
    received = co_await call;
    answered << QStringLiteral("proxies");
}

QCoro::Task<void> noteText(QCoro::Task<QString> call, QStringList &answered)
{
    const QString text = co_await call;
    // The text is added when the answer resumes this coroutine, so the order of the list is the
    // order of the answers, whichever call the test waits for first.
    answered << text;
}

TEST(CoreLink, LongLinesArriveWholeAndNothingOvertakesThem)
{
    // A proxy map several times longer than what is decoded on the event loop, with characters
    // beyond ASCII; a long event; short answers and events around them, all in one stream.
    model::Json proxies = model::Json::object();
    for (int i = 0; i < 2000; ++i) {
        // The name holds a two-byte and a three-byte character, so a cut between reads can fall
        // inside one. At about 100 bytes an entry, the 2000 entries make a line of some 200 KB.
        const std::string name = "n\u00f3de-\u4e2d-" + std::to_string(i);
        proxies[name] = {{"name", name}, {"type", "Shadowsocks"}, {"udp", i % 2 == 0},
            {"history", model::Json::array({{{"delay", i}}})}};
    }
    const std::string longPayload(100 * 1024, 'p');
    model::Json answers;
    // Each list is sent in order when its method is called: an event, the long answer, a long
    // event. With the list for getMemory behind it, the stream reads "one", proxies, the long
    // event, 42, "three".
    answers["getProxies"] = model::Json::array({logEvent("one"), {{"data", proxies}}, logEvent(longPayload)});
    answers["getMemory"] = model::Json::array({{{"data", "42"}}, logEvent("three")});
    FakeCoreFiles files(QByteArray::fromStdString(answers.dump()), {});
    LinkHarness h(fakeCorePath());
    auto preload = h.service->preload();
    ASSERT_EQ(h.wait(preload), QString());

    // Both requests are written before any answer is read: the short answer comes in right
    // behind the long one and must wait for it.
    QStringList answered;
    model::Json received;
    auto proxiesCall = noteProxies(h.service->getProxies(), answered, received);
    auto memoryCall = noteText(h.service->getMemory(), answered);
    h.wait(proxiesCall);
    h.wait(memoryCall);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.listener.events.size() >= 3; }, 10000));
    QCoreApplication::processEvents();

    // If the short answer were handled while the long one was still being decoded, "42" would come
    // first.
    EXPECT_EQ(answered, (QStringList {QStringLiteral("proxies"), QStringLiteral("42")}));
    EXPECT_EQ(received.size(), proxies.size());
    EXPECT_TRUE(model::jsonDeepEqual(received, proxies));
    // The checks below index the list, so a wrong count has to end the test here.
    ASSERT_EQ(h.listener.events.size(), 3) << "events are neither lost nor doubled";
    EXPECT_EQ(h.listener.events[0], QStringLiteral("log:info:one"));
    EXPECT_EQ(h.listener.events[1], QStringLiteral("log:info:") + QString::fromStdString(longPayload));
    EXPECT_EQ(h.listener.events[2], QStringLiteral("log:info:three"));
    EXPECT_EQ(h.service->pendingCount(), 0);
}

} // namespace

namespace {

// Changes the listener list from inside its own call.
class MutatingListener final : public CoreEventListener {
public:
    explicit MutatingListener(std::function<void()> onFirst)
        : m_onFirst(std::move(onFirst))
    {
    }
    void onLog(const model::Log &) override { }
    void onDelay(const model::Delay &) override { }
    void onRequest(const model::TrackerInfo &) override { }
    void onLoaded(const QString &name) override
    {
        seen << name;
        // The function is moved out and the member emptied before the call, so it runs once, even
        // if the call leads back into this method.
        if (auto first = std::exchange(m_onFirst, nullptr)) {
            first();
        }
    }
    void onCrash(const QString &) override { }

    QStringList seen;

private:
    std::function<void()> m_onFirst;
};

model::CoreEvent loaded(const char *name)
{
    return model::CoreEvent {model::CoreEventType::loaded, model::AnyJson {model::Json(name)}};
}

TEST(CoreEventManager, ListenersChangedDuringAWalkDropNoEvent)
{
    CoreEventManager events;
    RecordingListener late;
    RecordingListener removed;
    RecordingListener twice;
    // This runs inside the delivery of "a", while the manager is still going through its
    // listeners.
    MutatingListener mutating([&] {
        events.addListener(&late);
        events.removeListener(&removed);
    });
    // The order of adding matters: the mutating listener is called first, so its changes come
    // before the turn of the listener it removes.
    events.addListener(&mutating);
    events.addListener(&removed);
    events.addListener(&twice);
    events.addListener(&twice);
    events.sendEvent(loaded("a"));
    // The data of a log event must be an object, and a plain string is not. This event is dropped,
    // and "b" behind it must still be delivered.
    events.sendEvent(model::CoreEvent {model::CoreEventType::log, model::AnyJson {model::Json("not a log")}});
    events.sendEvent(loaded("b"));
    EXPECT_TRUE(mutating.seen.isEmpty()) << "delivery waits for the running task to end";
    QCoreApplication::processEvents();
    EXPECT_EQ(mutating.seen, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    // Removal takes effect at once: this listener was still in the list when the delivery of "a"
    // began, but its turn had not come.
    EXPECT_TRUE(removed.events.isEmpty());
    // A listener added twice is called twice for each event, and both calls for "a" come before
    // those for "b".
    EXPECT_EQ(twice.events,
        (QStringList {QStringLiteral("loaded:a"), QStringLiteral("loaded:a"), QStringLiteral("loaded:b"),
            QStringLiteral("loaded:b")}));
    // A listener added during a delivery is left out of the event being delivered and hears the
    // next one.
    EXPECT_EQ(late.events, QStringList {QStringLiteral("loaded:b")});
}

} // namespace
