// The capped folder of downloaded pictures, as the image caches' workers store into it.
#include "platform/CacheFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using vantrel::platform::storeInCacheFolder;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
const QByteArray kPicture(100, 'p');

// The folder's files by name, joined for a readable failure.
std::string filesIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name).join(u' ').toStdString();
}

// Oldest first until the folder fits; two downloads stamped at one moment finished together,
// and neither takes the other's file even where both do not fit under the cap.
TEST(CacheFolder, EvictsOldestFirstButNeverAFileOfTheSamePass)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto store = [&](const QString &name, const QDateTime &stamp) {
        return storeInCacheFolder(folder, dir.filePath(name), kPicture, stamp, 150);
    };
    ASSERT_EQ(store(u"old"_s, kNow.addSecs(-3600)), std::nullopt);
    ASSERT_EQ(store(u"a"_s, kNow), std::nullopt);
    EXPECT_EQ(filesIn(dir), "a") << "the older file makes room";
    ASSERT_EQ(store(u"b"_s, kNow), std::nullopt);
    EXPECT_EQ(filesIn(dir), "a b") << "the pass keeps both of its files";
    EXPECT_EQ(QFileInfo(dir.filePath(u"a"_s)).lastModified(), kNow);

    // A later download finds both older and brings the folder under the cap again.
    ASSERT_EQ(store(u"c"_s, kNow.addSecs(60)), std::nullopt);
    EXPECT_EQ(filesIn(dir), "c");
}

// Two workers storing at once, each file alone filling the cap: both files stay, every time.
TEST(CacheFolder, TwoDownloadsFinishingTogetherKeepBothFiles)
{
    for (int round = 0; round < 20; ++round) {
        QTemporaryDir dir;
        std::atomic<int> ready = 0;
        const auto worker = [&](const QString &name) {
            ++ready;
            while (ready < 2) {
                std::this_thread::yield();
            }
            EXPECT_EQ(storeInCacheFolder(dir.path(), dir.filePath(name), kPicture, kNow, 120), std::nullopt);
        };
        std::thread first(worker, u"first"_s);
        std::thread second(worker, u"second"_s);
        first.join();
        second.join();
        ASSERT_EQ(filesIn(dir), "first second") << "round " << round;
    }
}

// Held at the edge of the C library, so that two stores overlap for certain: a store that is
// stamping its file waits there until let go, and the test learns when a watched thread waits on a
// Qt mutex (Qt waits through `syscall`; the C library's own locks do not).
struct Edge {
    std::mutex lock;
    std::condition_variable changed;
    bool holdNextStamp = false;
    bool stampHeld = false;
    std::atomic<pid_t> watched = 0;
    std::atomic<bool> watchedWaits = false;
    std::atomic<void *> realSyscall = nullptr;
};

Edge &edge()
{
    // Made before any thread of the test runs, and never destroyed: the hooks outlive the tests.
    static Edge *const shared = new Edge;
    return *shared;
}

[[maybe_unused]] const Edge &madeAtStart = edge();

// A store that starts while another is still writing belongs to its pass, even stamped later: the
// earlier-stamped file of the other store is fresh, not old, and stays.
TEST(CacheFolder, AnEarlierStampedFileOfAnOverlappingStoreStays)
{
    QTemporaryDir dir;
    Edge &at = edge();
    {
        const std::lock_guard locked(at.lock);
        at.holdNextStamp = true;
    }
    std::thread first([&] {
        EXPECT_EQ(
            storeInCacheFolder(dir.path(), dir.filePath(u"early"_s), kPicture, kNow, 150), std::nullopt);
    });
    bool held = false;
    {
        std::unique_lock locked(at.lock);
        held = at.changed.wait_for(locked, 10s, [&] { return at.stampHeld; });
    }
    // The first store holds the folder; the second starts and waits for it.
    std::optional<std::thread> second;
    if (held) {
        second.emplace([&] {
            at.watched = pid_t(::gettid());
            EXPECT_EQ(
                storeInCacheFolder(dir.path(), dir.filePath(u"late"_s), kPicture, kNow.addSecs(60), 150),
                std::nullopt);
        });
        QDeadlineTimer limit(10000);
        while (!at.watchedWaits && !limit.hasExpired()) {
            std::this_thread::yield();
        }
    }
    const bool overlapped = at.watchedWaits;
    {
        const std::lock_guard locked(at.lock);
        at.holdNextStamp = false;
        at.stampHeld = false;
    }
    at.changed.notify_all();
    first.join();
    if (second) {
        second->join();
    }
    at.watched = 0;
    at.watchedWaits = false;
    ASSERT_TRUE(held) << "the first store never stamped its file";
    ASSERT_TRUE(overlapped) << "the second store never waited for the first";
    EXPECT_EQ(filesIn(dir), "early late") << "the later store took a fresh file";
}

} // namespace

// The hooks: this program's own definitions come before the C library's for every library it loads.
extern "C" int futimens(int fd, const struct timespec times[2]) noexcept
{
    Edge &at = edge();
    {
        std::unique_lock locked(at.lock);
        if (at.holdNextStamp) {
            at.holdNextStamp = false;
            at.stampHeld = true;
            at.changed.notify_all();
            at.changed.wait(locked, [&] { return !at.stampHeld; });
        }
    }
    using Real = int (*)(int, const struct timespec *);
    auto *real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "futimens"));
    return real(fd, times);
}

// The caller may pass fewer than six arguments; reading all six reaches into its frame, which is
// harmless here but what the address sanitizer reports, so it does not look.
extern "C" __attribute__((no_sanitize("address"))) long syscall(long number, ...) noexcept
{
    va_list list;
    va_start(list, number);
    long args[6];
    for (long &arg : args) {
        arg = va_arg(list, long);
    }
    va_end(list);
    Edge &at = edge();
    if (number == SYS_futex && at.watched != 0 && at.watched == pid_t(::gettid())) {
        at.watchedWaits = true;
    }
    // No lock and no static here: the C++ runtime's own guards wait through this call.
    void *real = at.realSyscall.load();
    if (real == nullptr) {
        real = ::dlsym(RTLD_NEXT, "syscall");
        at.realSyscall = real;
    }
    using Real = long (*)(long, ...);
    return reinterpret_cast<Real>(real)(number, args[0], args[1], args[2], args[3], args[4], args[5]);
}
