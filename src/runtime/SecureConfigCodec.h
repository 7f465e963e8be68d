#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vantrel::runtime {

class SecureConfigException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The "secure_config" block of the built-in configuration's envelope file.
struct SecureConfigEnvelope {
    qint64 version = 0;
    QString algorithm;
    QString key_id;
    QString nonce;
    QString mac;
    QString ciphertext;

    static SecureConfigEnvelope fromYamlString(const QString &text);
};

// The "signature" block of the signature file.
struct SecureConfigSignature {
    qint64 version = 0;
    QString algorithm;
    QString key_id;
    QString value;

    static SecureConfigSignature fromYamlString(const QString &text);
};

// The two files of a sealed configuration, as they are stored.
struct SealedSecureConfig {
    QString envelope;
    QString signature;
};

// Checks the Ed25519 signature of the built-in configuration's envelope, then opens it
// (AES-256-GCM). The envelope is not read at all until its signature holds.
class SecureConfigCodec final {
public:
    // Both keys as Base64: the 32-byte decryption key and the 32-byte Ed25519 public key.
    SecureConfigCodec(QString encryptionKey, QString publicKey);
    static SecureConfigCodec fromBuildSettings();

    QString verifyAndDecrypt(const QString &envelopeText, const QString &signatureText) const;

    // The producing side, for the developer tool and tests: keys as raw bytes (the Ed25519 key is
    // its 32-byte seed).
    static SealedSecureConfig seal(
        const QString &plainText, const QByteArray &encryptionKey, const QByteArray &signingSeed);

private:
    QString m_encryptionKey;
    QString m_publicKey;
};

} // namespace vantrel::runtime
