/*
 * Turns raw bytes held in strings into digests, keys, text encodings and sealed messages through
 * OpenSSL. A cryptographic step that fails goes through check and becomes an exception, while text
 * that does not decode or parse comes back as an empty optional or false. hashPassword draws a
 * salt, derives a hash and packs both with the iteration count into one string; verifyPassword
 * unpacks that string and derives again with the same values.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <stdexcept>

namespace vantrel::panel {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// With the free function as a template argument, the owning pointers store no deleter, and a
// context is released even when check throws halfway.
template <typename T, void (*Free)(T *)> struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using KdfContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

const unsigned char *bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

unsigned char *bytesOf(std::string &text)
{
    return reinterpret_cast<unsigned char *>(text.data());
}

void check(bool ok, const char *what)
{
    if (!ok) {
        throw std::runtime_error(std::string("crypto failure: ") + what);
    }
}

std::string pbkdf2(std::string_view password, std::string_view salt, int iterations)
{
    std::string out(kHashBytes, '\0');
    check(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytesOf(salt),
              static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
              bytesOf(out))
            == 1,
        "pbkdf2");
    return out;
}

} // namespace

std::string randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    check(RAND_bytes(bytesOf(out), static_cast<int>(count)) == 1, "random");
    return out;
}

std::string hexOf(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Reading each byte as unsigned keeps the index within 0 to 15: 0xAF gives 10 and 15, so "af".
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string base64(std::string_view bytes)
{
    // Each started group of three bytes takes four characters: 16 bytes give 4 * (18 / 3) = 24.
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(bytesOf(out), bytesOf(bytes), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string base64Url(std::string_view bytes)
{
    std::string out = base64(bytes);
    while (!out.empty() && out.back() == '=') {
        out.pop_back();
    }
    for (char &c : out) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return out;
}

std::optional<std::string> fromBase64(std::string_view text)
{
    std::string normal;
    for (const char c : text) {
        if (c == '-') {
            normal += '+';
        } else if (c == '_') {
            normal += '/';
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') {
            normal += c;
        } else if (c != '=') {
            return std::nullopt;
        }
    }
    // One leftover character carries only six bits, too few for a byte, so no input encodes to
    // such a length.
    if (normal.size() % 4 == 1) {
        return std::nullopt;
    }
    const std::size_t padding = (4 - normal.size() % 4) % 4;
    normal.append(padding, '=');
    std::string out(normal.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(bytesOf(out), bytesOf(normal), static_cast<int>(normal.size()));
    if (n < 0) {
        return std::nullopt;
    }
    // The decoder counts padding as zero bytes, so they are cut off: "QQ" became "QQ==", decodes
    // to 3 bytes and keeps 3 - 2 = 1, the letter A.
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

std::string sha256(std::string_view bytes)
{
    std::string out(32, '\0');
    unsigned int length = 0;
    check(
        EVP_Digest(bytes.data(), bytes.size(), bytesOf(out), &length, EVP_sha256(), nullptr) == 1, "sha256");
    return out;
}

std::string hkdfSha256(std::string_view key, std::string_view salt, std::string_view info, std::size_t length)
{
    KdfContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    check(context && EVP_PKEY_derive_init(context.get()) == 1, "hkdf init");
    check(EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) == 1, "hkdf md");
    check(EVP_PKEY_CTX_set1_hkdf_salt(context.get(), bytesOf(salt), static_cast<int>(salt.size())) == 1,
        "salt");
    check(EVP_PKEY_CTX_set1_hkdf_key(context.get(), bytesOf(key), static_cast<int>(key.size())) == 1, "key");
    check(EVP_PKEY_CTX_add1_hkdf_info(context.get(), bytesOf(info), static_cast<int>(info.size())) == 1,
        "info");
    std::string out(length, '\0');
    check(EVP_PKEY_derive(context.get(), bytesOf(out), &length) == 1, "hkdf derive");
    return out;
}

// The caller supplies the nonce and must not repeat one under the same key, or GCM loses both
// secrecy and authenticity.
Sealed aesGcmSeal(
    std::string_view key, std::string_view nonce, std::string_view plaintext, std::string_view aad)
{
    const EVP_CIPHER *cipher = key.size() == 16 ? EVP_aes_128_gcm()
        : key.size() == 24                      ? EVP_aes_192_gcm()
        : key.size() == 32                      ? EVP_aes_256_gcm()
                                                : nullptr;
    check(cipher != nullptr, "AES key size");
    CipherContext context(EVP_CIPHER_CTX_new());
    check(context && EVP_EncryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) == 1, "gcm init");
    // The nonce length is set after the cipher is chosen and before the nonce is passed; otherwise
    // OpenSSL would read its default of 12 bytes whatever the nonce's size.
    check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr)
            == 1,
        "gcm nonce length");
    check(EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce)) == 1, "gcm key");
    int length = 0;
    // A null output pointer marks the input as authenticated but not encrypted. It has to precede
    // the plaintext, and the next update overwrites the length it reports.
    if (!aad.empty()) {
        check(EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(aad), static_cast<int>(aad.size()))
                == 1,
            "gcm aad");
    }
    Sealed sealed;
    sealed.ciphertext.resize(plaintext.size() + 16);
    check(EVP_EncryptUpdate(context.get(), bytesOf(sealed.ciphertext), &length, bytesOf(plaintext),
              static_cast<int>(plaintext.size()))
            == 1,
        "gcm encrypt");
    int tail = 0;
    check(EVP_EncryptFinal_ex(context.get(), bytesOf(sealed.ciphertext) + length, &tail) == 1, "gcm final");
    // GCM adds no padding, so this trims the spare 16 bytes and leaves the ciphertext as long as
    // the plaintext. The tag can be read only after the final call.
    sealed.ciphertext.resize(static_cast<std::size_t>(length + tail));
    sealed.tag.resize(16);
    check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, bytesOf(sealed.tag)) == 1, "gcm tag");
    return sealed;
}

// A new salt each time makes equal passwords give different strings, and the stored count lets old
// strings verify after the iteration setting changes.
std::string hashPassword(std::string_view password, int iterations)
{
    const std::string salt = randomBytes(kSaltBytes);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + base64(salt) + "$"
        + base64(pbkdf2(password, salt, iterations));
}

bool verifyPassword(std::string_view password, std::string_view stored)
{
    constexpr std::string_view scheme = "pbkdf2-sha256$";
    if (!stored.starts_with(scheme)) {
        return false;
    }
    stored.remove_prefix(scheme.size());
    // The base64 alphabet has no dollar sign, so the first two mark the field borders. When the
    // first is missing, the second search starts at npos and finds nothing either.
    const auto first = stored.find('$');
    const auto second = stored.find('$', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return false;
    }
    int iterations = 0;
    const auto countText = stored.substr(0, first);
    const auto [end, ec] = std::from_chars(countText.data(), countText.data() + countText.size(), iterations);
    const auto salt = fromBase64(stored.substr(first + 1, second - first - 1));
    const auto expected = fromBase64(stored.substr(second + 1));
    // The count must parse to its last character, so "1000x" is refused. The hash size is tested
    // because the comparison below reads kHashBytes from both sides.
    if (ec != std::errc() || end != countText.data() + countText.size() || iterations < 1 || !salt
        || !expected || expected->size() != kHashBytes) {
        return false;
    }
    const std::string actual = pbkdf2(password, *salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how
    // much of a hash matched.
    return CRYPTO_memcmp(actual.data(), expected->data(), kHashBytes) == 0;
}

} // namespace vantrel::panel
