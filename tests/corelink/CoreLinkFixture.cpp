/*
 * Sets up what the core link tests run in: a real service and controller around a test clock, a
 * scripted helper and a chosen core program. Whatever comes out is kept as plain text for the
 * tests to search: printed logs and dropped events in one list, fatal errors in another, delivered
 * events in the listener. The harness connects these before it creates the service, and on
 * destruction closes the service before it lets go of the listener.
 */
#include "CoreLinkFixture.h"

#include <QDir>
#include <QFile>

#include <QCoroTimer>

namespace vantrel::corelink::test {

QString standinCorePath()
{
    return QStringLiteral(VANTREL_BIN_DIR "/DorvikCore");
}

QString fakeCorePath()
{
    return QStringLiteral(VANTREL_BIN_DIR "/corelink_fake_core");
}

// Ends a core that startCore launched and waits for it to exit; there is none if no program was
// set.
FakeHelper::~FakeHelper()
{
    if (core) {
        core->kill();
        core->waitForFinished(5000);
    }
}

QCoro::Task<bool> FakeHelper::checkIsAdmin()
{
    co_return running;
}

QCoro::Task<bool> FakeHelper::startCore(QString arg)
{
    // Recorded before the refusal below, so refused attempts can be counted too.
    startArgs << arg;
    if (!acceptStart) {
        co_return false;
    }
    if (!program.isEmpty()) {
        core = std::make_unique<QProcess>();
        core->start(program, {arg});
        core->waitForStarted();
    }
    // Holds back the answer until the condition is met, polling every 10 ms. After 1000 turns,
    // about ten seconds, it answers true regardless.
    for (int turn = 0; answerWhen && !answerWhen() && turn < 1000; ++turn) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    co_return true;
}

QCoro::Task<bool> FakeHelper::stopCore()
{
    ++stops;
    // The delay runs on the test's clock, so the stop completes only once the test moves it.
    if (stopClock) {
        co_await stopClock->sleep(stopDelay);
    }
    co_return true;
}

void RecordingListener::onLog(const model::Log &log)
{
    events << QStringLiteral("log:") + model::enumQtText(log.logLevel) + u':' + log.payload;
}

void RecordingListener::onDelay(const model::Delay &delay)
{
    // A missing delay is written as -1, for example "delay:P:-1".
    events << QStringLiteral("delay:") + delay.name + u':' + QString::number(delay.value.value_or(-1));
}

void RecordingListener::onRequest(const model::TrackerInfo &request)
{
    events << QStringLiteral("request:") + request.id;
}

void RecordingListener::onLoaded(const QString &providerName)
{
    events << QStringLiteral("loaded:") + providerName;
}

void RecordingListener::onCrash(const QString &message)
{
    events << QStringLiteral("crash:") + message;
}

LinkHarness::LinkHarness(QString corePath, const std::function<void(CoreServiceOptions &)> &adjust)
    : paths(data.path())
    , events([this](const QString &why) { logs << QStringLiteral("Core event dropped: ") + why; })
{
    print.attach(&logContext, [this](const model::Log &log) { logs << log.payload; });
    events.addListener(&listener);
    geoAssets = data.filePath(QStringLiteral("assets"));
    const auto fatal = [this](const QString &why) { fatals << why; };
    CoreServiceOptions options {clock, print, helper, events, std::move(corePath), fatal};
    // The last chance to change the options, as they are moved into the service next.
    if (adjust) {
        adjust(options);
    }
    service = std::make_unique<CoreService>(std::move(options));
    controller
        = std::make_unique<CoreController>(CoreControllerOptions {*service, paths, {}, geoAssets, fatal});
}

LinkHarness::~LinkHarness()
{
    auto closing = service->destroy();
    // Keeps the event loop running while the service closes, for at most five real seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isReady(); }, 5000));
    // Lets the per-request clean-up timers run out, so none outlives the clock.
    clock.advance(std::chrono::hours(1));
    events.removeListener(&listener);
}

bool LinkHarness::logged(const QString &part) const
{
    return std::any_of(logs.begin(), logs.end(), [&](const QString &line) { return line.contains(part); });
}

} // namespace vantrel::corelink::test
