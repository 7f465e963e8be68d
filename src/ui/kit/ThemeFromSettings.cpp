#include "ui/kit/ThemeFromSettings.h"

#include "layoutstate/LayoutStates.h"

namespace vantrel::ui::kit {

Theme themeFromSettings(const model::ThemeProps &settings, const colour::SystemColourState &system,
    const PlatformLook &platform, const QString &fontFamily)
{
    bool dark = platform.dark;
    if (settings.themeMode == model::ThemeMode::light) {
        dark = false;
    } else if (settings.themeMode == model::ThemeMode::dark) {
        dark = true;
    }
    const ThemeMode mode = !dark ? ThemeMode::light
        : settings.pureBlack     ? ThemeMode::pureBlack
                                 : ThemeMode::dark;
    const colour::ColorScheme generated = layoutstate::genColorScheme(
        colour::SeedRequest {.dark = dark, .color = std::nullopt, .ignoreConfig = false}, settings, system);
    const double textScale = settings.textScale.enable ? settings.textScale.scale : platform.textScale;
    return buildClientTheme(generated, mode, textScale, fontFamily);
}

} // namespace vantrel::ui::kit
