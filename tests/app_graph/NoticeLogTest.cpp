/*
 * Checks how a notice's text becomes a log line: once by calling noticeLogLine on fixed inputs,
 * and once through the whole graph, where a notice raised with no shell attached must reach the
 * in-memory log already redacted.
 */
#include "GraphFixture.h"

#include "app/NoticeLog.h"

using namespace vantrel::app;

namespace {

TEST(NoticeLog, UrlsLoseTheirQueryAndUserInformation)
{
    const struct {
        QString text;
        QString line;
    } cases[] = {
        {QStringLiteral("Download failed: https://panel.example/api/v1/client/subscribe?token=abc123"),
            QStringLiteral("message: Download failed: https://panel.example/api/v1/client/subscribe")},
        {QStringLiteral("fetch (http://user:pw@10.0.0.1:8080/sub?t=1#frag), retry."),
            QStringLiteral("message: fetch (http://10.0.0.1:8080/sub), retry.")},
        {QStringLiteral("two: https://a.example/x?k=1 and socks5://u:p@b.example:1080"),
            QStringLiteral("message: two: https://a.example/x and socks5://b.example:1080")},
        {QStringLiteral("no address here: token=abc"), QStringLiteral("message: no address here: token=abc")},
    };
    // Punctuation after an address survives the cut, so "?t=1#frag), retry." leaves "), retry.",
    // while token=abc outside a URL stays as it is.
    for (const auto &c : cases) {
        EXPECT_EQ(noticeLogLine(c.text), c.line) << c.text.toStdString();
    }
}

TEST(NoticeLog, NoticesWithoutAShellAreLoggedRedacted)
{
    vantrel::app::test::GraphFixture f;
    f.load();
    f.graph->globalState().showNotifier(
        QStringLiteral("Update failed: https://panel.example/s?token=tok-9f"));
    EXPECT_EQ(f.logLines(QStringLiteral("Update failed")),
        QStringList {QStringLiteral("[APP] message: Update failed: https://panel.example/s")});
    // Searching for the token alone covers every log line, not just the one that carries the
    // notice.
    EXPECT_TRUE(f.logLines(QStringLiteral("tok-9f")).isEmpty());
}

} // namespace
