#pragma once

#include "model/CommonRecords.h"

#include <QAbstractListModel>
#include <QFutureWatcher>

#include <memory>
#include <utility>
#include <vector>

namespace vantrel::ui::connections {

using TrackerRows = std::shared_ptr<const std::vector<model::TrackerInfo>>;
using TrackerState = std::shared_ptr<const model::TrackerInfosState>;

// How to go from the rows shown to the next rows, by connection id. Made
// off the event loop from immutable inputs.
struct TrackerRowPlan {
    TrackerRows rows;
    // Ranges [first, last] of the old rows that go, last range first.
    std::vector<std::pair<int, int>> removals;
    // Ranges of the new rows that come, first range first.
    std::vector<std::pair<int, int>> insertions;
    // Ranges of the new rows whose record changed.
    std::vector<std::pair<int, int>> changes;
    // The rows that stay are in another order.
    bool reordered = false;
};

// The rows of a list state (filtered; newest first when asked) and the
// steps from `before` to them.
TrackerRowPlan planTrackerRows(const TrackerRows &before, const TrackerState &state, bool newestFirst);

// The connections or requests a list shows. A new list state is filtered
// and compared with the rows shown on a worker; the model then inserts,
// removes and changes only the rows that differ, so views keep their
// place, selection and scroll position. At most one comparison runs at a
// time; states handed in meanwhile are folded into the next one.
class TrackerInfoModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrackerInfoModel)

public:
    enum Roles { InfoRole = Qt::UserRole + 1, IdRole };

    explicit TrackerInfoModel(bool newestFirst, QObject *parent = nullptr);
    ~TrackerInfoModel() override;

    void show(TrackerState state);
    // No comparison running or waiting.
    bool isSettled() const { return !m_watcher.isRunning() && !m_pending; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const model::TrackerInfo &info(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    const std::vector<model::TrackerInfo> &rows() const { return m_rows; }

signals:
    // The rows now match the last state handed in.
    void settled();

private:
    void startPlan();
    void apply(const TrackerRowPlan &plan);

    bool m_newestFirst;
    std::vector<model::TrackerInfo> m_rows;
    // The same rows as one immutable value, for the next comparison.
    TrackerRows m_snapshot;
    TrackerState m_pending;
    QFutureWatcher<TrackerRowPlan> m_watcher;
};

} // namespace vantrel::ui::connections
