/*
 * Tests the system proxy setting from the bottom up: parsing of registry text, the channel that
 * records the setting, the desktop tools it may run, the probe of a local port, and the controller
 * that joins them. On a start the controller probes the port and calls the channel's startProxy if
 * the probe succeeds; a stop goes to stopProxy unless the setting is known to be cleared. Registry
 * files and tool settings live in temporary directories. Real sockets and the system clock serve
 * the probe tests, while the tests of queued changes use a virtual clock and a counting probe, so
 * their order does not depend on timing.
 */
#include "platform/system/SystemProxyController.h"

#include "async/AsyncTestSupport.h"
#include "async/VirtualClock.h"
#include "platform/desktop/JsonFileRegistry.h"
#include "standin_core/CoreProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::platform::system;
using vantrel::async::testing::resultOf;
using vantrel::async::testing::waitForResult;

namespace {

// A loopback server that answers every connection with fixed bytes (or
// nothing), then keeps it open.
class GreetingServer final {
public:
    // The reply is captured by value in both handlers, since they run long after the constructor's
    // argument is gone. Port 0 lets the system choose a free port, which port() then tells.
    explicit GreetingServer(QByteArray reply)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, reply] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time; otherwise the count could fall behind.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                // With the socket as context, the handler goes away with it. The reply is sent at
                // each readyRead, not once per connection.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, reply] {
                    socket->readAll();
                    // An empty reply leaves the client connected but waiting, so a probe has to
                    // run into its answer limit instead of being refused.
                    if (!reply.isEmpty()) {
                        socket->write(reply);
                    }
                });
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    // Grows as the event loop delivers newConnection, so a test has to let the loop run before it
    // reads a new value.
    int connections() const { return m_connections; }

private:
    // Owns the accepted sockets as their parent, so the connections stay open until this server is
    // destroyed.
    QTcpServer m_server;
    int m_connections = 0;
};

// Takes a free port from the system and gives it up again when the local server is destroyed on
// return. Nothing reserves the number afterwards, so it is meant for immediate use, where a
// connection is refused.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Counts the calls and answers as told.
class FakeChannel final : public ProxyChannel {
public:
    // Both answers are read at the time of the call, so a test can change them between two calls
    // on the same channel. An empty optional stands for no answer, as distinct from false.
    std::optional<bool> startAnswer = true;
    std::optional<bool> stopAnswer = true;
    // Ports in the order of the calls, noted before the answer is given, so a start that is
    // refused is listed too.
    std::vector<int> starts;
    int stops = 0;

    QCoro::Task<std::optional<bool>> startProxy(int port, QStringList) override
    {
        starts.push_back(port);
        co_return startAnswer;
    }
    QCoro::Task<std::optional<bool>> stopProxy() override
    {
        ++stops;
        co_return stopAnswer;
    }
    // Gives no answer for any port; the controller tests that use this channel judge by the
    // recorded calls instead.
    QCoro::Task<std::optional<bool>> isProxyApplied(int) override { co_return std::nullopt; }
};

// A probe result that arrives after the delay. The clock is held by reference across the
// suspension and must outlive the task; with a VirtualClock the task stays suspended until the
// test advances the time.
QCoro::Task<bool> readyAfter(async::Clock &clock, async::Duration delay, bool ready)
{
    co_await clock.sleep(delay);
    co_return ready;
}

// The same key the channel writes under, so the tests can look up its values in the registry
// directly.
const QString kSettingsKey = QString::fromLatin1(kInternetSettingsKey);

} // namespace

