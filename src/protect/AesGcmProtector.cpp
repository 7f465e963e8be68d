#include "protect/AesGcmProtector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace vantrel::protect {

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Binds a sealed value to this scheme, so it cannot be replayed under another.
constexpr char kAad[] = "vantrel-protect-v1";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

unsigned char *bytes(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

} // namespace

AesGcmProtector::AesGcmProtector(QString keyFile)
    : m_keyFile(std::move(keyFile))
{
}

QByteArray AesGcmProtector::key()
{
    if (!m_key.isEmpty()) {
        return m_key;
    }
    QFile existing(m_keyFile);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read the protection key");
        }
        QByteArray k = existing.readAll();
        if (k.size() != kKeySize) {
            throw std::runtime_error("the protection key file is damaged");
        }
        m_key = k;
        return m_key;
    }
    QByteArray k(kKeySize, '\0');
    if (RAND_bytes(bytes(k), kKeySize) != 1) {
        throw std::runtime_error("no random source for the protection key");
    }
    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    QSaveFile out(m_keyFile);
    if (!out.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot create the protection key");
    }
    // The temporary file gets the final permissions before any key byte lands.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(k) != kKeySize || !out.commit()) {
        throw std::runtime_error("cannot write the protection key");
    }
    QFile::setPermissions(m_keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_key = k;
    return m_key;
}

QByteArray AesGcmProtector::protect(const QByteArray &clear)
{
    const QByteArray k = key();
    QByteArray out(kNonceSize + clear.size() + kTagSize, '\0');
    if (RAND_bytes(bytes(out), kNonceSize) != 1) {
        throw std::runtime_error("no random source for the nonce");
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(k), bytes(out)) != 1
        || EVP_EncryptUpdate(
               ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad), int(sizeof(kAad) - 1))
            != 1
        || EVP_EncryptUpdate(ctx.get(), bytes(out) + kNonceSize, &len, bytes(clear), int(clear.size()))
            != 1) {
        throw std::runtime_error("encryption failed");
    }
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), bytes(out) + kNonceSize + total, &len) != 1
        || EVP_CIPHER_CTX_ctrl(
               ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(out) + kNonceSize + clear.size())
            != 1) {
        throw std::runtime_error("encryption failed");
    }
    return out;
}

std::optional<QByteArray> AesGcmProtector::unprotect(const QByteArray &sealed)
{
    if (sealed.size() < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    QByteArray k;
    try {
        k = key();
    } catch (const std::runtime_error &) {
        return std::nullopt;
    }
    const int cipherSize = int(sealed.size()) - kNonceSize - kTagSize;
    QByteArray clear(cipherSize, '\0');
    QByteArray tag = sealed.right(kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(k), bytes(sealed)) != 1
        || EVP_DecryptUpdate(
               ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(kAad), int(sizeof(kAad) - 1))
            != 1
        || EVP_DecryptUpdate(ctx.get(), bytes(clear), &len, bytes(sealed) + kNonceSize, cipherSize) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1) {
        return std::nullopt;
    }
    int finalLen = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), bytes(clear) + len, &finalLen) != 1) {
        return std::nullopt;
    }
    return clear;
}

} // namespace vantrel::protect
