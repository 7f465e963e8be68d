// The account's subscription: a core profile in YAML whose proxies all lead
// back to this machine, plain or in the encrypted "clx2" envelope.
#include "Crypto.h"
#include "Panel.h"

#include <cstdio>

namespace vantrel::panel {

namespace {

// How long an encrypted answer stays valid; the client allows five minutes'
// grace beyond it.
constexpr std::int64_t kEnvelopeLifetime = 600;

// Makes a YAML double-quoted scalar. The quote and the backslash get a backslash in front, so a"b
// comes out as "a\"b"; other characters pass through as they are.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

constexpr int kLargeProfileNodes = 5000;

// The large account's extra nodes and the group that holds them, after the demo's own.
struct ExtraNodes {
    // Whole lines, each ending in a newline, so they can be spliced into the YAML as they stand.
    // Both strings stay empty for an ordinary account and then add nothing.
    std::string proxies;
    std::string group;
};

// One loop fills both strings, so each name in the group has a proxy of exactly that name. The
// server argument is a ready "server: ..., port: ..." fragment, and pw must already be quoted.
ExtraNodes largeProfileNodes(const std::string &server, const std::string &pw)
{
    ExtraNodes extra;
    extra.group = "  - {name: \"Many Nodes\", type: select, proxies: [";
    for (int i = 1; i <= kLargeProfileNodes; ++i) {
        char name[32];
        // The quotes are part of the name, because it is pasted unchanged into both places. Number
        // 1 gives "Node 0001", 11 characters with its quotes, well within the buffer.
        std::snprintf(name, sizeof name, "\"Node %04d\"", i);
        extra.proxies += std::string("  - {name: ") + name + ", type: ss, " + server
            + ", cipher: aes-128-gcm, password: " + pw + "}\n";
        extra.group += (i > 1 ? ", " : "") + std::string(name);
    }
    extra.group += "]}\n";
    return extra;
}

// The one secret serves as the password or the uuid of each proxy. The groups refer to proxies and
// to other groups by name, so a renamed entry must be changed in each list that mentions it, and
// in the rules if they name it.
std::string profileYaml(const std::string &port, const std::string &secret, bool large)
{
    const std::string server = "server: 127.0.0.1, port: " + port;
    const std::string pw = quoted(secret);
    const ExtraNodes extra = large ? largeProfileNodes(server, pw) : ExtraNodes {};
    std::string yaml = "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\n"
                       "proxies:\n"
                       "  - {name: \"Hong Kong 01\", type: ss, "
        + server + ", cipher: aes-128-gcm, password: " + pw
        + ", udp: true}\n"
          "  - {name: \"Japan 01\", type: vmess, "
        + server + ", uuid: " + pw
        + ", alterId: 0, cipher: auto}\n"
          "  - {name: \"Singapore 01\", type: trojan, "
        + server + ", password: " + pw
        + ", sni: sg.vantrel.test}\n"
          "  - {name: \"United States 01\", type: vless, "
        + server + ", uuid: " + pw
        + ", network: tcp}\n"
          "  - {name: \"Taiwan 01 (1.5x)\", type: hysteria2, "
        + server + ", password: " + pw + "}\n" + extra.proxies
        + "proxy-groups:\n"
          "  - {name: \"Vantrel Demo\", type: select, proxies: [Auto, \"Hong Kong 01\", \"Japan 01\", "
          "\"Singapore 01\", \"United States 01\", \"Taiwan 01 (1.5x)\"]}\n"
          "  - {name: Auto, type: url-test, proxies: [\"Hong Kong 01\", \"Japan 01\", \"Singapore 01\"], "
          "url: \"http://www.gstatic.com/generate_204\", interval: 300}\n"
          "  - {name: Streaming, type: select, proxies: [\"Vantrel Demo\", \"Japan 01\", \"Taiwan 01 "
          "(1.5x)\"]}\n"
        + extra.group
        + "rules:\n"
          "  - DOMAIN-SUFFIX,local,DIRECT\n"
          "  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve\n"
          "  - IP-CIDR,192.168.0.0/16,DIRECT,no-resolve\n"
          "  - DOMAIN-KEYWORD,netflix,Streaming\n"
          "  - MATCH,Vantrel Demo\n";
    return yaml;
}

// Makes query values comparable whatever their case and surrounding blanks: " CLX2\n" becomes
// "clx2".
std::string lowerTrimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Text of blanks alone has no first character to keep and becomes empty. Otherwise both
    // positions exist: in " CLX2\n" they are 1 and 4, so four characters are kept.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    for (char &c : text) {
        // tolower is undefined for negative values, which a plain char can hold for bytes above
        // 127, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

// The token in the query picks the account. Refusals come first, then the headers common to both
// forms of the answer, and last the body, either plain YAML or that same YAML sealed in an
// envelope.
Response Panel::subscription(const Request &request)
{
    const auto tokenParam = request.query.find("token");
    const std::string token = tokenParam == request.query.end() ? std::string() : tokenParam->second;
    auto &user = m_db.query("SELECT email, uuid, plan_id, expired_at, u, d, transfer_enable, banned "
                            "FROM users WHERE token = ?1");
    // A missing parameter has become an empty token by now, and an empty one is refused before the
    // query runs, so it can't match a row.
    if (token.empty() || !user.bind(token).step()) {
        return fail(403, "token is error");
    }
    const std::int64_t at = now();
    // Columns are read by their position in the SELECT, so a change there must be carried over to
    // the numbers below. A NULL here means the account has no expiry.
    const auto expiredAt = user.nullableInteger(3);
    if (user.integer(7) != 0) {
        return fail(403, "该账户已被停止使用");
    }
    // The expiry moment itself already counts as expired: with expired_at 1000, the account is
    // served at 999 and not at 1000.
    if (user.isNull(2) || (expiredAt && *expiredAt <= at)) {
        // Nothing to hand out: v2board answers an empty success, xboard an empty refusal.
        Response empty;
        empty.status = xboard() ? 403 : 200;
        return empty;
    }
    const std::int64_t upload = user.integer(4);
    const std::int64_t download = user.integer(5);
    const std::int64_t total = user.integer(6);
    const std::string port = origin().substr(origin().rfind(':') + 1);
    const std::string yaml = profileYaml(port, user.text(1), user.text(0) == "large@vantrel.test");
    user.reset();

    Response response;
    // The expire part is left out altogether when the account has no expiry, rather than sent as
    // zero.
    response.header("subscription-userinfo",
        "upload=" + std::to_string(upload) + "; download=" + std::to_string(download) + "; total="
            + std::to_string(total) + (expiredAt ? "; expire=" + std::to_string(*expiredAt) : std::string()));
    response.header("content-disposition", "attachment; filename*=UTF-8''Vantrel%20Demo");
    response.header("profile-update-interval", "24");

    const auto enc = request.query.find("enc");
    if (enc == request.query.end() || lowerTrimmed(enc->second) != "clx2") {
        response.header("Content-Type", "text/yaml; charset=utf-8");
        response.body = yaml;
        return response;
    }

    const auto flagParam = request.query.find("flag");
    // The default applies only when the parameter is absent; a blank one gives an empty flag. The
    // normalised form goes into the key derivation, the authenticated data and the envelope, which
    // must all agree.
    const std::string flag = lowerTrimmed(flagParam == request.query.end() ? "meta" : flagParam->second);
    const std::string tokenHash = hexOf(sha256(token));
    const std::int64_t exp = at + kEnvelopeLifetime;
    // Both are drawn anew for each answer. AES-GCM must not use a nonce twice under one key, and
    // the new salt also changes the key.
    const std::string salt = randomBytes(16);
    const std::string nonce = randomBytes(12);
    const std::string key
        = hkdfSha256(m_options.clx2Key, salt, "quorvex-subscribe-v2|" + flag + "|" + tokenHash, 32);
    // Authenticates the envelope's readable fields without encrypting them. The reader has to
    // rebuild this string exactly, order and separators included, or the tag won't match. Issued
    // at 1000, it carries 1000 and 1600 as its two times.
    const std::string aad = "2|AES-256-GCM|" + m_options.clx2KeyId + "|" + flag + "|" + std::to_string(at)
        + "|" + std::to_string(exp) + "|" + tokenHash;
    const Sealed sealed = aesGcmSeal(key, nonce, yaml, aad);
    const Json envelope {{"v", 2}, {"alg", "AES-256-GCM"}, {"kdf", "HKDF-SHA256"},
        {"kid", m_options.clx2KeyId}, {"flag", flag}, {"iat", at}, {"exp", exp}, {"token_hash", tokenHash},
        {"salt", base64Url(salt)}, {"nonce", base64Url(nonce)}, {"ct", base64Url(sealed.ciphertext)},
        {"tag", base64Url(sealed.tag)}};
    response.header("Content-Type", "application/vnd.quorvex.subscribe+json; charset=utf-8");
    response.header("X-Subscribe-Encrypted", "clx2");
    response.body = envelope.dump();
    return response;
}

void Panel::addSubscriptionRoutes()
{
    add("GET", "/api/v1/client/subscribe", false, BodyRule::None,
        [this](Call &call) { return subscription(call.request); });
}

} // namespace vantrel::panel
