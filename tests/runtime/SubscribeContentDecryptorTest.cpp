/*
 * Checks that an encrypted subscription response is recognised, validated in a fixed order and
 * opened, and that other responses pass through unchanged. One stored envelope with its key, token
 * and plaintext drives the decryption tests; a test copies it, alters a field and compares either
 * the plaintext or the error text. Time comes from a VirtualClock set relative to the envelope's
 * own expiry, so results don't depend on the day the tests run. The last test covers the static
 * helpers that choose a marker and parse the key table, which need no envelope.
 */
#include "runtime/SubscribeContentDecryptor.h"

#include "async/VirtualClock.h"
#include "runtime/Encoding.h"
#include "support/TempDataDir.h"

#include "runtime/ErrorText.h"

#include <gtest/gtest.h>

using namespace vantrel::runtime;
using vantrel::async::VirtualClock;
using vantrel::test::errorText;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

// An envelope made by an independent implementation of the format, with its key and token.
struct Clx2Fixture {
    // Members are initialised in declaration order, and the later ones read file and envelope, so
    // these two must stay first.
    Json file = Json::parse(vantrel::test::fixture(u"runtime/clx2.json"_s).toStdString());
    Json envelope = file["envelope"];
    qint64 exp = envelope["exp"].get<qint64>();
    QString url = u"https://panel.example/api/v1/client/subscribe?token="_s
        + QString::fromStdString(file["token"].get<std::string>());
    QByteArray plaintext = QByteArray::fromStdString(file["plaintext"].get<std::string>());

    // Gives a table with one entry, the fixture's key id mapped to the decoded master key. Tests
    // that need an unknown id change the envelope's kid instead of this table.
    SubscribeContentDecryptor::MasterKeys keys() const
    {
        return {{QString::fromStdString(file["kid"].get<std::string>()),
            *decodeBase64(QByteArray::fromStdString(file["master_key"].get<std::string>()))}};
    }
};

// Re-encodes a URL-safe value in the standard alphabet, with "+" and "/" in place of "-" and "_"
// and with "=" padding. The bytes stay the same, only their spelling changes.
std::string toBase64Standard(const Json &urlSafe)
{
    return decodeBase64Loose(QString::fromStdString(urlSafe.get<std::string>()))->toBase64().toStdString();
}

VirtualClock clockAt(qint64 secondsSinceEpoch)
{
    return VirtualClock(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC));
}

// The fixture's envelope, opened at its expiry time.
class SubscribeDecrypt : public ::testing::Test {
protected:
    // The order matters here too: the clock is set from fx.exp, and the decryptor is built from
    // both. GoogleTest creates a new fixture object for each test, so changes to these members
    // don't leak between tests.
    Clx2Fixture fx;
    VirtualClock clock = clockAt(fx.exp);
    SubscribeContentDecryptor decryptor {fx.keys(), clock};
};

// Pins the grace period at 300 seconds, limit included. With expiry at second 1000, for example,
// the envelope would still open at 1300 and be refused at 1301. The offset -3000 covers an
// envelope that has not expired yet.
TEST(SubscribeContentDecryptor, OpensAnEnvelopeWithinTheGraceAfterExpiry)
{
    Clx2Fixture fx;
    for (const qint64 late : {-3000, 0, 250, 300}) {
        VirtualClock clock = clockAt(fx.exp + late);
        SubscribeContentDecryptor decryptor(fx.keys(), clock);
        EXPECT_EQ(decryptor.decryptClx2Payload(fx.envelope, fx.url), fx.plaintext) << late;
    }
    VirtualClock clock = clockAt(fx.exp + 301);
    SubscribeContentDecryptor decryptor(fx.keys(), clock);
    EXPECT_EQ(errorText([&] { decryptor.decryptClx2Payload(fx.envelope, fx.url); }),
        "Encrypted subscribe payload expired");
}

