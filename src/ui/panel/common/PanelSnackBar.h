#pragma once

#include "async/Clock.h"
#include "ui/kit/controls/SnackBar.h"

#include <QColor>
#include <QString>

#include <optional>

namespace vantrel::ui::kit {
struct Theme;
}

namespace vantrel::ui::panel {

struct PanelScreenContext;

enum class PanelSnackBarTone { neutral, success, error };

struct PanelSnackBarOptions {
    PanelSnackBarTone tone = PanelSnackBarTone::neutral;
    // Given colours win over the tone's.
    std::optional<QColor> backgroundColor;
    std::optional<QColor> foregroundColor;
    async::Duration duration {4000};
    // Hides the bar on show first, so repeated hints replace each other instead of queueing.
    bool hideCurrent = false;
};

// The colours a panel message is shown in; none keeps the theme's snack bar colour.
kit::SnackBarColours panelSnackBarColours(const kit::Theme &theme, const PanelSnackBarOptions &options);

// The one way panel screens show a transient message: plain text in the window's snack bar.
void showPanelSnackBar(
    kit::SnackBarHost &host, const QString &text, const PanelSnackBarOptions &options = {});
void showPanelSnackBar(
    const PanelScreenContext &context, const QString &text, const PanelSnackBarOptions &options = {});

} // namespace vantrel::ui::panel
