// Random and mutated inputs for the subscription reader and the built-in configuration codec.
// Errors are expected; a crash, a hang or a sanitizer report is the failure.
// Usage: runtime_fuzz [seconds]

#include "runtime/FuzzInput.h"

#include "async/VirtualClock.h"
#include "runtime/Crypto.h"
#include "runtime/Encoding.h"
#include "runtime/SecureConfigCodec.h"
#include "runtime/SubscribeContentDecryptor.h"

#include <QFile>

#include <cstdlib>
#include <exception>

using namespace vantrel::runtime;
using Json = nlohmann::ordered_json;

namespace {

QByteArray readFixture(const char *name)
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename Call> void expectNoCrash(Call call)
{
    try {
        call();
    } catch (const std::exception &) {
        // A refusal is a fine answer to garbage.
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const Json fixture = Json::parse(readFixture("runtime/clx2.json").toStdString());
    const Json envelope = fixture["envelope"];
    const QString url = QStringLiteral("https://panel.example/s?token=abc123");
    vantrel::async::VirtualClock clock(QDateTime::fromSecsSinceEpoch(envelope["exp"].get<qint64>(), Qt::UTC));
    const SubscribeContentDecryptor decryptor(
        {{QStringLiteral("2026-12"),
            *decodeBase64(QByteArray::fromStdString(fixture["master_key"].get<std::string>()))}},
        clock);

    // Subscription envelopes as raw bodies, and as decoded objects with one field replaced.
    vantrel::test::FuzzInput bodies({QByteArray::fromStdString(envelope.dump()),
        QByteArray::fromStdString(envelope.dump(2)), "{}", "[]", "proxies: []"});
    const long bodyCount = bodies.run(seconds / 3, 2'000'000, [&](const QByteArray &input) {
        expectNoCrash(
            [&] { decryptor.maybeDecryptResponseData(std::nullopt, input, QStringLiteral("clx2"), url); });
        expectNoCrash([&] {
            Json changed = envelope;
            const auto field = std::next(changed.begin(), bodies.below(int(changed.size())));
            const Json value = Json::parse(input.toStdString(), nullptr, false);
            *field = value.is_discarded() ? Json(input.toStdString()) : value;
            decryptor.decryptClx2Payload(changed, QString::fromUtf8(input));
        });
        expectNoCrash([&] { parseQuery(QString::fromUtf8(input)); });
        expectNoCrash([&] { decodeBase64Loose(QString::fromUtf8(input)); });
    });

    // The built-in configuration's files: the signature file is read before anything is trusted.
    const QByteArray seed(32, '\x07');
    const QByteArray key(32, '\x09');
    const SealedSecureConfig sealed = SecureConfigCodec::seal(QStringLiteral("a: [1, 2]\n"), key, seed);
    const SecureConfigCodec codec(
        QString::fromLatin1(key.toBase64()), QString::fromLatin1(ed25519PublicKey(seed).toBase64()));
    vantrel::test::FuzzInput files({sealed.envelope.toUtf8(), sealed.signature.toUtf8()}, 0xc0ffee);
    const long fileCount = files.run(seconds * 2 / 3, 2'000'000, [&](const QByteArray &input) {
        const QString text = QString::fromUtf8(input);
        expectNoCrash([&] { codec.verifyAndDecrypt(sealed.envelope, text); });
        expectNoCrash([&] { codec.verifyAndDecrypt(text, sealed.signature); });
        expectNoCrash([&] { SecureConfigEnvelope::fromYamlString(text); });
    });

    std::printf("runtime_fuzz: %ld subscription inputs, %ld configuration inputs\n", bodyCount, fileCount);
    return 0;
}
