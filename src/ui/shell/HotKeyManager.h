#pragma once

#include "model/CommonRecords.h"

#include <QList>
#include <QObject>

#include <QCoroTask>

namespace vantrel::platform {
class GlobalHotKeys;
}

namespace vantrel::app {
class AppController;
}

class QWidget;

namespace vantrel::ui::shell {

// The client's keys: Ctrl+W in the window does what the title bar's cross
// does, and the user's system-wide hotkeys follow the stored list, each
// reaching its controller operation.
class HotKeyManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotKeyManager)

public:
    // `hotKeys` may be absent (no system-wide grab here) and must outlive
    // this manager.
    HotKeyManager(app::AppController &controller, platform::GlobalHotKeys *hotKeys, QWidget &window);

    // True while a pass of registrations still runs.
    bool isUpdating() const { return m_updating; }

private:
    void follow(const QList<model::HotKeyAction> &actions);
    QCoro::Task<void> updateHotKeys();
    void handleHotKeyAction(model::HotAction action);
    void log(const QString &line);

    app::AppController &m_controller;
    platform::GlobalHotKeys *m_hotKeys;
    QList<model::HotKeyAction> m_wanted;
    bool m_dirty = false;
    bool m_updating = false;
};

} // namespace vantrel::ui::shell
