#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace {

std::string blobOf(int seq)
{
    return QString::number(seq).repeated(4000).toStdString();
}

constexpr int kBurst = 200; // the helper's number of states

// The helper prints "started", then the number of each state once its write
// has completed. Answers the highest completed state seen so far.
int readCompleted(QProcess &process, int completed)
{
    while (process.canReadLine()) {
        bool isNumber = false;
        const int seq = process.readLine().trimmed().toInt(&isNumber);
        if (isNumber) {
            completed = std::max(completed, seq);
        }
    }
    return completed;
}

// Waits until the helper has reported at least `count` completed writes.
bool waitForWrites(QProcess &process, int count, int &completed)
{
    while (completed < count) {
        if (!process.canReadLine() && !process.waitForReadyRead(5000)) {
            return false;
        }
        completed = readCompleted(process, completed);
    }
    return true;
}

TEST(PrefsKill, SigkillDuringABurstLeavesOneWrittenState)
{
    // Fifty kills, 25 helpers at a time: process start-up dominates.
    constexpr int kBatches = 2;
    constexpr int kParallel = 25;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::array<QTemporaryDir, kParallel> dirs;
        std::array<QProcess, kParallel> helpers;
        for (int i = 0; i < kParallel; ++i) {
            // State 0 is on disk before the burst, so even a kill before the
            // first write completes leaves a state to find.
            ASSERT_TRUE(QDir().mkpath(dirs[i].filePath(QStringLiteral("Dorvik"))));
            QFile seed(dirs[i].filePath(QStringLiteral("Dorvik/shared_preferences.json")));
            ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
            seed.write(QByteArray::fromStdString(nlohmann::json {{"seq", 0}, {"blob", blobOf(0)}}.dump()));
            seed.close();

            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("APPDATA"), dirs[i].path());
            helpers[i].setProcessEnvironment(env);
            helpers[i].start(QStringLiteral(VANTREL_BIN_DIR "/platform_prefs_burst"), {});
        }
        std::array<int, kParallel> completed {};
        for (int i = 0; i < kParallel; ++i) {
            ASSERT_TRUE(waitForWrites(helpers[i], 1 + i % 3, completed[i]))
                << "batch " << batch << " helper " << i;
            helpers[i].kill();
        }
        for (int i = 0; i < kParallel; ++i) {
            ASSERT_TRUE(helpers[i].waitForFinished(5000));
            // Lines already in the pipe when the kill landed still count.
            completed[i] = readCompleted(helpers[i], completed[i]);
            // The kill must land inside the burst: after the first completed
            // write and before the last, or this test proves nothing.
            ASSERT_GE(completed[i], 1);
            ASSERT_LT(completed[i], kBurst) << "the burst ended before the kill";
            QFile file(dirs[i].filePath(QStringLiteral("Dorvik/shared_preferences.json")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            const auto json = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
            ASSERT_TRUE(json.is_object()) << text.left(80).constData();
            ASSERT_TRUE(json["seq"].is_number_integer());
            const int seq = json["seq"].get<int>();
            EXPECT_GE(seq, completed[i]) << "older than the last write reported";
            EXPECT_EQ(json["blob"], blobOf(seq));
        }
    }
}

} // namespace
