#pragma once

#include "colour/SystemColours.h"
#include "model/AppSettings.h"
#include "ui/kit/Theme.h"

namespace vantrel::ui::kit {

// What the platform says that the settings may defer to.
struct PlatformLook {
    bool dark = false;
    double textScale = 1.0;
};

// The theme the window shows for the theme settings: light or dark by the
// theme mode (system follows the platform), pure black when dark and chosen,
// the scheme from the chosen colour (or the system's) spread by the scheme
// variant, and the user's text scale when enabled, else the platform's.
// Throws std::logic_error, as the seed choice does, when it falls back to an
// accent colour the platform has not been asked for yet.
Theme themeFromSettings(const model::ThemeProps &settings, const colour::SystemColourState &system,
    const PlatformLook &platform, const QString &fontFamily = {});

} // namespace vantrel::ui::kit
