#pragma once

#include "app/AppController.h"

#include <QList>
#include <QWidget>

namespace vantrel::ui::settings {

class SettingRow;

// The network settings: the system proxy with its bypass list, then TUN
// with its stack.
class NetworkListView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkListView)

public:
    explicit NetworkListView(app::AppController &controller, QWidget *parent = nullptr);

    QList<SettingRow *> rows() const { return m_rows; }

private:
    QList<SettingRow *> m_rows;
};

} // namespace vantrel::ui::settings
