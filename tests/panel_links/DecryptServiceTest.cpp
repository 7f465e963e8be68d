/*
 * Checks that decryptConfigData turns a sealed Base64 body into a JSON document, and gives no
 * value when the key, the tag or the content does not hold. Stored bodies test agreement with
 * another sealer, while sealBody makes fresh ones with the runtime's own AES-GCM for the refusals.
 * The log test sends Qt's messages into a file-wide list, which works only while a MessageCapture
 * is alive.
 */
#include "panel/discovery/DecryptService.h"

#include "runtime/Crypto.h"
#include "support/TempDataDir.h"

#include <QtGlobal>

#include <gtest/gtest.h>

using vantrel::panel::DecryptService;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

// Qt takes a plain function pointer as its message handler, which cannot carry state, so the list
// has to be reachable from everywhere.
QStringList g_messages;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

// Debug lines written while it lives.
struct MessageCapture {
    // Set by the member's initializer, so the handler is already swapped when the constructor
    // clears the list.
    QtMessageHandler previous = qInstallMessageHandler(collect);
    MessageCapture() { g_messages.clear(); }
    ~MessageCapture() { qInstallMessageHandler(previous); }
};

// A body as a source with a key serves it: nonce, ciphertext and tag in one Base64 text.
QString sealBody(const QByteArray &key, const QByteArray &plain)
{
    // 16 bytes of nonce and 16 of tag make 32 the smallest body, reached when the plain text is
    // empty.
    const QByteArray nonce = vantrel::runtime::randomBytes(16);
    const auto sealed = vantrel::runtime::aesGcmEncrypt(key, nonce, plain);
    return QString::fromLatin1(QByteArray(nonce + sealed.ciphertext + sealed.tag).toBase64());
}

TEST(DecryptService, OpensBodiesSealedElsewhereForEveryKeySize)
{
    const Json fixture
        = Json::parse(vantrel::test::fixture(u"panel_links/remote-source-bodies.json"_s).toStdString());
    const Json document = Json::parse(fixture["document"].get<std::string>());
    // The key lengths in bytes for AES-128, AES-192 and AES-256, used as the names of the
    // fixture's entries.
    for (const char *size : {"16", "24", "32"}) {
        const Json &c = fixture[size];
        const QString key = QString::fromStdString(c["key"]);
        EXPECT_EQ(DecryptService::decryptConfigData(QString::fromStdString(c["body"]), key), document)
            << size;
        // The URL-safe alphabet writes "-" and "_" where the standard one has "+" and "/".
        EXPECT_EQ(DecryptService::decryptConfigData(QString::fromStdString(c["body_urlsafe"]), key), document)
            << size;
        // The last byte belongs to the tag.
        QByteArray altered = QByteArray::fromBase64(QByteArray::fromStdString(c["body"]));
        // One flipped bit is enough for the tag check to fail, though the ciphertext is untouched.
        altered.back() = char(altered.back() ^ 0x01);
        EXPECT_EQ(
            DecryptService::decryptConfigData(QString::fromLatin1(altered.toBase64()), key), std::nullopt)
            << size;
    }
}

TEST(DecryptService, RefusesEveryBadBodyWithNothing)
{
    const QByteArray key = vantrel::runtime::randomBytes(32);
    const QString keyText = QString::fromLatin1(key.toBase64());
    // Malformed UTF-8 inside the document is replaced, not refused.
    const auto replaced = DecryptService::decryptConfigData(sealBody(key, "{\"name\":\"a\xff\"}"), keyText);
    ASSERT_TRUE(replaced);
    EXPECT_EQ((*replaced)["name"], "a\xef\xbf\xbd");

    struct Case {
        const char *name;
        QString body;
        QString key;
    };
    // The first three open correctly and are refused for what is inside. The others fail earlier,
    // at the Base64 text, the key or the tag; the 20-byte key fits no AES key size.
    const std::vector<Case> cases = {
        {"a JSON list", sealBody(key, "[1]"), keyText},
        {"not JSON", sealBody(key, "name: a"), keyText},
        {"empty ciphertext", sealBody(key, ""), keyText},
        {"another key", sealBody(key, "{}"),
            QString::fromLatin1(vantrel::runtime::randomBytes(32).toBase64())},
        {"a key AES does not take", sealBody(key, "{}"), QString::fromLatin1(QByteArray(20, 'k').toBase64())},
        {"bad Base64", u"@@@@"_s, keyText},
        {"bad key text", sealBody(key, "{}"), u"***"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DecryptService::decryptConfigData(c.body, c.key), std::nullopt) << c.name;
    }
}

TEST(DecryptService, ReportsOnlyBodiesTooShortToHoldNonceAndTag)
{
    const QString key = QString::fromLatin1(QByteArray(16, 'k').toBase64());
    MessageCapture capture;
    // One byte short of nonce and tag together. The 32 bytes further down pass the length check
    // and fail at the tag, which is not logged.
    EXPECT_EQ(DecryptService::decryptConfigData(QString::fromLatin1(QByteArray(31, 'x').toBase64()), key),
        std::nullopt);
    EXPECT_EQ(g_messages, QStringList {u"[DecryptService] Encrypted data too short: 31"_s});
    g_messages.clear();
    EXPECT_EQ(DecryptService::decryptConfigData(QString::fromLatin1(QByteArray(32, 'x').toBase64()), key),
        std::nullopt);
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(u'\n').toStdString();
}

} // namespace
