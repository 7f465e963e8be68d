/*
 * Turns the body of a subscription response into plain bytes, decrypting it when it is recognised
 * as encrypted. maybeDecryptResponseData decides by marker, media type or shape of the data: plain
 * data is merely converted by dataToBytes, while encrypted data becomes a JSON envelope in
 * payloadFromData and goes on to decryptClx2Payload. There the metadata, expiry, key id and token
 * hash are checked, a content key is derived from a master key with HKDF, and AES-256-GCM opens
 * the text. Refusals throw SubscribeDecryptException; malformed Base64, UTF-8 or JSON throws
 * FormatError.
 */
#include "runtime/SubscribeContentDecryptor.h"

#include "async/Clock.h"
#include "runtime/BuildSettings.h"
#include "runtime/Crypto.h"
#include "runtime/Encoding.h"

#include <QUrl>

#include <cmath>

namespace vantrel::runtime {

namespace {

constexpr qint64 kExpiryGraceSeconds = 300;
constexpr qsizetype kEnvelopeNonceSize = 12;
constexpr char kMarker[] = "clx2";
constexpr char kMediaType[] = "application/vnd.quorvex.subscribe+json";
constexpr char kAlgorithm[] = "AES-256-GCM";
constexpr char kKdf[] = "HKDF-SHA256";
// Goes into the key derivation, so it must equal the sender's prefix byte for byte. Any difference
// derives another key, and the tag check fails.
constexpr char kInfoPrefix[] = "quorvex-subscribe-v2|";

using Json = nlohmann::ordered_json;

[[noreturn]] void failDecrypt(const std::string &message)
{
    throw SubscribeDecryptException(message);
}

[[noreturn]] void missing(const char *key)
{
    failDecrypt(std::string("Missing encrypted subscribe field: ") + key);
}

// Integers may come as whole numbers, as numbers with a fraction (cut) or as decimal text.
qint64 readInteger(const Json &envelope, const char *key)
{
    const auto it = envelope.find(key);
    if (it == envelope.end()) {
        missing(key);
    }
    if (it->is_number_integer()) {
        // is_number_integer holds for unsigned values too, and one above the signed maximum would
        // turn negative in get<qint64>, so it is refused first.
        if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            missing(key);
        }
        return it->get<qint64>();
    }
    if (it->is_number_float()) {
        // Cuts towards zero: 2.9 becomes 2 and -2.9 becomes -2. NaN, infinity and magnitudes above
        // 9.0e15 are refused, which keeps the cast to qint64 in range.
        const double value = std::trunc(it->get<double>());
        if (!std::isfinite(value) || std::fabs(value) > 9.0e15) {
            missing(key);
        }
        return qint64(value);
    }
    if (it->is_string()) {
        bool ok = false;
        // Blanks around the number are allowed, but the rest must be a whole decimal number: " 17
        // " gives 17, while "17.5" and "0x11" end as a missing field.
        const qint64 value = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok) {
            return value;
        }
    }
    missing(key);
}

std::string readText(const Json &envelope, const char *key)
{
    const auto it = envelope.find(key);
    if (it == envelope.end() || !it->is_string() || it->get_ref<const std::string &>().empty()) {
        missing(key);
    }
    return it->get<std::string>();
}

bool isByteList(const Json &value)
{
    if (!value.is_array()) {
        return false;
    }
    for (const auto &item : value) {
        // The integer test comes first so that 1.0 does not pass as a byte. An empty array passes
        // as a list of no bytes.
        if (!item.is_number_integer() || item.get<qint64>() < 0 || item.get<qint64>() > 255) {
            return false;
        }
    }
    return true;
}

QByteArray byteListToBytes(const Json &value)
{
    QByteArray out;
    out.reserve(qsizetype(value.size()));
    for (const auto &item : value) {
        out.append(char(item.get<int>()));
    }
    return out;
}

bool looksLikeClx2Payload(const SubscribeData &data)
{
    // Only an already parsed JSON object can be recognised by its shape. Bytes and text are not
    // looked into, so for them the marker or the media type has to tell.
    const Json *json = std::get_if<Json>(&data);
    if (!json || !json->is_object()) {
        return false;
    }
    const auto v = json->find("v");
    const auto alg = json->find("alg");
    const auto kdf = json->find("kdf");
    // Comparing as double lets both 2 and 2.0 match. The text "2" does not match here, although
    // readInteger would accept it once the payload is treated as encrypted.
    return v != json->end() && v->is_number() && v->get<double>() == 2.0 && alg != json->end()
        && *alg == kAlgorithm && kdf != json->end() && *kdf == kKdf && json->contains("ct")
        && json->contains("tag");
}

bool isEncryptedResponse(
    const std::optional<QString> &mediaType, const SubscribeData &data, const std::optional<QString> &marker)
{
    // A matching marker settles the question without a look at the data, so a plain body that
    // comes with it ends in an error and is not passed through.
    if (marker && marker->trimmed().toLower() == QLatin1String(kMarker)) {
        return true;
    }
    // A matching start is enough, so parameters after the type, such as "; charset=utf-8", do not
    // get in the way.
    if (mediaType && mediaType->trimmed().toLower().startsWith(QLatin1String(kMediaType))) {
        return true;
    }
    return looksLikeClx2Payload(data);
}

