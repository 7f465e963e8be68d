// Random and mutated share links and remote-source bodies. Nothing may throw out, hang or upset
// a sanitizer. Usage: panel_links_fuzz [seconds]

#include "runtime/FuzzInput.h"

#include "panel/discovery/DecryptService.h"
#include "panel/links/ProxyLinkParser.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

using vantrel::panel::DecryptService;
using vantrel::panel::ProxyLinkParser;

namespace {

// The too-short notice would flood the output a thousand times a second.
void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

// Spends four fifths of the time on links and the rest on bodies: with the default of 3 seconds,
// 2.4 and 0.6. Reaching the end is the success; a broken entry aborts the process.
int main(int argc, char *argv[])
{
    qInstallMessageHandler(quiet);
    // atof gives 0 for text that is not a number.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    // One form of vmess link carries its settings as Base64 JSON, so this text is encoded into the
    // first sample below.
    const QByteArray vmessJson
        = R"({"v":"2","ps":"n","add":"a.example","port":443,"id":"u","aid":"1","net":"ws",)"
          R"("host":"h","path":"/p","tls":"tls","alpn":"h2,h3"})";
    // Valid samples to mutate. Random bytes alone would seldom get past the scheme, while a
    // slightly damaged link reaches the code behind it.
    vantrel::test::FuzzInput links({
        "vmess://" + vmessJson.toBase64(),
        "vmess://u@h.example:443?security=tls&type=grpc&serviceName=s#n",
        "vless://u@[2001:db8::1]:443?security=reality&pbk=k&sid=1&spx=%2F&type=ws&host=h&path=%2Fp#v",
        "ss://" + QByteArray("aes-256-gcm:pw").toBase64()
            + "@s.example:8388?plugin=obfs-local%3Bobfs%3Dhttp#s",
        "ss://" + QByteArray("aes-256-gcm:pw@s.example:8388").toBase64() + "#legacy",
        "ssr://" + QByteArray("1.2.3.4:80:origin:rc4:plain:cHc/?remarks=cg&obfsparam=bw").toBase64(),
        "trojan://p@t.example:443?security=none&allowInsecure=1&type=http&path=%2F&host=x#t",
        "hysteria://h.example:443?auth=a&peer=p&up=1&down=2",
        "hy2://p@h.example:8443?obfs=salamander&obfs-password=x",
        "tuic://u:p@t.example:443?congestion_control=bbr&disable_sni=1",
    });
    long batches = 0;
    const long count = links.run(seconds * 0.8, 5'000'000, [&](const QByteArray &input) {
        const QString link = QString::fromUtf8(input);
        const auto entry = ProxyLinkParser::parse(link);
        // A link may be refused, but an entry that is returned must have both a name and a port.
        if (entry && (!entry->contains("name") || !entry->contains("port"))) {
            std::fprintf(stderr, "entry without name or port from %s\n", input.constData());
            std::abort();
        }
        // Now and then twenty further inputs go through the list parser together. Its result is
        // dropped, since only a crash or an escaping exception matters here.
        if (links.below(50) == 0) {
            QStringList batch;
            for (int i = 0; i < 20; ++i) {
                batch.append(QString::fromUtf8(links.next()));
            }
            ProxyLinkParser::parseAll(batch);
            ++batches;
        }
    });

    // 48 bytes leave 16 of ciphertext between nonce and tag, so this sample gets past the length
    // check. The 40-byte one leaves 8, and "AAAA" decodes to three bytes, which is too short.
    const QByteArray body = QByteArray(48, 'b').toBase64();
    vantrel::test::FuzzInput bodies({body, QByteArray(40, 'c').toBase64(), "AAAA"}, 0xbad5eed);
    // 24 bytes is a length AES accepts, so the key itself is no reason to refuse a body.
    const QString key = QString::fromLatin1(QByteArray(24, 'k').toBase64());
    const long bodyCount = bodies.run(seconds * 0.2, 5'000'000, [&](const QByteArray &input) {
        DecryptService::decryptConfigData(QString::fromUtf8(input), key);
        DecryptService::decryptConfigData(key, QString::fromUtf8(input));
    });
    // The counts show how much was tried, which varies with the speed of the machine.
    std::printf("panel_links_fuzz: %ld links, %ld batches, %ld bodies\n", count, batches, bodyCount);
    return 0;
}
