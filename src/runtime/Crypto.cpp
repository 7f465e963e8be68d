/*
 * Wraps OpenSSL's EVP interface for SHA-256, HKDF, AES-GCM and Ed25519, plus its random generator,
 * with Qt byte arrays going in and out. OpenSSL objects sit in unique_ptr types that carry their
 * free function, so a throw at any step releases them. Failures become CryptoError, often with
 * text that opensslError takes from OpenSSL's per-thread error queue; ed25519Verify answers false
 * instead. Both AES-GCM directions share gcmContext for key and nonce setup, and the Ed25519
 * functions share rawKey.
 */
#include "runtime/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <string>

namespace vantrel::runtime {

namespace {

constexpr int kTagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char *data(QByteArrayView v)
{
    // OpenSSL wants a non-null pointer even for empty input.
    static const unsigned char empty = 0;
    return v.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(v.data());
}

// The non-const data() detaches an array that shares its buffer, so writing through this pointer
// does not change other copies.
unsigned char *data(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

// OpenSSL's cipher calls take int lengths while Qt sizes can be wider, so larger input is refused
// before the cast could cut it.
int length(QByteArrayView v)
{
    if (v.size() > INT_MAX / 2) {
        throw CryptoError("input too large");
    }
    return int(v.size());
}

// Reports the oldest entry of the queue and drops the rest, so the next failure starts from an
// empty queue. The fallback serves when OpenSSL recorded nothing.
std::string opensslError(const char *fallback)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return fallback;
    }
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

const EVP_CIPHER *gcmCipher(QByteArrayView key)
{
    switch (key.size()) {
    case 16:
        return EVP_aes_128_gcm();
    case 24:
        return EVP_aes_192_gcm();
    case 32:
        return EVP_aes_256_gcm();
    default:
        throw CryptoError("Invalid AES key length: " + std::to_string(key.size()) + " bytes");
    }
}

// Prepares a context for one direction. The caller still has to feed the AAD, then the text, and
// then finish.
CipherCtx gcmContext(QByteArrayView key, QByteArrayView nonce, bool encrypt)
{
    if (nonce.isEmpty()) {
        throw CryptoError("empty AES-GCM nonce");
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto init = encrypt ? &EVP_EncryptInit_ex : &EVP_DecryptInit_ex;
    // The order matters: the first init call picks the cipher, the control call sets the nonce
    // length, and the second init call hands over key and nonce. Without the control call GCM
    // would assume its default of 12 nonce bytes.
    if (!ctx || init(ctx.get(), gcmCipher(key), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, length(nonce), nullptr) != 1
        || init(ctx.get(), nullptr, nullptr, data(key), data(nonce)) != 1) {
        throw CryptoError(opensslError("cannot set up AES-GCM"));
    }
    return ctx;
}

// The length is left to OpenSSL, which returns null for an Ed25519 key that is not 32 bytes long.
PKey rawKey(bool isPrivate, QByteArrayView bytes)
{
    PKey key(isPrivate
            ? EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, data(bytes), size_t(bytes.size()))
            : EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, data(bytes), size_t(bytes.size())),
        &EVP_PKEY_free);
    if (!key) {
        throw CryptoError(opensslError("invalid Ed25519 key"));
    }
    return key;
}

} // namespace

QByteArray sha256(QByteArrayView input)
{
    QByteArray out(32, '\0');
    unsigned int size = 0;
    if (EVP_Digest(data(input), size_t(input.size()), data(out), &size, EVP_sha256(), nullptr) != 1) {
        throw CryptoError(opensslError("SHA-256 failed"));
    }
    return out;
}

// HKDF with SHA-256 can give at most 255 * 32 = 8160 bytes; a larger size makes the derivation
// fail and throws.
QByteArray hkdfSha256(QByteArrayView key, QByteArrayView salt, QByteArrayView info, int size)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(
        EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(
        kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr, &EVP_KDF_CTX_free);
    if (!ctx) {
        throw CryptoError(opensslError("HKDF is not available"));
    }
    char digest[] = "SHA256";
    // These parameters only point at digest, key, salt and info, which must therefore live until
    // EVP_KDF_derive returns. The const_casts serve the function signatures; the derivation just
    // reads the bytes. A length of 0 for the digest name lets OpenSSL measure the string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>(data(key)), size_t(key.size())),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<unsigned char *>(data(salt)), size_t(salt.size())),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_INFO, const_cast<unsigned char *>(data(info)), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(size, '\0');
    if (EVP_KDF_derive(ctx.get(), data(out), size_t(size), params) != 1) {
        throw CryptoError(opensslError("HKDF failed"));
    }
    return out;
}

