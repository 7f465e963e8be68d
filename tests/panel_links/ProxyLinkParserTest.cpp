#include "panel/links/ProxyLinkParser.h"

#include <gtest/gtest.h>

using vantrel::panel::ProxyLinkParser;
using Json = nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

QString base64(const QByteArray &text)
{
    return QString::fromLatin1(text.toBase64());
}

QString base64Url(const QByteArray &text)
{
    return QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::string parsed(const QString &link)
{
    const auto entry = ProxyLinkParser::parse(link);
    return entry ? entry->dump() : "none";
}

struct Case {
    const char *name;
    QString link;
    std::string expected;
};

void runCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        EXPECT_EQ(parsed(c.link), c.expected) << c.name << ": " << c.link.toStdString();
    }
}

TEST(ProxyLinkParser, VmessJsonForm)
{
    const QByteArray full = R"({"v":"2","ps":" JP 1 ","add":"jp.example","port":443,"id":"uuid-1","aid":"4",)"
                            R"("net":"WS","host":"cdn.example","path":"","tls":"tls","sni":"sni.example",)"
                            R"("alpn":"h2, ,http/1.1","fp":"chrome"})";
    const QByteArray bare
        = R"({"add":"jp.example","port":"8080","id":"uuid-1","tls":"","scy":"aes-128-gcm"})";
    const QByteArray grpc
        = R"({"add":"g.example","port":443,"id":"u","net":"grpc","path":" svc ","tls":"none"})";
    const QByteArray h2
        = R"({"add":"h.example","port":443,"id":"u","net":"h2","path":" /p ","host":" a.example "})";
    const QByteArray tcpHttp
        = R"({"add":"t.example","port":80,"id":"u","net":"tcp","type":"http","path":"/p","host":"a.example"})";
    runCases({
        {"every field", u"vmess://"_s + base64(full) + u"#ignored"_s,
            R"({"name":"JP 1","type":"vmess","server":"jp.example","port":443,"uuid":"uuid-1","alterId":4,)"
            R"("cipher":"auto","udp":true,"network":"ws","tls":true,"servername":"sni.example",)"
            R"("alpn":["h2","http/1.1"],"client-fingerprint":"chrome",)"
            R"("ws-opts":{"path":"/","headers":{"Host":"cdn.example"}}})"},
        {"URL-safe Base64 without padding, in capitals", u"VMESS://"_s + base64Url(full),
            parsed(u"vmess://"_s + base64(full))},
        {"defaults", u"vmess://"_s + base64(bare),
            R"({"name":"vmess-jp.example:8080","type":"vmess","server":"jp.example","port":8080,)"
            R"("uuid":"uuid-1","alterId":0,"cipher":"aes-128-gcm","udp":true})"},
        {"grpc takes the trimmed path as service name", u"vmess://"_s + base64(grpc),
            R"({"name":"vmess-g.example:443","type":"vmess","server":"g.example","port":443,"uuid":"u",)"
            R"("alterId":0,"cipher":"auto","udp":true,"network":"grpc","grpc-opts":{"grpc-service-name":"svc"}})"},
        {"h2", u"vmess://"_s + base64(h2),
            R"({"name":"vmess-h.example:443","type":"vmess","server":"h.example","port":443,"uuid":"u",)"
            R"("alterId":0,"cipher":"auto","udp":true,"network":"h2",)"
            R"("h2-opts":{"host":["a.example"],"path":"/p"}})"},
        {"tcp with an http header is the http network", u"vmess://"_s + base64(tcpHttp),
            R"({"name":"vmess-t.example:80","type":"vmess","server":"t.example","port":80,"uuid":"u",)"
            R"("alterId":0,"cipher":"auto","udp":true,"network":"http",)"
            R"("http-opts":{"path":["/p"],"headers":{"Host":["a.example"]}}})"},
        {"no id", u"vmess://"_s + base64(R"({"add":"a","port":1})"), "none"},
        {"port not an integer", u"vmess://"_s + base64(R"({"add":"a","port":"x","id":"u"})"), "none"},
        {"JSON that is no object", u"vmess://"_s + base64("{1}"), "none"},
    });
}

