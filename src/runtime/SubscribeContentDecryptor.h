#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <variant>

namespace vantrel::async {
class Clock;
}

namespace vantrel::runtime {

class SubscribeDecryptException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a download step can hand over: nothing, raw bytes, text, or an already decoded JSON
// value (an object, or an array of byte values).
using SubscribeData = std::variant<std::monostate, QByteArray, QString, nlohmann::ordered_json>;

// Opens "clx2" subscriptions: profiles that a provider encrypted for one subscription token and
// a limited time. Every other response passes through as bytes.
class SubscribeContentDecryptor final {
public:
    // Key id → 32-byte master key.
    using MasterKeys = QHash<QString, QByteArray>;

    SubscribeContentDecryptor(MasterKeys masterKeys, const async::Clock &clock);
    // The key table of the build settings.
    static SubscribeContentDecryptor fromBuildSettings(const async::Clock &clock);
    // "id=Base64,id=Base64": throws std::invalid_argument on a malformed entry or a key that is
    // not 32 bytes.
    static MasterKeys parseMasterKeys(const QString &setting);

    // The marker from the values of the "X-Subscribe-Encrypted" response header: "clx2" when any
    // value says so, otherwise the first value that is not blank.
    static std::optional<QString> encryptionMarker(const QStringList &headerValues);

    QByteArray maybeDecryptResponseData(const std::optional<QString> &mediaType, const SubscribeData &data,
        const std::optional<QString> &marker, const QString &subscriptionUrl) const;
    QByteArray decryptClx2Payload(
        const nlohmann::ordered_json &envelope, const QString &subscriptionUrl) const;

    // SHA-256 of the URL's "token" query parameter (empty when there is none), in lower-case hex.
    static QString tokenHashFromUrl(const QString &subscriptionUrl);

private:
    MasterKeys m_masterKeys;
    const async::Clock &m_clock;
};

} // namespace vantrel::runtime
