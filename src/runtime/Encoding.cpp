/*
 * Decodes Base64, UTF-8, percent escapes and URL queries, and writes bytes as lowercase hex.
 * Malformed input gives an empty optional, which decodeBase64OrThrow turns into a FormatError. The
 * loose Base64 variant rewrites its input to the standard form and passes it to decodeBase64,
 * while parseQuery runs names and values through percentDecode, which collects raw bytes and ends
 * in decodeUtf8. No state is kept between calls.
 */
#include "runtime/Encoding.h"

#include <QStringDecoder>

namespace vantrel::runtime {

namespace {

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0) {
        return std::nullopt;
    }
    // Only the last two characters can count as padding. An "=" further forward reaches
    // base64Value and gives -1, so "A===" is refused.
    qsizetype padding = 0;
    if (size > 0 && text[size - 1] == '=') {
        padding = (size > 1 && text[size - 2] == '=') ? 2 : 1;
    }
    QByteArray out;
    out.reserve(size / 4 * 3);
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < size - padding; ++i) {
        const int value = base64Value(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        // Each character adds 6 bits, and a byte leaves as soon as 8 are there: "TWE=" brings 18
        // bits, which give 'M', 'a' and 2 unused bits. Bits already written shift out at the top
        // of the unsigned buffer.
        buffer = (buffer << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    return out;
}

QByteArray decodeBase64OrThrow(QByteArrayView text, const char *what)
{
    auto decoded = decodeBase64(text);
    if (!decoded) {
        throw FormatError(std::string("Invalid Base64 text in ") + what);
    }
    return *decoded;
}

std::optional<QByteArray> decodeBase64Loose(QStringView text)
{
    QByteArray ascii;
    const QStringView trimmed = text.trimmed();
    ascii.reserve(trimmed.size() + 3);
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        if (u > 0x7f) {
            return std::nullopt;
        }
        ascii.append(u == '-' ? '+' : u == '_' ? '/' : char(u));
    }
    // Restores dropped padding: "TWE" becomes "TWE=". A single leftover character, as in "A",
    // grows to "A===", which decodeBase64 refuses.
    while (ascii.size() % 4 != 0) {
        ascii.append('=');
    }
    return decodeBase64(ascii);
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> percentDecode(QStringView text, bool plusIsSpace)
{
    if (!text.contains(u'%') && !(plusIsSpace && text.contains(u'+'))) {
        return text.toString();
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    // Marks the first character not yet copied. Plain stretches are written as UTF-8 and escapes
    // as single bytes, so a character spread over several escapes, such as "%C3%A9", comes
    // together only in the final decodeUtf8.
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) { bytes.append(text.mid(runStart, end - runStart).toUtf8()); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            flushRun(i);
            bytes.append(char(hi * 16 + lo));
            i += 2;
            runStart = i + 1;
        } else if (plusIsSpace && c == u'+') {
            flushRun(i);
            bytes.append(' ');
            runStart = i + 1;
        }
    }
    flushRun(text.size());
    return decodeUtf8(bytes);
}

std::optional<QHash<QString, QString>> parseQuery(QStringView rawQuery)
{
    QHash<QString, QString> out;
    for (const QStringView part : rawQuery.split(u'&')) {
        if (part.isEmpty()) {
            continue;
        }
        const qsizetype eq = part.indexOf(u'=');
        if (eq == 0) {
            continue;
        }
        // Without "=" the whole part is the name and the value is empty. Otherwise the first "="
        // splits, so "a=b=c" gives "a" the value "b=c".
        auto key = percentDecode(eq < 0 ? part : part.left(eq), true);
        auto value = eq < 0 ? std::optional<QString>(QString()) : percentDecode(part.mid(eq + 1), true);
        if (!key || !value) {
            return std::nullopt;
        }
        out.insert(*key, *value);
    }
    return out;
}

QString toLowerHex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

} // namespace vantrel::runtime
