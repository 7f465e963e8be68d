#include "platform/DesktopPrefsStore.h"

#include "async/AsyncTestSupport.h"
#include "platform/DiagnosticLogService.h"
#include "support/TempDataDir.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::platform {
namespace {

using Value = DesktopPrefsStore::Value;

class DesktopPrefsStoreTest : public ::testing::Test {
protected:
    QString prefsFile() const { return m_data.filePath(QStringLiteral("Dorvik/shared_preferences.json")); }
    QByteArray onDisk() const { return m_data.read(QStringLiteral("Dorvik/shared_preferences.json")); }
    void putOnDisk(const QByteArray &content) const
    {
        ASSERT_TRUE(m_data.write(QStringLiteral("Dorvik/shared_preferences.json"), content));
    }
    QString logText()
    {
        EXPECT_EQ(QCoro::waitFor(m_log.flush()), QString());
        return QString::fromUtf8(m_data.read(QStringLiteral("Dorvik/logs/app.log")));
    }

    test::TempDataDir m_data;
    AppPath m_paths {m_data.filePath(QStringLiteral("support"))};
    DiagnosticLogService m_log {m_paths, async::systemClock()};
    DesktopPrefsStore m_store {m_paths, &m_log};
};

TEST_F(DesktopPrefsStoreTest, FirstChangeCreatesTheFile)
{
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("a"))), std::nullopt);
    ASSERT_TRUE(QDir(m_data.path()).removeRecursively());

    QCoro::waitFor(m_store.setString(QStringLiteral("a"), QStringLiteral("x \"y\"")));
    EXPECT_EQ(onDisk(), R"({"a":"x \"y\""})");
}

TEST_F(DesktopPrefsStoreTest, KeepsForeignKeysOrderAndTypes)
{
    putOnDisk(R"({"z": 1, "config": "{}", "v2board_auto_login": true, "n": null})");

    EXPECT_EQ(QCoro::waitFor(m_store.getBool(QStringLiteral("v2board_auto_login"))), true);
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("v2board_auto_login"))), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(m_store.getBool(QStringLiteral("config"))), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("config"))), QStringLiteral("{}"));

    // The map is the truth after the first load: an unchanged value writes
    // nothing, so the deleted file stays deleted.
    ASSERT_TRUE(QFile::remove(prefsFile()));
    QCoro::waitFor(m_store.setString(QStringLiteral("config"), QStringLiteral("{}")));
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));

    // Changing a value keeps its place; a removed key set again moves last.
    DesktopPrefsStore::Entries entries;
    entries.emplace_back(QStringLiteral("z"), nullptr);
    entries.emplace_back(QStringLiteral("config"), "{\"a\":1}");
    entries.emplace_back(QStringLiteral("real"), 1.5);
    entries.emplace_back(QStringLiteral("list"), Value::array({1}));
    entries.emplace_back(QStringLiteral("z"), 2);
    QCoro::waitFor(m_store.setMany(std::move(entries)));
    EXPECT_EQ(onDisk(), R"({"config":"{\"a\":1}","v2board_auto_login":true,"n":null,"z":2})");
}

