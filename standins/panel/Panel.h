#pragma once

#include "Database.h"
#include "Http.h"
#include "Options.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::panel {

// What an inviter earns of each order their invitees pay, in percent.
inline constexpr std::int64_t kCommissionPercent = 10;

// A refusal the client reads: the status and the panel's message. A 400 or
// 429 is a business refusal, which each panel kind answers in its own way; a
// 422 may name the field it is about.
class ApiError final : public std::runtime_error {
public:
    ApiError(int status, const std::string &message, std::string field = {})
        : std::runtime_error(message)
        , m_status(status)
        , m_field(std::move(field))
        , m_business(status == 400 || status == 429)
    {
    }
    // A request the panel cannot read at all: 400 on both kinds.
    static ApiError unreadable(const std::string &message)
    {
        ApiError error(400, message);
        error.m_business = false;
        return error;
    }
    int status() const { return m_status; }
    const std::string &field() const { return m_field; }
    bool business() const { return m_business; }

private:
    int m_status;
    std::string m_field;
    bool m_business;
};

// How a route wants its body: none, always JSON, always a form, or a form on
// one panel kind and JSON on the other.
enum class BodyRule { None, JsonObject, Form, FormOnV2board };

struct Call {
    const Request &request;
    Json body = Json::object(); // form fields arrive as texts
    bool formBody = false;
    std::optional<std::int64_t> userId;
    std::int64_t now = 0;

    // Required fields; a missing one or one of the wrong kind is a 422.
    std::string text(const std::string &name) const;
    std::optional<std::string> optionalText(const std::string &name) const;
    std::int64_t integer(const std::string &name) const;
    std::int64_t user() const { return *userId; }
};

// The provider panel: its routes, its sign-in rules and its clock.
class Panel final {
public:
    Panel(Database &db, Options options, std::uint16_t port);
    Response handle(const Request &request);

    // What the seed and the routes share.
    Database &db() { return m_db; }
    const Options &options() const { return m_options; }
    std::string origin() const { return m_origin; }
    std::string apiBase() const { return m_origin + "/api/v1"; }
    bool xboard() const { return m_options.kind == PanelKind::Xboard; }
    std::int64_t now() const;

    // Answer shapes of the panel kind.
    Response ok(const Json &data) const;
    Response fail(int status, const std::string &message) const;
    // A refusal in the shape of the panel kind: business refusals are 500 on
    // v2board and 400 (429 for too many attempts) on xboard; a 422 on v2board
    // carries the generic message with the field's message under "errors".
    Response refuse(const ApiError &error) const;
    // A plan row as the kind sends it in lists (plan and order fetch).
    Json planView(Json row, std::int64_t now) const;
    // The plan row of getSubscribe: on xboard the raw row, its prices in one object.
    Json subscribedPlanView(Json row, std::int64_t now) const;
    Response okWithExtra(const Json &data, const Json &extra) const;

private:
    using Handler = std::function<Response(Call &)>;
    struct Route {
        std::string method;
        bool signedIn = false;
        BodyRule body = BodyRule::None;
        Handler handler;
    };
    void add(
        const std::string &method, const std::string &path, bool signedIn, BodyRule body, Handler handler);
    Response dispatch(const Request &request);
    Response route(const Request &request, const std::string &path, bool api);
    void readBody(Call &call, BodyRule rule) const;
    void authenticate(Call &call) const;

    void addAccountRoutes();
    void addCommerceRoutes();
    void addSupportRoutes();
    void addDiscoveryRoutes();
    void addSubscriptionRoutes();
    void addStandinRoutes();

    // Routes shared by several groups.
    Response loginWith(Call &call);
    void checkLoginRate(const std::string &email, std::int64_t now);
    void noteFailedLogin(const std::string &email, std::int64_t now);
    Response discovery(const std::string &target, const std::function<Response()> &answer) const;
    Response subscription(const Request &request);
    Response payPage(const Request &request, const std::string &tradeNo);
    void completeOrder(std::int64_t orderId, std::int64_t now);
    std::string newSession(std::int64_t userId, std::int64_t now);
    Json appConfig() const;
    // The documents with the keys a test set through /_standin/config.
    Json withOverrides(Json document, const std::set<std::string> &keys) const;
    Json overriddenAppConfig(Json document) const;
    Json overriddenGuestConfig(Json document) const;
    Json overriddenCommissionConfig(Json document) const;
    void countRequest(const std::string &path);
    Response standinImage(const std::string &name);

    Database &m_db;
    Options m_options;
    std::string m_origin;
    std::int64_t m_clockOffset = 0;
    std::map<std::string, std::map<std::string, Route>> m_routes; // path, then method
    std::map<std::string, std::deque<std::int64_t>> m_failedLogins;
    Json m_configOverrides = Json::object();
    std::map<std::string, std::int64_t> m_requestCounts;
};

// Printed to stdout, where whoever started the panel reads it.
void say(const std::string &line);

} // namespace vantrel::panel
