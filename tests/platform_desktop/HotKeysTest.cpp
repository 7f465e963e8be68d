// The system-wide hotkeys: the key-code table, the modifier masks, and the
// X11 grab against a real X server of its own.
#include "../async/AsyncTestSupport.h"
#include "platform/desktop/HidKeyTable.h"
#include "platform/desktop/XcbHotKeys.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

namespace vantrel::platform {
namespace {

using model::KeyboardModifier;

constexpr std::uint32_t kUsageA = 0x00070004;
constexpr std::uint32_t kUsageJ = 0x0007000d;
constexpr std::uint32_t kUsageK = 0x0007000e;

TEST(HidKeyTable, MapsUsagesToEachDesktopsCodes)
{
    struct Row {
        const char *name;
        std::uint32_t usage;
        std::optional<int> evdev;
        std::optional<int> windows;
    };
    const Row rows[] = {
        {"A", kUsageA, 30, 0x41},
        {"Z", 0x0007001d, 44, 0x5a},
        {"1", 0x0007001e, 2, 0x31},
        {"0 after 9", 0x00070027, 11, 0x30},
        {"Space", 0x0007002c, 57, 0x20},
        {"F12 leaves the F1-F10 run", 0x00070045, 88, 0x7b},
        {"Up", 0x00070052, 103, 0x26},
        {"keypad 0 after keypad 9", 0x00070062, 82, 0x60},
        {"F24", 0x00070073, 194, 0x87},
        {"a usage off the table", 0x00070032, std::nullopt, std::nullopt},
        {"another usage page", 0x000c00e9, std::nullopt, std::nullopt},
        {"a bare usage without its page", 0x04, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(linuxKeyCode(row.usage), row.evdev);
        EXPECT_EQ(windowsVirtualKey(row.usage), row.windows);
        EXPECT_EQ(x11KeyCode(row.usage), row.evdev ? std::optional<int>(*row.evdev + 8) : std::nullopt);
    }
}

TEST(XcbHotKeys, ModifiersMapOneToOneAndFnIsRefused)
{
    EXPECT_EQ(XcbHotKeys::modifierMask({}), 0);
    EXPECT_EQ(XcbHotKeys::modifierMask({KeyboardModifier::control, KeyboardModifier::shift}),
        XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(
        XcbHotKeys::modifierMask({KeyboardModifier::alt, KeyboardModifier::meta, KeyboardModifier::capsLock}),
        XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK);
    EXPECT_EQ(XcbHotKeys::modifierMask({KeyboardModifier::control, KeyboardModifier::fn}), std::nullopt);
}

// An X server of the test's own, so that no desktop's grabs get in the way.
class XServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        m_server.setProgram(xvfb);
        // The server writes the display number it took once it listens.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("320x240x24")});
        m_server.start();
        ASSERT_TRUE(m_server.waitForStarted(10000));
        QByteArray number;
        QSignalSpy output(&m_server, &QProcess::readyReadStandardOutput);
        while (!number.contains('\n')) {
            if (m_server.bytesAvailable() == 0) {
                ASSERT_TRUE(output.wait(10000)) << "Xvfb named no display";
            }
            number += m_server.readAllStandardOutput();
        }
        m_display = ":" + number.trimmed().toStdString();
    }

    void TearDown() override
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(10000);
        }
    }

    struct Connection {
        xcb_connection_t *connection = nullptr;
        xcb_window_t root = 0;
        ~Connection()
        {
            if (connection != nullptr) {
                xcb_disconnect(connection);
            }
        }
    };

    std::unique_ptr<Connection> connect() const
    {
        auto made = std::make_unique<Connection>();
        made->connection = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(made->connection) != 0) {
            return nullptr;
        }
        made->root = xcb_setup_roots_iterator(xcb_get_setup(made->connection)).data->root;
        return made;
    }

    static bool grab(const Connection &by, std::uint32_t usage, std::uint16_t mask)
    {
        const auto cookie = xcb_grab_key_checked(by.connection, 1, by.root, mask,
            xcb_keycode_t(*x11KeyCode(usage)), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(by.connection, cookie);
        std::free(error);
        return error == nullptr;
    }

    static xcb_key_press_event_t press(std::uint32_t usage, std::uint16_t state)
    {
        xcb_key_press_event_t event {};
        event.response_type = XCB_KEY_PRESS;
        event.detail = xcb_keycode_t(*x11KeyCode(usage));
        event.state = state;
        return event;
    }

    QProcess m_server;
    std::string m_display;
};