TEST_F(DesktopPrefsStoreTest, ChangesThatChangeNothingWriteNothing)
{
    putOnDisk(R"({"a":"1","b":true})");
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("a"))), QStringLiteral("1"));
    ASSERT_TRUE(QFile::remove(prefsFile()));

    DesktopPrefsStore::Entries noop;
    noop.emplace_back(QStringLiteral("real"), 2.5);
    noop.emplace_back(QStringLiteral("absent"), nullptr);
    noop.emplace_back(QStringLiteral("b"), true);
    QCoro::waitFor(m_store.setMany(std::move(noop)));
    QCoro::waitFor(m_store.setMany({}));
    QCoro::waitFor(m_store.remove(QStringLiteral("absent")));
    QCoro::waitFor(m_store.removeMany({}));
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));

    QCoro::waitFor(m_store.removeMany({QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(onDisk(), R"({"b":true})");
}

TEST_F(DesktopPrefsStoreTest, QuickChangesAllReachTheDiskInOrder)
{
    // Issued together, before the first load has even finished.
    auto first = m_store.setString(QStringLiteral("k"), QStringLiteral("1"));
    auto second = m_store.setString(QStringLiteral("k"), QStringLiteral("2"));
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    EXPECT_EQ(onDisk(), R"({"k":"2"})");
}

TEST_F(DesktopPrefsStoreTest, WritesInFlightWhenTheStoreGoesEndWithoutTouchingIt)
{
    // A save started just before the exit outlives the store: the write on the worker still
    // lands, the one queued behind it is dropped, and neither reaches into the gone store.
    auto store = std::make_unique<DesktopPrefsStore>(m_paths, &m_log);
    EXPECT_EQ(QCoro::waitFor(store->getString(QStringLiteral("k"))), std::nullopt);
    // As many waiting tasks as the workers take, queued before the first write: it is still
    // in flight when the store goes, however quick the disk.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    const auto freed = std::make_shared<QSemaphore>();
    for (int i = 0; i < workers; ++i) {
        pool->start([freed] { freed->acquire(); });
    }
    auto first = store->setString(QStringLiteral("k"), QStringLiteral("1"));
    auto second = store->setString(QStringLiteral("k"), QStringLiteral("2"));
    store.reset();
    freed->release(workers);
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    EXPECT_EQ(onDisk(), R"({"k":"1"})");
}

TEST_F(DesktopPrefsStoreTest, AReadWhoseFirstLoadOutlivesTheStoreEndsWithoutTouchingIt)
{
    // The first read loads the file on a worker; the store goes meanwhile. The load's end must
    // not fill the gone store, its turn must not hand on through the gone queue, and the read
    // queued behind it is never woken.
    auto store = std::make_unique<DesktopPrefsStore>(m_paths, &m_log);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    const auto freed = std::make_shared<QSemaphore>();
    for (int i = 0; i < workers; ++i) {
        pool->start([freed] { freed->acquire(); });
    }
    auto first = store->getString(QStringLiteral("k"));
    auto queued = store->getString(QStringLiteral("j"));
    store.reset();
    freed->release(workers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isReady(); }, 5000));
    EXPECT_THROW(async::testing::resultOf(first), async::Cancelled);
    pool->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(queued.isReady());
}

TEST_F(DesktopPrefsStoreTest, AChangeThatChangesNothingEndsOnlyOnceTheEarlierWriteOfItsValueHas)
{
    // The exit saves what a save of a moment before (the window hiding) already asked for: when
    // the exit's save completes, the value must be on disk, or the ending process loses it.
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("k"))), std::nullopt);
    const std::array<std::function<QCoro::Task<>(const QString &)>, 3> sameAgain {
        [this](const QString &value) { return m_store.setString(QStringLiteral("k"), value); },
        [this](const QString &value) {
            DesktopPrefsStore::Entries entries;
            entries.emplace_back(QStringLiteral("k"), value.toStdString());
            return m_store.setMany(std::move(entries));
        },
        [this](const QString &) { return m_store.removeMany({QStringLiteral("absent")}); },
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    int row = 0;
    for (const auto &call : sameAgain) {
        const QString value = QString::number(++row);
        // The earlier write waits behind busy workers until the later call has been made.
        const auto freed = std::make_shared<QSemaphore>();
        for (int i = 0; i < workers; ++i) {
            pool->start([freed] { freed->acquire(); });
        }
        auto earlier = m_store.setString(QStringLiteral("k"), value);
        QTimer::singleShot(200, [freed, workers] { freed->release(workers); });
        QCoro::waitFor(call(value));
        EXPECT_EQ(onDisk(), R"({"k":")" + value.toUtf8() + R"("})") << "row " << row;
        QCoro::waitFor(earlier);
    }
}

