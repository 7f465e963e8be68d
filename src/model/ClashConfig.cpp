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

Tun Tun::safeFromJson(const Json *j)
{
    if (!j || j->is_null()) {
        return Tun {};
    }
    try {
        return readRecord<Tun>(*j);
    } catch (const ReadError &) {
        return Tun {};
    }
}

Tun Tun::getRealTun(RouteMode) const
{
    Tun real = *this;
    real.autoRoute = true;
    real.routeAddress.clear();
    return real;
}

Dns Dns::safeDnsFromJson(const Json &j)
{
    try {
        return readRecord<Dns>(j);
    } catch (const ReadError &) {
        return Dns {};
    }
}

GeoXUrl GeoXUrl::safeFromJson(const Json *j)
{
    if (!j || j->is_null()) {
        return GeoXUrl {};
    }
    try {
        return readRecord<GeoXUrl>(*j);
    } catch (const ReadError &) {
        return GeoXUrl {};
    }
}

// The nested settings must at least be objects; what is inside them is read
// tolerantly, since a core update may change their vocabulary.
Tun RecordTraits<ClashConfig>::readTun(const Json &j)
{
    requireObject(j);
    return Tun::safeFromJson(&j);
}

Dns RecordTraits<ClashConfig>::readDns(const Json &j)
{
    requireObject(j);
    return Dns::safeDnsFromJson(j);
}

GeoXUrl RecordTraits<ClashConfig>::readGeoXUrl(const Json &j)
{
    requireObject(j);
    return GeoXUrl::safeFromJson(&j);
}

FindProcessMode RecordTraits<ClashConfig>::readFindProcessMode(const Json &j)
{
    if (j.is_string()) {
        if (const auto mode = enumFromText<FindProcessMode>(j.get_ref<const Json::string_t &>())) {
            return *mode;
        }
    }
    return FindProcessMode::always;
}

} // namespace vantrel::model
