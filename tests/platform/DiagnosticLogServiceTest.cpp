/*
 * Checks how log entries travel from memory to app.log: they wait in a pending list until a timer
 * or an explicit flush hands them over as one batch, which is appended to the file and may then
 * cause a rotation. Time comes from a virtual clock, so timers fire only when a test advances it.
 * The disk write finishes separately, so a test must settle before it reads the file.
 */
#include "platform/DiagnosticLogService.h"

#include "async/VirtualClock.h"
#include "support/TempDataDir.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

// The fixed date makes every line's text and length predictable.
model::Log entry(const QString &payload, model::LogLevel level = model::LogLevel::info)
{
    return {level, payload, QStringLiteral("2026-12-14 10:00:00")};
}

// The file's form of an entry made by entry() above.
QString line(const QString &payload, const char *level = "info")
{
    return u"[2026-12-14 10:00:00] [" + QLatin1String(level) + u"] " + payload + u'\n';
}

class DiagnosticLogTest : public ::testing::Test {
protected:
    QString logFile(const QString &name = QStringLiteral("app.log")) const
    {
        return m_data.filePath(u"Dorvik/logs/" + name);
    }
    QString read(const QString &name = QStringLiteral("app.log")) const
    {
        return QString::fromUtf8(m_data.read(u"Dorvik/logs/" + name));
    }
    // Lets a write that a timer started finish.
    void settle() { ASSERT_EQ(QCoro::waitFor(m_log.flush()), QString()); }
    // A test may end while a timer's batch is still being written on a
    // worker: it must finish before the service and its folder go.
    void TearDown() override { QCoro::waitFor(m_log.flush()); }

    vantrel::test::TempDataDir m_data;
    AppPath m_paths {m_data.filePath(QStringLiteral("support"))};
    async::VirtualClock m_clock;
    DiagnosticLogService m_log {m_paths, m_clock};
};

TEST_F(DiagnosticLogTest, KeepsTheLast2000LinesBehindOneSessionHeader)
{
    // The clock stands still here, so no timer empties the list and all 2001 entries meet the cap
    // of 2000: entry "1" is dropped.
    for (int i = 1; i <= 2001; ++i) {
        m_log.append(entry(QString::number(i)));
    }
    settle();
    m_log.append(entry(QStringLiteral("later")));
    settle();

    QStringList lines = read().split(u'\n');
    ASSERT_EQ(lines.size(), 1 + 2000 + 1 + 1); // header, the batch, "later", final empty
    static const QRegularExpression header(QStringLiteral(
        R"(^===== session Dorvik \| \S+ .+ \| pid=\d+ \| @ \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z =====$)"));
    EXPECT_TRUE(header.match(lines[0]).hasMatch()) << lines[0].toStdString();
    // The split took the line breaks away, so one is put back to compare with line(). The batch
    // fills indexes 1 to 2000, with "2" first and "2001" last.
    EXPECT_EQ(lines[1] + u'\n', line(QStringLiteral("2")));
    EXPECT_EQ(lines[2000] + u'\n', line(QStringLiteral("2001")));
    EXPECT_EQ(lines[2001] + u'\n', line(QStringLiteral("later")));
}

