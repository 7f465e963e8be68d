/*
 * Takes a request through the panel and shapes its answer for one of two panel kinds. The
 * constructor fills the route table; after that handle calls dispatch, which finds the route,
 * authenticates if the route asks for it, reads the body by the route's rule and runs the handler.
 * Handlers and helpers report refusals by throwing ApiError, which refuse turns into the kind's
 * own error form. The control endpoints change the clock offset and the switches in memory, so
 * they affect later requests but not the next run.
 */
#include "Panel.h"

#include "Crypto.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vantrel::panel {

namespace {

bool isLoopback(const std::string &address)
{
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

// At most 18 digits are allowed because every such number fits in 64 bits, so the stoll in
// Call::integer cannot overflow. A lone minus sign is refused.
bool isDecimal(const std::string &text)
{
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() <= start || text.size() - start > 18) {
        return false;
    }
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// The price columns, and the key each has in the prices object of an xboard plan row.
constexpr std::array<std::pair<const char *, const char *>, 8> kPriceKeys {
    {{"month_price", "monthly"}, {"quarter_price", "quarterly"}, {"half_year_price", "half_yearly"},
        {"year_price", "yearly"}, {"two_year_price", "two_yearly"}, {"three_year_price", "three_yearly"},
        {"onetime_price", "onetime"}, {"reset_price", "reset_traffic"}}};

} // namespace

void say(const std::string &line)
{
    std::printf("[PanelStandin] %s\n", line.c_str());
    // Flushed so that a process reading the output through a pipe sees each line at once.
    std::fflush(stdout);
}

// An empty text counts as missing here, whereas optionalText returns it as a value.
std::string Call::text(const std::string &name) const
{
    const auto value = optionalText(name);
    if (!value || value->empty()) {
        throw ApiError(422, "参数 " + name + " 不能为空", name);
    }
    return *value;
}

// A JSON null is treated like an absent field; any other value that is not text is an error, not
// an absence.
std::optional<std::string> Call::optionalText(const std::string &name) const
{
    const auto found = body.find(name);
    if (found == body.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        throw ApiError(422, "参数 " + name + " 必须是文本", name);
    }
    return found->get<std::string>();
}

std::int64_t Call::integer(const std::string &name) const
{
    const auto found = body.find(name);
    if (found == body.end() || found->is_null()) {
        throw ApiError(422, "参数 " + name + " 不能为空", name);
    }
    // Form values arrive as text, so digits are parsed here. A JSON body must hold a real integer:
    // both "5" in quotes and 5.0 are refused.
    if (formBody) {
        const std::string value = found->get<std::string>();
        if (!isDecimal(value)) {
            throw ApiError(422, "参数 " + name + " 必须是整数", name);
        }
        return std::stoll(value);
    }
    if (!found->is_number_integer()) {
        throw ApiError(422, "参数 " + name + " 必须是整数", name);
    }
    return found->get<std::int64_t>();
}

Panel::Panel(Database &db, Options options, std::uint16_t port)
    : m_db(db)
    , m_options(std::move(options))
    , m_origin("http://"
          + (m_options.host.find(':') != std::string::npos ? "[" + m_options.host + "]" : m_options.host)
          + ":" + std::to_string(port))
{
    addAccountRoutes();
    addCommerceRoutes();
    addSupportRoutes();
    addDiscoveryRoutes();
    addSubscriptionRoutes();
    addStandinRoutes();

    add("GET", "/_standin/mail", false, BodyRule::None, [this](Call &call) {
        auto &code = m_db.query("SELECT code FROM email_codes WHERE email = ?1 AND purpose = ?2");
        const auto purpose
            = call.request.query.count("purpose") ? call.request.query.at("purpose") : "register";
        if (!code.bind(call.request.query.count("email") ? call.request.query.at("email") : "", purpose)
                 .step()) {
            return fail(404, "没有发送给该邮箱的验证码");
        }
        return ok(Json {{"code", code.text(0)}});
    });
    add("POST", "/_standin/clock", false, BodyRule::JsonObject, [this](Call &call) {
        const std::int64_t advance = call.integer("advance");
        if (advance < 0) {
            return fail(422, "the clock only moves forward");
        }
        // Advances add up: 60 and then 30 put the clock 90 seconds ahead. This lets expiry be
        // tested without waiting.
        m_clockOffset += advance;
        // Uses now() because call.now was taken before the clock moved.
        return ok(Json {{"now", now()}});
    });
    add("POST", "/_standin/switch", false, BodyRule::JsonObject, [this](Call &call) {
        const std::string target = call.text("target");
        const auto behaviour = behaviourNamed(call.text("mode"));
        const auto &targets = switchTargets();
        if (std::find(targets.begin(), targets.end(), target) == targets.end() || !behaviour) {
            return fail(422, "unknown switch target or mode");
        }
        // Starts from a fresh delay, so one set earlier for this target is not carried over.
        EndpointSwitch value {*behaviour, std::chrono::milliseconds(1500)};
        if (call.body.contains("delay_ms")) {
            // An out-of-range delay is moved to the nearest bound, so 700000 becomes 600000; the
            // command line refuses it instead.
            value.delay
                = std::chrono::milliseconds(std::clamp<std::int64_t>(call.integer("delay_ms"), 0, 600000));
        }
        m_options.switches[target] = value;
        say("switch " + target + " = " + behaviourName(value.behaviour));
        return ok(true);
    });
}

Json Panel::planView(Json row, std::int64_t now) const
{
    if (!xboard()) {
        // Whole cents, whatever real number the price column ended up holding.
        for (const auto &price : kPriceKeys) {
            Json &value = row[price.first];
            if (value.is_number()) {
                // Halves round away from zero: 1999.5 becomes 2000. A null price is not a number
                // and stays null.
                value = std::llround(value.get<double>());
            }
        }
        return row;
    }
    // Prices stay the real numbers they are kept as, with their binary fractions.
    for (const auto &price : kPriceKeys) {
        Json &value = row[price.first];
        if (value.is_number()) {
            // Changes the JSON type even for whole amounts, so 1000 is written as 1000.0.
            value = value.get<double>();
        }
    }
    // Read before the field is overwritten, because a JSON true no longer compares equal to 1.
    const bool shown = row["show"] == 1;
    row["show"] = shown;
    row["sell"] = shown;
    row["renew"] = row["renew"] == 1;
    // A plan without a limit keeps its null. Otherwise the stored limit becomes the places left,
    // counting only users whose plan has not expired: a limit of 10 with 7 holders gives 3, and
    // with 10 or more gives the text.
    if (row["capacity_limit"].is_number_integer()) {
        auto &holders = m_db.query(
            "SELECT COUNT(*) FROM users WHERE plan_id = ?1 AND (expired_at IS NULL OR expired_at > ?2)");
        holders.bind(row["id"].get<std::int64_t>(), now).step();
        const std::int64_t left = row["capacity_limit"].get<std::int64_t>() - holders.integer(0);
        // Frees the statement at once, so a list of plans can run it again for the next row.
        holders.reset();
        row["capacity_limit"] = left > 0 ? Json(left) : Json("Sold out");
    }
    return row;
}

// For xboard the flat price columns move into one object under their period names, and null prices
// are dropped: a plan with only a month price of 10 gets {"monthly": 10.0}. The capacity limit
// stays as stored, unlike in planView.
Json Panel::subscribedPlanView(Json row, std::int64_t now) const
{
    if (!xboard()) {
        return planView(std::move(row), now);
    }
    Json prices = Json::object();
    for (const auto &[key, period] : kPriceKeys) {
        if (row[key].is_number()) {
            prices[period] = row[key].get<double>();
        }
        row.erase(std::string(key));
    }
    row["prices"] = std::move(prices);
    row["show"] = row["show"] == 1;
    row["sell"] = row["show"];
    row["renew"] = row["renew"] == 1;
    return row;
}

// Whole seconds since the Unix epoch plus the offset. Code that compares times should use this or
// call.now, or the movable clock would not affect it.
std::int64_t Panel::now() const
{
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(wall).count() + m_clockOffset;
}

void Panel::add(
    const std::string &method, const std::string &path, bool signedIn, BodyRule body, Handler handler)
{
    // Keyed by path first and method second, so dispatch can tell an unknown path (404) from a
    // wrong method (405). Adding the same pair again replaces the route.
    m_routes[path][method] = Route {method, signedIn, body, std::move(handler)};
}

Response Panel::ok(const Json &data) const
{
    return okWithExtra(data, Json::object());
}

// Extra fields are copied after the data, so one with the same name overrides what was set before
// it. On xboard the error field comes last and stays null.
Response Panel::okWithExtra(const Json &data, const Json &extra) const
{
    Json body = Json::object();
    if (xboard()) {
        body["status"] = "success";
        body["message"] = "操作成功";
    }
    body["data"] = data;
    for (const auto &[key, value] : extra.items()) {
        body[key] = value;
    }
    if (xboard()) {
        body["error"] = nullptr;
    }
    Response response;
    response.header("Content-Type", "application/json");
    response.body = body.dump();
    return response;
}

Response Panel::fail(int status, const std::string &message) const
{
    Json body = xboard()
        ? Json {{"status", "fail"}, {"message", message}, {"data", nullptr}, {"error", nullptr}}
        : Json {{"message", message}};
    Response response;
    response.status = status;
    response.header("Content-Type", "application/json");
    response.body = body.dump();
    return response;
}

// xboard keeps the error's status. v2board answers business errors with 500, and a 422 that names
// a field with a general message plus an errors object, such as {"email": ["..."]}; anything else
// keeps its status and text.
Response Panel::refuse(const ApiError &error) const
{
    if (xboard()) {
        return fail(error.status(), error.what());
    }
    if (error.business()) {
        return fail(500, error.what());
    }
    if (error.status() != 422 || error.field().empty()) {
        return fail(error.status(), error.what());
    }
    Response response = fail(422, "The given data was invalid.");
    response.body = Json {{"message", "The given data was invalid."},
        {"errors", Json {{error.field(), Json::array({error.what()})}}}}
                        .dump();
    return response;
}

// Turns exceptions into answers here, so the server sees an ordinary response. Details of internal
// failures go to the log and the client gets a general text.
Response Panel::handle(const Request &request)
{
    Response response;
    try {
        response = dispatch(request);
    } catch (const ApiError &error) {
        response = refuse(error);
    } catch (const DatabaseError &error) {
        say(std::string("database error: ") + error.what());
        response = fail(500, "服务器内部错误");
    } catch (const std::exception &error) {
        say(std::string("internal error: ") + error.what());
        response = fail(500, "服务器内部错误");
    }
    // Runs after success and failure alike, since handlers often return or throw with a statement
    // still on a row.
    m_db.resetAll();
    return response;
}

Response Panel::dispatch(const Request &request)
{
    const std::string &path = request.path;
    // Comes first, so the control endpoints do nothing for other peers, not even count the
    // request.
    if (path.starts_with("/_standin/") && !isLoopback(request.peer)) {
        return fail(403, "the control endpoints answer on loopback only");
    }
    countRequest(path);
    // Paths with a variable tail cannot be found in the route table, so they are matched by
    // prefix. The 16 and the 5 below are the prefix lengths; a bare "/pay/" falls through to the
    // table.
    if (path.starts_with("/_standin/image/") && request.method == "GET") {
        return standinImage(path.substr(16));
    }
    if (path.starts_with("/pay/") && path.size() > 5) {
        return payPage(request, path.substr(5));
    }
    const auto found = m_routes.find(path);
    if (found == m_routes.end()) {
        return fail(404, "Not Found");
    }
    // HEAD runs the GET handler, and the server leaves the body out when writing.
    std::string method = request.method == "HEAD" ? "GET" : request.method;
    const auto route = found->second.find(method);
    if (route == found->second.end()) {
        return fail(405, "Method Not Allowed");
    }
    // The time is taken once, so all checks that use call.now within a request agree.
    Call call {request, Json::object(), false, std::nullopt, now()};
    if (route->second.signedIn) {
        // Done before the body is read, so a caller who is not signed in gets 403 even when the
        // body is also wrong.
        authenticate(call);
    }
    readBody(call, route->second.body);
    return route->second.handler(call);
}

void Panel::readBody(Call &call, BodyRule rule) const
{
    if (rule == BodyRule::None) {
        return;
    }
    const bool wantForm = rule == BodyRule::Form || (rule == BodyRule::FormOnV2board && !xboard());
    const std::string type = mediaType(call.request.header("content-type"));
    if (wantForm) {
        if (type != "application/x-www-form-urlencoded") {
            throw ApiError(415, "此接口只接受表单 (application/x-www-form-urlencoded) 请求体");
        }
        for (const auto &[name, value] : parseUrlEncoded(call.request.body)) {
            call.body[name] = value;
        }
        // Tells Call::integer to parse text, because every value stored above is a string.
        call.formBody = true;
        return;
    }
    if (type != "application/json") {
        throw ApiError(415, "此接口只接受 JSON 请求体");
    }
    // The last argument makes a syntax error come back as a discarded value instead of an
    // exception. Valid JSON that is not an object, such as an array, is refused too.
    Json parsed = Json::parse(call.request.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        throw ApiError::unreadable("请求体不是有效的 JSON 对象");
    }
    call.body = std::move(parsed);
}

void Panel::authenticate(Call &call) const
{
    std::string credential = call.request.header("authorization");
    // The scheme is optional: "Bearer abc" and a bare "abc" are the same credential. Seven is the
    // length of the prefix with its space.
    if (credential.size() > 7 && (credential.starts_with("Bearer ") || credential.starts_with("bearer "))) {
        credential.erase(0, 7);
    }
    if (credential.empty()) {
        throw ApiError(403, "未登录或登陆已过期");
    }
    auto &session = m_db.query("SELECT s.user_id, s.expires_at, u.banned FROM sessions s "
                               "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?1");
    // The lookup uses the digest, in the same form that newSession stores.
    if (!session.bind(hexOf(sha256(credential))).step()) {
        throw ApiError(403, "未登录或登陆已过期");
    }
    // A session is already over in the second it expires.
    if (session.integer(1) <= call.now) {
        throw ApiError(403, "登录已过期，请重新登录");
    }
    if (session.integer(2) != 0) {
        throw ApiError(403, "该账户已被停止使用");
    }
    // Set only after every check has passed, so a handler that finds a user id can rely on an
    // active account.
    call.userId = session.integer(0);
}

std::string Panel::newSession(std::int64_t userId, std::int64_t now)
{
    const std::string credential = base64Url(randomBytes(32));
    // Only a digest is kept, so a copy of the database holds no usable session.
    m_db.query("INSERT INTO sessions(token_hash, user_id, created_at, expires_at) VALUES(?1, ?2, ?3, ?4)")
        .bind(hexOf(sha256(credential)), userId, now, now + m_options.sessionLifetime)
        .run();
    // This is the one time the credential is available; it cannot be recovered from the stored
    // digest.
    return credential;
}

} // namespace vantrel::panel