QByteArray dataToBytes(const SubscribeData &data)
{
    if (std::holds_alternative<std::monostate>(data)) {
        return {};
    }
    if (const auto *bytes = std::get_if<QByteArray>(&data)) {
        return *bytes;
    }
    if (const auto *text = std::get_if<QString>(&data)) {
        return text->toUtf8();
    }
    // A JSON string gives its UTF-8 bytes and a list such as [72, 105] gives "Hi"; every other
    // kind, objects included, is refused.
    const Json &json = std::get<Json>(data);
    if (json.is_string()) {
        return QByteArray::fromStdString(json.get<std::string>());
    }
    if (isByteList(json)) {
        return byteListToBytes(json);
    }
    failDecrypt(std::string("Unsupported subscribe data type: ") + json.type_name());
}

// An object is taken as it is, while the other forms are reduced to text and parsed. Data holding
// std::monostate leaves the text empty, which the parser rejects, so it ends as a FormatError.
Json payloadFromData(const SubscribeData &data)
{
    QString text;
    if (const auto *bytes = std::get_if<QByteArray>(&data)) {
        auto decoded = decodeUtf8(*bytes);
        if (!decoded) {
            throw FormatError("Invalid UTF-8 in the encrypted subscribe payload");
        }
        text = *decoded;
    } else if (const auto *string = std::get_if<QString>(&data)) {
        text = *string;
    } else if (const auto *json = std::get_if<Json>(&data)) {
        if (json->is_object()) {
            return *json;
        }
        if (json->is_string()) {
            text = QString::fromStdString(json->get<std::string>());
        } else if (isByteList(*json)) {
            auto decoded = decodeUtf8(byteListToBytes(*json));
            if (!decoded) {
                throw FormatError("Invalid UTF-8 in the encrypted subscribe payload");
            }
            text = *decoded;
        } else {
            failDecrypt(std::string("Unsupported encrypted subscribe data type: ") + json->type_name());
        }
    }
    Json parsed;
    try {
        parsed = Json::parse(text.toStdString());
    } catch (const Json::exception &error) {
        throw FormatError(error.what());
    }
    if (!parsed.is_object()) {
        failDecrypt("Invalid encrypted subscribe payload");
    }
    return parsed;
}

QByteArray bytesOf(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

QByteArray base64UrlField(const Json &envelope, const char *key)
{
    const std::string text = readText(envelope, key);
    auto decoded = decodeBase64Loose(QString::fromStdString(text));
    if (!decoded) {
        throw FormatError(std::string("Invalid Base64 text in ") + key);
    }
    return *decoded;
}

} // namespace

SubscribeContentDecryptor::SubscribeContentDecryptor(MasterKeys masterKeys, const async::Clock &clock)
    : m_masterKeys(std::move(masterKeys))
    , m_clock(clock)
{
}

SubscribeContentDecryptor SubscribeContentDecryptor::fromBuildSettings(const async::Clock &clock)
{
    return SubscribeContentDecryptor(
        parseMasterKeys(QString::fromLatin1(build::kSubscribeMasterKeys)), clock);
}

SubscribeContentDecryptor::MasterKeys SubscribeContentDecryptor::parseMasterKeys(const QString &setting)
{
    MasterKeys keys;
    // Doubled or trailing commas are skipped, but one malformed entry, even one of only blanks,
    // refuses the whole setting.
    for (const QString &entry : setting.split(u',', Qt::SkipEmptyParts)) {
        // The first "=" splits, so padding at the end of the Base64 text stays with the key.
        // Without any "=" eq is -1, key stays empty and the check below throws.
        const qsizetype eq = entry.indexOf(u'=');
        const QString id = entry.left(eq).trimmed();
        std::optional<QByteArray> key;
        if (eq > 0 && !id.isEmpty()) {
            key = decodeBase64(entry.mid(eq + 1).trimmed().toLatin1());
        }
        if (!key || key->size() != 32) {
            throw std::invalid_argument("a subscribe master key must be given as id=Base64 of 32 bytes");
        }
        keys.insert(id, *key);
    }
    return keys;
}

std::optional<QString> SubscribeContentDecryptor::encryptionMarker(const QStringList &headerValues)
{
    // Two passes let the known marker win wherever it stands: "x" followed by " CLX2 " gives
    // "clx2". Failing that, the first value that is not blank is returned as it came, and
    // isEncryptedResponse will not match it.
    for (const QString &value : headerValues) {
        if (value.trimmed().toLower() == QLatin1String(kMarker)) {
            return QString::fromLatin1(kMarker);
        }
    }
    for (const QString &value : headerValues) {
        if (!value.trimmed().isEmpty()) {
            return value;
        }
    }
    return std::nullopt;
}

QByteArray SubscribeContentDecryptor::maybeDecryptResponseData(const std::optional<QString> &mediaType,
    const SubscribeData &data, const std::optional<QString> &marker, const QString &subscriptionUrl) const
{
    if (!isEncryptedResponse(mediaType, data, marker)) {
        return dataToBytes(data);
    }
    return decryptClx2Payload(payloadFromData(data), subscriptionUrl);
}

