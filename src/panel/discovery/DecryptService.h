#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vantrel::panel {

// Opens the body of a remote configuration source that carries its own key.
class DecryptService final {
public:
    // The body is Base64 (standard or URL-safe alphabet) of a 16-byte nonce, the ciphertext and a
    // 16-byte tag; the key is the Base64 of a 16-, 24- or 32-byte AES key. Gives the JSON object
    // inside, or nothing for any failure; it never throws.
    static std::optional<nlohmann::ordered_json> decryptConfigData(const QString &body, const QString &key);
};

} // namespace vantrel::panel
