/*
 * Settles which colour a scheme grows from and builds the scheme from it; each source returns at
 * once, so later ones are not consulted.
 */
#include "colour/ThemeSeed.h"

namespace vantrel::colour {

Argb chooseSeed(
    const SeedRequest &request, std::optional<std::int64_t> configuredColor, const SystemColourState &system)
{
    if (request.color) {
        return *request.color;
    }
    if (!request.ignoreConfig && configuredColor) {
        // Going through the unsigned type keeps the bit pattern of negative values: -16777216
        // becomes 0xFF000000.
        return static_cast<Argb>(static_cast<std::uint64_t>(*configuredColor) & 0xFFFFFFFFu);
    }
    if (system.corePalette) {
        return system.corePalette->primary.tone(request.dark ? 80 : 40);
    }
    return system.requireAccentColor();
}

ColorScheme seededScheme(const SeedRequest &request, std::optional<std::int64_t> configuredColor,
    Variant variant, const SystemColourState &system)
{
    return makeScheme(chooseSeed(request, configuredColor, system), variant, request.dark);
}

} // namespace vantrel::colour
