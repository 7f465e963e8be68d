#include "hub/Loopback.h"

#include <algorithm>
#include <array>

namespace vantrel::helper {

bool reachesIpv4Loopback(const unsigned char *address, std::size_t size)
{
    static constexpr std::array<unsigned char, 4> loopbackAddress {127, 0, 0, 1};
    const auto zero = [](const unsigned char *from, const unsigned char *to) {
        return std::all_of(from, to, [](unsigned char b) { return b == 0; });
    };
    const auto loopback = [](const unsigned char *from) {
        return std::equal(loopbackAddress.begin(), loopbackAddress.end(), from);
    };
    if (size == 4) {
        return zero(address, address + 4) || loopback(address);
    }
    if (size != 16) {
        return false;
    }
    // Sixteen zero bytes are "::"; the mapped form is ten zeros, ff ff, then 7f 00 00 01.
    return zero(address, address + 16)
        || (zero(address, address + 10) && address[10] == 0xff && address[11] == 0xff
            && loopback(address + 12));
}

} // namespace vantrel::helper
