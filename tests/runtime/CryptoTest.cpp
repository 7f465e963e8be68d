#include "runtime/Crypto.h"
#include "runtime/Encoding.h"

#include <gtest/gtest.h>

using namespace vantrel::runtime;
using namespace Qt::StringLiterals;

namespace {

TEST(Crypto, HkdfMatchesTheReferenceVectors)
{
    const QByteArray ikm(22, '\x0b');
    EXPECT_EQ(hkdfSha256(ikm, QByteArray::fromHex("000102030405060708090a0b0c"),
                  QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9"), 42)
                  .toHex(),
        "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // No salt and no info.
    EXPECT_EQ(hkdfSha256(ikm, {}, {}, 42).toHex(),
        "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(Crypto, GcmRoundTripsForEveryKeySizeAndRefusesTampering)
{
    for (const int keySize : {16, 24, 32}) {
        for (const int nonceSize : {12, 16}) {
            const QByteArray key = randomBytes(keySize);
            const QByteArray nonce = randomBytes(nonceSize);
            const GcmSealed sealed = aesGcmEncrypt(key, nonce, "plain text", "aad");
            EXPECT_EQ(aesGcmDecrypt(key, nonce, sealed.ciphertext, sealed.tag, "aad"), "plain text");
            EXPECT_THROW(aesGcmDecrypt(key, nonce, sealed.ciphertext, sealed.tag, "aaD"), CryptoError);
            QByteArray tag = sealed.tag;
            tag[0] = char(tag[0] ^ 1);
            EXPECT_THROW(aesGcmDecrypt(key, nonce, sealed.ciphertext, tag, "aad"), CryptoError);
        }
    }
    EXPECT_THROW(aesGcmDecrypt(randomBytes(20), randomBytes(12), "x", randomBytes(16)), CryptoError);
    EXPECT_THROW(aesGcmDecrypt(randomBytes(32), randomBytes(12), "x", randomBytes(15)), CryptoError);
}

TEST(Crypto, Ed25519VerifiesOnlyTheSignedBytes)
{
    const QByteArray seed = randomBytes(32);
    const QByteArray publicKey = ed25519PublicKey(seed);
    const QByteArray signature = ed25519Sign(seed, "message");
    EXPECT_TRUE(ed25519Verify(publicKey, "message", signature));
    EXPECT_FALSE(ed25519Verify(publicKey, "message ", signature));
    EXPECT_FALSE(ed25519Verify(ed25519PublicKey(randomBytes(32)), "message", signature));
    EXPECT_FALSE(ed25519Verify(publicKey.left(31), "message", signature));
    EXPECT_FALSE(ed25519Verify(publicKey, "message", signature.left(63)));
}

TEST(Encoding, Base64TakesOnlyWellFormedText)
{
    struct Case {
        const char *text;
        std::optional<QByteArray> strict;
        std::optional<QByteArray> loose;
    };
    const std::vector<Case> cases = {
        {"", QByteArray(), QByteArray()},
        {"YWJj", "abc", "abc"},
        {"YWI=", "ab", "ab"},
        {"YQ==", "a", "a"},
        {"YWI", std::nullopt, "ab"},
        {"YQ", std::nullopt, "a"},
        {"Y", std::nullopt, std::nullopt},
        {"YQ=", std::nullopt, "a"},
        {"YQ==YQ==", std::nullopt, std::nullopt},
        {"Y===", std::nullopt, std::nullopt},
        {"YW Jj", std::nullopt, std::nullopt},
        {"-_8=", std::nullopt, "\xfb\xff"},
        {"+/8=", "\xfb\xff", "\xfb\xff"},
        {" YWJj\n", std::nullopt, "abc"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeBase64(c.text), c.strict) << c.text;
        EXPECT_EQ(decodeBase64Loose(QString::fromLatin1(c.text)), c.loose) << c.text;
    }
}

TEST(Encoding, QueriesAreFormDecodedAndMalformedEscapesRefused)
{
    const auto query = parseQuery(u"a=1&b=x+y%2Bz&a=2&=skipped&flag&c=%E2%9C%93"_s);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->value(u"a"_s), u"2"_s);
    EXPECT_EQ(query->value(u"b"_s), u"x y+z"_s);
    EXPECT_TRUE(query->contains(u"flag"_s));
    EXPECT_EQ(query->value(u"c"_s), u"\u2713"_s);
    EXPECT_EQ(query->size(), 4);
    for (const QString &bad : {u"a=%"_s, u"a=%4"_s, u"a=%zz"_s, u"a=%ff"_s}) {
        EXPECT_FALSE(parseQuery(bad)) << bad.toStdString();
    }
    EXPECT_EQ(percentDecode(u"a+b%20c"_s), u"a+b c"_s);
    EXPECT_EQ(decodeUtf8("\xc3\xbc"), u"\u00fc"_s);
    EXPECT_FALSE(decodeUtf8("\xc3"));
}

} // namespace
