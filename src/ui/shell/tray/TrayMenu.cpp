/*
 * Works out, without touching a widget, what the tray shows for a state: the ordered menu items,
 * the icon's asset path and the shell command for the proxy. The menu is built top to bottom from
 * fixed entries and optional groups; the mode group and the running group each bring their own
 * closing separator, so two separators never meet. The account decides the start item and the
 * modes, while the running flag alone decides TUN and the system proxy.
 */
#include "ui/shell/tray/TrayMenu.h"

#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"

namespace vantrel::ui::shell {

namespace {

TrayMenuItem trayItem(TrayMenuItem::Kind kind, QString label, TrayCommand command, bool checked = false)
{
    TrayMenuItem item;
    item.kind = kind;
    item.label = std::move(label);
    item.command = command;
    item.checked = checked;
    return item;
}

TrayMenuItem traySeparator()
{
    TrayMenuItem item;
    item.kind = TrayMenuItem::Kind::separator;
    item.disabled = true;
    return item;
}

} // namespace

QList<TrayMenuItem> trayMenu(const viewstate::TrayState &state, bool expired)
{
    using Kind = TrayMenuItem::Kind;
    const auto texts = i18n::appLocalizations();
    const bool account = state.isLoggedIn && !expired;
    QList<TrayMenuItem> items;
    items << trayItem(Kind::normal, texts.show(), TrayCommand::show);
    if (account) {
        // The check mark stays off in both states; the label, stop or start, tells them apart.
        items << trayItem(
            Kind::checkbox, state.isStart ? texts.stop() : texts.start(), TrayCommand::toggleStart);
    }
    items << traySeparator();
    if (account) {
        // With state.mode at global the three items come out unchecked, checked, unchecked.
        for (const model::Mode mode : {model::Mode::rule, model::Mode::global, model::Mode::direct}) {
            TrayMenuItem item = trayItem(Kind::checkbox,
                i18n::Localization::instance().textForName(model::enumQtText(mode)), TrayCommand::changeMode,
                mode == state.mode);
            item.mode = mode;
            items << item;
        }
        items << traySeparator();
    }
    if (state.isStart) {
        items << trayItem(Kind::checkbox, texts.tun(), TrayCommand::toggleTun, state.tunEnable);
        items << trayItem(
            Kind::checkbox, texts.systemProxy(), TrayCommand::toggleSystemProxy, state.systemProxy);
        items << traySeparator();
    }
    items << trayItem(Kind::checkbox, texts.autoLaunch(), TrayCommand::toggleAutoLaunch, state.autoLaunch);
    items << trayItem(Kind::normal, texts.copyEnvVar(), TrayCommand::copyEnv);
    items << traySeparator();
    items << trayItem(Kind::normal, texts.exit(), TrayCommand::exit);
    return items;
}

QString getTryIcon(bool isStart, bool tunEnable)
{
    // Tested first, so a stopped proxy gives status_1 even when tunEnable is set.
    if (!isStart) {
        return QStringLiteral("assets/images/icon/status_1.ico");
    }
    if (!tunEnable) {
        return QStringLiteral("assets/images/icon/status_2.ico");
    }
    return QStringLiteral("assets/images/icon/status_3.") + kTrayIconSuffix;
}

QString proxyEnvCommand(qint64 port, bool windows)
{
    // Both shells get the same URL; only the Windows form wraps it in double quotes.
    const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(port);
    if (windows) {
        return QStringLiteral("$env:all_proxy=\"") + url + u'"';
    }
    return QStringLiteral("export all_proxy=") + url;
}

} // namespace vantrel::ui::shell
