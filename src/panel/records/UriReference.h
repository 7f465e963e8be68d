#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vantrel::panel {

// The parts of a URI reference, split as the generic syntax does. Panel data
// carries share links whose bodies (encoded blobs, names in fragments) are
// not host names, so this keeps every part as written instead of letting a
// host-name validator rewrite or reject it; only the structure is checked.
struct UriReference {
    QString scheme; // as written; empty for a relative reference
    bool hasAuthority = false;
    QString userInfo;
    bool hasUserInfo = false;
    QString host; // IPv6 without brackets
    std::optional<int> port;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    // None when the text is not a URI reference: a bad scheme, a port that
    // is not a number, a broken percent escape, an unclosed IPv6 bracket,
    // blanks in the scheme or authority, or control characters anywhere.
    static std::optional<UriReference> parse(QStringView text);

    QString schemeLower() const { return scheme.toLower(); }
    // The value of the first query parameter `name`, percent-decoded.
    std::optional<QString> queryParameter(QStringView name) const;
    // Path segments, percent-decoded.
    QStringList pathSegments() const;
};

// UTF-8 percent-decoding; none on a broken escape or invalid UTF-8.
std::optional<QString> percentDecode(QStringView text);
// Percent-encodes every character except letters, digits and - _ . ! ~ * ' ( ).
QString encodeUriComponent(const QString &text);

} // namespace vantrel::panel
