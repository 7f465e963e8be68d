#pragma once

#include "panel/records/PanelRecords.h"
#include "state/Listeners.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QScrollArea;
class QStackedWidget;

namespace vantrel::ui::kit {
class CommonScaffold;
class SegmentedBar;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class PanelLabel;
class PlanCard;

enum class PlanCategory { all, cyclical, oneTime };

bool planInCategory(const vantrel::panel::Plan &plan, PlanCategory category);

// The plans in rows of equal cells, at most 1600 wide and centred; cells past the last plan
// stay empty and cards sit at the top of their row.
class PlanGrid final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlanGrid)

public:
    static constexpr int kMaxWidth = 1600;
    static constexpr int kGap = 16;

    explicit PlanGrid(QWidget *parent = nullptr);

    void setCards(QList<PlanCard *> cards);
    QList<PlanCard *> cards() const { return m_cards; }
    int columnCount() const { return m_columns; }
    int rowCount() const;
    // The width the column count is taken from, for a grid this wide.
    static double availableWidthFor(int gridWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(bool force);

    QGridLayout *m_layout;
    QList<PlanCard *> m_cards;
    int m_columns = 0;
};

// The shop: the plans of the panel by category, and the purchase sheet for the plan bought. It
// also opens the sheet for a renewal or a traffic reset that another page asked for.
class ShopPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShopPage)

public:
    using PurchaseOpener
        = std::function<void(QWidget *page, const vantrel::panel::Plan &plan, std::optional<QString> period)>;

    // The opener shows the purchase sheet; empty: the purchase sheet of this folder.
    explicit ShopPage(PanelScreenContext context, QWidget *parent = nullptr, PurchaseOpener opener = {});
    ~ShopPage() override;

    PlanCategory category() const { return m_category; }
    void setCategory(PlanCategory category);
    PlanGrid *grid() const { return m_grid; }
    kit::SegmentedBar *categoryBar() const;
    // "loading", "error", "grid" or "empty".
    QString shownState() const;

private:
    enum class PendingAction { renew, reset };

    void render();
    void showPurchaseDialog(
        const vantrel::panel::Plan &plan, std::optional<QString> preferredPeriod = std::nullopt);
    void handlePending(
        PendingAction action, std::optional<qint64> pendingId, const vantrel::panel::ShopState &shop);
    vantrel::panel::PendingPlanIdNotifier &pendingOf(PendingAction action);
    std::optional<qint64> &queuedOf(PendingAction action);

    PanelScreenContext m_context;
    PurchaseOpener m_opener;
    PlanCategory m_category = PlanCategory::all;
    std::optional<qint64> m_queuedRenew;
    std::optional<qint64> m_queuedReset;
    kit::CommonScaffold *m_scaffold;
    QScrollArea *m_barStrip;
    QWidget *m_bar;
    QStackedWidget *m_stack;
    PanelLabel *m_errorText;
    QScrollArea *m_scroll;
    PlanGrid *m_grid;
    QList<vantrel::panel::Plan> m_shownPlans;
    std::optional<PlanCategory> m_shownCategory;
    QList<state::Subscription> m_subscriptions;
};

} // namespace vantrel::ui::panel