TEST_F(XServer, AGrabSucceedsAndOneHeldByAnotherClientFailsAlone)
{
    const auto other = connect();
    const auto mine = connect();
    ASSERT_TRUE(other && mine);
    constexpr std::uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    ASSERT_TRUE(grab(*other, kUsageK, ctrlAlt));

    int pressedJ = 0;
    int pressedK = 0;
    {
        XcbHotKeys hotKeys(mine->connection, mine->root, false);
        // The X calls answer at once, so each task has finished when it returns.
        auto first = hotKeys.registerHotKey(
            HotKey {QStringLiteral("j"), kUsageJ, {KeyboardModifier::control, KeyboardModifier::alt}},
            [&pressedJ] { ++pressedJ; });
        auto second = hotKeys.registerHotKey(
            HotKey {QStringLiteral("k"), kUsageK, {KeyboardModifier::control, KeyboardModifier::alt}},
            [&pressedK] { ++pressedK; });
        EXPECT_NO_THROW(async::testing::resultOf(first));
        EXPECT_THROW(async::testing::resultOf(second), HotKeyError);
        auto fn
            = hotKeys.registerHotKey(HotKey {QStringLiteral("fn"), kUsageA, {KeyboardModifier::fn}}, [] {});
        EXPECT_THROW(async::testing::resultOf(fn), HotKeyError);

        // Held by us now: the other client is refused, with Num Lock on as well.
        EXPECT_FALSE(grab(*other, kUsageJ, ctrlAlt));
        EXPECT_FALSE(grab(*other, kUsageJ, ctrlAlt | XCB_MOD_MASK_2));

        // Num Lock and Caps Lock do not count; another modifier does.
        const auto plain = press(kUsageJ, ctrlAlt);
        const auto withLocks = press(kUsageJ, ctrlAlt | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK);
        const auto withShift = press(kUsageJ, ctrlAlt | XCB_MOD_MASK_SHIFT);
        const auto refused = press(kUsageK, ctrlAlt);
        EXPECT_TRUE(hotKeys.handleEvent(&plain));
        EXPECT_TRUE(hotKeys.handleEvent(&withLocks));
        EXPECT_FALSE(hotKeys.handleEvent(&withShift));
        EXPECT_FALSE(hotKeys.handleEvent(&refused));
        EXPECT_EQ(pressedJ, 2);
        EXPECT_EQ(pressedK, 0);

        auto clearing = hotKeys.unregisterAll();
        async::testing::resultOf(clearing);
        EXPECT_FALSE(hotKeys.handleEvent(&plain));
        // Released: the other client may have it now.
        EXPECT_TRUE(grab(*other, kUsageJ, ctrlAlt));
    }
}

