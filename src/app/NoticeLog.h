#pragma once

#include <QString>

namespace vantrel::app {

// The text with the user information, query and fragment of every URL in it left out.
QString redactUrlsInText(const QString &text);

// The log line of a shown notice: "message: " and its text with every URL redacted, since
// notices carry download failures whose URLs hold subscription tokens.
QString noticeLogLine(const QString &text);

} // namespace vantrel::app
