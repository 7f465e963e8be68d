/*
 * Turns a message's tone and optional colours into snack bar colours and shows the text on the
 * given host. The overload taking a screen context forwards that context's host, so both end in
 * the same path.
 */
#include "ui/panel/common/PanelSnackBar.h"

#include "ui/kit/ThemeScope.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QWidget>

namespace vantrel::ui::panel {

namespace {

// The standard green of the material palette, the same in light and dark.
const QColor kSuccessGreen = QColor::fromRgba(0xFF4CAF50);

} // namespace

// Each colour is overridden on its own: an error with only a backgroundColor given keeps
// onErrorContainer for its text.
kit::SnackBarColours panelSnackBarColours(const kit::Theme &theme, const PanelSnackBarOptions &options)
{
    kit::SnackBarColours colours;
    switch (options.tone) {
    case PanelSnackBarTone::error:
        colours.background = theme.color(colour::Role::errorContainer);
        colours.text = theme.color(colour::Role::onErrorContainer);
        break;
    case PanelSnackBarTone::success:
        colours.background = kSuccessGreen;
        break;
    case PanelSnackBarTone::neutral:
        break;
    }
    if (options.backgroundColor) {
        colours.background = options.backgroundColor;
    }
    if (options.foregroundColor) {
        colours.text = options.foregroundColor;
    }
    return colours;
}

// The theme comes from the host's parent widget; a host whose parent is null or not a widget gets
// the fallback theme.
void showPanelSnackBar(kit::SnackBarHost &host, const QString &text, const PanelSnackBarOptions &options)
{
    const auto *window = qobject_cast<const QWidget *>(host.parent());
    const kit::Theme &theme = window != nullptr ? kit::themeOf(window) : kit::fallbackTheme();
    if (options.hideCurrent && host.current() != nullptr) {
        host.dismiss();
    }
    host.show(text, std::nullopt, options.duration, panelSnackBarColours(theme, options));
}

void showPanelSnackBar(
    const PanelScreenContext &context, const QString &text, const PanelSnackBarOptions &options)
{
    showPanelSnackBar(context.snackBars, text, options);
}

} // namespace vantrel::ui::panel
