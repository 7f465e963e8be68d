#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

namespace vantrel::panel {

// A share link split as a URL: "scheme://userinfo@host:port/path?query#fragment". The parts stay
// encoded, except the host (lower-cased, IPv6 brackets removed) and the form-decoded query.
struct ShareUrl {
    bool hasUserInfo = false;
    QString userInfo;
    QString host;
    // 0 when the link gives none.
    int port = 0;
    QString path;
    QHash<QString, QString> query;
    QString fragment;

    // Nothing when the text is no URL: no "://", a port that is not a number up to 65535, a
    // malformed query escape or a host with characters no host has.
    static std::optional<ShareUrl> parse(QStringView text);

    struct Authority {
        QString host;
        int port = 0;
    };
    // "host:port" or "[v6]:port".
    static std::optional<Authority> parseAuthority(QStringView text);
};

} // namespace vantrel::panel
