#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::panel {

// Byte strings travel as std::string; these are thin wrappers over OpenSSL.
std::string randomBytes(std::size_t count);
std::string hexOf(std::string_view bytes);
std::string base64(std::string_view bytes);
std::string base64Url(std::string_view bytes); // without padding
// Standard or URL-safe alphabet, padding optional; none for anything else.
std::optional<std::string> fromBase64(std::string_view text);
std::string sha256(std::string_view bytes);
std::string hkdfSha256(
    std::string_view key, std::string_view salt, std::string_view info, std::size_t length);

struct Sealed {
    std::string ciphertext;
    std::string tag; // 16 bytes
};
// AES-GCM with a key of 16, 24 or 32 bytes and a nonce of any length.
Sealed aesGcmSeal(
    std::string_view key, std::string_view nonce, std::string_view plaintext, std::string_view aad);

// Stored form "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>".
std::string hashPassword(std::string_view password, int iterations);
bool verifyPassword(std::string_view password, std::string_view stored);

} // namespace vantrel::panel
