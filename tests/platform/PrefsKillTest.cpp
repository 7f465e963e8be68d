#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>

namespace {

std::string blobOf(int seq)
{
    return QString::number(seq).repeated(4000).toStdString();
}

// Reads what the helper printed until it has reported `count` completed
// writes (0: until it has started its burst).
bool waitForWrites(QProcess &process, int count)
{
    int completed = -1;
    while (completed < count) {
        if (!process.canReadLine() && !process.waitForReadyRead(5000)) {
            return false;
        }
        while (process.canReadLine()) {
            process.readLine();
            ++completed;
        }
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
        for (int i = 0; i < kParallel; ++i) {
            ASSERT_TRUE(waitForWrites(helpers[i], i % 3)) << "batch " << batch << " helper " << i;
            helpers[i].kill();
        }
        for (int i = 0; i < kParallel; ++i) {
            ASSERT_TRUE(helpers[i].waitForFinished(5000));
            QFile file(dirs[i].filePath(QStringLiteral("Dorvik/shared_preferences.json")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            const auto json = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
            ASSERT_TRUE(json.is_object()) << text.left(80).constData();
            ASSERT_TRUE(json["seq"].is_number_integer());
            const int seq = json["seq"].get<int>();
            EXPECT_GE(seq, i % 3);
            EXPECT_EQ(json["blob"], blobOf(seq));
        }
    }
}

} // namespace
