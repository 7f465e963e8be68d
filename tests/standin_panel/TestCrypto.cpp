/*
 * Decodes, hashes, derives keys and decrypts through OpenSSL, as small functions that share no
 * state and carry binary data in strings. To open an envelope, a caller decodes its base64 fields,
 * hashes the token, derives a key with hkdf and passes the results to aesGcmOpen. Text that cannot
 * be decoded and data that fails authentication come back as an empty optional. The OpenSSL
 * contexts are held by smart pointers, so early returns free them too.
 */
#include "TestCrypto.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace vantrel::panel::test {

namespace {

// The pointer looks into the string itself and is valid only while that string lives unchanged.
const unsigned char *bytes(const std::string &text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

std::optional<std::string> decodeBase64(const std::string &text)
{
    std::string normal;
    // The URL-safe alphabet is mapped to the standard one, so both forms are accepted.
    for (const char c : text)
        normal += c == '-' ? '+' : c == '_' ? '/' : c;
    // Missing padding is restored because the decoder works on whole groups of four characters,
    // each giving three bytes.
    while (normal.size() % 4 != 0)
        normal += '=';
    std::string out(normal.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(
        reinterpret_cast<unsigned char *>(out.data()), bytes(normal), static_cast<int>(normal.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes, which have to be cut off: "TWE=" yields 3,
    // less one for the "=", leaving the 2 bytes "Ma".
    std::size_t padding = 0;
    while (padding < normal.size() && normal[normal.size() - 1 - padding] == '=')
        ++padding;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

std::string sha256Hex(const std::string &data)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : digest) {
        // The high half goes first, so the byte 0xAF becomes "af" and the digest 64 characters.
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string hkdf(const std::string &key, const std::string &salt, const std::string &info, std::size_t length)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), &EVP_PKEY_CTX_free);
    // The derivation has to be initialised before its hash, salt, key and info can be set.
    EVP_PKEY_derive_init(context.get());
    EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256());
    EVP_PKEY_CTX_set1_hkdf_salt(context.get(), bytes(salt), static_cast<int>(salt.size()));
    EVP_PKEY_CTX_set1_hkdf_key(context.get(), bytes(key), static_cast<int>(key.size()));
    EVP_PKEY_CTX_add1_hkdf_info(context.get(), bytes(info), static_cast<int>(info.size()));
    std::string out(length, '\0');
    EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char *>(out.data()), &length);
    return out;
}

std::optional<std::string> aesGcmOpen(const std::string &key, const std::string &nonce,
    const std::string &ciphertext, const std::string &tag, const std::string &aad)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const EVP_CIPHER *cipher = key.size() == 32 ? EVP_aes_256_gcm()
        : key.size() == 24                      ? EVP_aes_192_gcm()
                                                : EVP_aes_128_gcm();
    int length = 0;
    std::string out(ciphertext.size() + 16, '\0');
    auto *buffer = reinterpret_cast<unsigned char *>(out.data());
    // The cipher is set first and the key and nonce last, because the nonce length must be known
    // before the nonce is read.
    if (EVP_DecryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr)
            != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;
    // A null output marks this as additional data, which GCM needs before the ciphertext.
    if (!aad.empty()
        && EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(aad), static_cast<int>(aad.size())) != 1)
        return std::nullopt;
    if (EVP_DecryptUpdate(
            context.get(), buffer, &length, bytes(ciphertext), static_cast<int>(ciphertext.size()))
        != 1)
        return std::nullopt;
    // The control call wants a writable pointer, hence the copy.
    std::string tagCopy = tag;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tagCopy.data()) != 1)
        return std::nullopt;
    int tail = 0;
    // The tag is compared here. Until this succeeds the decrypted bytes are unproven, so a failure
    // returns none of them.
    if (EVP_DecryptFinal_ex(context.get(), buffer + length, &tail) != 1)
        return std::nullopt;
    // Removes the spare 16 bytes the buffer was given.
    out.resize(static_cast<std::size_t>(length + tail));
    return out;
}

} // namespace vantrel::panel::test
