#pragma once

#include "panel/records/PanelRecords.h"
#include "ui/panel/common/PanelRecordList.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QStackedWidget;

namespace vantrel::ui::kit {
class CommonScaffold;
}

namespace vantrel::ui::panel {

class PanelRefreshHelper;

// What one traffic record's card says.
struct TrafficCardTexts {
    QString day;
    QString speed;
    QString upload;
    QString download;
    QString total;
};

TrafficCardTexts trafficCardTexts(const vantrel::panel::TrafficLog &log);

class TrafficLogModel final : public PanelRecordModel<vantrel::panel::TrafficLog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficLogModel)

public:
    using PanelRecordModel::PanelRecordModel;

protected:
    QString recordText(const vantrel::panel::TrafficLog &log, int role) const override;
};

// Paints the record cards.
class TrafficCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficCardDelegate)

public:
    static constexpr double kCardHeight = 116;
    static constexpr QRgb kSpeedColour = 0xFF386A3F;

    explicit TrafficCardDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The list of record cards, read-only.
class TrafficLogListView final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficLogListView)

public:
    explicit TrafficLogListView(TrafficLogModel *model, QWidget *parent = nullptr);
};

// The panel's traffic log of the signed-in user, one card per record; it changes nothing.
class TrafficDetailsPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficDetailsPage)

public:
    static constexpr double kEmptyFraction = 0.28;

    explicit TrafficDetailsPage(PanelScreenContext context, QWidget *parent = nullptr);

    QCoro::Task<void> fetchTrafficLogs(bool forceBlocking = false);

    const std::optional<QList<vantrel::panel::TrafficLog>> &logs() const { return m_logs; }
    PanelRefreshHelper *refreshHelper() const { return m_helper; }
    TrafficLogListView *listView() const { return m_view; }
    // "loading", "list" or "empty".
    QString shownState() const;

private:
    void render();

    PanelScreenContext m_context;
    PanelRefreshHelper *m_helper;
    std::optional<QList<vantrel::panel::TrafficLog>> m_logs;
    QStackedWidget *m_stack;
    TrafficLogModel *m_model;
    TrafficLogListView *m_view;
    QWidget *m_empty;
};

} // namespace vantrel::ui::panel