TEST(ProxyLinkParser, UrlForms)
{
    runCases({
        {"vmess as a URL",
            u"vmess://uuid-2@Host.Example:8443?security=tls&sni=a.example&type=grpc&serviceName=svc#Name%20X"_s,
            R"({"name":"Name X","type":"vmess","server":"host.example","port":8443,"udp":true,"uuid":"uuid-2",)"
            R"("cipher":"auto","alterId":0,"tls":true,"servername":"a.example","network":"grpc",)"
            R"("grpc-opts":{"grpc-service-name":"svc"}})"},
        {"vmess URL with its own cipher", u"vmess://u@h.example:1?encryption=zero&alterId=2"_s,
            R"({"name":"vmess-h.example:1","type":"vmess","server":"h.example","port":1,"udp":true,"uuid":"u",)"
            R"("cipher":"zero","alterId":2})"},
        {"vless reality with only pbk",
            u"vless://uuid@[2001:DB8::1]:443?security=reality&pbk=PUB&flow=xtls-rprx-vision&type=tcp&fp=chrome"_s,
            R"({"name":"vless-2001:db8::1:443","type":"vless","server":"2001:db8::1","port":443,"udp":true,)"
            R"("uuid":"uuid","tls":true,"client-fingerprint":"chrome","flow":"xtls-rprx-vision",)"
            R"("reality-opts":{"public-key":"PUB"}})"},
        {"vless ws with the path from the URL",
            u"vless://u@w.example:443/ray?type=ws&host=cdn.example&security=none&encryption=none&peer=p.example"_s,
            R"({"name":"vless-w.example:443","type":"vless","server":"w.example","port":443,"udp":true,"uuid":"u",)"
            R"("servername":"p.example","network":"ws","ws-opts":{"path":"/ray","headers":{"Host":"cdn.example"}},)"
            R"("encryption":"none"})"},
        {"vless over an HTTP upgrade is websocket with the upgrade flag",
            u"vless://u@w.example:443?type=httpupgrade&path=%2Fup&host=cdn.example&security=tls"_s,
            R"({"name":"vless-w.example:443","type":"vless","server":"w.example","port":443,"udp":true,"uuid":"u",)"
            R"("tls":true,"network":"ws","ws-opts":{"path":"/up","headers":{"Host":"cdn.example"},)"
            R"("v2ray-http-upgrade":true}})"},
        {"vmess URL over tcp with an http header",
            u"vmess://u@h.example:80?type=tcp&headerType=http&path=%2F"_s,
            R"({"name":"vmess-h.example:80","type":"vmess","server":"h.example","port":80,"udp":true,"uuid":"u",)"
            R"("cipher":"auto","alterId":0,"network":"http","http-opts":{"path":["/"]}})"},
        {"trojan without security is TLS",
            u"trojan://pass%40word@t.example:443?allowInsecure=1&insecure=0#T"_s,
            R"({"name":"T","type":"trojan","server":"t.example","port":443,"udp":true,"password":"pass@word",)"
            R"("skip-cert-verify":true,"tls":true})"},
        {"trojan with security none", u"trojan://p@t.example:443?security=None&sni=s.example&alpn=h2"_s,
            R"({"name":"trojan-t.example:443","type":"trojan","server":"t.example","port":443,"udp":true,)"
            R"("password":"p","sni":"s.example","alpn":["h2"],"tls":false})"},
        {"trojan TLS keeps its place", u"trojan://p@t.example:443?security=tls&sni=s.example"_s,
            R"({"name":"trojan-t.example:443","type":"trojan","server":"t.example","port":443,"udp":true,)"
            R"("password":"p","tls":true,"sni":"s.example"})"},
        {"hysteria takes peer before sni",
            u"hysteria://h.example:443?auth=secret&peer=peer.example&sni=sni.example&alpn=h3&protocol=udp&up=50&down=100&insecure=1"_s,
            R"({"name":"hy-h.example:443","type":"hysteria","server":"h.example","port":443,"auth-str":"secret",)"
            R"("udp":true,"sni":"peer.example","skip-cert-verify":true,"alpn":["h3"],"protocol":"udp",)"
            R"("up":"50","down":"100"})"},
        {"hysteria obfuscation as its key, rates in Mbps, unknown protocol dropped",
            u"hysteria://h.example:443?auth=a&obfs=xplus&obfsParam=key&protocol=quic&upmbps=20&downmbps=80"_s,
            R"({"name":"hy-h.example:443","type":"hysteria","server":"h.example","port":443,"auth-str":"a",)"
            R"("udp":true,"obfs":"key","up":"20","down":"80"})"},
        {"hysteria obfuscation the core does not know is dropped",
            u"hysteria://h.example:443?auth=a&obfs=other&obfsParam=key&protocol=FakeTCP&up=1&down=2"_s,
            R"({"name":"hy-h.example:443","type":"hysteria","server":"h.example","port":443,"auth-str":"a",)"
            R"("udp":true,"protocol":"faketcp","up":"1","down":"2"})"},
        {"hysteria2 takes sni before peer",
            u"HY2://pw@h2.example:8443?sni=sni.example&peer=peer.example&obfs=salamander&obfs-password=op#H2"_s,
            R"({"name":"H2","type":"hysteria2","server":"h2.example","port":8443,"password":"pw","udp":true,)"
            R"("sni":"sni.example","obfs":"salamander","obfs-password":"op"})"},
        {"hysteria2 password from the query", u"hysteria2://h.example:1?password=x&allowInsecure=yes"_s,
            R"({"name":"hy2-h.example:1","type":"hysteria2","server":"h.example","port":1,"password":"x",)"
            R"("udp":true,"skip-cert-verify":true})"},
        {"tuic",
            u"tuic://uuid:p%3Aw@t.example:443?congestion_control=bbr&udp_relay_mode=native&alpn=h3&disable_sni=TRUE&sni=s"_s,
            R"({"name":"tuic-t.example:443","type":"tuic","server":"t.example","port":443,"uuid":"uuid",)"
            R"("password":"p:w","udp":true,"sni":"s","alpn":["h3"],"congestion-controller":"bbr",)"
            R"("udp-relay-mode":"native","disable-sni":true})"},
    });
}

