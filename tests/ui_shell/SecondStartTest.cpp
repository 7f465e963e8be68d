// A second start of the client brings the running one's window back from the tray, drawing: the
// client as the program runs it (its own start-up wiring, its own lock), with the second start a
// real process of the program.
#include "i18n/AppLocalizations.h"
#include "main/ClientRun.h"
#include "support/TempDataDir.h"
#include "ui/kit/Render.h"
#include "ui/shell/Application.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowHeader.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace vantrel::ui::shell::test {
namespace {

constexpr int kStepLimitMs = 20000;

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

    // To the tray as the user sends it there, until it has stopped drawing.
    auto *close = shell.header().findChild<QAbstractButton *>(QStringLiteral("close"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kStepLimitMs));
    kit::Render &render = shell.render();
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.isPaused(); }, kStepLimitMs));
    ASSERT_FALSE(window.updatesEnabled());

    PaintCounter counter;
    window.installEventFilter(&counter);
    QProcess second;
    second.setProgram(QStringLiteral(VANTREL_BIN_DIR "/VantrelClient"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), data.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, kStepLimitMs))
        << "the running client's window comes back";
    EXPECT_FALSE(render.isPaused()) << "it draws again, without the pointer crossing it";
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, kStepLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kStepLimitMs));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    window.removeEventFilter(&counter);
}

} // namespace
} // namespace vantrel::ui::shell::test
