#pragma once

#include "ui/shell/tray/TrayMenu.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace vantrel::ui::shell {

// The client's icon in the system tray: icon, tool tip and context menu,
// rebuilt whole from the tray state at every update. It keeps nothing of a
// state between updates and changes no setting itself; each menu item goes
// to its handler. Without a tray host no icon is made, and the menu is still
// kept so that it can be reached.
class Tray final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tray)

public:
    struct Handlers {
        std::function<void()> show;
        std::function<void()> updateStart;
        std::function<void(model::Mode)> changeMode;
        std::function<void()> updateTun;
        std::function<void()> updateSystemProxy;
        std::function<void()> updateAutoLaunch;
        std::function<void()> exit;
        // After every item's own action.
        std::function<void()> afterClick;
    };

    // `hasHost`: whether the desktop shows tray icons; absent asks Qt.
    explicit Tray(Handlers handlers, std::optional<bool> hasHost = std::nullopt, QObject *parent = nullptr);
    ~Tray() override;

    // `recreate` drops the icon first, which a tray host that restarted needs.
    void update(bool recreate, bool expired, const viewstate::TrayState &state);

    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *icon() const { return m_icon.get(); }
    // The asset path of the icon last set.
    const QString &iconPath() const { return m_iconPath; }
    // How many icons were made so far.
    int iconsMade() const { return m_iconsMade; }

signals:
    // Left button on the icon.
    void iconPressed();

private:
    void run(const TrayMenuItem &item, qint64 port);

    Handlers m_handlers;
    bool m_hasHost;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QString m_iconPath;
    int m_iconsMade = 0;
};

} // namespace vantrel::ui::shell
