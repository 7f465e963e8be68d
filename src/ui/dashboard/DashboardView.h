#pragma once

#include "model/Enums.h"
#include "ui/dashboard/DashboardContext.h"
#include "ui/dashboard/DashboardEndDrawer.h"
#include "ui/dashboard/DashboardLayout.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace vantrel::ui::kit {
class CommonScaffold;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

class BigStartButton;
class NodeSelectTile;

// The core's state in the app bar: a coloured dot, then (on wider windows)
// its name and the client's version. A press offers to restart the core,
// except while it is connecting.
class CoreStatusChip final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CoreStatusChip)

public:
    explicit CoreStatusChip(app::AppController &controller, QWidget *parent = nullptr);

    model::CoreStatus status() const { return m_status; }
    ChipParts parts() const { return m_parts; }
    QString statusText() const;
    // Asks and restarts the core; completes once the answer is handled.
    QCoro::Task<void> handleConnection();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    app::AppController &m_controller;
    model::CoreStatus m_status = model::CoreStatus::connecting;
    ChipParts m_parts;
    kit::ThemeListener *m_listener;
};

// The dashboard page: the core status, the notices, support and options in
// the bar; the notice banner, the offline banner, the account card, the node
// tile and the start button in one column whose spacing follows the page's
// height.
class DashboardView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardView)

public:
    static constexpr int kMaxColumnWidth = 1100;
    static constexpr double kNoticeCentreWidth = 500;
    static constexpr double kSupportWidth = 700;
    static constexpr double kOptionsWidth = 600;

    explicit DashboardView(DashboardContext context, QWidget *parent = nullptr);
    ~DashboardView() override;

    kit::CommonScaffold *scaffold() const { return m_scaffold; }
    CoreStatusChip *statusChip() const { return m_chip; }
    NodeSelectTile *nodeTile() const { return m_tile; }
    BigStartButton *startButton() const { return m_start; }
    QWidget *offlineBanner() const { return m_offline; }
    // The bar's buttons shown now, in order.
    QList<QAbstractButton *> actions() const { return m_actions; }
    BodyLayout bodyLayout() const { return m_layout; }
    // The options drawer while it is open.
    DashboardEndDrawer *drawer() const { return m_drawer; }

    void openOptions();
    void openNoticeCentre();
    QCoro::Task<void> checkNoticePopup();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The order Tab walks the page in: the status, the bar's buttons, the
    // tile and the start button.
    QList<QWidget *> readingOrder() const;
    void rebuildActions();
    void applyLayout();

    std::shared_ptr<DashboardContext> m_context;
    kit::CommonScaffold *m_scaffold;
    CoreStatusChip *m_chip;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QWidget *m_offline;
    QWidget *m_offlineGap;
    QWidget *m_accountCard = nullptr;
    QWidget *m_accountGap;
    NodeSelectTile *m_tile;
    QWidget *m_tileGap;
    BigStartButton *m_start;
    QList<QAbstractButton *> m_actions;
    QPointer<DashboardEndDrawer> m_drawer;
    BodyLayout m_layout;
    bool m_firstShown = false;
};

} // namespace vantrel::ui::dashboard