// Our connection to the X server through a relay of the test's own, which may hold back what we
// send. The server may serve other clients before it reads a request that has no answer, for as
// long as it likes; the relay, when told, does the most of that: it holds our requests until one
// that has an answer comes (then we wait on the server), and passes everything sent before that
// one with it.
class LazyRelay final {
public:
    explicit LazyRelay(const std::string &display)
    {
        m_server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        int ends[2] = {-1, -1};
        if (m_server < 0 || ::connect(m_server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || ::pipe(m_stop) != 0) {
            return;
        }
        m_client = ends[0];
        m_ours = ends[1];
        m_thread = std::thread([this] { run(); });
    }
    ~LazyRelay()
    {
        if (m_thread.joinable()) {
            const char stop = 0;
            [[maybe_unused]] const auto written = ::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        for (const int fd : {m_server, m_client, m_stop[0], m_stop[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    LazyRelay(const LazyRelay &) = delete;
    LazyRelay &operator=(const LazyRelay &) = delete;

    // The end to hand to xcb, or -1; xcb takes it over.
    int takeClientEnd() { return std::exchange(m_ours, -1); }
    void holdRequestsWithoutAnAnswer() { m_lazy = true; }

private:
    // Requests without an answer that our connection sends when it lets a hotkey go.
    static bool hasNoAnswer(std::uint8_t opcode) { return opcode == XCB_UNGRAB_KEY; }

    void run()
    {
        QByteArray held;
        for (;;) {
            pollfd watched[3] = {{m_client, POLLIN, 0}, {m_server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(watched, 3, -1) < 0) {
                return;
            }
            if (watched[2].revents != 0) {
                return;
            }
            if (watched[1].revents != 0 && !pass(m_server, m_client)) {
                return;
            }
            if (watched[0].revents != 0) {
                char chunk[4096];
                const auto got = ::read(m_client, chunk, sizeof chunk);
                if (got <= 0) {
                    return;
                }
                held.append(chunk, got);
                const qsizetype through = m_lazy ? throughLastAnswered(held) : held.size();
                if (!writeAll(m_server, held.left(through))) {
                    return;
                }
                held.remove(0, through);
            }
        }
    }

    // Where the last whole request that has an answer ends (0 when there is none). Our
    // connection speaks the machine's byte order, which is little-endian here.
    static qsizetype throughLastAnswered(const QByteArray &held)
    {
        qsizetype through = 0;
        qsizetype at = 0;
        while (held.size() - at >= 4) {
            const auto *bytes = reinterpret_cast<const std::uint8_t *>(held.constData() + at);
            qsizetype length = qsizetype(bytes[2] | (bytes[3] << 8)) * 4;
            if (length == 0) {
                if (held.size() - at < 8) {
                    break;
                }
                length = qsizetype(
                             bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (std::uint32_t(bytes[7]) << 24))
                    * 4;
            }
            if (held.size() - at < length) {
                break;
            }
            at += length;
            if (!hasNoAnswer(bytes[0])) {
                through = at;
            }
        }
        return through;
    }

    static bool pass(int from, int to)
    {
        char chunk[4096];
        const auto got = ::read(from, chunk, sizeof chunk);
        return got > 0 && writeAll(to, QByteArray(chunk, got));
    }

    static bool writeAll(int fd, const QByteArray &bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const auto wrote = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
            if (wrote <= 0) {
                return false;
            }
            done += wrote;
        }
        return true;
    }

    int m_server = -1;
    int m_client = -1;
    int m_ours = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_lazy = false;
    std::thread m_thread;
};

TEST_F(XServer, ReleasedHotKeysAreFreeForAnotherClientAtOnce)
{
    const auto other = connect();
    ASSERT_TRUE(other);
    LazyRelay relay(m_display);
    const int end = relay.takeClientEnd();
    ASSERT_GE(end, 0) << "no relay to the X server";
    Connection mine;
    mine.connection = xcb_connect_to_fd(end, nullptr);
    ASSERT_EQ(xcb_connection_has_error(mine.connection), 0);
    mine.root = xcb_setup_roots_iterator(xcb_get_setup(mine.connection)).data->root;
    constexpr std::uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    XcbHotKeys hotKeys(mine.connection, mine.root, false);
    auto registering = hotKeys.registerHotKey(
        HotKey {QStringLiteral("j"), kUsageJ, {KeyboardModifier::control, KeyboardModifier::alt}}, [] {});
    ASSERT_NO_THROW(async::testing::resultOf(registering));
    ASSERT_FALSE(grab(*other, kUsageJ, ctrlAlt)) << "held by us";

    // From here the server serves the other client first whenever it may.
    relay.holdRequestsWithoutAnAnswer();
    auto clearing = hotKeys.unregisterAll();
    async::testing::resultOf(clearing);
    EXPECT_TRUE(grab(*other, kUsageJ, ctrlAlt)) << "released means free for others";
}

} // namespace
} // namespace vantrel::platform
