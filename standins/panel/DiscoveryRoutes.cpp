// What the client uses to find the panel: the remote configuration document
// (plain and encrypted), DNS TXT answers over HTTPS-style JSON, and the health
// check; each can be switched to stall, fail or answer slowly.
#include "Crypto.h"
#include "Panel.h"

namespace vantrel::panel {

namespace {

// The search resumes after the inserted text, so a replacement that itself contains the pattern is
// not expanded again and the loop ends. The pattern must not be empty, since an empty one matches
// at every position.
std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

// The switch is looked up on every request, so a change made through the control endpoint applies
// from the next one. A target without an entry gets the default EndpointSwitch, which is Normal.
Response Panel::discovery(const std::string &target, const std::function<Response()> &answer) const
{
    const auto found = m_options.switches.find(target);
    const EndpointSwitch mode = found == m_options.switches.end() ? EndpointSwitch {} : found->second;
    switch (mode.behaviour) {
    case Behaviour::Stall: {
        Response response;
        // HttpServer::session acts on this flag: it holds the connection and then closes it
        // without writing, so the status and body here do not matter.
        response.stall = true;
        return response;
    }
    case Behaviour::Fail:
        return fail(503, "Service Unavailable");
    case Behaviour::Slow: {
        // The answer is built first and only its sending is delayed, so it shows the state at the
        // time of the request. An error answer is held back just the same.
        Response response = answer();
        response.delay = mode.delay;
        return response;
    }
    case Behaviour::Normal:
        break;
    }
    return answer();
}

Json Panel::appConfig() const
{
    return overriddenAppConfig(Json {{"Authentication", "Vantrel Demo"}, {"host_source", origin() + "/"},
        {"Customer", ""}, {"chatType", "none"}, {"chatLink", ""},
        {"InviteLink", origin() + "/#/register?code="}, {"UpdateUrl", ""}, {"notice", 1}, {"exchange", 1},
        {"panel_type", xboard() ? "xboard" : "v2board"}, {"TrafficDetails", 1}, {"OnlineTicket", 1},
        {"hosts", Json::array({apiBase()})}, {"dns_txt_domains", Json::array({"_api.vantrel.test"})},
        {"fallback_proxies",
            Json::array({"ss://" + base64Url("aes-128-gcm:stand-in")
                + "@127.0.0.1:" + origin().substr(origin().rfind(':') + 1) + "#Fallback"})},
        {"Carousel", Json::array()}, {"campusHosts", Json::array()},
        {"prefer_encrypt", m_options.preferEncrypt}, {"logo", ""},
        {"description", "A local stand-in panel for development and tests."}});
}

void Panel::addDiscoveryRoutes()
{
    add("GET", "/app-config.json", false, BodyRule::None, [this](Call &) {
        return discovery("config", [this] {
            Response response;
            response.header("Content-Type", "application/json");
            response.body = appConfig().dump();
            return response;
        });
    });

    // Base64 of a 16-byte nonce, the ciphertext and the 16-byte tag.
    add("GET", "/app-config.enc", false, BodyRule::None, [this](Call &) {
        return discovery("config-enc", [this] {
            // A fresh nonce for each request is required: GCM loses its protection when a nonce is
            // used twice with one key. It also makes two fetches of the same document differ.
            const std::string nonce = randomBytes(16);
            const Sealed sealed = aesGcmSeal(m_options.configKey, nonce, appConfig().dump(), {});
            Response response;
            response.header("Content-Type", "text/plain; charset=utf-8");
            // GCM ciphertext is as long as its plaintext, so a 100-byte document becomes 16 + 100
            // + 16 = 132 bytes, or 176 Base64 characters.
            response.body = base64(nonce + sealed.ciphertext + sealed.tag);
            return response;
        });
    });

    // Builds one handler per target. The handler keeps its own copy of the target because it is
    // stored in the route table, while the inner function can hold the call by reference because
    // discovery runs it before returning.
    const auto resolver = [this](const std::string &target) {
        return [this, target](Call &call) {
            return discovery(target, [this, &call] {
                const auto nameParam = call.request.query.find("name");
                if (nameParam == call.request.query.end() || nameParam->second.empty()
                    || nameParam->second.size() > 253) {
                    return fail(400, "missing or invalid name");
                }
                std::string name = nameParam->second;
                // Rows are looked up without the root dot, so "a.test." and "a.test" find the same
                // records. The dot is put back in the answer.
                if (name.back() == '.') {
                    name.pop_back();
                }
                const auto typeParam = call.request.query.find("type");
                const std::string type = typeParam == call.request.query.end() ? "A" : typeParam->second;
                const bool txt = type == "TXT" || type == "txt" || type == "16";
                Json answers = Json::array();
                auto &record = m_db.query("SELECT data, type FROM dns_txt WHERE name = ?1 ORDER BY id");
                bool known = false;
                for (record.bind(name); record.step();) {
                    // Set for any row, even when the question is not for TXT: the name then exists
                    // but has no answer of that type, which is status 0 rather than 3 (no such
                    // name).
                    known = true;
                    if (txt) {
                        // The origin is filled in per answer, so a stored record need not know
                        // which port the panel was given.
                        answers.push_back(Json {{"name", name + "."}, {"type", record.integer(1)},
                            {"TTL", 300}, {"data", replaceAll(record.text(0), "{origin}", origin())}});
                    }
                }
                Json body {{"Status", known ? 0 : 3}, {"TC", false}, {"RD", true}, {"RA", true},
                    {"AD", false}, {"CD", false},
                    {"Question", Json::array({Json {{"name", name + "."}, {"type", txt ? 16 : 1}}})}};
                // Without records the key is left out altogether instead of holding an empty
                // array.
                if (!answers.empty()) {
                    body["Answer"] = std::move(answers);
                }
                Response response;
                response.header("Content-Type", "application/dns-json");
                response.body = body.dump();
                return response;
            });
        };
    };
    // Both paths share the lookup but have their own switch names, so one can fail while the other
    // still answers.
    add("GET", "/resolve", false, BodyRule::None, resolver("resolve"));
    add("GET", "/dns-query", false, BodyRule::None, resolver("dns-query"));
}

} // namespace vantrel::panel
