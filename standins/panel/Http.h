#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::panel {

// What the server hands to the panel: one request, already read whole.
struct Request {
    std::string method; // upper case, as sent
    std::string target; // path and query, as sent
    std::string path; // decoded path without the query
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string peer;

    std::string header(const std::string &lowerName) const;
};

// An answer, possibly held back: after `delay`, or never when `stall` is set
// (the connection is then closed unanswered after a long bound).
struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds delay {0};
    bool stall = false;

    Response &header(std::string name, std::string value)
    {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

std::string percentDecode(std::string_view text, bool plusIsSpace);
std::string percentEncode(std::string_view text);
// "a=1&b=2" into a map; later duplicates win. Empty names are skipped.
std::map<std::string, std::string> parseUrlEncoded(std::string_view text);
// The media type of a content-type value: lower case, without parameters.
std::string mediaType(std::string_view contentType);
std::string htmlEscape(std::string_view text);

} // namespace vantrel::panel
