#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <stdexcept>

namespace vantrel::runtime {

// A refusal of the cipher or the signature scheme: a wrong key size, a tag that does not match.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QByteArray sha256(QByteArrayView data);

// HKDF with HMAC-SHA256 (extract and expand).
QByteArray hkdfSha256(QByteArrayView key, QByteArrayView salt, QByteArrayView info, int length);

struct GcmSealed {
    QByteArray ciphertext;
    QByteArray tag;
};

// AES-GCM with a 128-bit tag. The key size (16, 24 or 32 bytes) picks AES-128, -192 or -256; a
// nonce other than 12 bytes takes GCM's general initialisation path. Both throw CryptoError.
GcmSealed aesGcmEncrypt(
    QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad = {});
QByteArray aesGcmDecrypt(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext,
    QByteArrayView tag, QByteArrayView aad = {});

QByteArray randomBytes(int count);

// Ed25519 over the message bytes. A public key or signature of the wrong size never verifies.
bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
// The signing side, for the developer tool and tests: the secret key is the 32-byte seed.
QByteArray ed25519Sign(QByteArrayView seed, QByteArrayView message);
QByteArray ed25519PublicKey(QByteArrayView seed);

} // namespace vantrel::runtime
