#pragma once

#include <optional>
#include <string>

namespace vantrel::panel::test {

// The reading side of the panel's encrypted forms, written here from their
// description so the tests check the panel against an independent reader.
std::optional<std::string> decodeBase64(const std::string &text);
std::string sha256Hex(const std::string &bytes);
std::string hkdf(
    const std::string &key, const std::string &salt, const std::string &info, std::size_t length);
std::optional<std::string> aesGcmOpen(const std::string &key, const std::string &nonce,
    const std::string &ciphertext, const std::string &tag, const std::string &aad);

} // namespace vantrel::panel::test
