/*
 * Produces ids, random text, locales, labels and time texts, and reads file names out of header
 * values. The functions keep no state between calls, but for one constant pattern. The longest
 * path is getFileNameForDisposition: parseHeaderParameters splits the header, then
 * percentDecodeUtf8 decodes the extended name and throws DecodeError on malformed input, which
 * goes through to the caller.
 */
#include "util/Utils.h"

#include "util/MicroDateTime.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <chrono>
#include <random>

namespace vantrel::util {

QLocale LocaleSpec::toLocale() const
{
    QString name = languageCode;
    // Empty parts are skipped together with their underscore, so zh and CN give zh_CN.
    if (!scriptCode.isEmpty()) {
        name += u'_' + scriptCode;
    }
    if (!countryCode.isEmpty()) {
        name += u'_' + countryCode;
    }
    return QLocale(name);
}

namespace Utils {

namespace {

// Ids and test text need no cryptographic quality; a fresh generator per call
// keeps the helpers free of shared state.
std::mt19937_64 freshGenerator()
{
    std::random_device device;
    std::seed_seq seed {device(), device(), device(), device()};
    return std::mt19937_64(seed);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// Strict percent-decoding: a stray "%" is an error rather than kept text.
QString percentDecodeUtf8(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            bytes += text.mid(i, 1).toUtf8();
            continue;
        }
        // Both hex digits have to be present: "%41" passes, while a text ending in "%4" throws.
        if (i + 2 >= text.size()) {
            throw DecodeError("Illegal percent encoding in URI");
        }
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            throw DecodeError("Illegal percent encoding in URI");
        }
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    // Decoded only once all bytes are collected, because one character may span several escapes:
    // %C3%A9 is a single é.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder(bytes);
    if (decoder.hasError()) {
        throw DecodeError("Invalid UTF-8 in percent encoding");
    }
    return decoded;
}

struct Parameter {
    QString name;
    // Empty when the parameter has no equals sign, as opposed to an empty text after one.
    std::optional<QString> value;
};

// Header value with parameters: main value, then "; name=value" pairs, where
// a value may be a quoted string with backslash escapes.
std::vector<Parameter> parseHeaderParameters(QStringView value)
{
    std::vector<Parameter> params;
    qsizetype pos = value.indexOf(u';');
    if (pos < 0) {
        return params;
    }
    ++pos;
    const qsizetype n = value.size();
    while (pos < n) {
        while (pos < n && (value[pos] == u' ' || value[pos] == u'\t' || value[pos] == u';')) {
            ++pos;
        }
        const qsizetype nameStart = pos;
        while (pos < n && value[pos] != u'=' && value[pos] != u';') {
            ++pos;
        }
        Parameter p;
        // Lower-cased so that lookups ignore the case the sender used.
        p.name = value.mid(nameStart, pos - nameStart).trimmed().toString().toLower();
        if (pos < n && value[pos] == u'=') {
            ++pos;
            while (pos < n && (value[pos] == u' ' || value[pos] == u'\t')) {
                ++pos;
            }
            QString v;
            if (pos < n && value[pos] == u'"') {
                ++pos;
                while (pos < n && value[pos] != u'"') {
                    // Drops the backslash and takes the next character as it is, so an escaped
                    // quote does not end the value.
                    if (value[pos] == u'\\' && pos + 1 < n) {
                        ++pos;
                    }
                    v += value[pos];
                    ++pos;
                }
                ++pos; // closing quote
                // Skips whatever stands between the closing quote and the next semicolon. If the
                // quote was never closed, pos is already n + 1, which the pos < n tests handle.
                while (pos < n && value[pos] != u';') {
                    ++pos;
                }
            } else {
                const qsizetype start = pos;
                while (pos < n && value[pos] != u';') {
                    ++pos;
                }
                v = value.mid(start, pos - start).trimmed().toString();
            }
            p.value = v;
        }
        if (!p.name.isEmpty()) {
            params.push_back(std::move(p));
        }
    }
    return params;
}

} // namespace

QString id()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The letters tell apart ids made in the same microsecond, by chance rather than by a check.
    QString out = QString::number(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    auto gen = freshGenerator();
    std::uniform_int_distribution<int> letter(0, 25);
    for (int i = 0; i < 8; ++i) {
        out += QChar(u'a' + letter(gen));
    }
    return out;
}

QString uuidV4()
{
    auto gen = freshGenerator();
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char bytes[16];
    for (auto &b : bytes) {
        b = static_cast<unsigned char>(byte(gen));
    }
    // Sets the version and variant bits that mark a random UUID: 0xAB becomes 0x4B here, and byte
    // 8 always ends up between 0x80 and 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += u'-';
        }
        out += QChar(hex[bytes[i] >> 4]);
        out += QChar(hex[bytes[i] & 0x0F]);
    }
    return out;
}

