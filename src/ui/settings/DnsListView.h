#pragma once

#include "app/AppController.h"

#include <QList>
#include <QWidget>

namespace vantrel::ui::settings {

class SettingRow;

// The DNS settings: the override switch, the DNS options and the fallback
// filter. It holds no state; every row follows its own field, so a reset of
// the whole section shows at once.
class DnsListView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DnsListView)

public:
    explicit DnsListView(app::AppController &controller, QWidget *parent = nullptr);

    // The rows in page order.
    QList<SettingRow *> rows() const { return m_rows; }

private:
    QList<SettingRow *> m_rows;
};

} // namespace vantrel::ui::settings
