/*
 * Redacts the URLs inside free text and copies what stands between them unchanged. The log line is
 * that result behind a fixed prefix.
 */
#include "app/NoticeLog.h"

#include "platform/http/ProxyRule.h"

#include <QRegularExpression>
#include <QUrl>

namespace vantrel::app {

QString redactUrlsInText(const QString &text)
{
    static const QRegularExpression kUrl(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.-]*://[^\s"'<>]+)"));
    // Sentence punctuation right after a URL belongs to the sentence.
    static const QRegularExpression kTrailing(QStringLiteral(R"([.,;:!?)\]}]+$)"));
    QString out;
    qsizetype from = 0;
    auto matches = kUrl.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        QString found = match.captured();
        const auto trailing = kTrailing.match(found);
        const QString tail = trailing.hasMatch() ? trailing.captured() : QString();
        // A match ending in ")." has a tail of two characters, cut here so that it is not parsed
        // as part of the URL, and put back after the redacted form.
        found.chop(tail.size());
        out += QStringView(text).mid(from, match.capturedStart() - from);
        const QUrl url(found);
        // A match that QUrl rejects goes through urlOrigin instead of being copied as found.
        out += url.isValid() ? platform::http::redactedUrl(url) : platform::http::urlOrigin(url);
        out += tail;
        from = match.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString noticeLogLine(const QString &text)
{
    return QStringLiteral("message: ") + redactUrlsInText(text);
}

} // namespace vantrel::app
