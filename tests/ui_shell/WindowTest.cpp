// The window and its title bar over the whole client: pin, maximise, close
// as the settings say, moves stored and saved once, and the title.
#include "ShellFixture.h"

#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowHeader.h"

#include <QCloseEvent>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QWindow>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace vantrel::ui::shell::test {
namespace {

using namespace std::chrono_literals;

// Finds a title bar button by its object name; the result is null when no button bears it.
QAbstractButton *headerButton(Application &shell, const char *name)
{
    return shell.header().findChild<QAbstractButton *>(QString::fromLatin1(name));
}

// The flag is set in the constructor because googletest constructs the fixture before it calls
// SetUp, so the set-up already finds it.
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
        // Returning false below lets the event go on to the window, so counting changes nothing in
        // what is observed.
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
    // A window never shown may have no native handle yet, so null is accepted and is tested before
    // the handle is used.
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

    // A second press has to undo the first, and the window and its header each report the pin, so
    // both are compared after every press.
    QTest::mouseClick(headerButton(*shell, "pin"), Qt::LeftButton);
    EXPECT_TRUE(window.isPinned());
    EXPECT_TRUE(header.isPinned());
    EXPECT_TRUE(window.isVisible()) << "re-creating the native window must not leave it hidden";
    QTest::mouseClick(headerButton(*shell, "pin"), Qt::LeftButton);
    EXPECT_FALSE(window.isPinned());
    EXPECT_FALSE(header.isPinned());

    QTest::mouseClick(headerButton(*shell, "maximize"), Qt::LeftButton);
    // The state is polled, since the window system may apply a maximise later than the click
    // returns.
    EXPECT_TRUE(until([&] { return window.isMaximized(); }));
    EXPECT_TRUE(header.isMaximized());
    // The double clicks start from the maximised state the button left: the first restores the
    // window, the second maximises it again.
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
    // Shown again so that the second route, a close request to the window itself, has something to
    // hide; on a hidden window the wait after it would pass at once.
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

#ifdef Q_OS_LINUX
// The resident kilobytes of the mapping that holds `at`, as the system counts them.
qint64 residentKb(const void *at)
{
    // A mapping in smaps is a header line with its address range, followed by lines such as "Rss:
    // 256 kB". The header tells whether `at` lies inside, and the next Rss line gives the answer.
    // The result is -1 when the file cannot be opened or no mapping holds the address.
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const auto address = reinterpret_cast<quintptr>(at);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Only the attribute lines have a first field ending in a colon; anything else is taken as
        // a header. The empty last line splits into one empty field, which gives no range and so
        // leaves `inside` false.
        if (!fields.at(0).endsWith(':')) {
            const QList<QByteArray> range = fields.at(0).split('-');
            // The addresses are hexadecimal and the end is exclusive: for 1000-2000, address 1000
            // is inside and 2000 belongs to the next mapping.
            inside = range.size() == 2 && range.at(0).toULongLong(nullptr, 16) <= address
                && address < range.at(1).toULongLong(nullptr, 16);
        } else if (inside && fields.at(0) == "Rss:") {
            return fields.value(1).toLongLong();
        }
    }
    return -1;
}

TEST_F(ShellTest, AtRestAndInTheTrayTheFilePagesItMappedStayAsTheSystemHasThem)
{
    // One file mapped as a library's code lies: only read. Its pages are the system's to take
    // back under pressure; the client never hands them back itself.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const QByteArray bytes(256 * 1024, 'a');
    ASSERT_EQ(file.write(bytes), bytes.size());
    // The bytes must leave Qt's buffer before the mapping is read: touching a mapped page beyond
    // the file's end raises SIGBUS.
    ASSERT_TRUE(file.flush());
    const auto size = static_cast<std::size_t>(bytes.size());
    void *read = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle(), 0);
    ASSERT_NE(read, MAP_FAILED);
    // A failed assertion returns from the test early, so the unmapping hangs on a guard. Declared
    // after `file`, it runs before the file is closed and removed.
    const auto unmap = qScopeGuard([&] { ::munmap(read, size); });
    // The comparison also reads every byte, which brings all the pages into memory; a fresh
    // mapping need not have any resident. 256 * 1024 bytes then count as 256 kB, the floor for the
    // checks below.
    ASSERT_EQ(QByteArray(static_cast<const char *>(read), qsizetype(size)), bytes);
    ASSERT_GE(residentKb(read), 256);

    MainWindow &window = shell->window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The pointer passing over the window, then the rest and the look that follows it.
    QTest::mouseMove(&window, QPoint(window.width() / 2, 20));
    ASSERT_TRUE(until([] { return true; }));
    // Two separate steps: the work due at rest runs in the event loop before the clock moves on to
    // the follow-up.
    app.clock.advance(Application::restDelay);
    QCoreApplication::processEvents();
    app.clock.advance(Application::restFollowUp);
    QCoreApplication::processEvents();
    EXPECT_GE(residentKb(read), 256) << "at rest";

    window.close();
    ASSERT_TRUE(until([&] { return !window.isVisible(); }, 50));
    app.clock.advance(Application::releaseDelay + Application::restDelay);
    QCoreApplication::processEvents();
    EXPECT_GE(residentKb(read), 256) << "in the tray";
}
#endif

TEST_F(SignedOutShellTest, AMoveChangesOnlyThePositionSavedOnce3sLater)
{
    auto &setting = app.state->root().configStates().windowSettingProvider();
    // Let the saves of the set-up run out first: the write happens off the
    // interface thread.
    ASSERT_TRUE(until([&] { return !prefsFile().isEmpty(); }, 100));
    QByteArray savedBefore;
    // Settled means two reads in a row, 100 ms of real time apart, are equal. `savedBefore` starts
    // empty while the file already has content, so one read alone does not pass, and it ends
    // holding the content the later checks compare with.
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

    // The two offsets differ, so swapped axes would show. An unset position counts as 0: with no
    // stored left, 37 is expected.
    shell->window().move(before.left.value_or(0) + 37, before.top.value_or(0) + 23);
    ASSERT_TRUE(until([&] { return setting.value().left == before.left.value_or(0) + 37; }));
    const model::WindowProps after = setting.value();
    EXPECT_EQ(after.top, before.top.value_or(0) + 23);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);

    app.clock.advance(2900ms);
    // The clock alone is not enough: the file is written off the interface thread, so real time is
    // given for a save made too early to show up.
    QTest::qWait(50);
    EXPECT_EQ(prefsFile(), savedBefore) << "nothing is saved before 3 s have passed";
    EXPECT_TRUE(until([&] { return prefsFile() != savedBefore; }, 20));
    const QByteArray saved = prefsFile();
    EXPECT_TRUE(saved.contains(QByteArray::number(before.left.value_or(0) + 37)));
    // Well past another 3 s delay, so a second save left pending would come due and could change
    // the file.
    app.clock.advance(10s);
    QTest::qWait(50);
    EXPECT_EQ(prefsFile(), saved) << "saved once";
}

TEST_F(SignedOutShellTest, TheTitleIsThePanelsAuthenticationOnceItsConfigurationLoads)
{
    // Checked before the configuration loads, so the later title is known to come from that load
    // and not from the start.
    EXPECT_EQ(shell->window().windowTitle(), QStringLiteral("Dorvik"));
    loadConfig();
    EXPECT_TRUE(until([&] { return shell->window().windowTitle() == QStringLiteral("Vantrel Demo"); }));
}

} // namespace
} // namespace vantrel::ui::shell::test
