/*
 * Judges a request by its target and headers alone: which route it names, whether its body counts
 * as JSON, and whether a web page could be behind it. The public functions share no state and can
 * be called in any order. The helpers in the unnamed namespace give the header checks their
 * case-blind comparison, token test and blank trimming.
 */
#include "hub/RequestRules.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vantrel::helper {

namespace http = boost::beast::http;

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Comparing sizes first keeps std::equal from reading past the end of `b`. The casts matter
    // because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isToken(std::string_view text)
{
    static constexpr std::string_view specials = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || specials.find(c) != std::string_view::npos;
    });
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

Route routeOf(std::string_view target)
{
    // Without a '?' find gives npos and substr keeps the whole target. For "/logs/7?x=1" this
    // leaves "/logs/7", and the segment below is "logs".
    target = target.substr(0, target.find('?'));
    if (target.empty() || target.front() != '/') {
        return Route::None;
    }
    target.remove_prefix(1);
    const std::string_view segment = target.substr(0, target.find('/'));
    if (segment == "ping") {
        return Route::Ping;
    }
    if (segment == "start") {
        return Route::Start;
    }
    if (segment == "stop") {
        return Route::Stop;
    }
    if (segment == "logs") {
        return Route::Logs;
    }
    return Route::None;
}

bool acceptsContentType(const http::fields &headers)
{
    const auto found = headers.find(http::field::content_type);
    if (found == headers.end()) {
        return true;
    }
    const std::string_view value = toStd(found->value());
    const std::string_view essence = trim(value.substr(0, value.find(';')));
    const auto slash = essence.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const std::string_view type = essence.substr(0, slash);
    const std::string_view subtype = essence.substr(slash + 1);
    if (!isToken(type) || !isToken(subtype)) {
        return false;
    }
    // Only the part before '+' counts: "application/json+x; a=b" passes as "json", while
    // "application/vnd.x+json" yields "vnd.x" and is refused.
    return equalsIgnoringCase(type, "application")
        && equalsIgnoringCase(subtype.substr(0, subtype.find('+')), "json");
}

bool isForeignRequest(const http::fields &headers, unsigned short port)
{
    for (const auto &header : headers) {
        const std::string_view name = toStd(header.name_string());
        // The prefix has 10 characters, so the length test demands a name that goes on after it.
        if (equalsIgnoringCase(name, "origin")
            || (name.size() > 10 && equalsIgnoringCase(name.substr(0, 10), "sec-fetch-"))) {
            return true;
        }
    }
    const auto host = headers.find(http::field::host);
    if (host == headers.end()) {
        return true;
    }
    // Only the loopback name and address with our own port: any other Host means a
    // name that resolved here for someone else's page.
    const std::string_view value = toStd(host->value());
    // The port is compared as text, so for port 8080 "localhost:8080" matches, but "localhost" and
    // "localhost:08080" are treated as foreign.
    const auto colon = value.rfind(':');
    if (colon == std::string_view::npos || value.substr(colon + 1) != std::to_string(port)) {
        return true;
    }
    const std::string_view name = value.substr(0, colon);
    return !(name == "127.0.0.1" || equalsIgnoringCase(name, "localhost"));
}

} // namespace vantrel::helper