TEST(ProxyRegistryCheck, ReadsWhatTheRegToolPrints)
{
    const QString enabled = QStringLiteral(
        "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\r\n"
        "    ProxyEnable    REG_DWORD    0x1\r\n\r\n");
    EXPECT_TRUE(isWindowsProxyEnabled(enabled));
    // Name, type and hex prefix are matched without regard to case, and a single space between the
    // columns is enough.
    EXPECT_TRUE(isWindowsProxyEnabled(QStringLiteral("proxyenable reg_dword 0X1")));
    // The value 0x10 begins with 0x1, so a comparison of the beginning alone would wrongly take it
    // as enabled. Empty text, as from a tool that printed nothing, also counts as off.
    for (const char *off : {"ProxyEnable    REG_DWORD    0x0", "ProxyEnable    REG_DWORD    0x10", ""}) {
        EXPECT_FALSE(isWindowsProxyEnabled(QString::fromLatin1(off))) << off;
    }

    // The first entry has a longer name that starts with the wanted one and must be passed over.
    // Of the two exact matches the first wins, and its trailing space and line ending are cut off.
    const QString server
        = QStringLiteral("HKEY_CURRENT_USER\\Software\\...\\Internet Settings\n"
                         "    ProxyServerOld    REG_SZ    10.0.0.1:1\r\n"
                         "    ProxyServer    REG_SZ    http=127.0.0.1:7890;https=127.0.0.1:7890 \r\n"
                         "    ProxyServer    REG_SZ    second\r\n");
    EXPECT_EQ(readWindowsRegistryValue(server, QStringLiteral("ProxyServer")),
        QStringLiteral("http=127.0.0.1:7890;https=127.0.0.1:7890"));
    // A missing value is an empty optional, which keeps it apart from a value that is present but
    // blank.
    EXPECT_EQ(readWindowsRegistryValue(server, QStringLiteral("ProxyOverride")), std::nullopt);
    // The name is matched as text, never as a pattern.
    EXPECT_EQ(readWindowsRegistryValue(QStringLiteral("P.x  REG_SZ  v"), QStringLiteral("P.x")),
        QStringLiteral("v"));
    EXPECT_EQ(
        readWindowsRegistryValue(QStringLiteral("Pax  REG_SZ  v"), QStringLiteral("P.x")), std::nullopt);

    const QString expected = expectedProxyEntry(7890);
    const std::vector<std::pair<const char *, bool>> values {
        {"127.0.0.1:7890", true},
        {"http=127.0.0.1:7890;https=127.0.0.1:7890", true},
        {"ftp=10.0.0.1:21;https=127.0.0.1:7890", true},
        {" HTTP=127.0.0.1:7890 ", true},
        {"127.0.0.1:7891", false},
        {"localhost:7890", false},
        {"127.0.0.1:78901", false},
        {"", false},
    };
    for (const auto &[value, match] : values) {
        EXPECT_EQ(matchWindowsProxyServer(QString::fromLatin1(value), expected), match) << value;
    }
}

TEST(RecordedProxyChannel, RecordsTheSettingAndTellsWhetherItIsOurs)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.json"));
    platform::JsonFileRegistry registry(file);
    // With an empty list of tools the record in the file is the whole effect of a change.
    RecordedProxyChannel channel(registry, {});

    // A store with nothing recorded yet is a definite false, not a missing answer.
    auto unset = channel.isProxyApplied(7890);
    EXPECT_EQ(resultOf(unset), false);
    auto start = channel.startProxy(7890, {QStringLiteral("localhost"), QStringLiteral("*.lan")});
    EXPECT_EQ(resultOf(start), true);
    EXPECT_EQ(platform::stringValue(registry, kSettingsKey, QStringLiteral("ProxyServer")),
        QStringLiteral("127.0.0.1:7890"));
    EXPECT_EQ(platform::stringValue(registry, kSettingsKey, QStringLiteral("ProxyOverride")),
        QStringLiteral("localhost;*.lan"));
    auto ours = channel.isProxyApplied(7890);
    EXPECT_EQ(resultOf(ours), true);
    auto otherPort = channel.isProxyApplied(7891);
    EXPECT_EQ(resultOf(otherPort), false);

    // Another program's setting is not ours.
    registry.setValue(kSettingsKey, QStringLiteral("ProxyServer"), QStringLiteral("10.0.0.2:7890"));
    // The port is still 7890 here and only the host differs, so a check of the port alone would
    // claim this setting.
    auto replaced = channel.isProxyApplied(7890);
    EXPECT_EQ(resultOf(replaced), false);

    auto stop = channel.stopProxy();
    EXPECT_EQ(resultOf(stop), true);
    auto stopped = channel.isProxyApplied(7890);
    EXPECT_EQ(resultOf(stopped), false);

    // A store that cannot be read is no answer, and the broken file stays.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{not json");
    // Closed first, so that the bytes are in the file before the channel reads it.
    broken.close();
    auto unreadable = channel.isProxyApplied(7890);
    EXPECT_EQ(resultOf(unreadable), std::nullopt);
    // An unreadable store gives an empty optional to a question but false to a change, since the
    // change is known not to have been made.
    auto failedStart = channel.startProxy(7890, {});
    EXPECT_EQ(resultOf(failedStart), false);
}

