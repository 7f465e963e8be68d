#include "AppHarness.h"

#include "CoreOwnerStepsAccess.h"

#include "app/CoreOwner.h"

#include "runtime/Crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTest>

namespace vantrel::app::test {

namespace {

// Has to stay the same for sealing and for the decryptor, which looks it up under kTestKeyId.
const QByteArray kTestMasterKey = QByteArray(32, '\x5a');
constexpr auto kTestKeyId = "test-key";

// Qt keeps the trailing equals signs here, so the 16-byte salt becomes 24 characters, the last two
// being padding.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding);
}

} // namespace

// The name is written unquoted in two places that must match, so it has to be a plain YAML word
// without commas, brackets or braces.
QByteArray validProfile(const QString &proxyName)
{
    return QByteArray("mixed-port: 0\nproxies:\n  - {name: ") + proxyName.toUtf8()
        + ", type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
          "proxy-groups:\n  - {name: G, type: select, proxies: ["
        + proxyName.toUtf8() + "]}\nrules:\n  - MATCH,G\n";
}

// Salt and nonce are fixed, so the same arguments give the same key and ciphertext. The times
// follow from now: 1000 gives an expiry of 4600.
QByteArray sealClx2(const QByteArray &plaintext, const QString &token, const QDateTime &now)
{
    const QByteArray tokenHash = runtime::sha256(token.toUtf8()).toHex();
    const QByteArray flag = "basic";
    const qint64 iat = now.toSecsSinceEpoch();
    const qint64 exp = iat + 3600;
    const QByteArray salt(16, '\x11');
    const QByteArray nonce(12, '\x22');
    const QByteArray info = QByteArray("quorvex-subscribe-v2|") + flag + '|' + tokenHash;
    // Repeats the envelope's readable fields in a fixed order; a value changed in only one of the
    // two places makes the tag fail.
    const QByteArray aad = QByteArray("2|AES-256-GCM|") + kTestKeyId + '|' + flag + '|'
        + QByteArray::number(iat) + '|' + QByteArray::number(exp) + '|' + tokenHash;
    const QByteArray key = runtime::hkdfSha256(kTestMasterKey, salt, info, 32);
    const auto sealed = runtime::aesGcmEncrypt(key, nonce, plaintext, aad);
    model::Json envelope = {{"v", 2}, {"alg", "AES-256-GCM"}, {"kdf", "HKDF-SHA256"}, {"kid", kTestKeyId},
        {"flag", flag.toStdString()}, {"iat", iat}, {"exp", exp}, {"token_hash", tokenHash.toStdString()},
        {"salt", base64Url(salt).toStdString()}, {"nonce", base64Url(nonce).toStdString()},
        {"ct", base64Url(sealed.ciphertext).toStdString()}, {"tag", base64Url(sealed.tag).toStdString()}};
    return QByteArray::fromStdString(envelope.dump());
}

// Listening on port 0 lets the system choose. The server closes on return, so the port is not held
// for the caller. If listening fails the result is 0.
int AppHarness::freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

AppHarness::AppHarness()
    : paths(data.path())
{
}

// The controller goes first because it refers to the state. The core is then shut down while the
// event loop still runs, for up to five real seconds. Without a build() there is no state and
// nothing to close.
AppHarness::~AppHarness()
{
    controller.reset();
    if (state) {
        auto closing = state->coreService().destroy();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isReady(); }, 5000));
        // Lets the per-request clean-up timers run out, so none outlives the clock.
        clock.advance(std::chrono::hours(1));
    }
}

// The order matters: each object is handed references to ones made before it.
void AppHarness::build()
{
    // The packaged geo databases the core is seeded with; their content is
    // the core's business.
    for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
        data.write(QStringLiteral("assets/") + QLatin1String(name), "geo");
    }
    services = std::make_unique<AppServices>(clock, paths);
    services->print().attach(&logContext, [this](const model::Log &log) { logs << log.payload; });
    // The route is read at each call, so a test can change it after build().
    rule = std::make_unique<platform::http::ProxyRule>([this] { return route; }, services->print());
    decryptor = std::make_unique<runtime::SubscribeContentDecryptor>(
        runtime::SubscribeContentDecryptor::MasterKeys {{QString::fromLatin1(kTestKeyId), kTestMasterKey}},
        clock);
    request = std::make_unique<platform::http::Request>(
        clock, services->print(), *rule, [] { return QString(); },
        [this](const std::optional<QString> &type, const QByteArray &body,
            const std::optional<QString> &marker,
            const QString &url) { return decryptor->maybeDecryptResponseData(type, body, marker, url); },
        platform::http::RequestSettings {});
    // Fatal messages land in the same list as log payloads, so logged() finds them by their
    // prefix.
    state = std::make_unique<GlobalState>(GlobalStateOptions {*services, helper, *request,
        corelink::test::standinCorePath(), data.filePath(QStringLiteral("assets")), QString(),
        [this](const QString &why) { logs << QStringLiteral("fatal: ") + why; }, {}, panel});
    state->setNotifier([this](const QString &text) { notices << text; });
    // As the program wires it: the log list feeds the diagnostic log.
    state->root().runTimeStates().logsProvider().setDiagnosticSink(
        [this](const model::Log &entry) { services->diagnosticLog().append(entry); });
    controller = std::make_unique<AppController>(*state);
    // The two refer to each other, so the state gets its pointer once the controller exists; the
    // harness keeps ownership.
    state->setAppController(controller.get());
}

void AppHarness::startCore()
{
    // The core's owner starts it and sets it up, as the start-up does.
    auto starting = CoreOwnerStepsAccess::startCore(state->coreOwner());
    // An empty string means success. A failed ASSERT leaves only this function, so the calling
    // test carries on.
    ASSERT_EQ(wait(starting), QString());
    auto settingUp = CoreOwnerStepsAccess::setUpCore(state->coreOwner(), 10);
    ASSERT_TRUE(wait(settingUp));
}

// The virtual step is taken once. Each poll then advances by zero, giving the clock a turn without
// moving its time. Returns false after ten real seconds.
bool AppHarness::settle(const std::function<bool()> &done, async::Duration virtualStep)
{
    clock.advance(virtualStep);
    return QTest::qWaitFor(
        [&] {
            clock.advance(async::Duration(0));
            return done();
        },
        10000);
}

bool AppHarness::logged(const QString &part) const
{
    return std::any_of(logs.begin(), logs.end(), [&](const QString &line) { return line.contains(part); });
}

void AppHarness::seedPreferences(const model::Json &object) const
{
    // Opening for writing truncates, so the object replaces all earlier preferences.
    QFile file(paths.sharedPreferencesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(object.dump()));
}

model::Profile AppHarness::storedProfile(const QString &id) const
{
    for (const auto &profile : state->config().profiles) {
        if (profile.id == id) {
            return profile;
        }
    }
    // ASSERT can't be used in a function that returns a value, so the failure is recorded and the
    // caller gets a default profile.
    ADD_FAILURE() << "no profile " << id.toStdString();
    return {};
}

void AppHarness::writeProfileFile(const QString &id, const QByteArray &content) const
{
    const QString path = paths.getProfilePath(id);
    // QFile doesn't create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace vantrel::app::test
