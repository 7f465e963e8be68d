#pragma once

#include "model/FieldTable.h"

#include <QString>

namespace vantrel::platform::http {

// The outcome of an update check. A check that could not be made is never
// mistaken for "already the latest version".
struct UpdateCheck {
    enum class Outcome { update, upToDate, failed };

    Outcome outcome = Outcome::failed;
    // With `update`: "tag_name", "version", "body", "download_url" and "force_update".
    model::Json record;
    // With `failed`: why, in words for the log.
    QString reason;

    static UpdateCheck upToDate() { return UpdateCheck {Outcome::upToDate, {}, {}}; }
    static UpdateCheck failed(QString reason) { return UpdateCheck {Outcome::failed, {}, std::move(reason)}; }
};

// Negative, zero or positive as `a` is older than, equal to or newer than
// `b`: major, minor and patch as numbers (missing ones count as 0), then the
// build number after "+". Throws model::FormatError on a part that is not a
// number, such as a pre-release suffix.
int compareVersions(const QString &a, const QString &b);

// A usable http or https URL as text, or the empty text.
QString normalizeUpdateDownloadUrl(const model::Json &value);
// 1 when the value means "mandatory", else 0. A boolean true is not 1.
int normalizeForceUpdateValue(const model::Json &value);
// Forced only with a usable download URL; without one the update is optional.
bool shouldForceUpdate(const model::Json &record);

// Reads a feed document against the running version. The Windows entry of
// "platforms" wins over the root's version, notes and download URL; the
// mandatory flag is read from the root only. Throws model::FormatError on a
// value of the wrong kind or a version it cannot compare.
UpdateCheck evaluateUpdateFeed(const model::Json &feed, const QString &currentVersion);

// A short name of a JSON value's kind, for log lines.
QString jsonTypeName(const model::Json &value);

} // namespace vantrel::platform::http
