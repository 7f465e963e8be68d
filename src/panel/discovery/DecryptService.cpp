/*
 * Decodes an encrypted configuration body and its key, decrypts with AES-GCM and accepts the
 * plaintext only as a JSON object; each failed step yields no value.
 */
#include "panel/discovery/DecryptService.h"

#include "runtime/Crypto.h"
#include "runtime/Encoding.h"

#include <QDebug>

namespace vantrel::panel {

namespace {

constexpr qsizetype kNonceSize = 16;
constexpr qsizetype kTagSize = 16;

std::optional<QByteArray> decodeEitherAlphabet(const QString &text)
{
    // The alphabets differ in just two characters, so mapping '-' to '+' and '_' to '/' leaves
    // standard Base64 text unchanged.
    QByteArray ascii = text.toLatin1();
    ascii.replace('-', '+').replace('_', '/');
    return runtime::decodeBase64(ascii);
}

} // namespace

std::optional<nlohmann::ordered_json> DecryptService::decryptConfigData(
    const QString &body, const QString &key)
{
    try {
        const auto data = decodeEitherAlphabet(body);
        const auto keyBytes = decodeEitherAlphabet(key);
        if (!data || !keyBytes) {
            return std::nullopt;
        }
        // The slices below need both fixed parts: 40 bytes split into nonce 16, ciphertext 8 and
        // tag 16, while 31 would give a negative middle length.
        if (data->size() < kNonceSize + kTagSize) {
            qDebug().noquote()
                << QStringLiteral("[DecryptService] Encrypted data too short: %1").arg(data->size());
            return std::nullopt;
        }
        const QByteArrayView all(*data);
        const QByteArray plain = runtime::aesGcmDecrypt(*keyBytes, all.first(kNonceSize),
            all.sliced(kNonceSize, all.size() - kNonceSize - kTagSize), all.last(kTagSize));
        // Malformed UTF-8 is replaced rather than refused; JSON decides what is readable.
        const std::string text = QString::fromUtf8(plain).toStdString();
        auto json = nlohmann::ordered_json::parse(text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            return std::nullopt;
        }
        return json;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace vantrel::panel
