#include "platform/desktop/TerminationSignals.h"
#include "platform/desktop/WindowExtManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

namespace {

using vantrel::platform::TerminationSignals;
using vantrel::platform::WindowExtListener;
using vantrel::platform::WindowExtManager;

class Recorder final : public WindowExtListener {
public:
    Recorder(std::vector<int> &log, int id)
        : m_log(log)
        , m_id(id)
    {
    }
    void onShouldTerminate() override
    {
        m_log.push_back(m_id);
        if (then) {
            then();
        }
    }
    std::function<void()> then;

private:
    std::vector<int> &m_log;
    int m_id;
};

TEST(WindowExtManager, ShouldTerminateReachesEachListenerInOrderPerCall)
{
    WindowExtManager manager;
    manager.handleMethodCall(QStringLiteral("shouldTerminate")); // nobody listens: nothing happens

    std::vector<int> log;
    Recorder first(log, 1);
    Recorder second(log, 2);
    Recorder third(log, 3);
    manager.addListener(first);
    manager.addListener(second);
    manager.addListener(third);

    manager.handleMethodCall(QStringLiteral("taskbarCreated"));
    manager.handleMethodCall(QStringLiteral("somethingElse"));
    EXPECT_TRUE(log.empty());

    manager.handleMethodCall(QStringLiteral("shouldTerminate"));
    manager.handleMethodCall(QStringLiteral("shouldTerminate"));
    EXPECT_EQ(log, (std::vector<int> {1, 2, 3, 1, 2, 3}));

    // A listener that goes while being told: the one it removed is skipped.
    log.clear();
    first.then = [&] { manager.removeListener(second); };
    manager.handleMethodCall(QStringLiteral("shouldTerminate"));
    EXPECT_EQ(log, (std::vector<int> {1, 3}));
}

// Runs the event loop until `done` or a generous bound.
bool processUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(TerminationSignals, EachSignalIsOneRequestOnTheEventLoop)
{
    WindowExtManager manager;
    std::vector<int> log;
    Recorder listener(log, 1);
    manager.addListener(listener);
    {
        TerminationSignals termination(manager);
        EXPECT_THROW(TerminationSignals {manager}, std::runtime_error)
            << "a second handler would steal the first's";

        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(log.empty()) << "the listener ran inside the signal handler";
        ASSERT_TRUE(processUntil([&] { return log.size() == 1; }));

        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(processUntil([&] { return log.size() == 3; }));
        // No echo of an earlier signal arrives later.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(log.size(), 3U);
    }
    // The previous handlers are back, and a new instance can take over.
    struct sigaction current { };
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    TerminationSignals again(manager);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(processUntil([&] { return log.size() == 4; }));
}

} // namespace
