/*
 * Builds the starting run-time state and sorts a window width into a view mode.
 */
#include "model/AppState.h"

namespace vantrel::model {

AppState AppState::initial(Brightness brightness, qint64 windowsVersion)
{
    AppState state;
    state.brightness = brightness;
    state.version = windowsVersion;
    return state;
}

ViewMode AppState::viewModeOf(double width)
{
    // NaN fails both comparisons below and would reach desktop anyway; this names the case
    // outright.
    if (std::isnan(width)) {
        return ViewMode::desktop;
    }
    if (width <= 600) {
        return ViewMode::mobile;
    }
    if (width <= 840) {
        return ViewMode::laptop;
    }
    return ViewMode::desktop;
}

} // namespace vantrel::model
