#pragma once

#include <cstddef>

namespace vantrel::helper {

// True when a listener bound to this address (4 or 16 bytes, network order) takes a
// connection to 127.0.0.1: 127.0.0.1 itself, 0.0.0.0, "::" (unless IPv6-only, which the
// system tables do not say) and ::ffff:127.0.0.1.
bool reachesIpv4Loopback(const unsigned char *address, std::size_t size);

} // namespace vantrel::helper
