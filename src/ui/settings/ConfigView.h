#pragma once

#include "app/AppController.h"

#include <QList>
#include <QWidget>

namespace vantrel::ui::settings {

class SettingRow;

// The basic configuration: the general settings of the core and the
// client, one row each, every change written at once. The page keeps no
// state of its own.
class ConfigView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfigView)

public:
    explicit ConfigView(app::AppController &controller, QWidget *parent = nullptr);

    QList<SettingRow *> rows() const { return m_rows; }

private:
    QList<SettingRow *> m_rows;
};

} // namespace vantrel::ui::settings
