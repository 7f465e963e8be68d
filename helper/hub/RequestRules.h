#pragma once

#include <boost/beast/http/fields.hpp>

#include <string_view>

namespace vantrel::helper {

// Beast of this Boost version has its own string_view type.
inline std::string_view toStd(boost::beast::string_view text)
{
    return {text.data(), text.size()};
}

enum class Route { Ping, Start, Stop, Logs, None };

// The first path segment decides, letter case counting; the rest and the query do not.
Route routeOf(std::string_view target);

// True for a missing header or application/json, any parameters or "+suffix" aside.
bool acceptsContentType(const boost::beast::http::fields &headers);

// A request a web page could have sent: browser headers, or a Host other than our own
// loopback address (DNS rebinding). Local programs that are not browsers send neither.
bool isForeignRequest(const boost::beast::http::fields &headers, unsigned short port);

} // namespace vantrel::helper
