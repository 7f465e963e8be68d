#include "support/TempDataDir.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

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
    const QString helper = QStringLiteral(VANTREL_BIN_DIR "/platform_prefs_burst");
    for (int run = 0; run < 50; ++run) {
        vantrel::test::TempDataDir data;
        // State 0 is on disk before the burst, so even a kill before the
        // first write completes leaves a state to find.
        const std::string blob0(4000, '0');
        ASSERT_TRUE(data.write(QStringLiteral("Dorvik/shared_preferences.json"),
            QByteArray::fromStdString(nlohmann::json {{"seq", 0}, {"blob", blob0}}.dump())));

        QProcess process;
        process.start(helper, {});
        ASSERT_TRUE(waitForWrites(process, run % 6)) << "run " << run;
        process.kill();
        ASSERT_TRUE(process.waitForFinished(5000));

        const QByteArray text = data.read(QStringLiteral("Dorvik/shared_preferences.json"));
        const auto json = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        ASSERT_TRUE(json.is_object()) << "run " << run << ": " << text.left(80).constData();
        ASSERT_TRUE(json["seq"].is_number_integer()) << "run " << run;
        const int seq = json["seq"].get<int>();
        EXPECT_GE(seq, run % 6) << "run " << run;
        EXPECT_EQ(json["blob"], QString::number(seq).repeated(4000).toStdString()) << "run " << run;
    }
}

} // namespace