std::optional<LocaleSpec> getLocaleForString(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    const QStringList parts = text->split(u'_');
    switch (parts.size()) {
    case 1:
        return LocaleSpec {parts[0], {}, {}};
    case 2:
        // With two parts the second is the country, as in en_US; a script is read only from three,
        // as in zh_Hans_CN.
        return LocaleSpec {parts[0], {}, parts[1]};
    case 3:
        return LocaleSpec {parts[0], parts[1], parts[2]};
    default:
        return std::nullopt;
    }
}

std::optional<QString> getFileNameForDisposition(const std::optional<QString> &value)
{
    if (!value) {
        return std::nullopt;
    }
    const auto params = parseHeaderParameters(*value);
    auto find = [&params](QStringView name) -> const Parameter * {
        for (const auto &p : params) {
            if (p.name == name) {
                return &p;
            }
        }
        return nullptr;
    };
    // The extended form wins over the plain one wherever it stands in the header. Its text follows
    // the two quotes: UTF-8''a%20b.txt gives "a b.txt". The charset before them is not looked at;
    // the bytes are read as UTF-8. Without the two quotes the plain name is used.
    if (const Parameter *extended = find(u"filename*"); extended && extended->value) {
        const QStringList pieces = extended->value->split(QStringLiteral("''"));
        if (pieces.size() >= 2) {
            return percentDecodeUtf8(pieces[1]);
        }
    }
    if (const Parameter *plain = find(u"filename")) {
        return plain->value;
    }
    return std::nullopt;
}

QString getOverwriteLabel(const QString &label)
{
    static const QRegularExpression trailing(QStringLiteral("\\((\\d+)\\)$"));
    const QRegularExpressionMatch match = trailing.match(label);
    if (!match.hasMatch()) {
        return label + QStringLiteral("(1)");
    }
    // Counted on the digits themselves: a stored label may carry a copy
    // number of any length, and no label may make saving a profile fail.
    QString digits = match.captured(1);
    // Adds one by hand from the right, turning nines into zeros until a digit can grow: (19)
    // becomes (20). When all were nines, a 1 goes in front: (99) becomes (100).
    qsizetype i = digits.size() - 1;
    while (i >= 0 && digits[i] == u'9') {
        digits[i] = u'0';
        --i;
    }
    if (i < 0) {
        digits.prepend(u'1');
    } else {
        digits[i] = QChar(digits[i].unicode() + 1);
    }
    return label.left(match.capturedStart(0)) + u'(' + digits + u')';
}

QString getDateStringLast2(qint64 value)
{
    const QString padded = u'0' + QString::number(value);
    return padded.right(2);
}

QString getTimeText(std::optional<qint64> milliseconds)
{
    if (!milliseconds || *milliseconds <= 0) {
        return QStringLiteral("00:00:00");
    }
    const qint64 totalSeconds = *milliseconds / 1000;
    const qint64 totalMinutes = totalSeconds / 60;
    const qint64 hours = totalMinutes / 60;
    // Each step takes out what the larger unit holds: 3661000 ms are 61 minutes, so 1 hour, 1
    // minute and 1 second, shown as 01:01:01.
    const qint64 minutes = totalMinutes - 60 * hours;
    const qint64 seconds = totalSeconds - 60 * totalMinutes;
    QString hourText = QString::number(hours);
    if (hourText.size() < 2) {
        hourText.prepend(u'0');
    }
    // From 100 hours on the seconds are left out: 360300000 ms read 100:05.
    if (hours > 99) {
        return hourText + u':' + getDateStringLast2(minutes);
    }
    return hourText + u':' + getDateStringLast2(minutes) + u':' + getDateStringLast2(seconds);
}

QString generateRandomString()
{
    static constexpr char16_t ascii[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    auto gen = freshGenerator();
    const int length = 20 + std::uniform_int_distribution<int>(0, 180)(gen);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> asciiIndex(0, 61);
    std::uniform_int_distribution<int> cjk(0, 20901);
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        // The index stops at 61 to leave out the array's closing null; the other branch covers
        // U+4E00 to U+9FA5, where each character is one QChar.
        out += coin(gen) == 1 ? QChar(ascii[asciiIndex(gen)]) : QChar(char16_t(0x4E00 + cjk(gen)));
    }
    return out;
}

QString logFile()
{
    // The name follows the local date, so a call after midnight gives a new one.
    return QStringLiteral("Dorvik_") + MicroDateTime::nowLocal().toStandardText().left(10)
        + QStringLiteral(".log");
}

QKeyCombination controlSingleActivator()
{
    // Qt maps ControlModifier to the Command key on macOS by default, so this is Command+W there.
    return QKeyCombination(Qt::ControlModifier, Qt::Key_W);
}

} // namespace Utils
} // namespace vantrel::util