TEST(DesktopProxyTools, GnomeKeysAreSetAndCleared)
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) {
        GTEST_SKIP() << "gsettings is not installed";
    }
    // A private key file, so the machine's own settings are never touched.
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Asks gsettings itself, in the same environment the tool under test gets, so both work on the
    // private key file. A process that fails to start or prints no result gives an empty string.
    const auto read = [&](const QString &schema, const QString &key) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(gsettings, {QStringLiteral("get"), schema, key});
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    // For an unknown schema gsettings reports its error on the error stream, so standard output
    // stays empty and the test is skipped.
    if (read(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")).isEmpty()) {
        GTEST_SKIP() << "the GNOME proxy schema is not installed";
    }

    QTemporaryDir dir;
    platform::JsonFileRegistry registry(dir.filePath(QStringLiteral("registry.json")));
    auto tools = findDesktopProxyTools(environment, {QFileInfo(gsettings).absolutePath()});
    // Counted before the list is moved into the channel, which owns the tools from then on.
    ASSERT_EQ(tools.size(), 1u);
    RecordedProxyChannel channel(registry, std::move(tools));

    // The apostrophe in the second host checks the quoting of the list passed to gsettings.
    // Unescaped, it would end a single-quoted string early.
    auto start = channel.startProxy(7890, {QStringLiteral("localhost"), QStringLiteral("it's.lan")});
    EXPECT_EQ(waitForResult(start), true);
    EXPECT_EQ(
        read(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), QStringLiteral("'manual'"));
    // gsettings prints strings in quotes and numbers bare, hence the different forms expected for
    // host and port.
    for (const char *scheme : {"http", "https", "socks"}) {
        const QString schema = QStringLiteral("org.gnome.system.proxy.") + QString::fromLatin1(scheme);
        EXPECT_EQ(read(schema, QStringLiteral("host")), QStringLiteral("'127.0.0.1'")) << scheme;
        EXPECT_EQ(read(schema, QStringLiteral("port")), QStringLiteral("7890")) << scheme;
    }
    // A string that holds an apostrophe is printed in double quotes, so the two hosts come back
    // quoted differently.
    EXPECT_EQ(read(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("ignore-hosts")),
        QStringLiteral(R"(['localhost', "it's.lan"])"));

    auto stop = channel.stopProxy();
    EXPECT_EQ(waitForResult(stop), true);
    EXPECT_EQ(
        read(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), QStringLiteral("'none'"));
}

TEST(DesktopProxyTools, WithoutToolsTheRecordAloneIsUsed)
{
    QTemporaryDir empty;
    // The search keeps to the directories it is given: an empty one yields no tools, whatever the
    // machine has installed.
    const auto tools = findDesktopProxyTools(QProcessEnvironment::systemEnvironment(), {empty.path()});
    EXPECT_TRUE(tools.empty());

    // A tool that fails makes the change fail, though the record holds it.
    QTemporaryDir dir;
    platform::JsonFileRegistry registry(dir.filePath(QStringLiteral("registry.json")));
    std::vector<std::unique_ptr<DesktopProxyTool>> failing;
    // The path does not exist, so the process cannot start and the tool's part of the change
    // fails.
    failing.push_back(std::make_unique<GnomeProxyTool>(
        QStringLiteral("/nonexistent/gsettings"), QProcessEnvironment::systemEnvironment()));
    RecordedProxyChannel channel(registry, std::move(failing));
    auto start = channel.startProxy(7890, {});
    EXPECT_EQ(waitForResult(start), false);
    // The answer comes from the record, not from the tools. A false from startProxy therefore does
    // not mean that nothing was recorded.
    auto recorded = channel.isProxyApplied(7890);
    EXPECT_EQ(resultOf(recorded), true);
}

TEST(DesktopProxyTools, KdeSettingsAreWrittenThroughKwriteconfig)
{
    // A stand-in tool that appends its arguments to a file.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("calls"));
    const QString tool = dir.filePath(QStringLiteral("kwriteconfig6"));
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Each argument is followed by a bar and each call by a line break, so the log has one line
    // per call and shows where arguments with spaces begin and end.
    script.write(
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> \"$CALLS\"\necho >> \"$CALLS\"\n");
    script.close();
    // Without the execute right the script could not be run as a tool.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CALLS"), log);

    auto tools = findDesktopProxyTools(environment, {dir.path()});
    ASSERT_EQ(tools.size(), 1u);
    auto apply = tools.front()->apply(7890, {QStringLiteral("localhost"), QStringLiteral("*.lan")});
    // Waited for before clear is called, so the lines of the two changes cannot mix in the log.
    EXPECT_TRUE(waitForResult(apply));
    auto clear = tools.front()->clear();
    EXPECT_TRUE(waitForResult(clear));

    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QString prefix = QStringLiteral("--file|kioslaverc|--group|Proxy Settings|--key|");
    // The order counts: the addresses and exceptions are written before ProxyType switches to 1.
    // Clearing writes ProxyType 0 and leaves the other keys as they are. Host and port are
    // separated by a space, and the exceptions by commas.
    const QStringList expected {
        prefix + QStringLiteral("httpProxy|http://127.0.0.1 7890|"),
        prefix + QStringLiteral("httpsProxy|http://127.0.0.1 7890|"),
        prefix + QStringLiteral("socksProxy|socks://127.0.0.1 7890|"),
        prefix + QStringLiteral("NoProxyFor|localhost,*.lan|"),
        prefix + QStringLiteral("ProxyType|1|"),
        prefix + QStringLiteral("ProxyType|0|"),
    };
    EXPECT_EQ(QString::fromUtf8(calls.readAll()).split(u'\n', Qt::SkipEmptyParts), expected);
}

TEST(MixedPortProbe, ReadyOnlyWhenTheGreetingIsAcceptedWithoutAuthentication)
{
    // The verdict rests on the first two bytes: 0500 passes with or without a further byte, while
    // a change in either of the two fails. One byte or none is no verdict at all.
    const std::vector<std::pair<QByteArray, bool>> replies {
        {QByteArray::fromHex("0500"), true},
        {QByteArray::fromHex("050001"), true},
        {QByteArray::fromHex("0502"), false},
        {QByteArray::fromHex("0400"), false},
        {QByteArray::fromHex("05"), false},
        {QByteArray(), false},
    };
    // A whole answer is judged as it arrives: with an answer limit far beyond the test's own
    // bound, a result at all shows that the probe did not sit out the limit. A short or missing
    // answer is given up on once the limit has passed, and not before.
    ProbeTiming patient;
    patient.answerLimit = std::chrono::hours(1);
    ProbeTiming brief;
    brief.answerLimit = 100ms;
    for (const auto &[reply, ready] : replies) {
        const bool whole = reply.size() >= 2;
        GreetingServer server(reply);
        QElapsedTimer elapsed;
        elapsed.start();
        // The two-byte refusals run with the limit of an hour, so their false must come from the
        // bytes and not from a timeout.
        auto probe = supportsSocks5(async::systemClock(), server.port(), whole ? patient : brief);
        EXPECT_EQ(waitForResult(probe), ready) << reply.toHex().constData();
        if (!whole) {
            EXPECT_GE(elapsed.elapsed(), 100) << reply.toHex().constData();
        }
    }
}

TEST(MixedPortProbe, RetriesUpToItsAttemptsAndNoFurther)
{
    // Accepts connections but sends nothing, so each attempt uses up its 50 ms limit and the
    // number of connections equals the number of attempts.
    GreetingServer silent(QByteArray {});
    ProbeTiming timing;
    timing.attempts = 3;
    timing.retryDelay = 10ms;
    timing.answerLimit = 50ms;
    auto probe = isLocalMixedProxyReady(async::systemClock(), silent.port(), timing);
    EXPECT_FALSE(waitForResult(probe));
    EXPECT_EQ(silent.connections(), 3);

    int asked = 0;
    // The callback returns true when first asked (1 < 2) and false the second time (2 < 2), which
    // allows one more attempt and takes the count from 3 to 4.
    auto stopped
        = isLocalMixedProxyReady(async::systemClock(), silent.port(), timing, [&] { return ++asked < 2; });
    EXPECT_FALSE(waitForResult(stopped));
    EXPECT_EQ(silent.connections(), 4) << "the probe went on after it was told to stop";

    // Zero, a negative number and a number above 65535 cannot be connected to, so they are turned
    // down without an attempt.
    for (int port : {0, -1, 70000}) {
        auto invalid = isLocalMixedProxyReady(async::systemClock(), port);
        EXPECT_FALSE(resultOf(invalid)) << port;
    }
}

TEST(SystemProxyController, AppliesThroughTheStandInCoresMixedPortAndReadsItBack)
{
    standin::test::CoreProcess core;
    core.init();
    // The lambda tells whether a candidate port worked: the configuration must be accepted, shown
    // by an empty message, and the listener must start. The port that worked is the one the
    // controller later probes.
    const std::uint16_t port = standin::test::openOnSomePort([&](std::uint16_t candidate) {
        return core.setup("mixed-port: " + std::to_string(candidate) + "\nrules:\n  - MATCH,DIRECT\n") == ""
            && core.data("startListener") == true;
    });

    QTemporaryDir dir;
    platform::JsonFileRegistry registry(dir.filePath(QStringLiteral("registry.json")));
    RecordedProxyChannel channel(registry, {});
    // Given no probe of its own, the controller uses the real one against the core's port. It
    // calls the channel well after construction, so the channel is declared before it and
    // destroyed after it.
    SystemProxyController controller(async::systemClock(), channel);

    auto start = controller.start(port, {QStringLiteral("localhost")});
    EXPECT_TRUE(waitForResult(start));
    // Read through the channel rather than the controller, so the check rests on what was recorded
    // and not on the controller's own view.
    auto applied = channel.isProxyApplied(port);
    EXPECT_EQ(resultOf(applied), true);
    auto stop = controller.stop();
    EXPECT_TRUE(waitForResult(stop));
    auto cleared = channel.isProxyApplied(port);
    EXPECT_EQ(resultOf(cleared), false);
}

TEST(SystemProxyController, ADeadPortGivesFalseAfterTheProbesAndOneClear)
{
    FakeChannel channel;
    SystemProxyController controller(async::systemClock(), channel);
    QElapsedTimer elapsed;
    elapsed.start();
    auto start = controller.start(closedPort(), {});
    EXPECT_FALSE(waitForResult(start));
    // Ten refused attempts and nine pauses of 100 ms.
    EXPECT_GE(elapsed.elapsed(), 900);
    EXPECT_TRUE(channel.starts.empty());
    // The failed start clears the setting once even though it never applied one.
    EXPECT_EQ(channel.stops, 1);

    // Cleared and known: a stop now needs no call.
    auto stop = controller.stop();
    EXPECT_TRUE(waitForResult(stop));
    EXPECT_EQ(channel.stops, 1);
}

TEST(SystemProxyController, AStopRightAfterAStartEndsStoppedWithinOneProbeStep)
{
    // Before the start's turn, and while it probes a port that never answers.
    for (const bool waitForProbe : {false, true}) {
        // Server, channel and controller are new in each round, so the counts start from zero.
        GreetingServer silent(QByteArray {});
        FakeChannel channel;
        SystemProxyController controller(async::systemClock(), channel);
        auto start = controller.start(silent.port(), {});
        if (waitForProbe) {
            // Runs the event loop until the first connection is seen; at that point the start is
            // inside its first attempt, waiting for an answer. In the other round the loop has not
            // run yet, so the start is still queued.
            ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() == 1; }, 5000));
        }
        auto stop = controller.stop();
        EXPECT_TRUE(waitForResult(stop));
        // The bound is one of order: a start that kept probing would have opened a second
        // connection, after one attempt and one pause, long before its ten attempts ended.
        EXPECT_LE(silent.connections(), 1);
        EXPECT_FALSE(waitForResult(start));
        EXPECT_TRUE(channel.starts.empty());
        // The overtaken start and the stop make a single clear between them.
        EXPECT_EQ(channel.stops, 1);
        // Checked again because waiting for the start let the event loop run further, which gave a
        // leftover probe another chance to connect.
        EXPECT_LE(silent.connections(), 1);
    }
}

