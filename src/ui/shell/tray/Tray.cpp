/*
 * Rebuilds the tray icon and a whole new context menu from a tray state, then sends each clicked
 * item to the handler for its command. The item list, the icon path and the proxy command come
 * from the plain functions of TrayMenu; here they become Qt objects. An update hands the new menu
 * to the icon before it lets the old one go. A click ends in run(), which calls the item's handler
 * and then afterClick.
 */
#include "ui/shell/tray/Tray.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>

namespace vantrel::ui::shell {

namespace {

#ifdef Q_OS_WIN
constexpr bool kWindowsShell = true;
#else
constexpr bool kWindowsShell = false;
#endif

} // namespace

// No icon exists until the first update(); until then the menu is an empty one, so menu() is not
// null.
Tray::Tray(Handlers handlers, std::optional<bool> hasHost, QObject *parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
    , m_hasHost(hasHost.value_or(QSystemTrayIcon::isSystemTrayAvailable()))
    , m_menu(std::make_unique<QMenu>())
{
    setObjectName(QStringLiteral("tray"));
}

Tray::~Tray() = default;

void Tray::update(bool recreate, bool expired, const viewstate::TrayState &state)
{
    // Set even without a tray host, so iconPath() follows the state when no icon is made.
    m_iconPath = getTryIcon(state.isStart, state.tunEnable);
    if (m_hasHost) {
        // Dropping the icon makes the null check below build and connect a new one.
        if (recreate) {
            m_icon.reset();
        }
        if (m_icon == nullptr) {
            m_icon = std::make_unique<QSystemTrayIcon>();
            ++m_iconsMade;
            connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason why) {
                    if (why == QSystemTrayIcon::Trigger) {
                        emit iconPressed();
                    }
                });
        }
        // The icons are built in; the asset path names the resource.
        m_icon->setIcon(QIcon(QStringLiteral(":/") + m_iconPath));
        m_icon->setToolTip(kTrayToolTip);
    }

    // A fresh menu each time: the old one may be open, and its actions belong to it.
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("trayMenu"));
    const qint64 port = state.port;
    for (const TrayMenuItem &item : trayMenu(state, expired)) {
        // A separator carries no command, and run() would take that as show, so it is never
        // connected.
        if (item.kind == TrayMenuItem::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.label);
        action->setCheckable(item.kind == TrayMenuItem::Kind::checkbox);
        action->setChecked(item.checked);
        // The state decides the check mark, not the click: the next update sets it.
        connect(action, &QAction::triggered, this, [this, item, port] { run(item, port); });
    }
    if (m_icon != nullptr) {
        m_icon->setContextMenu(menu.get());
        m_icon->show();
    }
    // The old menu may be the one whose click is running now.
    if (m_menu != nullptr) {
        // Ownership leaves the pointer and the deletion waits for the event loop, after the
        // running click has returned.
        m_menu.release()->deleteLater();
    }
    m_menu = std::move(menu);
}

void Tray::run(const TrayMenuItem &item, qint64 port)
{
    auto call = [](const std::function<void()> &handler) {
        if (handler) {
            handler();
        }
    };
    switch (item.command.value_or(TrayCommand::show)) {
    case TrayCommand::show:
        call(m_handlers.show);
        break;
    case TrayCommand::toggleStart:
        call(m_handlers.updateStart);
        break;
    case TrayCommand::changeMode:
        if (m_handlers.changeMode) {
            m_handlers.changeMode(item.mode);
        }
        break;
    case TrayCommand::toggleTun:
        call(m_handlers.updateTun);
        break;
    case TrayCommand::toggleSystemProxy:
        call(m_handlers.updateSystemProxy);
        break;
    case TrayCommand::toggleAutoLaunch:
        call(m_handlers.updateAutoLaunch);
        break;
    case TrayCommand::copyEnv:
        QGuiApplication::clipboard()->setText(proxyEnvCommand(port, kWindowsShell));
        break;
    case TrayCommand::exit:
        call(m_handlers.exit);
        break;
    }
    // Reached by copyEnv too, and also when the item's own handler is empty.
    call(m_handlers.afterClick);
}

} // namespace vantrel::ui::shell
