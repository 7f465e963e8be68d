// The window and its title bar over the whole client: pin, maximise, close
// as the settings say, moves stored and saved once, and the title.
#include "ShellFixture.h"

#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowHeader.h"

#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;

QAbstractButton *headerButton(Application &shell, const char *name)
{
    return shell.header().findChild<QAbstractButton *>(QString::fromLatin1(name));
}

class SilentShellTest : public ShellTest {
protected:
    SilentShellTest() { silentStart = true; }
};

// Counts the window's show events from the moment it is installed.
class ShowCounter final : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        shows += event->type() == QEvent::Show || event->type() == QEvent::Expose ? 1 : 0;
        return false;
    }
};

TEST_F(SilentShellTest, ASilentStartDrawsTheFirstFrameWithoutEverShowingTheWindow)
{
    MainWindow &window = shell->window();
    ShowCounter counter;
    window.installEventFilter(&counter);
    QSignalSpy frames(shell.get(), &Application::firstFrame);
    ASSERT_TRUE(until([&] { return frames.count() == 1; }));
    EXPECT_EQ(counter.shows, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.windowHandle() == nullptr || !window.windowHandle()->isExposed());
    // The start-up figures and what follows the first frame hang on that signal alone.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.shows, 0);
    window.removeEventFilter(&counter);
}

TEST_F(ShellTest, PinFlipsAlwaysOnTopAndMaximiseAndDoubleClickToggle)
{
    MainWindow &window = shell->window();
    WindowHeader &header = shell->header();
    EXPECT_EQ(header.height(), WindowHeader::kHeaderHeight);
    EXPECT_FALSE(window.isPinned());

    QTest::mouseClick(headerButton(*shell, "pin"), Qt::LeftButton);
    EXPECT_TRUE(window.isPinned());
    EXPECT_TRUE(header.isPinned());
    EXPECT_TRUE(window.isVisible()) << "re-creating the native window must not leave it hidden";
    QTest::mouseClick(headerButton(*shell, "pin"), Qt::LeftButton);
    EXPECT_FALSE(window.isPinned());
    EXPECT_FALSE(header.isPinned());

    QTest::mouseClick(headerButton(*shell, "maximize"), Qt::LeftButton);
    EXPECT_TRUE(until([&] { return window.isMaximized(); }));
    EXPECT_TRUE(header.isMaximized());
    QTest::mouseDClick(&header, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_TRUE(until([&] { return !window.isMaximized(); }));
    EXPECT_FALSE(header.isMaximized());
    QTest::mouseDClick(&header, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_TRUE(until([&] { return window.isMaximized(); }));
}

TEST_F(ShellTest, TheCrossAndACloseRequestHideWhileTheSettingsKeepTheClient)
{
    QTest::mouseClick(headerButton(*shell, "close"), Qt::LeftButton);
    EXPECT_TRUE(until([&] { return !shell->window().isVisible(); }, 50));
    shell->show();
    shell->window().close();
    EXPECT_TRUE(until([&] { return !shell->window().isVisible(); }, 50));
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(app.logged(QStringLiteral("exit")));
}

TEST_F(ShellTest, WithoutMinimizeOnExitACloseRequestEndsTheClientWithTheCoreGone)
{
    editApp([](model::AppSettingProps &settings) { settings.minimizeOnExit = false; });
    shell->window().close();
    EXPECT_TRUE(until([&] { return exits == 1; }, 50));
    EXPECT_FALSE(shell->window().isVisible());
    // Logged once the preferences are saved and the core has shut down
    // without an error.
    EXPECT_TRUE(app.logged(QStringLiteral("exit")));
    EXPECT_FALSE(app.logged(QStringLiteral("exit error")));
}

TEST_F(SignedOutShellTest, AMoveChangesOnlyThePositionSavedOnce3sLater)
{
    auto &setting = app.state->root().configStates().windowSettingProvider();
    // Let the saves of the set-up run out first: the write happens off the
    // interface thread.
    ASSERT_TRUE(until([&] { return !prefsFile().isEmpty(); }, 100));
    QByteArray savedBefore;
    ASSERT_TRUE(until(
        [&] {
            const QByteArray now = prefsFile();
            const bool settled = now == savedBefore;
            savedBefore = now;
            QTest::qWait(100);
            return settled;
        },
        1000));
    const model::WindowProps before = setting.value();

    shell->window().move(before.left.value_or(0) + 37, before.top.value_or(0) + 23);
    ASSERT_TRUE(until([&] { return setting.value().left == before.left.value_or(0) + 37; }));
    const model::WindowProps after = setting.value();
    EXPECT_EQ(after.top, before.top.value_or(0) + 23);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);

    app.clock.advance(2900ms);
    QTest::qWait(50);
    EXPECT_EQ(prefsFile(), savedBefore) << "nothing is saved before 3 s have passed";
    EXPECT_TRUE(until([&] { return prefsFile() != savedBefore; }, 20));
    const QByteArray saved = prefsFile();
    EXPECT_TRUE(saved.contains(QByteArray::number(before.left.value_or(0) + 37)));
    app.clock.advance(10s);
    QTest::qWait(50);
    EXPECT_EQ(prefsFile(), saved) << "saved once";
}

TEST_F(SignedOutShellTest, TheTitleIsThePanelsAuthenticationOnceItsConfigurationLoads)
{
    EXPECT_EQ(shell->window().windowTitle(), QStringLiteral("Dorvik"));
    loadConfig();
    EXPECT_TRUE(until([&] { return shell->window().windowTitle() == QStringLiteral("Vantrel Demo"); }));
}

} // namespace
} // namespace vantrel::ui::shell::test
