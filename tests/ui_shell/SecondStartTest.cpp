// A second start of the client brings the running one's window back from the tray, drawing: the
// client as the program runs it (its own start-up wiring, its own lock), with the second start a
// real process of the program.
#include "app/ClientGraph.h"
#include "app/GlobalState.h"
#include "i18n/AppLocalizations.h"
#include "main/ClientRun.h"
#include "support/TempDataDir.h"
#include "ui/kit/Render.h"
#include "ui/shell/Application.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowHeader.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>

#include <functional>

namespace vantrel::ui::shell::test {
namespace {

// As the other whole-client suites: on a loaded machine the way to the tray (a preferences save and
// a log flush first) has taken over 20 s.
constexpr int kStepLimitMs = 40000;

// Counts the paints a widget gets.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

class SecondStartTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (exitCode < 0 && client) {
            client->graph().requestExit(0);
            [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return exitCode >= 0; }, kStepLimitMs);
        }
        client.reset();
    }

    vantrel::test::TempDataDir data;
    std::unique_ptr<client::ClientRun> client;
    int exitCode = -1;
};

// Spins the event loop with every timer held back, until `done` or the limit. The tray's pause
// is a timer: held, it stays on its way however long a step takes.
bool waitWithoutTimers(const std::function<bool()> &done, int limitMs = kStepLimitMs)
{
    QDeadlineTimer limit(limitMs);
    while (!done()) {
        if (limit.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
        QThread::msleep(1);
    }
    return true;
}

TEST_F(SecondStartTest, ASecondStartBringsTheWindowBackFromTheTrayDrawing)
{
    ASSERT_TRUE(data.isValid());
    // No panel to reach: the start-up page's window is all this needs.
    client = std::make_unique<client::ClientRun>(client::ClientRunOptions {
        .configSources = [] { return std::vector<runtime::RemoteConfigSourceEntry> {}; },
        .exitProcess = [this](int code) { exitCode = code; }});
    ASSERT_FALSE(client->claim().has_value()) << "the data folder is fresh; nobody holds its lock";
    client->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell() != nullptr; }, kStepLimitMs));
    Application &shell = *client->shell();
    MainWindow &window = shell.window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, kStepLimitMs));
    auto *close = shell.header().findChild<QAbstractButton *>(QStringLiteral("close"));
    ASSERT_NE(close, nullptr);
    kit::Render &render = shell.render();
    // Nothing pauses the drawing but a pause on its way here: none on its way, none to come.
    const auto pauseOnItsWay = [&] {
        return client->graph().globalState().throttler().isPending(model::FunctionTag::renderPause);
    };

    // The second start, a process of the program of its own, hands its request to this one.
    const auto startSecond = [&](QProcess &second) {
        second.setProgram(QStringLiteral(VANTREL_BIN_DIR "/VantrelClient"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("APPDATA"), data.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.start();
    };

    // To the tray and back before the tray's pause has come: the pause on its way is called off.
    {
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(waitWithoutTimers([&] { return !window.isVisible(); }));
        ASSERT_TRUE(pauseOnItsWay()) << "the tray asks for the pause";
        QProcess second;
        startSecond(second);
        ASSERT_TRUE(waitWithoutTimers([&] { return window.isVisible(); }))
            << "the running client's window comes back";
        EXPECT_FALSE(pauseOnItsWay()) << "the tray's pause would stop the window drawing on screen";
        EXPECT_FALSE(render.isPaused());
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kStepLimitMs));
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }

    // To the tray as the user sends it there, until it has stopped drawing.
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kStepLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.isPaused(); }, kStepLimitMs));
    ASSERT_FALSE(window.updatesEnabled());

    PaintCounter counter;
    window.installEventFilter(&counter);
    QProcess second;
    startSecond(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, kStepLimitMs))
        << "the running client's window comes back";
    EXPECT_FALSE(render.isPaused()) << "it draws again, without the pointer crossing it";
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, kStepLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kStepLimitMs));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // And it keeps drawing however long it stays on screen.
    EXPECT_FALSE(pauseOnItsWay());
    EXPECT_FALSE(render.isPaused());
    window.removeEventFilter(&counter);
}

} // namespace
} // namespace vantrel::ui::shell::test
