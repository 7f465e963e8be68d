#include <QElapsedTimer>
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

constexpr int kBurst = 1000; // the helper's number of states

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
        // Each helper is killed as soon as it has reported its first few
        // writes, watching all of them at once: waiting on them one by one
        // would let the later ones finish their burst before their kill.
        std::array<int, kParallel> completed {};
        std::array<bool, kParallel> killed {};
        int running = kParallel;
        QElapsedTimer waited;
        waited.start();
        while (running > 0 && waited.elapsed() < 30000) {
            for (int i = 0; i < kParallel; ++i) {
                if (killed[i]) {
                    continue;
                }
                helpers[i].waitForReadyRead(1);
                completed[i] = readCompleted(helpers[i], completed[i]);
                if (completed[i] >= 1 + i % 3) {
                    helpers[i].kill();
                    killed[i] = true;
                    --running;
                }
            }
        }
        ASSERT_EQ(running, 0) << "batch " << batch << ": helpers that never reported their writes";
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
