#pragma once

#include "app/AppController.h"
#include "model/CommonRecords.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;

namespace vantrel::ui::kit {
class CommonChip;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

// One geo database the core uses: its row title and the geo type sent to
// the core, the key of its address among the core settings, and its file in
// the data directory (also the geo name sent to the core).
struct GeoItem {
    QString label;
    QString key;
    QString fileName;

    bool operator==(const GeoItem &) const = default;
};

// The four databases, in the order the resources page lists them.
QList<GeoItem> geoItems();

// The address of the database under `key` in the core settings' addresses;
// empty when there is none.
QString geoUrlOf(const model::GeoXUrl &urls, const QString &key);

// One geo database: the file's size and age, the address it is downloaded
// from with an edit action, and a sync action that has the core download it
// again. Rows update independently of one another.
class GeoDataListItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeoDataListItem)

public:
    GeoDataListItem(GeoItem item, app::AppController &controller, QWidget *parent = nullptr);

    const GeoItem &item() const { return m_item; }
    bool isUpdating() const { return m_updating; }
    // The file information shown now (empty while unknown or unreadable),
    // and the address.
    QString infoText() const { return m_info; }
    QString urlText() const { return m_url; }
    kit::CommonChip *editChip() const { return m_edit; }
    kit::CommonChip *syncChip() const { return m_sync; }
    QWidget *spinner() const { return m_spinner; }

    // Reads the file's size and age again.
    void refresh();
    QCoro::Task<void> updateUrl();
    QCoro::Task<void> handleUpdateGeoDataItem();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> updateGeoDateItem();
    void setUpdating(bool updating);
    void followUrl(const QString &url);
    void placeParts();
    double infoLineHeight() const;

    GeoItem m_item;
    app::AppController &m_controller;
    QString m_url;
    QString m_info;
    bool m_updating = false;
    kit::CommonChip *m_edit;
    kit::CommonChip *m_sync;
    QWidget *m_spinner;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::settings
