#pragma once

#include "app/AppController.h"

#include <QList>
#include <QWidget>

namespace vantrel::ui::kit {
class CommonScaffold;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

class GeoDataListItem;

// The geo databases the core uses, one row each: where each is downloaded
// from, and a way to have the core download it again.
class ResourcesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResourcesView)

public:
    explicit ResourcesView(app::AppController &controller, QWidget *parent = nullptr);

    QList<GeoDataListItem *> rows() const { return m_rows; }
    kit::CommonScaffold *scaffold() const { return m_scaffold; }

private:
    QList<GeoDataListItem *> m_rows;
    kit::CommonScaffold *m_scaffold;
};

} // namespace vantrel::ui::settings
