#pragma once

#include "app/AppController.h"

#include <QList>
#include <QWidget>

namespace vantrel::ui::kit {
class ListItem;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

// The switches of the client's own behaviour: start-up, exit, logs,
// connections, statistics and updates. Each row watches and writes only its
// own setting.
class ApplicationSettingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApplicationSettingView)

public:
    explicit ApplicationSettingView(app::AppController &controller, QWidget *parent = nullptr);

    QList<kit::ListItem *> rows() const { return m_rows; }

private:
    QList<kit::ListItem *> m_rows;
};

} // namespace vantrel::ui::settings
