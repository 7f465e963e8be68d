/*
 * Converts the core settings to and from JSON and derives the TUN record for the core.
 */
#include "model/ClashConfig.h"

namespace vantrel::model {

ClashConfig ClashConfig::fromJson(const Json &j)
{
    return readRecord<ClashConfig>(j);
}

Json ClashConfig::toJson() const
{
    return writeRecord(*this);
}

Tun Tun::getRealTun(RouteMode) const
{
    // Works on a copy, so the user's own autoRoute and routeAddress survive.
    Tun real = *this;
    real.autoRoute = true;
    real.routeAddress.clear();
    return real;
}

FindProcessMode RecordTraits<ClashConfig>::readFindProcessMode(const Json &j)
{
    if (j.is_string()) {
        if (const auto mode = enumFromText<FindProcessMode>(j.get_ref<const Json::string_t &>())) {
            return *mode;
        }
    }
    // Non-text and unknown names both end here instead of raising an error.
    return FindProcessMode::always;
}

} // namespace vantrel::model
