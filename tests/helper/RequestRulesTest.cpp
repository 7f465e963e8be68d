/*
 * Checks the decisions drawn from a request's target and headers alone: its route, whether its
 * content type is accepted and whether it counts as foreign. Each test walks a table and names the
 * failing row's input; the headers are built by hand, so no connection is needed.
 */
#include "hub/RequestRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantrel::helper {
namespace {

namespace http = boost::beast::http;

TEST(Routing, FirstSegmentDecidesWithLetterCase)
{
    // The first segment must match as a whole: "/pingx" is another segment and "//ping" starts
    // with an empty one, while a further segment or a query after "/ping" changes nothing.
    const std::pair<const char *, Route> cases[] = {
        {"/ping", Route::Ping},
        {"/ping/extra", Route::Ping},
        {"/ping?x=1", Route::Ping},
        {"/start", Route::Start},
        {"/stop/x", Route::Stop},
        {"/logs", Route::Logs},
        {"/Ping", Route::None},
        {"/", Route::None},
        {"/pingx", Route::None},
        {"//ping", Route::None},
        {"", Route::None},
        {"ping", Route::None},
    };
    for (const auto &[target, route] : cases)
        EXPECT_EQ(routeOf(target), route) << target;
}

TEST(ContentType, OnlyApplicationJsonOrNone)
{
    // No value means that the header is absent, which is accepted; an empty value is a header that
    // is present, and is refused. Text may follow "application/json", but "ld+json" does not count
    // as JSON.
    const std::pair<std::optional<const char *>, bool> cases[] = {
        {std::nullopt, true},
        {"application/json", true},
        {"application/json; charset=utf-8", true},
        {"Application/JSON", true},
        {"application/json+extra", true},
        {"text/plain", false},
        {"application/ld+json", false},
        {"*/*", false},
        {"application/*", false},
        {"application/", false},
        {"json", false},
        {"", false},
    };
    for (const auto &[value, accepted] : cases) {
        http::fields headers;
        if (value)
            headers.set(http::field::content_type, *value);
        EXPECT_EQ(acceptsContentType(headers), accepted) << value.value_or("(none)");
    }
}

TEST(ForeignRequests, OnlyLoopbackHostWithoutBrowserHeaders)
{
    struct Case {
        std::optional<const char *> host;
        const char *extraName;
        const char *extraValue;
        bool foreign;
    };
    // The host must carry the port given to isForeignRequest, so a missing port or port 80 is
    // foreign even with 127.0.0.1. An Origin header makes a request foreign even when its value is
    // "null".
    const Case cases[] = {
        {"127.0.0.1:47890", nullptr, nullptr, false},
        {"localhost:47890", nullptr, nullptr, false},
        {"LocalHost:47890", nullptr, nullptr, false},
        {"127.0.0.1:47890", "User-Agent", "test", false},
        {"127.0.0.1:47890", "Origin", "null", true},
        {"127.0.0.1:47890", "origin", "http://example.test", true},
        {"127.0.0.1:47890", "Sec-Fetch-Site", "cross-site", true},
        {"127.0.0.1:47890", "sec-fetch-mode", "no-cors", true},
        {"rebound.example.test:47890", nullptr, nullptr, true},
        {"127.0.0.1", nullptr, nullptr, true},
        {"127.0.0.1:80", nullptr, nullptr, true},
        {"127.0.0.2:47890", nullptr, nullptr, true},
        {std::nullopt, nullptr, nullptr, true},
    };
    for (const auto &c : cases) {
        http::fields headers;
        if (c.host)
            headers.set(http::field::host, *c.host);
        if (c.extraName)
            headers.insert(c.extraName, c.extraValue);
        EXPECT_EQ(isForeignRequest(headers, 47890), c.foreign)
            << c.host.value_or("(no host)") << " " << (c.extraName ? c.extraName : "");
    }
}

} // namespace
} // namespace vantrel::helper
