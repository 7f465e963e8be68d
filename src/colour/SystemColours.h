#pragma once

#include "colour/TonalPalette.h"

#include <optional>

namespace vantrel::colour {

// The operating system's colours: its palette and its accent colour. Either
// may be missing; a failure to read them is thrown.
class SystemColours {
public:
    virtual ~SystemColours() = default;
    virtual std::optional<CorePalette> corePalette() = 0;
    virtual std::optional<Argb> accentColor() = 0;
};

// The accent colour when the system offers none: opaque red 0, green 88, blue 188.
inline constexpr Argb kDefaultAccentColor = 0xFF0058BCu;

// The system colours as read at start-up. The accent colour stays unset
// until then; asking for it earlier is a programming error.
struct SystemColourState {
    std::optional<CorePalette> corePalette;
    std::optional<Argb> accentColor;

    Argb requireAccentColor() const;

    bool operator==(const SystemColourState &) const = default;
};

// Reads the palette, then the accent colour (the default when none is
// offered). Never fails: a failing call keeps what was read before it and
// falls back to the default accent colour.
SystemColourState readSystemColours(SystemColours &system);

} // namespace vantrel::colour
