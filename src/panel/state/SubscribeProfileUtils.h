#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::panel {

// The URL rules of the managed panel profile: how two subscription URLs are compared, what a
// panel subscription URL looks like, and the parameters the panel expects on it.
struct SubscribeProfileUtils final {
    // The URL with "flag" set to "meta" (and "enc" set to "clx2" when the panel prefers encrypted
    // content); a text without a host is only trimmed; none for a blank text.
    static std::optional<QString> ensureMetaFlag(const std::optional<QString> &url, bool preferEncrypt);
    // Host (lower case), a port other than the scheme's default, path without one trailing "/" and
    // the raw query: the scheme, the user part and the fragment do not tell two subscriptions apart.
    static std::optional<QString> normalizeUrlForCompare(const std::optional<QString> &url);
    // As above without the query; none without a host.
    static std::optional<QString> normalizeUrlEndpoint(const std::optional<QString> &url);
    static bool isSameUrl(const std::optional<QString> &a, const std::optional<QString> &b);
    // A path that names a subscription, on one of `allowedHosts` when any are given.
    static bool isLikelyManagedPanelSubscribeUrl(const QString &url, const QStringList &allowedHosts = {});

    // The lower-cased host of a URL or bare host name; none when there is none.
    static std::optional<QString> extractHost(const std::optional<QString> &text);
    static std::optional<QString> normalizeHostForCompare(const QString &text);
};

} // namespace vantrel::panel