TEST(ProxyLinkParser, ShadowsocksForms)
{
    const std::string expected = R"({"name":"SS","type":"ss","server":"s.example","port":8388,)"
                                 R"("cipher":"aes-256-gcm","password":"se:cret","udp":true})";
    runCases({
        {"SIP002 with a Base64 user part",
            u"ss://"_s + base64Url("aes-256-gcm:se:cret") + u"@s.example:8388#SS"_s, expected},
        {"SIP002 with a plain user part", u"ss://aes-256-gcm:se%3Acret@s.example:8388#SS"_s, expected},
        {"legacy form", u"ss://"_s + base64("aes-256-gcm:se:cret@s.example:8388") + u"#SS"_s, expected},
        {"legacy form with a query",
            u"ss://"_s + base64Url("aes-256-gcm:se:cret@s.example:8388") + u"?x=1#SS"_s, expected},
        {"plugin with options",
            u"ss://aes-256-gcm:pw@s.example:8388?plugin=obfs-local%3Bobfs%3Dhttp%3B%3Bobfs-host%3Dcdn.example"_s,
            R"({"name":"ss-s.example:8388","type":"ss","server":"s.example","port":8388,"cipher":"aes-256-gcm",)"
            R"("password":"pw","udp":true,"plugin":"obfs",)"
            R"("plugin-opts":{"mode":"http","host":"cdn.example"}})"},
        {"simple-obfs under its other name",
            u"ss://aes-256-gcm:pw@s.example:8388?plugin=simple-obfs%3Bobfs%3Dtls"_s,
            R"({"name":"ss-s.example:8388","type":"ss","server":"s.example","port":8388,"cipher":"aes-256-gcm",)"
            R"("password":"pw","udp":true,"plugin":"obfs","plugin-opts":{"mode":"tls"}})"},
        {"v2ray-plugin's bare tls option",
            u"ss://aes-256-gcm:pw@s.example:8388?plugin=v2ray-plugin%3Bmode%3Dwebsocket%3Btls%3Bhost%3Dw.example"_s,
            R"({"name":"ss-s.example:8388","type":"ss","server":"s.example","port":8388,"cipher":"aes-256-gcm",)"
            R"("password":"pw","udp":true,"plugin":"v2ray-plugin",)"
            R"("plugin-opts":{"mode":"websocket","tls":true,"host":"w.example"}})"},
        {"plugin without options", u"ss://aes-256-gcm:pw@s.example:8388?plugin=v2ray-plugin%3Bnoequals"_s,
            R"({"name":"ss-s.example:8388","type":"ss","server":"s.example","port":8388,"cipher":"aes-256-gcm",)"
            R"("password":"pw","udp":true,"plugin":"v2ray-plugin"})"},
        {"no password", u"ss://aes-256-gcm:@s.example:8388"_s, "none"},
        {"no cipher", u"ss://"_s + base64(":pw@s.example:8388"), "none"},
        {"legacy without a port", u"ss://"_s + base64("aes-256-gcm:pw@s.example"), "none"},
    });
}