// A missing token is not reported: an invalid URL, a malformed query or an absent parameter leaves
// token empty, and the result is the hash of empty input. The hash comes as 64 lowercase hex
// digits.
QString SubscribeContentDecryptor::tokenHashFromUrl(const QString &subscriptionUrl)
{
    QString token;
    const QUrl url(subscriptionUrl, QUrl::TolerantMode);
    if (url.isValid()) {
        // The query is taken still encoded because parseQuery splits at "&" before it decodes. In
        // a decoded query, a "%26" inside the token would already be "&" and cut it short.
        const auto query = parseQuery(url.query(QUrl::FullyEncoded));
        if (query) {
            token = query->value(QStringLiteral("token"));
        }
    }
    return toLowerHex(sha256(token.toUtf8()));
}

QByteArray SubscribeContentDecryptor::decryptClx2Payload(
    const Json &envelope, const QString &subscriptionUrl) const
{
    if (!envelope.is_object()) {
        failDecrypt("Invalid encrypted subscribe payload");
    }
    const qint64 version = readInteger(envelope, "v");
    const std::string alg = readText(envelope, "alg");
    const std::string kdf = readText(envelope, "kdf");
    const std::string kid = readText(envelope, "kid");
    // The trimmed, lowercase form goes into both the key derivation and the AAD, so the sender
    // must have used the same form: " VIP " counts as "vip".
    const std::string flag
        = QString::fromStdString(readText(envelope, "flag")).trimmed().toLower().toStdString();
    const qint64 iat = readInteger(envelope, "iat");
    const qint64 exp = readInteger(envelope, "exp");
    const std::string tokenHash = readText(envelope, "token_hash");

    if (version != 2) {
        failDecrypt("Unsupported subscribe version: " + std::to_string(version));
    }
    if (alg != kAlgorithm) {
        failDecrypt("Unsupported subscribe algorithm: " + alg);
    }
    if (kdf != kKdf) {
        failDecrypt("Unsupported subscribe KDF: " + kdf);
    }
    if (exp < iat) {
        failDecrypt("Invalid subscribe timestamp");
    }
    const qint64 now = m_clock.currentDateTime().toSecsSinceEpoch();
    // The first test keeps the addition from overflowing; an exp that close to the maximum counts
    // as not expired. With exp = 1000 the payload is accepted up to now = 1300 and refused from
    // 1301 on.
    if (exp < std::numeric_limits<qint64>::max() - kExpiryGraceSeconds && now > exp + kExpiryGraceSeconds) {
        failDecrypt("Encrypted subscribe payload expired");
    }
    const auto masterKey = m_masterKeys.constFind(QString::fromStdString(kid));
    if (masterKey == m_masterKeys.constEnd()) {
        failDecrypt("Unknown subscribe key id: " + kid);
    }
    const QByteArray urlTokenHash = tokenHashFromUrl(subscriptionUrl).toLatin1();
    // Ties the payload to the token of the URL it belongs to. The comparison is exact against
    // lowercase hex, so a token_hash in uppercase is refused.
    if (urlTokenHash != bytesOf(tokenHash)) {
        failDecrypt("Subscribe token hash mismatch");
    }

    const QByteArray salt = base64UrlField(envelope, "salt");
    const QByteArray nonce = base64UrlField(envelope, "nonce");
    const QByteArray ciphertext = base64UrlField(envelope, "ct");
    const QByteArray tag = base64UrlField(envelope, "tag");

    // Binds the content key to the flag and the token hash. With the flag "vip" the info is the
    // prefix, "vip", "|" and the 64 hex digits.
    const QByteArray info = kInfoPrefix + bytesOf(flag) + '|' + urlTokenHash;
    // These fields travel unencrypted, but the tag covers them, so a changed exp makes the
    // decryption fail. Order and separators must match the sender's: version 2, kid "k1", flag
    // "vip", iat 100 and exp 200 give "2|AES-256-GCM|k1|vip|100|200|" followed by the token hash.
    const QByteArray aad = QByteArray::number(version) + '|' + bytesOf(alg) + '|' + bytesOf(kid) + '|'
        + bytesOf(flag) + '|' + QByteArray::number(iat) + '|' + QByteArray::number(exp) + '|' + urlTokenHash;
    // A CryptoError raised in this block, including the one for the nonce size, reaches the caller
    // as SubscribeDecryptException with a common prefix. A FormatError from the Base64 fields
    // above is not converted.
    try {
        if (nonce.size() != kEnvelopeNonceSize) {
            throw CryptoError("the nonce must be " + std::to_string(kEnvelopeNonceSize) + " bytes");
        }
        const QByteArray contentKey = hkdfSha256(*masterKey, salt, info, 32);
        return aesGcmDecrypt(contentKey, nonce, ciphertext, tag, aad);
    } catch (const CryptoError &error) {
        failDecrypt(std::string("Subscribe decrypt failed: ") + error.what());
    }
}

} // namespace vantrel::runtime
