#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QRectF>

#include <utility>

class QAbstractItemDelegate;

namespace vantrel::ui::panel {

// Records of the panel (orders, traffic logs) as a list model, one card each. A subclass says
// what a record reads as for the display and the accessible text roles.
template <typename Record> class PanelRecordModel : public QAbstractListModel {
public:
    explicit PanelRecordModel(QObject *parent = nullptr)
        : QAbstractListModel(parent)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_records.size());
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= m_records.size()) {
            return {};
        }
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return recordText(m_records[index.row()], role);
        }
        return {};
    }

    void setRecords(QList<Record> records)
    {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }
    const QList<Record> &records() const { return m_records; }
    const Record &record(int row) const { return m_records[row]; }

protected:
    virtual QString recordText(const Record &record, int role) const = 0;

private:
    QList<Record> m_records;
};

// The list's margin and the gaps between cards belong to the items, so the view itself stays a
// plain list: the first item holds the margin above its card, the last the one below, every
// other item the gap below.
struct PanelRecordSpacing {
    static constexpr double kMargin = 16;
    static constexpr double kGap = 12;

    // The item's height around a card of that height.
    static int itemHeight(double cardHeight, const QModelIndex &index);
    // Where the card of that height lies in its item.
    static QRectF cardRect(const QRect &item, const QModelIndex &index, double cardHeight);
};

// A read-only list of record cards painted by the delegate: no frame, no selection, scrolled by
// the pixel with the kit's scroll bar, laid out in batches, repainted when the theme changes.
void setUpPanelRecordView(QListView &view, QAbstractItemModel *model, QAbstractItemDelegate *delegate);

} // namespace vantrel::ui::panel
