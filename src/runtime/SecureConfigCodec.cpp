/*
 * Opens and produces a configuration sealed as two YAML texts: an envelope holding AES-256-GCM
 * ciphertext and a separate Ed25519 signature. verifyAndDecrypt parses the signature text, checks
 * its metadata and verifies it over the envelope text, and only then parses the envelope, decodes
 * its Base64 fields and decrypts. seal runs the other way: encrypt, write the envelope, sign it.
 * Refused structure or metadata throws SecureConfigException, malformed YAML, Base64 or UTF-8
 * throws FormatError, and wrong key or nonce sizes and cipher failures throw CryptoError.
 */
#include "runtime/SecureConfigCodec.h"

#include "runtime/BuildSettings.h"
#include "runtime/Crypto.h"
#include "runtime/Encoding.h"
#include "runtime/YamlValues.h"

#include <yaml-cpp/yaml.h>

namespace vantrel::runtime {

namespace {

// seal writes these three names and checkMetadata compares them, so changing one makes
// configurations sealed earlier unreadable.
constexpr char kKeyId[] = "secure-config-v1";
constexpr char kCipher[] = "AES-256-GCM";
constexpr char kSignatureAlgorithm[] = "Ed25519";
constexpr int kNonceSize = 12;

[[noreturn]] void fail(const std::string &message)
{
    throw SecureConfigException(message);
}

YAML::Node parseYaml(const QString &text)
{
    try {
        return YAML::Load(text.toStdString());
    } catch (const YAML::Exception &error) {
        throw FormatError(error.what());
    }
}

// The named block of a file's root mapping.
YAML::Node block(const QString &text, const char *name, const char *invalidRoot, const char *missingBlock)
{
    const YAML::Node root = parseYaml(text);
    if (!root.IsMap()) {
        fail(invalidRoot);
    }
    // On a const node yaml-cpp does not insert a missing key but returns an invalid node, and
    // asking that for its type throws. IsDefined therefore has to come before IsMap.
    const YAML::Node inner = root[name];
    if (!inner.IsDefined() || !inner.IsMap()) {
        fail(missingBlock);
    }
    return inner;
}

qint64 readVersion(const YAML::Node &node)
{
    // An empty result from yamlInteger is reported as a missing field, whatever its reason.
    const auto version = yamlInteger(node["version"]);
    if (!version) {
        fail("Missing secure config field: version");
    }
    return *version;
}

QString readText(const YAML::Node &node, const char *key)
{
    const YAML::Node value = node[key];
    // An absent or non-scalar field becomes JSON null, so the single is_string test below covers
    // it. A scalar that yamlScalarValue types as something other than a string is refused too,
    // with the same message as a missing or empty one.
    const auto json
        = value.IsDefined() && value.IsScalar() ? yamlScalarValue(value) : nlohmann::ordered_json();
    if (!json.is_string() || json.get_ref<const std::string &>().empty()) {
        fail(std::string("Missing secure config field: ") + key);
    }
    return QString::fromStdString(json.get<std::string>());
}

// The same three checks guard the signature block and the envelope block.
void checkMetadata(const std::string &subject, qint64 version, const QString &algorithm,
    const char *expectedAlgorithm, const QString &keyId)
{
    if (version != 1) {
        fail("Unsupported " + subject + " version: " + std::to_string(version));
    }
    if (algorithm != QLatin1String(expectedAlgorithm)) {
        fail("Unsupported " + subject + " algorithm: " + algorithm.toStdString());
    }
    if (keyId != QLatin1String(kKeyId)) {
        fail("Unexpected " + subject + " key id: " + keyId.toStdString());
    }
}

QByteArray base64Field(const QString &text, const char *what)
{
    return decodeBase64OrThrow(text.toLatin1(), what);
}

} // namespace

SecureConfigEnvelope SecureConfigEnvelope::fromYamlString(const QString &text)
{
    const YAML::Node node
        = block(text, "secure_config", "Invalid secure config envelope.", "Missing secure_config block.");
    // Fields with other names are ignored, and the ones read here only have to be present. Their
    // contents are judged later, by checkMetadata and the decoding in verifyAndDecrypt.
    SecureConfigEnvelope envelope;
    envelope.version = readVersion(node);
    envelope.algorithm = readText(node, "algorithm");
    envelope.key_id = readText(node, "key_id");
    envelope.nonce = readText(node, "nonce");
    envelope.mac = readText(node, "mac");
    envelope.ciphertext = readText(node, "ciphertext");
    return envelope;
}

SecureConfigSignature SecureConfigSignature::fromYamlString(const QString &text)
{
    const YAML::Node node
        = block(text, "signature", "Invalid secure config signature.", "Missing signature block.");
    SecureConfigSignature signature;
    signature.version = readVersion(node);
    signature.algorithm = readText(node, "algorithm");
    signature.key_id = readText(node, "key_id");
    signature.value = readText(node, "value");
    return signature;
}

// The keys are stored as given; a malformed one shows up only when verifyAndDecrypt runs.
SecureConfigCodec::SecureConfigCodec(QString encryptionKey, QString publicKey)
    : m_encryptionKey(std::move(encryptionKey))
    , m_publicKey(std::move(publicKey))
{
}

SecureConfigCodec SecureConfigCodec::fromBuildSettings()
{
    return SecureConfigCodec(
        QString::fromLatin1(build::kSecureConfigKey), QString::fromLatin1(build::kSecureConfigPublicKey));
}

QString SecureConfigCodec::verifyAndDecrypt(const QString &envelopeText, const QString &signatureText) const
{
    // A blank public key gets its own message here, before either text is parsed; otherwise it
    // would end as a failed verification.
    if (m_publicKey.trimmed().isEmpty()) {
        fail("Secure config public key is not configured yet.");
    }
    const auto signature = SecureConfigSignature::fromYamlString(signatureText);
    checkMetadata("secure config signature", signature.version, signature.algorithm, kSignatureAlgorithm,
        signature.key_id);
    const QByteArray publicKey = base64Field(m_publicKey.trimmed(), "the public key");
    // ed25519Verify also answers false for a key or signature of the wrong size, so these cases
    // end in the same message as a signature that does not match.
    if (!ed25519Verify(publicKey, envelopeText.toUtf8(), base64Field(signature.value, "the signature"))) {
        fail("Secure config signature verification failed.");
    }

    const auto envelope = SecureConfigEnvelope::fromYamlString(envelopeText);
    checkMetadata("secure config", envelope.version, envelope.algorithm, kCipher, envelope.key_id);
    const QByteArray ciphertext = base64Field(envelope.ciphertext, "ciphertext");
    const QByteArray nonce = base64Field(envelope.nonce, "nonce");
    const QByteArray mac = base64Field(envelope.mac, "mac");
    // gcmContext would take a nonce of another length, and gcmCipher would quietly pick AES-128 or
    // AES-192 for a key of 16 or 24 bytes. The sizes are therefore pinned here and below.
    if (nonce.size() != kNonceSize) {
        throw CryptoError("the nonce must be 12 bytes");
    }
    const QByteArray key = base64Field(m_encryptionKey.trimmed(), "the decryption key");
    if (key.size() != 32) {
        throw CryptoError("the decryption key must be 32 bytes");
    }
    // No AAD is passed, just as in seal; adding it on one side only would make the tag check fail.
    const QByteArray plain = aesGcmDecrypt(key, nonce, ciphertext, mac);
    auto text = decodeUtf8(plain);
    if (!text) {
        throw FormatError("Invalid UTF-8 in the secure config");
    }
    return *text;
}

SealedSecureConfig SecureConfigCodec::seal(
    const QString &plainText, const QByteArray &encryptionKey, const QByteArray &signingSeed)
{
    if (encryptionKey.size() != 32) {
        throw CryptoError("the encryption key must be 32 bytes");
    }
    // Each call needs a fresh nonce, because GCM loses both secrecy and protection against forgery
    // when a nonce repeats under one key. Sealing the same text twice therefore gives different
    // envelopes.
    const QByteArray nonce = randomBytes(kNonceSize);
    const GcmSealed sealed = aesGcmEncrypt(encryptionKey, nonce, plainText.toUtf8());
    // Block name, field names and version must match what SecureConfigEnvelope::fromYamlString and
    // checkMetadata expect.
    const QString envelope
        = QStringLiteral("secure_config:\n"
                         "  version: 1\n"
                         "  algorithm: %1\n"
                         "  key_id: %2\n"
                         "  nonce: %3\n"
                         "  mac: %4\n"
                         "  ciphertext: %5\n")
              .arg(QLatin1String(kCipher), QLatin1String(kKeyId), QString::fromLatin1(nonce.toBase64()),
                  QString::fromLatin1(sealed.tag.toBase64()),
                  QString::fromLatin1(sealed.ciphertext.toBase64()));
    // The signature covers the finished text, not its parsed values. The envelope has to be stored
    // exactly as returned: even a changed line ending or an added blank makes the verification
    // fail.
    const QByteArray signature = ed25519Sign(signingSeed, envelope.toUtf8());
    const QString signatureText = QStringLiteral("signature:\n"
                                                 "  version: 1\n"
                                                 "  algorithm: %1\n"
                                                 "  key_id: %2\n"
                                                 "  value: %3\n")
                                      .arg(QLatin1String(kSignatureAlgorithm), QLatin1String(kKeyId),
                                          QString::fromLatin1(signature.toBase64()));
    return {envelope, signatureText};
}

} // namespace vantrel::runtime
