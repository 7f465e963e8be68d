#include "runtime/ConfigFileLoader.h"
#include "runtime/Crypto.h"
#include "runtime/Encoding.h"
#include "runtime/SecureConfigCodec.h"

#include "support/TempDataDir.h"

#include <QProcess>
#include <QRegularExpression>

#include "runtime/ErrorText.h"

#include <gtest/gtest.h>

using namespace vantrel::runtime;
using vantrel::test::errorText;
using vantrel::test::TempDataDir;
using namespace Qt::StringLiterals;

namespace {

// A pair of files sealed by an independent implementation of the format, and its keys.
struct SealedFixture {
    QString envelope = QString::fromUtf8(vantrel::test::fixture(u"runtime/secure-config/config.yaml"_s));
    QString signature = QString::fromUtf8(vantrel::test::fixture(u"runtime/secure-config/config.sig"_s));
    SecureConfigCodec codec = codecFromKeys();

    static SecureConfigCodec codecFromKeys()
    {
        const QString keys = QString::fromUtf8(vantrel::test::fixture(u"runtime/secure-config/keys.txt"_s));
        const auto value = [&](const QString &name) {
            return QRegularExpression(u"^"_s + name + u" (\\S+)$"_s, QRegularExpression::MultilineOption)
                .match(keys)
                .captured(1);
        };
        return SecureConfigCodec(value(u"encryption"_s), value(u"public"_s));
    }
};

// Keys made for one test, and a codec that trusts them.
struct TestKeys {
    QByteArray encryptionKey = randomBytes(32);
    QByteArray seed = randomBytes(32);
    SecureConfigCodec codec {QString::fromLatin1(encryptionKey.toBase64()),
        QString::fromLatin1(ed25519PublicKey(seed).toBase64())};

