#pragma once

#include "colour/ColorScheme.h"
#include "colour/SystemColours.h"

#include <cstdint>
#include <optional>

namespace vantrel::colour {

// One member of the scheme family: a brightness, perhaps a colour of its
// own, and whether the configured colour is passed over (the theme page's
// previews ask with ignoreConfig so they do not all show the configured one).
struct SeedRequest {
    bool dark = false;
    std::optional<Argb> color;
    bool ignoreConfig = false;

    bool operator==(const SeedRequest &) const = default;
};

// The seed, first that applies: the request's colour; the configured colour
// (unless ignored; only its low 32 bits, as ARGB); the primary of the
// system palette (tone 40 for light, 80 for dark); the accent colour.
// Throws std::logic_error when it comes to the accent colour before
// start-up has read it.
Argb chooseSeed(
    const SeedRequest &request, std::optional<std::int64_t> configuredColor, const SystemColourState &system);

// The scheme of the chosen seed for the request's brightness.
ColorScheme seededScheme(const SeedRequest &request, std::optional<std::int64_t> configuredColor,
    Variant variant, const SystemColourState &system);

} // namespace vantrel::colour
