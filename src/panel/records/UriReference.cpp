/*
 * Splits a URI reference into its parts and reads percent-encoded text out of them. parse first
 * checks escapes and control characters, then cuts the text from both ends: scheme, fragment,
 * query, authority, and what is left is the path. The parts are stored still encoded;
 * queryParameter and pathSegments split them on their separators first and decode each piece
 * afterwards, so an encoded separator never splits anything.
 */
#include "panel/records/UriReference.h"

#include <QStringDecoder>

#include <cctype>

namespace vantrel::panel {

namespace {

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool validScheme(QStringView scheme)
{
    if (scheme.isEmpty() || !isAsciiAlpha(scheme.front())) {
        return false;
    }
    for (const QChar c : scheme) {
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') {
            return false;
        }
    }
    return true;
}

bool validEscapes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
        if (c == u'%') {
            // Both hex digits must lie inside the text: "%41" passes with its last digit at i + 2
            // = 2 and size 3, while "%4" fails. Skipping them afterwards keeps "%2541" one escape
            // followed by plain "41".
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
        }
    }
    return true;
}

bool hasBlank(QStringView text)
{
    for (const QChar c : text) {
        if (c.isSpace()) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<UriReference> UriReference::parse(QStringView text)
{
    if (!validEscapes(text)) {
        return std::nullopt;
    }
    UriReference out;
    QStringView rest = text;

    // scheme ":" — only when the colon comes before any "/", "?" or "#".
    const qsizetype colon = rest.indexOf(u':');
    // Starts at the full length, so a text without delimiters accepts a colon anywhere. In "/a:b"
    // the slash at 0 precedes the colon at 2, and the whole text stays a path.
    qsizetype firstDelimiter = rest.size();
    for (const QChar d : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(d);
        if (at >= 0 && at < firstDelimiter) {
            firstDelimiter = at;
        }
    }
    if (colon >= 0 && colon < firstDelimiter) {
        const QStringView scheme = rest.first(colon);
        // A relative reference may not have a colon in its first segment.
        if (!validScheme(scheme)) {
            return std::nullopt;
        }
        out.scheme = scheme.toString();
        rest = rest.sliced(colon + 1);
    }

    // The fragment must go before the query, because a "?" after "#" belongs to the fragment:
    // "a?b#c?d" gives the query "b" and the fragment "c?d". A trailing "#" or "?" gives an empty
    // part, not none.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        out.fragment = rest.sliced(hash + 1).toString();
        rest = rest.first(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        out.query = rest.sliced(question + 1).toString();
        rest = rest.first(question);
    }

    if (rest.startsWith(u"//")) {
        out.hasAuthority = true;
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf(u'/');
        QStringView authority = slash >= 0 ? rest.first(slash) : rest;
        rest = slash >= 0 ? rest.sliced(slash) : QStringView();
        if (hasBlank(authority)) {
            return std::nullopt;
        }
        // The last "@" ends the user info, so "a@b@host" has the user info "a@b". It is removed
        // before the port search, since user info may hold colons too.
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
            out.hasUserInfo = true;
            out.userInfo = authority.first(at).toString();
            authority = authority.sliced(at + 1);
        }
        QStringView portText;
        bool hasPort = false;
        // Brackets are handled first because the colons of an IPv6 address would otherwise be
        // taken for a port separator. In "[::1]:443" the bracket closes at 4, so the host is the 3
        // characters from 1, and only ":" may follow.
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0) {
                return std::nullopt;
            }
            out.host = authority.sliced(1, close - 1).toString();
            const QStringView after = authority.sliced(close + 1);
            if (!after.isEmpty()) {
                if (after.front() != u':') {
                    return std::nullopt;
                }
                hasPort = true;
                portText = after.sliced(1);
            }
        } else if (const qsizetype portColon = authority.lastIndexOf(u':'); portColon >= 0) {
            out.host = authority.first(portColon).toString();
            hasPort = true;
            portText = authority.sliced(portColon + 1);
        } else {
            out.host = authority.toString();
        }
        // Catches brackets that did not form one enclosing pair, such as "a[b" or "[[::1]".
        if (out.host.contains(u'[') || out.host.contains(u']')) {
            return std::nullopt;
        }
        // An empty port, as in "host:", is accepted and leaves port unset. Digits are checked one
        // by one because toInt alone would also take a sign.
        if (hasPort && !portText.isEmpty()) {
            for (const QChar c : portText) {
                if (!isAsciiDigit(c)) {
                    return std::nullopt;
                }
            }
            bool ok = false;
            const int port = portText.toInt(&ok);
            if (!ok || port > 65535) {
                return std::nullopt;
            }
            out.port = port;
        }
    }
    out.path = rest.toString();
    return out;
}

std::optional<QString> UriReference::queryParameter(QStringView name) const
{
    if (!query) {
        return std::nullopt;
    }
    for (const QStringView pair : QStringView(*query).split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        const QStringView key = equals >= 0 ? pair.first(equals) : pair;
        QString decodedKey = key.toString();
        // Plus signs become spaces before decoding, so an escaped plus survives: "a+b%2Bc" reads
        // as "a b+c". A key that does not decode is compared undecoded.
        decodedKey.replace(u'+', u' ');
        if (percentDecode(decodedKey).value_or(decodedKey) != name) {
            continue;
        }
        // A name without "=" is present with an empty value, which differs from the none given for
        // a missing name.
        QString value = equals >= 0 ? pair.sliced(equals + 1).toString() : QString();
        value.replace(u'+', u' ');
        return percentDecode(value).value_or(value);
    }
    return std::nullopt;
}

QStringList UriReference::pathSegments() const
{
    QStringList out;
    QStringView body = path;
    if (body.startsWith(u'/')) {
        body = body.sliced(1);
    }
    if (body.isEmpty()) {
        return out;
    }
    // Empty segments are kept, so "/a//b/" gives "a", "", "b", "". Splitting before decoding keeps
    // "a%2Fb" one segment, "a/b".
    for (const QStringView segment : body.split(u'/')) {
        out.push_back(percentDecode(segment).value_or(segment.toString()));
    }
    return out;
}

std::optional<QString> percentDecode(QStringView text)
{
    if (!text.contains(u'%')) {
        return text.toString();
    }
    QByteArray bytes;
    // Escapes stand for UTF-8 bytes, not characters, so the bytes are collected first and decoded
    // together: "%C3%A9" is one letter.
    const QByteArray utf8 = text.toUtf8();
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size()) {
            return std::nullopt;
        }
        if (!std::isxdigit(static_cast<unsigned char>(utf8[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(utf8[i + 2]))) {
            return std::nullopt;
        }
        const int value = utf8.mid(i + 1, 2).toInt(nullptr, 16);
        bytes.append(char(value));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end, such as a lone "%C3", an error instead of
    // being held for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The QString type matters: decode returns a lazy result that converts on assignment, and
    // hasError must be asked after that.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

QString encodeUriComponent(const QString &text)
{
    // A space becomes "%20" and a plus "%2B", so queryParameter reads both back unchanged.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()"));
}

} // namespace vantrel::panel