TEST_F(DiagnosticLogTest, RoutineLinesWaitTwoSecondsWarningsAHundredMilliseconds)
{
    m_log.append(entry(QStringLiteral("routine")));
    m_clock.advance(1900ms);
    m_log.append(entry(QStringLiteral("more")));
    m_clock.advance(99ms);
    EXPECT_EQ(m_log.pendingCount(), 2);
    // The 2-second timer is not pushed back by later lines.
    m_clock.advance(1ms);
    // The list empties as soon as the timer fires; the text may not be on disk until settle()
    // returns.
    EXPECT_EQ(m_log.pendingCount(), 0);
    settle();
    EXPECT_TRUE(read().endsWith(line(QStringLiteral("routine")) + line(QStringLiteral("more"))));

    // "quiet" alone would wait until 2000 ms. The warning at 1000 ms brings the flush forward to
    // 1100 ms and takes the earlier line along, in order.
    m_log.append(entry(QStringLiteral("quiet")));
    m_clock.advance(1000ms);
    m_log.append(entry(QStringLiteral("loud"), model::LogLevel::warning));
    m_log.append(entry(QStringLiteral("louder"), model::LogLevel::error));
    m_clock.advance(99ms);
    EXPECT_EQ(m_log.pendingCount(), 3);
    m_clock.advance(1ms);
    EXPECT_EQ(m_log.pendingCount(), 0);
    settle();
    EXPECT_TRUE(read().endsWith(line(QStringLiteral("quiet")) + line(QStringLiteral("loud"), "warning")
        + line(QStringLiteral("louder"), "error")));

    // The cancelled 2-second timer must not fire into a later batch.
    m_log.append(entry(QStringLiteral("next")));
    // The old timer would have been due 900 ms after the early flush, well within this step, and
    // would have emptied the list.
    m_clock.advance(1999ms);
    EXPECT_EQ(m_log.pendingCount(), 1);
}

TEST_F(DiagnosticLogTest, ABacklogOfAThousandLinesFlushesPromptly)
{
    // 999 lines still wait for the 2-second timer after 100 ms. The thousandth shortens the wait
    // to another 100 ms, though every line is only info.
    for (int i = 0; i < 999; ++i) {
        m_log.append(entry(QStringLiteral("x")));
    }
    m_clock.advance(100ms);
    EXPECT_EQ(m_log.pendingCount(), 999);
    m_log.append(entry(QStringLiteral("x")));
    m_clock.advance(100ms);
    EXPECT_EQ(m_log.pendingCount(), 0);
}

TEST_F(DiagnosticLogTest, RotatesOnlyAboveOneMebibyte)
{
    ASSERT_TRUE(m_data.write(QStringLiteral("Dorvik/logs/app.1.log"), "one\n"));
    ASSERT_TRUE(m_data.write(QStringLiteral("Dorvik/logs/app.2.log"), "two\n"));
    m_log.append(entry(QStringLiteral("A")));
    settle();

    // Top app.log up to exactly 1 MiB: no rotation yet.
    const qint64 room = DiagnosticLogService::kRotateAbove - QFileInfo(logFile()).size();
    // An empty payload gives the line's fixed cost in bytes. The filler is plain ASCII, one byte
    // per character, so the file ends exactly at the limit.
    const qint64 overhead = line(QString()).toUtf8().size();
    m_log.append(entry(QString(room - overhead, u'B')));
    settle();
    ASSERT_EQ(QFileInfo(logFile()).size(), DiagnosticLogService::kRotateAbove);
    EXPECT_EQ(read(QStringLiteral("app.1.log")), u"one\n");

    const QString full = read();
    // The batch is written first and the size checked afterwards, so "C" ends up in the rotated
    // file and app.log is gone until the next batch. The old app.1.log moves to app.2.log,
    // replacing "two".
    m_log.append(entry(QStringLiteral("C")));
    settle();
    EXPECT_FALSE(QFile::exists(logFile()));
    EXPECT_EQ(read(QStringLiteral("app.1.log")), full + line(QStringLiteral("C")));
    EXPECT_EQ(read(QStringLiteral("app.2.log")), u"one\n");

    // The next batch starts a fresh file without a second header.
    m_log.append(entry(QStringLiteral("D")));
    settle();
    EXPECT_EQ(read(), line(QStringLiteral("D")));
}

TEST_F(DiagnosticLogTest, AFailedBatchIsReportedAndDropped)
{
    // A folder in the file's place makes the write fail.
    ASSERT_TRUE(QDir().mkpath(logFile()));
    m_log.append(entry(QStringLiteral("lost")));
    EXPECT_NE(QCoro::waitFor(m_log.flush()), QString());

    ASSERT_TRUE(QDir(logFile()).removeRecursively());
    m_log.append(entry(QStringLiteral("kept")));
    settle();
    // "lost" is not tried again. The session header went with the failed batch too, so the new
    // file holds just this line.
    EXPECT_EQ(read(), line(QStringLiteral("kept")));
}

} // namespace
} // namespace vantrel::platform