// The envelope carries a hash of the token, and the hash of the token found in the URL must equal
// it. "%61" is the letter "a", so "%61bc123" is read as "abc123" and matches.
TEST_F(SubscribeDecrypt, BindsTheEnvelopeToTheUrlToken)
{
    // The token may sit anywhere in the query, percent-encoded or not.
    EXPECT_EQ(decryptor.decryptClx2Payload(fx.envelope, u"https://panel.example/s?flag=x&token=%61bc123"_s),
        fx.plaintext);
    // A different token, no token at all and a token that merely starts with the right text must
    // fail alike, with the same message.
    for (const QString &url : {u"https://panel.example/s?token=other"_s, u"https://panel.example/s"_s,
             u"https://panel.example/s?token=abc123x"_s}) {
        EXPECT_EQ(errorText([&] { decryptor.decryptClx2Payload(fx.envelope, url); }),
            "Subscribe token hash mismatch")
            << url.toStdString();
    }
    // A URL without a token still yields a hash instead of an error, which is why the missing
    // token above ends as an ordinary mismatch.
    EXPECT_EQ(SubscribeContentDecryptor::tokenHashFromUrl(u"https://panel.example/s"_s),
        u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
}

TEST_F(SubscribeDecrypt, ReadsLooseEncodingsOfTheSameEnvelope)
{
    Json loose = fx.envelope;
    // Base64url without "=", standard Base64, numbers as text or with a fraction.
    std::string salt = loose["salt"];
    // Needs a salt that is stored with padding: without a "=" find returns npos and erase throws
    // std::out_of_range.
    salt.erase(salt.find('='));
    loose["salt"] = salt;
    loose["tag"] = toBase64Standard(loose["tag"]);
    // iat is bound into the sealed data, as a case in the next test shows, so its text form must
    // lead to the same value as the number or decryption fails.
    loose["iat"] = std::to_string(loose["iat"].get<qint64>());
    loose["exp"] = double(fx.exp) + 0.75;
    loose["v"] = "2";
    EXPECT_EQ(decryptor.decryptClx2Payload(loose, fx.url), fx.plaintext);
}

// Each case breaks one or two fields of a good envelope. Where two are broken, the expected
// message shows which check runs first: missing fields come before the version, and the timestamps
// before the key id.
TEST_F(SubscribeDecrypt, ChecksInOrderWithExactMessages)
{
    // The change is applied to a copy of the envelope; message is the start of the error text that
    // must result.
    struct Case {
        const char *name;
        std::function<void(Json &)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no v", [](Json &e) { e.erase("v"); }, "Missing encrypted subscribe field: v"},
        {"v not a number", [](Json &e) { e["v"] = true; }, "Missing encrypted subscribe field: v"},
        {"empty kid", [](Json &e) { e["kid"] = ""; }, "Missing encrypted subscribe field: kid"},
        {"missing field before a wrong version",
            [](Json &e) {
                // Both faults are present at once. A version check that ran first would report
                // version 3 instead of the missing token_hash.
                e["v"] = 3;
                e.erase("token_hash");
            },
            "Missing encrypted subscribe field: token_hash"},
        {"version", [](Json &e) { e["v"] = 3; }, "Unsupported subscribe version: 3"},
        {"algorithm", [](Json &e) { e["alg"] = "AES-128-GCM"; },
            "Unsupported subscribe algorithm: AES-128-GCM"},
        {"kdf", [](Json &e) { e["kdf"] = "PBKDF2"; }, "Unsupported subscribe KDF: PBKDF2"},
        {"exp before iat wins over an unknown key id",
            [](Json &e) {
                // Puts expiry one second before issue. The unknown kid set next must not show up
                // in the message, because the timestamps are judged first.
                e["exp"] = e["iat"].get<qint64>() - 1;
                e["kid"] = "1999-01";
            },
            "Invalid subscribe timestamp"},
        {"unknown key id", [](Json &e) { e["kid"] = "1999-01"; }, "Unknown subscribe key id: 1999-01"},
        {"key id matched exactly", [](Json &e) { e["kid"] = " 2026-12"; },
            "Unknown subscribe key id:  2026-12"},
        {"token hash in capitals",
            [](Json &e) {
                // The same hash value in capitals is refused, so the comparison is on the exact
                // text, not on the decoded bytes.
                e["token_hash"] = QString::fromStdString(e["token_hash"]).toUpper().toStdString();
            },
            "Subscribe token hash mismatch"},
        {"salt missing after the token check", [](Json &e) { e.erase("salt"); },
            "Missing encrypted subscribe field: salt"},
        {"flag bound into the key", [](Json &e) { e["flag"] = "basic"; }, "Subscribe decrypt failed: "},
        {"iat bound into the data", [](Json &e) { e["iat"] = e["iat"].get<qint64>() - 1; },
            "Subscribe decrypt failed: "},
        {"altered tag", [](Json &e) { e["tag"] = "AAAAAAAAAAAAAAAAAAAAAA"; }, "Subscribe decrypt failed: "},
        {"short nonce", [](Json &e) { e["nonce"] = "AAAA"; }, "Subscribe decrypt failed: "},
    };
    // Starts from a fresh copy each time, so one case can't affect the next.
    for (const Case &c : cases) {
        Json envelope = fx.envelope;
        c.change(envelope);
        const std::string message = errorText([&] { decryptor.decryptClx2Payload(envelope, fx.url); });
        // Compares only as many characters as the case gives. "Subscribe decrypt failed: " is
        // followed by a detail that is left open here, while the full text is printed when the
        // comparison fails.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.name << ": " << message;
    }
    // The flag is used trimmed and in lower case: the fixture's " Premium " was sealed as "premium".
    Json lower = fx.envelope;
    lower["flag"] = "premium";
    EXPECT_EQ(decryptor.decryptClx2Payload(lower, fx.url), fx.plaintext);
}

TEST_F(SubscribeDecrypt, BadBase64IsTheDecodersOwnError)
{
    // Ciphertext that can't be decoded must surface as FormatError and not be folded into the
    // "Subscribe decrypt failed" message that undecryptable data gets.
    Json envelope = fx.envelope;
    envelope["ct"] = "not base64!";
    EXPECT_THROW(decryptor.decryptClx2Payload(envelope, fx.url), FormatError);
}

TEST_F(SubscribeDecrypt, RecognisesEncryptedResponses)
{
    const QByteArray body = QByteArray::fromStdString(fx.envelope.dump());
    const QString yamlType = u"text/yaml; charset=utf-8"_s;
    // The marker decides whatever the media type says; the media type decides without a marker.
    EXPECT_EQ(decryptor.maybeDecryptResponseData(yamlType, body, u"  CLX2 "_s, fx.url), fx.plaintext);
    // The media type is matched without regard to case, surrounding space or parameters such as
    // charset.
    EXPECT_EQ(decryptor.maybeDecryptResponseData(
                  u" Application/vnd.quorvex.subscribe+json; charset=utf-8"_s, body, std::nullopt, fx.url),
        fx.plaintext);
    // Text, an already decoded object and a list of byte values carry the same envelope.
    EXPECT_EQ(decryptor.maybeDecryptResponseData(std::nullopt, QString::fromUtf8(body), u"clx2"_s, fx.url),
        fx.plaintext);
    // Neither a marker nor a media type is given here, so an already parsed object is recognised
    // by its fields alone.
    EXPECT_EQ(
        decryptor.maybeDecryptResponseData(std::nullopt, fx.envelope, std::nullopt, fx.url), fx.plaintext);
    Json byteList = Json::array();
    for (const char c : body) {
        // char may be signed, in which case a byte such as 0xff would enter the list as -1; the
        // cast keeps the values within 0 to 255.
        byteList.push_back(int(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(decryptor.maybeDecryptResponseData(std::nullopt, byteList, u"clx2"_s, fx.url), fx.plaintext);

    // Raw bytes that happen to be an envelope are not inspected.
    EXPECT_EQ(decryptor.maybeDecryptResponseData(u"application/json"_s, body, u"clx1"_s, fx.url), body);
    // The byte 0xff is not valid UTF-8 and would be lost in a detour through text, so this shows
    // that raw bytes are returned untouched, line ends included.
    const QByteArray yaml = "proxies: []\r\n# \xff binary tail\n";
    EXPECT_EQ(decryptor.maybeDecryptResponseData(yamlType, yaml, std::nullopt, fx.url), yaml);
    EXPECT_EQ(
        decryptor.maybeDecryptResponseData(yamlType, SubscribeData {}, std::nullopt, fx.url), QByteArray());
    EXPECT_EQ(decryptor.maybeDecryptResponseData(yamlType, u"ü"_s, std::nullopt, fx.url), "\xc3\xbc");
}

TEST_F(SubscribeDecrypt, RefusesDataThatIsNoEnvelope)
{
    // Passes no media type, so the outcome depends on the marker and the data alone.
    const auto call = [&](const SubscribeData &data, std::optional<QString> marker) {
        return errorText([&] { decryptor.maybeDecryptResponseData(std::nullopt, data, marker, fx.url); });
    };
    EXPECT_EQ(call(QByteArray("[1,2]"), u"clx2"_s), "Invalid encrypted subscribe payload");
    // With the marker set, absent data is still parsed as JSON and fails there. Without a marker,
    // the previous test gets an empty result for it.
    EXPECT_NE(call(SubscribeData {}, u"clx2"_s).find("parse error"), std::string::npos);
    // The wording tells the two paths apart: "encrypted" appears when the marker asked for
    // decryption and is left out when nothing did.
    EXPECT_EQ(call(Json(42), u"clx2"_s), "Unsupported encrypted subscribe data type: number");
    EXPECT_EQ(call(Json(true), std::nullopt), "Unsupported subscribe data type: boolean");
    EXPECT_THROW(
        decryptor.maybeDecryptResponseData(std::nullopt, QByteArray("{\"v\":\xff}"), u"clx2"_s, fx.url),
        FormatError);
    // Something that looks like an envelope but is not one goes through the checks.
    const Json lookalike
        = {{"v", 2}, {"alg", "AES-256-GCM"}, {"kdf", "HKDF-SHA256"}, {"ct", ""}, {"tag", ""}};
    // Five matching fields are enough to be treated as encrypted, even with ct and tag empty. The
    // error is then about the first required field that is absent, not about an unsupported type.
    EXPECT_EQ(call(lookalike, std::nullopt), "Missing encrypted subscribe field: kid");
}

TEST(SubscribeContentDecryptor, MarkerAndKeySettings)
{
    // A recognised marker wins over earlier candidates: blank and "x" are passed over, and " Clx2
    // " comes back trimmed and in lower case.
    EXPECT_EQ(SubscribeContentDecryptor::encryptionMarker({u" "_s, u"x"_s, u" Clx2 "_s}), u"clx2"_s);
    // When no candidate is recognised, the first one that isn't blank is returned exactly as
    // given, spaces included.
    EXPECT_EQ(SubscribeContentDecryptor::encryptionMarker({u""_s, u" other "_s}), u" other "_s);
    EXPECT_EQ(SubscribeContentDecryptor::encryptionMarker({}), std::nullopt);

    const QByteArray key(32, 'k');
    // Entries are separated by commas, with the id before the "=". The Base64 of 32 bytes itself
    // ends in "=", so the split has to happen at the first one.
    const auto keys = SubscribeContentDecryptor::parseMasterKeys(u"2026-01="_s
        + QString::fromLatin1(key.toBase64()) + u",next="_s + QString::fromLatin1(key.toBase64()));
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(keys.value(u"2026-01"_s), key);
    // In order: no separator, an empty id, a key of only 3 bytes (four Base64 characters), and
    // text that isn't Base64.
    for (const QString &bad : {u"2026-01"_s, u"=AAAA"_s, u"id=AAAA"_s, u"id=***"_s}) {
        EXPECT_THROW(SubscribeContentDecryptor::parseMasterKeys(bad), std::invalid_argument)
            << bad.toStdString();
    }
    // The build's own table is well formed.
    VirtualClock clock;
    EXPECT_NO_THROW(SubscribeContentDecryptor::fromBuildSettings(clock));
}

} // namespace
