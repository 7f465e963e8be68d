// The capped folder of downloaded pictures, as the image caches' workers store into it.
#include "platform/CacheFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using vantrel::platform::storeInCacheFolder;
using namespace Qt::StringLiterals;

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

// A store that starts while another is still writing belongs to its pass, even stamped later: the
// earlier-stamped file of the other store is fresh, not old, and stays. Whichever store takes
// the folder first, both files stay.
TEST(CacheFolder, AnEarlierStampedFileOfAnOverlappingStoreStays)
{
    // Long enough to write that the second store starts before the first ends.
    const QByteArray large(64 * 1024 * 1024, 'l');
    const qint64 cap = large.size() + 50;
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir dir;
        std::atomic<bool> firstStoring = false;
        std::thread second([&] {
            while (!firstStoring) {
                std::this_thread::yield();
            }
            EXPECT_EQ(
                storeInCacheFolder(dir.path(), dir.filePath(u"late"_s), kPicture, kNow.addSecs(60), cap),
                std::nullopt);
        });
        std::thread first([&] {
            firstStoring = true;
            EXPECT_EQ(
                storeInCacheFolder(dir.path(), dir.filePath(u"early"_s), large, kNow, cap), std::nullopt);
        });
        first.join();
        second.join();
        ASSERT_EQ(filesIn(dir), "early late") << "round " << round << ": the later store took a fresh file";
    }
}

} // namespace
