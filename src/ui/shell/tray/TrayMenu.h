#pragma once

#include "model/Enums.h"
#include "viewstate/ScreenStates.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel::ui::shell {

// What a tray menu item asks the controller for.
enum class TrayCommand {
    show,
    toggleStart,
    changeMode,
    toggleTun,
    toggleSystemProxy,
    toggleAutoLaunch,
    copyEnv,
    exit
};

struct TrayMenuItem {
    enum class Kind { normal, checkbox, separator };
    Kind kind = Kind::normal;
    QString label;
    bool checked = false;
    // Only separators are disabled.
    bool disabled = false;
    std::optional<TrayCommand> command;
    // The mode a mode item switches to.
    model::Mode mode = model::Mode::rule;

    bool operator==(const TrayMenuItem &) const = default;
};

inline const QString kTrayToolTip = QStringLiteral("Dorvik");
inline const QString kTrayIconSuffix = QStringLiteral("ico");

// The tray menu for a tray state, labels in the current language. The start
// item and the modes need a signed-in account that has not expired; TUN and
// the system proxy need a running proxy.
QList<TrayMenuItem> trayMenu(const viewstate::TrayState &state, bool expired);
// The asset path of the tray icon: stopped, running, running with TUN.
QString getTryIcon(bool isStart, bool tunEnable);
// The shell command that points a terminal at the local mixed port. PowerShell
// assigns with `$env:name="value"`; the POSIX shells export.
QString proxyEnvCommand(qint64 port, bool windows);

} // namespace vantrel::ui::shell