TEST(ProxyLinkParser, ShadowsocksR)
{
    const auto ssr = [](const QByteArray &main, const QByteArray &params) -> QString {
        return u"ssr://"_s + base64Url(main + params);
    };
    const QByteArray v6
        = "2001:db8::2:8443:auth_aes128_md5:aes-256-cfb:tls1.2_ticket_auth:" + QByteArray("pw").toBase64();
    runCases({
        {"IPv6 server keeps its colons",
            ssr(v6,
                "/?remarks=" + base64Url("R 1").toLatin1()
                    + "&obfsparam=" + base64Url("o.example").toLatin1()),
            R"({"name":"R 1","type":"ssr","server":"2001:db8::2","port":8443,"cipher":"aes-256-cfb","password":"pw",)"
            R"("protocol":"auth_aes128_md5","obfs":"tls1.2_ticket_auth","udp":true,"obfs-param":"o.example"})"},
        {"default name and protocol parameter",
            ssr("s.example:1:origin:rc4:plain:" + QByteArray("pw").toBase64(),
                "/?protoparam=" + base64Url("pp").toLatin1()),
            R"({"name":"ssr-s.example:1","type":"ssr","server":"s.example","port":1,"cipher":"rc4","password":"pw",)"
            R"("protocol":"origin","obfs":"plain","udp":true,"protocol-param":"pp"})"},
        {"too few pieces", ssr("s.example:1:origin:rc4:" + QByteArray("pw").toBase64(), ""), "none"},
        {"port not a number", ssr("s.example:x:origin:rc4:plain:" + QByteArray("pw").toBase64(), ""), "none"},
    });
}

TEST(ProxyLinkParser, SkipsWhatItCannotRead)
{
    runCases({
        {"no port", u"trojan://p@t.example"_s, "none"},
        {"port zero", u"hy2://p@h.example:0"_s, "none"},
        {"port out of range", u"hy2://p@h.example:70000"_s, "none"},
        {"port not a number", u"hy2://p@h.example:8o"_s, "none"},
        {"empty user part", u"vless://@v.example:443"_s, "none"},
        {"no user part", u"trojan://t.example:443"_s, "none"},
        {"tuic without password", u"tuic://uuid@t.example:443"_s, "none"},
        {"hysteria without auth", u"hysteria://h.example:443"_s, "none"},
        {"unknown scheme", u"socks5://u@h.example:1"_s, "none"},
        {"blank", u"   "_s, "none"},
        {"bad escape", u"trojan://p@t.example:443?sni=%zz"_s, "none"},
        {"too long", u"trojan://p@t.example:443#"_s + QString(ProxyLinkParser::kMaxLinkLength, u'a'), "none"},
    });
    // Blanks around a link do not matter.
    EXPECT_NE(parsed(u"  trojan://p@t.example:443 \n"_s), "none");
}

TEST(ProxyLinkParser, ParseAllMakesNamesDistinct)
{
    const auto names = [](const QStringList &links) {
        std::vector<std::string> out;
        for (const Json &entry : ProxyLinkParser::parseAll(links)) {
            out.push_back(entry["name"]);
        }
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names({u"trojan://p@a.example:1#A"_s, u"hy2://p@b.example:2#A"_s}), (Names {"A", "A-2"}));
    EXPECT_EQ(names({u"trojan://p@a.example:1#A"_s, u"not a link"_s, u"trojan://p@b.example:1#A"_s,
                  u"trojan://p@c.example:1#A-2"_s, u"trojan://p@d.example:1#%20A%20"_s}),
        (Names {"A", "A-2", "A-2-2", "A-3"}));
    EXPECT_TRUE(ProxyLinkParser::parseAll({u""_s, u"x://"_s}).empty());

    // Many equal names stay cheap and distinct.
    QStringList many;
    for (int i = 0; i < 3000; ++i) {
        many.append(u"trojan://p@a.example:1#same"_s);
    }
    const auto entries = ProxyLinkParser::parseAll(many);
    ASSERT_EQ(entries.size(), 3000u);
    EXPECT_EQ(entries.back()["name"], "same-3000");
}

} // namespace