    SealedSecureConfig seal(const QString &plain) const
    {
        return SecureConfigCodec::seal(plain, encryptionKey, seed);
    }
    // Signature text over an envelope text chosen by the test.
    QString sign(const QString &envelope, const QString &header = u"version: 1"_s) const
    {
        return u"signature:\n  "_s + header
            + u"\n  algorithm: Ed25519\n  key_id: secure-config-v1\n  value: "_s
            + QString::fromLatin1(ed25519Sign(seed, envelope.toUtf8()).toBase64()) + u"\n"_s;
    }
};

TEST(SecureConfigCodec, OpensFilesSealedElsewhere)
{
    SealedFixture fx;
    const QString plain = fx.codec.verifyAndDecrypt(fx.envelope, fx.signature);
    EXPECT_TRUE(plain.startsWith(u"v2board:\n"_s)) << plain.toStdString();
}

TEST(SecureConfigCodec, RefusesAnyChangedByteOfTheEnvelope)
{
    SealedFixture fx;
    const std::string refused = "Secure config signature verification failed.";
    const std::vector<std::pair<QString, QString>> edits = {
        {u"# built-in"_s, u"#  built-in"_s}, // white space inside a comment
        {u"version: 1\n"_s, u"version: 1 \n"_s}, // trailing blank
        {u"\n"_s, u"\r\n"_s}, // line ends
        {u"AES-256-GCM"_s, u"AES-256-GCN"_s},
    };
    for (const auto &[from, to] : edits) {
        QString changed = fx.envelope;
        changed.replace(changed.indexOf(from), from.size(), to);
        ASSERT_NE(changed, fx.envelope);
        EXPECT_EQ(errorText([&] { fx.codec.verifyAndDecrypt(changed, fx.signature); }), refused)
            << to.toStdString();
    }
    EXPECT_EQ(errorText([&] { fx.codec.verifyAndDecrypt(fx.envelope + u"\n"_s, fx.signature); }), refused);
    // Another public key refuses the untouched pair too.
    TestKeys other;
    EXPECT_EQ(errorText([&] { other.codec.verifyAndDecrypt(fx.envelope, fx.signature); }), refused);
}

TEST(SecureConfigCodec, ChecksInOrderWithExactMessages)
{
    TestKeys keys;
    const SealedSecureConfig good = keys.seal(u"a: 1\n"_s);
    const auto envelopeWith = [&](const QString &from, const QString &to) {
        QString text = good.envelope;
        return text.replace(from, to);
    };
    struct Case {
        const char *name;
        QString envelope;
        QString signature;
        std::string message;
    };
    const QString badKeyId = envelopeWith(u"key_id: secure-config-v1"_s, u"key_id: secure-config-v2"_s);
    const QString v2 = envelopeWith(u"version: 1"_s, u"version: 2"_s);
    const QString noNonce = envelopeWith(u"  nonce:"_s, u"  nonces:"_s);
    const std::vector<Case> cases = {
        {"signature not a mapping", good.envelope, u"- a\n- b\n"_s, "Invalid secure config signature."},
        {"no signature block", good.envelope, u"other: {}\n"_s, "Missing signature block."},
        {"quoted version", good.envelope, keys.sign(good.envelope, u"version: \"1\""_s),
            "Missing secure config field: version"},
        {"signature version", good.envelope, keys.sign(good.envelope, u"version: 2"_s),
            "Unsupported secure config signature version: 2"},
        {"signature algorithm", good.envelope, QString(good.signature).replace(u"Ed25519"_s, u"Ed448"_s),
            "Unsupported secure config signature algorithm: Ed448"},
        {"signature key id", good.envelope,
            QString(good.signature).replace(u"secure-config-v1"_s, u"other"_s),
            "Unexpected secure config signature key id: other"},
        {"empty value", good.envelope,
            u"signature:\n  version: 1\n  algorithm: Ed25519\n  key_id: secure-config-v1\n  value: ''\n"_s,
            "Missing secure config field: value"},
        {"envelope not a mapping", u"just text"_s, keys.sign(u"just text"_s),
            "Invalid secure config envelope."},
        {"no secure_config block", u"secure: {}\n"_s, keys.sign(u"secure: {}\n"_s),
            "Missing secure_config block."},
        {"missing nonce", noNonce, keys.sign(noNonce), "Missing secure config field: nonce"},
        {"envelope version", v2, keys.sign(v2), "Unsupported secure config version: 2"},
        {"envelope key id after a good signature", badKeyId, keys.sign(badKeyId),
            "Unexpected secure config key id: secure-config-v2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(errorText([&] { keys.codec.verifyAndDecrypt(c.envelope, c.signature); }), c.message)
            << c.name;
    }
    EXPECT_EQ(errorText([&] {
        SecureConfigCodec(u"a"_s, u"  "_s).verifyAndDecrypt(good.envelope, good.signature);
    }),
        "Secure config public key is not configured yet.");
}

TEST(SecureConfigCodec, AWrongDecryptionKeyIsTheCiphersError)
{
    TestKeys keys;
    const SealedSecureConfig sealed = keys.seal(u"a: 1\n"_s);
    const SecureConfigCodec wrongKey(QString::fromLatin1(randomBytes(32).toBase64()),
        QString::fromLatin1(ed25519PublicKey(keys.seed).toBase64()));
    EXPECT_THROW(wrongKey.verifyAndDecrypt(sealed.envelope, sealed.signature), CryptoError);
    EXPECT_EQ(keys.codec.verifyAndDecrypt(sealed.envelope, sealed.signature), u"a: 1\n"_s);
}

TEST(ConfigFileLoader, ListsTheSourcesInFileOrder)
{
    SealedFixture fx;
    TempDataDir dir;
    dir.write(u"config.yaml"_s, fx.envelope.toUtf8());
    dir.write(u"config.sig"_s, fx.signature.toUtf8());
    const ConfigFileLoader loader(fx.codec, dir.path());
    const std::vector<RemoteConfigSourceEntry> expected = {
        {u"https://one.example/config.json"_s, u"S2V5S2V5S2V5S2V5S2V5S2V5S2V5S2V5S2V5S2U="_s},
        {u"https://two.example/config.json"_s, std::nullopt},
        {u"https://three.example/config.json"_s, std::nullopt},
    };
    EXPECT_EQ(loader.getRemoteConfigSources(), expected);
    EXPECT_TRUE(loader.loadConfig()["v2board"]["remote_config"]["sources"].is_array());
}

TEST(ConfigFileLoader, AFailedCheckCountsAsAnEmptyConfiguration)
{
    SealedFixture fx;
    TempDataDir dir;
    dir.write(u"config.yaml"_s, (fx.envelope + u" "_s).toUtf8());
    dir.write(u"config.sig"_s, fx.signature.toUtf8());
    const ConfigFileLoader loader(fx.codec, dir.path());
    EXPECT_EQ(loader.loadConfig(), nlohmann::ordered_json::object());
    EXPECT_TRUE(loader.getRemoteConfigSources().empty());

    QFile::remove(dir.filePath(u"config.sig"_s));
    EXPECT_EQ(loader.loadConfig(), nlohmann::ordered_json::object());
    // Without the envelope itself the failure reaches the caller.
    QFile::remove(dir.filePath(u"config.yaml"_s));
    EXPECT_THROW(loader.loadConfig(), std::runtime_error);
}

TEST(ConfigFileLoader, ReadsThePlainConfigurationAsPlainValues)
{
    TestKeys keys;
    TempDataDir dir;
    const auto loaderFor = [&](const QString &plain) {
        const SealedSecureConfig sealed = keys.seal(plain);
        dir.write(u"config.yaml"_s, sealed.envelope.toUtf8());
        dir.write(u"config.sig"_s, sealed.signature.toUtf8());
        return ConfigFileLoader(keys.codec, dir.path());
    };
    const auto config = loaderFor(u"n: 12\nr: 1.5\nb: true\nq: '12'\nz: ~\nl: [a, 0x10]\n"_s).loadConfig();
    EXPECT_EQ(config.dump(), R"({"n":12,"r":1.5,"b":true,"q":"12","z":null,"l":["a",16]})");
    EXPECT_EQ(loaderFor(u""_s).loadConfig(), nlohmann::ordered_json::object());
    EXPECT_EQ(loaderFor(u"- a\n"_s).loadConfig(), nlohmann::ordered_json::object());

    // Shapes of the path to the sources: absent gives none, the wrong kind is an error.
    EXPECT_TRUE(loaderFor(u"other: 1\n"_s).getRemoteConfigSources().empty());
    EXPECT_TRUE(loaderFor(u"v2board:\n  remote_config: {}\n"_s).getRemoteConfigSources().empty());
    for (const QString &plain :
        {u"v2board: 1\n"_s, u"v2board:\n  remote_config: []\n"_s,
            u"v2board:\n  remote_config:\n    sources: {}\n"_s,
            u"v2board:\n  remote_config:\n    sources:\n      - url: [x]\n"_s,
            u"v2board:\n  remote_config:\n    sources:\n      - url: https://a\n        encryption_key: 12\n"_s}) {
        const ConfigFileLoader loader = loaderFor(plain);
        EXPECT_THROW(loader.getRemoteConfigSources(), ConfigTypeError) << plain.toStdString();
    }
}

TEST(ConfigFileLoader, TheBuiltInConfigurationListsTheStandInPanelFirst)
{
    const ConfigFileLoader loader(SecureConfigCodec::fromBuildSettings(), ConfigFileLoader::builtInDir());
    const auto sources = loader.getRemoteConfigSources();
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources.front().url, u"http://127.0.0.1:18741/app-config.json"_s);
    EXPECT_EQ(sources.front().encryptionKey, std::nullopt);
}

TEST(SecureConfigTool, SealsWhatTheClientReads)
{
    TempDataDir dir;
    const QString tool = QStringLiteral(VANTREL_BIN_DIR "/secure-config");
    QProcess keygen;
    keygen.start(tool, {u"keygen"_s, dir.filePath(u"keys"_s)});
    ASSERT_TRUE(keygen.waitForFinished(30000));
    ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
    const QString settings = QString::fromUtf8(keygen.readAllStandardOutput());
    const auto setting = [&](const QString &name) {
        return QRegularExpression(u"-D"_s + name + u"=(\\S+)"_s).match(settings).captured(1);
    };
    EXPECT_FALSE(QFile::permissions(dir.filePath(u"keys/signing.key"_s)) & QFileDevice::ReadOther);

    dir.write(
        u"plain.yaml"_s, "v2board:\n  remote_config:\n    sources:\n      - url: https://a.example/c\n");
    QProcess seal;
    seal.start(tool,
        {u"seal"_s, dir.filePath(u"keys/encryption.key"_s), dir.filePath(u"keys/signing.key"_s),
            dir.filePath(u"plain.yaml"_s), dir.filePath(u"out"_s)});
    ASSERT_TRUE(seal.waitForFinished(30000));
    ASSERT_EQ(seal.exitCode(), 0) << seal.readAllStandardError().toStdString();

    const ConfigFileLoader loader(SecureConfigCodec(setting(u"VANTREL_SECURE_CONFIG_KEY"_s),
                                      setting(u"VANTREL_SECURE_CONFIG_PUBLIC_KEY"_s)),
        dir.filePath(u"out"_s));
    const std::vector<RemoteConfigSourceEntry> expected = {{u"https://a.example/c"_s, std::nullopt}};
    EXPECT_EQ(loader.getRemoteConfigSources(), expected);
}

} // namespace
