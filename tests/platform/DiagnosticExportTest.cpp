/*
 * Checks the diagnostic export from the masking rules up to the finished zip. The masking tests
 * call the static functions directly with text and the values to hide; the fixture's tests append
 * to a log service, let it build the archive in memory, and unpack the bytes again to compare
 * entry names, order and contents. The log folder, the session list and the README must agree: the
 * README names the files that went in and counts the session's entries.
 */
#include "platform/DiagnosticArchive.h"
#include "platform/DiagnosticLogService.h"

#include "async/VirtualClock.h"
#include "support/TempDataDir.h"

#include <QCoroTask>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <zip.h>

#include <utility>

namespace vantrel::platform {
namespace {

// Entry names in archive order with their contents.
QList<std::pair<QString, QString>> unzip(const QByteArray &bytes)
{
    QList<std::pair<QString, QString>> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller, so `bytes` must stay alive until the archive is
    // closed.
    zip_source_t *source
        = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    // ZIP_CHECKCONS makes the open fail on an archive whose headers disagree, so a malformed
    // export does not pass as readable.
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        // The archive takes over the source only when the open succeeds; after a failure it must
        // be freed here. A null source is accepted.
        zip_source_free(source);
        ADD_FAILURE() << zip_error_strerror(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // `stat.size` is the unpacked size, so one read fills the whole buffer.
        QByteArray content(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        zip_file_t *file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries.append({QString::fromUtf8(stat.name), QString::fromUtf8(content)});
    }
    zip_close(archive);
    return entries;
}

QStringList names(const QList<std::pair<QString, QString>> &entries)
{
    QStringList out;
    for (const auto &entry : entries) {
        out.append(entry.first);
    }
    return out;
}

TEST(DiagnosticArchive, MasksSecretsAndPersonalData)
{
    // Values are trimmed before they are compared, so the two spellings of the panel host become
    // one. "abc" is dropped as too short, while "k y/1" with its five characters stays; the order
    // is that of first appearance.
    const QStringList values = DiagnosticArchive::prepareMaskValues(
        {QStringLiteral(" abc "), QStringLiteral("  panel.example.com "), QStringLiteral("panel.example.com"),
            QStringLiteral("k y/1")});
    EXPECT_EQ(values, QStringList({QStringLiteral("panel.example.com"), QStringLiteral("k y/1")}));

    struct Row {
        const char *name;
        QString input;
        QString masked;
    };
    // Each row goes through all the rules with the same two values. "k y/1" must also be found
    // percent-encoded, as k%20y%2F1. In the authorization row the scheme and the token are masked
    // separately, hence two marks; a bearer token alone keeps its scheme, rewritten with a capital
    // B. Hosts that are not among the values, such as sub.example.net, stay readable.
    const Row rows[] = {
        {"short values stay", u"abc ok"_qs, u"abc ok"_qs},
        {"value in both forms", u"GET https://panel.example.com/?q=k%20y%2F1 k y/1"_qs,
            u"GET https://<masked>/?q=<masked> <masked>"_qs},
        {"e-mail", u"user a.b+c@mail.example.org signed in"_qs, u"user <masked-email> signed in"_qs},
        {"authorization header", u"authorization: Bearer eyJ.abc-def"_qs,
            u"authorization: <masked> <masked>"_qs},
        {"bearer alone", u"sent bearer abc/def= ok"_qs, u"sent Bearer <masked> ok"_qs},
        {"query password", u"login?email=x&password=hunter2&remember=1"_qs,
            u"login?email=x&password=<masked>&remember=1"_qs},
        {"json secret", u"{\"auth_data\":\"xyz\",\"n\":1}"_qs, u"{\"auth_data\":\"<masked>\",\"n\":1}"_qs},
        {"subscription token",
            u"fetch https://sub.example.net/api/v1/client/subscribe?token=9f8e7d&flag=meta"_qs,
            u"fetch https://sub.example.net/api/v1/client/subscribe?token=<masked>&flag=meta"_qs},
        {"share link credential", u"import trojan://pa55word@node.example.net:443#HK"_qs,
            u"import trojan://<masked>@node.example.net:443#HK"_qs},
        {"landing proxy credentials", u"landing socks5 username=alice password: s3cret"_qs,
            u"landing socks5 username=<masked> password: <masked>"_qs},
        {"proxy uuid", u"vless uuid: 1b2c-3d4e"_qs, u"vless uuid: <masked>"_qs},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(DiagnosticArchive::sanitize(row.input, values), row.masked) << row.name;
    }
}

TEST(DiagnosticArchive, ProposedFileNameCarriesTheLocalTime)
{
    // The name depends on the moment of the call, so only its shape is compared. The time is
    // written with dashes in place of colons.
    static const QRegularExpression form(
        QStringLiteral(R"(^Dorvik_diagnostic_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.zip$)"));
    EXPECT_TRUE(form.match(DiagnosticLogService::exportFileName()).hasMatch());
}

class DiagnosticExportTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the log service goes before the clock, the paths
    // and the folder it was built from.
    vantrel::test::TempDataDir m_data;
    AppPath m_paths {m_data.filePath(QStringLiteral("support"))};
    async::VirtualClock m_clock;
    DiagnosticLogService m_log {m_paths, m_clock};
};

TEST_F(DiagnosticExportTest, ArchiveHoldsMaskedLogsInOrderAndAReadmeOfWhatIsThere)
{
    ASSERT_TRUE(
        m_data.write(QStringLiteral("Dorvik/logs/app.1.log"), "older token=abc123 from me@example.com\n"));
    // Still pending when the export starts: it must be written and exported.
    m_log.append(
        {model::LogLevel::info, u"panel https://panel.example.com/login"_qs, u"2026-12-14 10:00:00"_qs});

    // These entries are passed in directly and never appended to the log, so they may appear only
    // in current_session.log.
    const QList<model::Log> session {
        {model::LogLevel::warning, u"Bearer abc.def"_qs, u"2026-12-14 10:00:01"_qs},
        {model::LogLevel::info, u"second"_qs, u"2026-12-14 10:00:02"_qs}};
    // "xy" is too short to be masked; the panel host is the one value that takes effect.
    const ExportResult result
        = QCoro::waitFor(m_log.buildExportArchive(u"1.2.3"_qs, {u"panel.example.com"_qs, u"xy"_qs}, session));
    ASSERT_EQ(result.error, QString());

    const auto entries = unzip(result.archive);
    // The older log comes before the current one, so the archive reads in order of time.
    ASSERT_EQ(names(entries),
        QStringList({u"logs/app.1.log"_qs, u"logs/app.log"_qs, u"current_session.log"_qs, u"README.txt"_qs}));
    EXPECT_EQ(entries[0].second, u"older token=<masked> from <masked-email>\n");
    // Only the end is compared, because the session header with its changing process id and time
    // stands before the line.
    EXPECT_TRUE(entries[1].second.endsWith(u"[2026-12-14 10:00:00] [info] panel https://<masked>/login\n"));
    // Entries are joined by a line break with none after the last, and the token is masked here
    // just as in the log files.
    EXPECT_EQ(entries[2].second,
        u"Log(logLevel: LogLevel.warning, payload: Bearer <masked>, dateTime: "
        u"2026-12-14 10:00:01)\n"
        u"Log(logLevel: LogLevel.info, payload: second, dateTime: 2026-12-14 10:00:02)");

    // The export time is matched by shape, with six digits of a second's fraction. The count of 2
    // is the size of `session`, and the file list has app.log before app.1.log, the reverse of the
    // archive's order.
    static const QRegularExpression readme(
        QStringLiteral("^Dorvik 诊断日志导出 \\(v1\\.2\\.3\\)\n============================\n\n"
                       "导出时间 \\(UTC\\):  \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z\n"
                       "脱敏:           ✅ 已脱敏 \\(面板域名/订阅URL/email/token 已 mask\\)\n\n"
                       "文件说明:\n"
                       "  logs/app\\.log       当前最新的运行日志（持久化滚动写盘）\n"
                       "  logs/app\\.1\\.log     上一份历史\n"
                       "  current_session\\.log  本次启动 in-memory 缓冲（2 条）\n\n"
                       "客服 grep 示例:\n"
                       "  grep \"关键字\" logs/\\*\\.log\n$"));
    EXPECT_TRUE(readme.match(entries[3].second).hasMatch()) << entries[3].second.toStdString();
}

TEST_F(DiagnosticExportTest, NothingLoggedYet)
{
    // With no log file on disk the archive leaves out the logs entries, but current_session.log is
    // still there, empty, and the README lists it alone with a count of 0.
    const ExportResult result = QCoro::waitFor(m_log.buildExportArchive(u"1.0.0"_qs, {}, {}));
    ASSERT_EQ(result.error, QString());
    const auto entries = unzip(result.archive);
    ASSERT_EQ(names(entries), QStringList({u"current_session.log"_qs, u"README.txt"_qs}));
    EXPECT_EQ(entries[0].second, QString());
    EXPECT_TRUE(
        entries[1].second.contains(u"文件说明:\n  current_session.log  本次启动 in-memory 缓冲（0 条）\n"));
}

} // namespace
} // namespace vantrel::platform
