#include "colour/SystemColours.h"

#include <stdexcept>

namespace vantrel::colour {

Argb SystemColourState::requireAccentColor() const
{
    if (!accentColor) {
        throw std::logic_error("the accent colour is read before start-up has set it");
    }
    return *accentColor;
}

SystemColourState readSystemColours(SystemColours &system)
{
    SystemColourState state;
    try {
        state.corePalette = system.corePalette();
        state.accentColor = system.accentColor().value_or(kDefaultAccentColor);
    } catch (...) {
        // Whatever the platform failed with, the interface still needs a
        // colour; the default one is always fine.
        state.accentColor = kDefaultAccentColor;
    }
    return state;
}

} // namespace vantrel::colour