TEST(SystemProxyController, QueuesChangesAndSkipsNeedlessClears)
{
    async::VirtualClock clock;
    FakeChannel channel;
    int probes = 0;
    // Replaces the network probe: it ignores the port and the callback, counts the call and
    // succeeds after 100 ms of virtual time. The rising count also shows the test that a start has
    // got its turn.
    SystemProxyController controller(clock, channel, [&](int, std::function<bool()>) {
        ++probes;
        return readyAfter(clock, 100ms, true);
    });
    // A start that gets its turn, probes and hears back.
    const auto startAlone = [&](int port) {
        const int before = probes;
        auto start = controller.start(port, {});
        // The probe must be asleep before the clock moves. Time advanced earlier would not count
        // towards its 100 ms, and the start would never finish.
        EXPECT_TRUE(QTest::qWaitFor([&] { return probes == before + 1; }, 1000));
        clock.advance(100ms);
        return waitForResult(start);
    };

    // The first start is overtaken before its turn; the second applies.
    auto first = controller.start(7890, {});
    auto second = controller.start(7891, {});
    // Both requests are counted at the call, before either has had its turn; this is how the first
    // can find itself overtaken.
    EXPECT_EQ(controller.generation(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes == 1; }, 1000));
    clock.advance(100ms);
    EXPECT_FALSE(waitForResult(first));
    EXPECT_TRUE(waitForResult(second));
    EXPECT_EQ(channel.starts, std::vector<int> {7891});
    // The overtaken start gave false without probing at all.
    EXPECT_EQ(probes, 1);

    // Applied: the stop calls; cleared: the next stop does not.
    auto stop = controller.stop();
    EXPECT_TRUE(waitForResult(stop));
    auto again = controller.stop();
    EXPECT_TRUE(waitForResult(again));
    EXPECT_EQ(channel.stops, 1);

    // A start the system refused leaves the state unknown: the stop calls.
    channel.startAnswer = std::nullopt;
    EXPECT_FALSE(startAlone(7892));
    auto afterRefusal = controller.stop();
    EXPECT_TRUE(waitForResult(afterRefusal));
    EXPECT_EQ(channel.stops, 2);

    // A failed stop keeps the flags, so the next stop tries again.
    channel.stopAnswer = false;
    channel.startAnswer = true;
    EXPECT_TRUE(startAlone(7893));
    auto failedStop = controller.stop();
    EXPECT_FALSE(waitForResult(failedStop));
    channel.stopAnswer = true;
    auto retriedStop = controller.stop();
    EXPECT_TRUE(waitForResult(retriedStop));
    // Two more than before: the stop that failed and the one that repeated it.
    EXPECT_EQ(channel.stops, 4);

    // No port: false at once, nothing queued, yet the request counts.
    const auto before = controller.generation();
    auto noPort = controller.start(0, {});
    EXPECT_FALSE(resultOf(noPort));
    EXPECT_EQ(controller.generation(), before + 1);
    // One probe each for ports 7891, 7892 and 7893; neither the overtaken 7890 nor port 0 added
    // one.
    EXPECT_EQ(probes, 3);
}

TEST(SystemProxyController, ADestroyedControllerLeavesItsQueuedChangesUntouched)
{
    async::VirtualClock clock;
    FakeChannel channel;
    int probes = 0;
    // Held by pointer so that it can be destroyed while its tasks are pending. The clock, the
    // channel and the tasks live on in the test.
    auto controller
        = std::make_unique<SystemProxyController>(clock, channel, [&](int, std::function<bool()>) {
              ++probes;
              return readyAfter(clock, 100ms, true);
          });
    auto start = controller->start(7890, {});
    auto stop = controller->stop();
    // Destroyed before the event loop has run, so both changes are still waiting for their turn.
    controller.reset();
    // The queued turns run now, against a controller that is gone.
    EXPECT_FALSE(waitForResult(start));
    // Even the stop gives false here, since nothing was cleared. The tasks still have to finish,
    // or whoever awaits them would wait forever.
    EXPECT_FALSE(waitForResult(stop));
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(channel.starts.empty());
    EXPECT_EQ(channel.stops, 0);
}