GcmSealed aesGcmEncrypt(
    QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad)
{
    CipherCtx ctx = gcmContext(key, nonce, true);
    // GCM does not pad, so the ciphertext is as long as the plaintext: 100 bytes in give 100 bytes
    // and a separate 16-byte tag.
    GcmSealed sealed {QByteArray(plaintext.size(), '\0'), QByteArray(kTagSize, '\0')};
    int len = 0;
    // The AAD goes in first, with a null output buffer, because GCM must take it before the text.
    // The tag can be fetched only after the final call, which adds no bytes in GCM, so the buffer
    // needs no spare room.
    if ((!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, data(aad), length(aad)) != 1)
        || EVP_EncryptUpdate(ctx.get(), data(sealed.ciphertext), &len, data(plaintext), length(plaintext))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), data(sealed.ciphertext) + len, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, data(sealed.tag)) != 1) {
        throw CryptoError(opensslError("AES-GCM encryption failed"));
    }
    return sealed;
}

QByteArray aesGcmDecrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext,
    QByteArrayView tag, QByteArrayView aad)
{
    // The control call below reads kTagSize bytes, so a shorter tag would be read past its end and
    // a longer one silently cut.
    if (tag.size() != kTagSize) {
        throw CryptoError("Invalid AES-GCM tag length: " + std::to_string(tag.size()) + " bytes");
    }
    CipherCtx ctx = gcmContext(key, nonce, false);
    QByteArray clear(ciphertext.size(), '\0');
    // The control call wants a mutable pointer, which the read-only view cannot give.
    QByteArray tagCopy = tag.toByteArray();
    int len = 0;
    if ((!aad.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, data(aad), length(aad)) != 1)
        || EVP_DecryptUpdate(ctx.get(), data(clear), &len, data(ciphertext), length(ciphertext)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, data(tagCopy)) != 1) {
        throw CryptoError(opensslError("AES-GCM decryption failed"));
    }
    int finalLen = 0;
    // This call compares the tag. Until it succeeds, clear holds unauthenticated text, which the
    // throw keeps from the caller.
    if (EVP_DecryptFinal_ex(ctx.get(), data(clear) + len, &finalLen) != 1) {
        ERR_clear_error();
        throw CryptoError("AES-GCM authentication failed: the tag does not match");
    }
    return clear;
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    if (RAND_bytes(data(out), count) != 1) {
        throw CryptoError("no random source");
    }
    return out;
}

bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    PKey key(nullptr, &EVP_PKEY_free);
    try {
        key = rawKey(false, publicKey);
    } catch (const CryptoError &) {
        return false;
    }
    MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing, and the message has to be
    // passed in one call instead of through updates.
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(
               ctx.get(), data(signature), size_t(signature.size()), data(message), size_t(message.size()))
            == 1;
    // A failed verification can leave entries in the queue, which would otherwise surface in the
    // message of a later, unrelated failure.
    ERR_clear_error();
    return ok;
}

QByteArray ed25519Sign(QByteArrayView seed, QByteArrayView message)
{
    PKey key = rawKey(true, seed);
    MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    // Goes in as the capacity of the buffer and comes back as the number of bytes written; an
    // Ed25519 signature has a fixed length of 64.
    size_t size = size_t(signature.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), data(signature), &size, data(message), size_t(message.size())) != 1) {
        throw CryptoError(opensslError("Ed25519 signing failed"));
    }
    return signature;
}

// OpenSSL computes the public half while loading the seed as a private key, so it can be read back
// raw.
QByteArray ed25519PublicKey(QByteArrayView seed)
{
    PKey key = rawKey(true, seed);
    QByteArray out(32, '\0');
    size_t size = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key.get(), data(out), &size) != 1 || size != 32) {
        throw CryptoError(opensslError("cannot derive the Ed25519 public key"));
    }
    return out;
}

} // namespace vantrel::runtime
