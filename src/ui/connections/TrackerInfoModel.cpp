/*
 * Brings a list view to the latest list state by applying a computed difference instead of a
 * reset. A state enters through show, a worker compares it with m_snapshot, and the watcher's
 * finished signal hands the plan to apply, which edits m_rows and notifies the views. The worker
 * reads shared immutable values and not m_rows, so no lock is needed. A plan's row numbers fit
 * only the snapshot it was made from, so each plan is applied before the next one starts, and
 * apply must leave m_rows and m_snapshot equal.
 */
#include "ui/connections/TrackerInfoModel.h"

#include <QHash>
#include <QtConcurrent>

#include <algorithm>

namespace vantrel::ui::connections {

namespace {

// Ids are unique in a core's answer, but a request history may hold one twice: the n-th
// occurrence of an id is its own row.
QList<QString> rowKeys(const std::vector<model::TrackerInfo> &rows)
{
    QHash<QString, int> seen;
    QList<QString> keys;
    keys.reserve(static_cast<qsizetype>(rows.size()));
    for (const model::TrackerInfo &info : rows) {
        // A missing id starts at 0, so ids a, b, a get the keys a, b and a + U+001F + "1".
        const int n = seen[info.id]++;
        keys.append(n == 0 ? info.id : info.id + u'\x1f' + QString::number(n));
    }
    return keys;
}

// Rows must arrive in ascending order, since only the last range can grow: 2, 3, 7 become [2,3]
// and [7,7].
void addToRanges(std::vector<std::pair<int, int>> &ranges, int row)
{
    if (!ranges.empty() && ranges.back().second == row - 1) {
        ranges.back().second = row;
    } else {
        ranges.emplace_back(row, row);
    }
}

} // namespace

// Runs on a worker thread and dereferences both pointers unchecked, so neither may be null.
TrackerRowPlan planTrackerRows(const TrackerRows &before, const TrackerState &state, bool newestFirst)
{
    std::vector<model::TrackerInfo> shown = state->list();
    if (newestFirst) {
        std::reverse(shown.begin(), shown.end());
    }
    TrackerRowPlan plan;
    plan.rows = std::make_shared<const std::vector<model::TrackerInfo>>(std::move(shown));
    const std::vector<model::TrackerInfo> &now = *plan.rows;
    const std::vector<model::TrackerInfo> &was = *before;

    const QList<QString> oldKeys = rowKeys(was);
    const QList<QString> newKeys = rowKeys(now);
    QHash<QString, int> newIndex;
    newIndex.reserve(newKeys.size());
    for (int i = 0; i < newKeys.size(); ++i) {
        newIndex.insert(newKeys[i], i);
    }
    QHash<QString, int> oldIndex;
    oldIndex.reserve(oldKeys.size());
    // New position of the last old row that stays. While these positions rise, the kept rows are
    // in order. From a, b, c to c, a: a sits at 1, b goes, c sits at 0, and 0 < 1 marks a reorder.
    int lastKept = -1;
    for (int i = 0; i < oldKeys.size(); ++i) {
        oldIndex.insert(oldKeys[i], i);
        const auto found = newIndex.constFind(oldKeys[i]);
        if (found == newIndex.constEnd()) {
            addToRanges(plan.removals, i);
            continue;
        }
        if (*found < lastKept) {
            plan.reordered = true;
        }
        lastKept = *found;
    }
    // Removing from the bottom up keeps the remaining old row numbers valid: with [1,2] and [5,5],
    // row 5 goes first and rows 1 and 2 are still where the plan says.
    std::reverse(plan.removals.begin(), plan.removals.end());
    // A kept row is compared with its own old record wherever that stood, so a mere shift caused
    // by rows added above it is not a change.
    for (int i = 0; i < newKeys.size(); ++i) {
        const auto found = oldIndex.constFind(newKeys[i]);
        if (found == oldIndex.constEnd()) {
            addToRanges(plan.insertions, i);
        } else if (!(was[static_cast<std::size_t>(*found)] == now[static_cast<std::size_t>(i)])) {
            addToRanges(plan.changes, i);
        }
    }
    return plan;
}

// The snapshot starts as an empty vector, not a null pointer, because the first plan already
// dereferences it. After each plan the handler either starts on the waiting state or reports
// settled.
TrackerInfoModel::TrackerInfoModel(bool newestFirst, QObject *parent)
    : QAbstractListModel(parent)
    , m_newestFirst(newestFirst)
    , m_snapshot(std::make_shared<const std::vector<model::TrackerInfo>>())
{
    connect(&m_watcher, &QFutureWatcher<TrackerRowPlan>::finished, this, [this] {
        apply(m_watcher.result());
        if (m_pending) {
            startPlan();
        } else {
            emit settled();
        }
    });
}

TrackerInfoModel::~TrackerInfoModel()
{
    // The worker holds only its own copies; its result is simply not used.
    m_watcher.disconnect(this);
}

void TrackerInfoModel::show(TrackerState state)
{
    // A newer state replaces one still waiting: if B and C arrive while A is compared, B is
    // dropped and C is planned next.
    m_pending = std::move(state);
    if (!m_watcher.isRunning()) {
        startPlan();
    }
}

void TrackerInfoModel::startPlan()
{
    // Emptying m_pending lets the finished handler tell whether another state came in while this
    // plan was being made.
    TrackerState state = std::exchange(m_pending, nullptr);
    m_watcher.setFuture(QtConcurrent::run(planTrackerRows, m_snapshot, std::move(state), m_newestFirst));
}

// Removals use old row numbers, insertions and changes use new ones, so the order of the steps is
// fixed. From a, b, c to x, a and an altered c: removing [1,1] leaves a, c; inserting [0,0] gives
// x, a, c; then row 2 is overwritten.
void TrackerInfoModel::apply(const TrackerRowPlan &plan)
{
    const std::vector<model::TrackerInfo> &next = *plan.rows;
    for (const auto &[first, last] : plan.removals) {
        beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
    }
    if (!plan.reordered) {
        // Ascending: everything before each range is in place when it is inserted.
        for (const auto &[first, last] : plan.insertions) {
            beginInsertRows({}, first, last);
            m_rows.insert(m_rows.begin() + first, next.begin() + first, next.begin() + last + 1);
            endInsertRows();
        }
        for (const auto &[first, last] : plan.changes) {
            for (int row = first; row <= last; ++row) {
                m_rows[static_cast<std::size_t>(row)] = next[static_cast<std::size_t>(row)];
            }
            emit dataChanged(index(first), index(last));
        }
    } else {
        // The rows that stay moved: new rows join at the end, then one layout change puts every
        // row in its new place and carries the views' indexes along by id.
        if (!plan.insertions.empty()) {
            int count = 0;
            for (const auto &[first, last] : plan.insertions) {
                count += last - first + 1;
            }
            const int end = static_cast<int>(m_rows.size());
            beginInsertRows({}, end, end + count - 1);
            for (const auto &[first, last] : plan.insertions) {
                m_rows.insert(m_rows.end(), next.begin() + first, next.begin() + last + 1);
            }
            endInsertRows();
        }
        emit layoutAboutToBeChanged();
        // Read after layoutAboutToBeChanged, since views may create persistent indexes in answer
        // to that signal.
        const QModelIndexList from = persistentIndexList();
        QHash<QString, int> nextRow;
        for (int i = 0; i < static_cast<int>(next.size()); ++i) {
            nextRow.insert(next[static_cast<std::size_t>(i)].id, i);
        }
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &old : from) {
            // Looks up the old order, so it has to come before m_rows is replaced. The index call
            // checks the row against rowCount, which already fits the new list because the new
            // rows were appended above.
            const int row = nextRow.value(m_rows[static_cast<std::size_t>(old.row())].id, -1);
            to.append(row < 0 ? QModelIndex() : index(row));
        }
        m_rows = next;
        changePersistentIndexList(from, to);
        emit layoutChanged();
        if (!m_rows.empty()) {
            // The new records came in with the whole list, so one signal over all rows stands in
            // for plan.changes.
            emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
        }
    }
    m_snapshot = plan.rows;
}

int TrackerInfoModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TrackerInfoModel::data(const QModelIndex &index, int role) const
{
    // The row is checked here because info() indexes the vector without a bounds check.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const model::TrackerInfo &row = info(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.desc();
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

} // namespace vantrel::ui::connections