TEST_F(DesktopPrefsStoreTest, BlankOrNonObjectFilesReadAsEmpty)
{
    for (const QByteArray &content : {QByteArray(" \n\t"), QByteArray("[1,2]"), QByteArray("\"text\"")}) {
        test::TempDataDir data;
        AppPath paths(data.filePath(QStringLiteral("support")));
        DesktopPrefsStore store(paths, nullptr);
        ASSERT_TRUE(data.write(QStringLiteral("Dorvik/shared_preferences.json"), content));

        EXPECT_EQ(QCoro::waitFor(store.getString(QStringLiteral("0"))), std::nullopt) << content.constData();
        EXPECT_TRUE(store.movedAsidePath().isEmpty());
        QCoro::waitFor(store.setString(QStringLiteral("a"), QStringLiteral("b")));
        EXPECT_EQ(data.read(QStringLiteral("Dorvik/shared_preferences.json")), R"({"a":"b"})");
    }
}

TEST_F(DesktopPrefsStoreTest, UnparsableFileIsKeptAsideNotOverwritten)
{
    const QByteArray broken = R"({"config": "{\"profiles\": [)";
    putOnDisk(broken);

    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("config"))), std::nullopt);
    const QString aside = m_store.movedAsidePath();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(QFileInfo(aside).dir(), QFileInfo(prefsFile()).dir());
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(u"shared_preferences.unreadable-"));
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);

    QCoro::waitFor(m_store.setString(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(onDisk(), R"({"a":"b"})");
    EXPECT_TRUE(logText().contains(u"[warning] DesktopPrefsStore load failed: "));
}

TEST_F(DesktopPrefsStoreTest, FailedWriteIsLoggedAndCarriedByTheNext)
{
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("a"))), std::nullopt);
    // A folder where the file should go makes every write fail.
    ASSERT_TRUE(QDir().mkpath(prefsFile()));
    QCoro::waitFor(m_store.setString(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_TRUE(logText().contains(u"[warning] DesktopPrefsStore write failed: "));
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("a"))), QStringLiteral("1"));

    ASSERT_TRUE(QDir(prefsFile()).removeRecursively());
    QCoro::waitFor(m_store.setString(QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_EQ(onDisk(), R"({"a":"1","b":"2"})");
}

TEST_F(DesktopPrefsStoreTest, ClearNeedsNoLoad)
{
    putOnDisk(R"({"a":"1"})");
    QCoro::waitFor(m_store.clear());
    EXPECT_EQ(onDisk(), "{}");
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("a"))), std::nullopt);

    // Already empty: nothing to write.
    ASSERT_TRUE(QFile::remove(prefsFile()));
    QCoro::waitFor(m_store.clear());
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));
}

TEST_F(DesktopPrefsStoreTest, ClearDuringTheFirstLoadTakesItsPlaceInTheOrderOfCalls)
{
    // The file is a pipe the test writes, so the first load is under way until
    // the test ends the text, however quick the disk or the worker.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(prefsFile()).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(prefsFile()).constData(), 0600), 0);
    const int pipe = ::open(QFile::encodeName(prefsFile()).constData(), O_RDWR);
    ASSERT_GE(pipe, 0);
    const QByteArray text = R"({"a":"1","b":"2"})";
    ASSERT_EQ(::write(pipe, text.constData(), size_t(text.size())), text.size());

    auto before = m_store.getString(QStringLiteral("a"));
    auto cleared = m_store.clear();
    auto after = m_store.getString(QStringLiteral("b"));
    auto added = m_store.setString(QStringLiteral("c"), QStringLiteral("3"));
    // Once the load has taken the text it waits for its end, and the calls are all made.
    EXPECT_TRUE(QTest::qWaitFor(
        [pipe] {
            int unread = -1;
            return ::ioctl(pipe, FIONREAD, &unread) == 0 && unread == 0;
        },
        10000));
    ::close(pipe);

    // Each call sees the store as the calls before it left it: the read asked
    // before the clear answers from the file, the one after it finds nothing.
    EXPECT_EQ(QCoro::waitFor(before), QStringLiteral("1"));
    EXPECT_EQ(QCoro::waitFor(after), std::nullopt);
    QCoro::waitFor(cleared);
    QCoro::waitFor(added);
    EXPECT_EQ(QCoro::waitFor(m_store.getString(QStringLiteral("a"))), std::nullopt);
    EXPECT_EQ(onDisk(), R"({"c":"3"})");
}

} // namespace
} // namespace vantrel::platform
