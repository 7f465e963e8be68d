#pragma once

#include "panel/records/PanelRecords.h"
#include "panel/state/OrderStatusPoller.h"
#include "ui/panel/commerce/PanelPaymentMethodSelector.h"
#include "ui/panel/commerce/PanelQrPaymentSection.h"
#include "ui/panel/common/PanelRecordList.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace vantrel::ui::kit {
class Button;
class CommonScaffold;
class IconButton;
struct Theme;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class PanelRefreshHelper;

// What one order's card says, worked out apart from the painting so that it can be read.
struct OrderCardTexts {
    QString title;
    QString period;
    // "Label:value" each; the remaining value and the balance only when above zero.
    QStringList infoLines;
    QString total;
    QString status;
    // Cancel and Pay are offered only on an order still waiting for payment.
    bool payable = false;
};

OrderCardTexts orderCardTexts(const vantrel::panel::Order &order);
// One decimal for a whole number of currency units, two otherwise.
QString orderTotalText(qint64 cents);
QColor orderStatusColour(qint64 status);

// The orders as the panel returned them, with the trade number whose checkout runs.
class OrderListModel final : public PanelRecordModel<vantrel::panel::Order> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderListModel)

public:
    using PanelRecordModel::PanelRecordModel;

    void setPayingTradeNo(std::optional<QString> tradeNo);
    const std::optional<QString> &payingTradeNo() const { return m_payingTradeNo; }

protected:
    QString recordText(const vantrel::panel::Order &order, int role) const override;

private:
    std::optional<QString> m_payingTradeNo;
};

// The three things on a card that can be pressed.
enum class OrderCardPart { none, copy, cancel, pay };

struct OrderCardTarget {
    int row = -1;
    OrderCardPart part = OrderCardPart::none;
    bool operator==(const OrderCardTarget &) const = default;
    bool valid() const { return row >= 0 && part != OrderCardPart::none; }
};

// Where the parts of one card lie inside its item rectangle.
struct OrderCardGeometry {
    QRectF card;
    QRectF header;
    QRectF period;
    QRectF info;
    QRectF total;
    QRectF copy;
    // How much of the first info line the order number takes.
    double numberWidth = 0;
    QRectF cancel;
    QRectF pay;
};

// Paints the order cards.
class OrderCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderCardDelegate)

public:
    static constexpr double kPadding = 16;
    static constexpr double kButtonHeight = 32;
    static constexpr double kSpinnerSide = 16;

    explicit OrderCardDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    OrderCardGeometry geometry(const QRect &item, const QModelIndex &index, const kit::Theme &theme) const;

    // The interaction the view tracks, read while painting.
    OrderCardTarget hovered;
    OrderCardTarget pressed;
    OrderCardTarget focused;
    double spinnerAngle = 0;
};

// The list of order cards. Cancel, Pay and the copy button are painted, follow the pointer,
// and are reached with Tab and pressed with Enter or Space like real buttons.
class OrderListView final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderListView)

public:
    OrderListView(OrderListModel *model, QWidget *parent = nullptr);

    OrderCardDelegate *cardDelegate() const { return m_delegate; }
    OrderListModel *orderModel() const { return m_model; }
    OrderCardTarget focusedTarget() const { return m_delegate->focused; }
    // The part's rectangle in viewport coordinates; empty when the row is not laid out.
    QRect partRect(const OrderCardTarget &target) const;
    bool isEnabled(const OrderCardTarget &target) const;
    // Presses the part as a click would; nothing when it is disabled.
    void activate(const OrderCardTarget &target);

signals:
    void copyRequested(int row);
    void cancelRequested(int row);
    void payRequested(int row);

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    OrderCardTarget targetAt(const QPoint &position) const;
    QList<OrderCardTarget> targetsOf(int row) const;
    std::optional<OrderCardTarget> step(const OrderCardTarget &from, bool next) const;
    void setFocusedTarget(const OrderCardTarget &target);
    void updateTarget(const OrderCardTarget &target);
    void syncSpinner();

    OrderListModel *m_model;
    OrderCardDelegate *m_delegate;
    QTimer m_spin;
    QElapsedTimer m_spinClock;
};

// Where the user picks how to pay an order: the panel's methods, a close button and "Pay".
class OrderPaymentMethodSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderPaymentMethodSheet)

public:
    using OnSelect = std::function<void(const vantrel::panel::PaymentMethod &)>;

    OrderPaymentMethodSheet(PanelScreenContext context, OnSelect onSelect, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    std::optional<vantrel::panel::PaymentMethod> selected() const { return m_selected; }
    PanelPaymentMethodSelector *selector() const { return m_selector; }
    kit::Button *payButton() const { return m_pay; }
    kit::IconButton *closeButton() const { return m_close; }
    void select(const vantrel::panel::PaymentMethod &method);

private:
    QCoro::Task<void> load();
    void render();

    PanelScreenContext m_context;
    OnSelect m_onSelect;
    bool m_loading = true;
    std::optional<QList<vantrel::panel::PaymentMethod>> m_methods;
    std::optional<vantrel::panel::PaymentMethod> m_selected;
    std::optional<QString> m_error;
    QWidget *m_content;
    QPointer<PanelPaymentMethodSelector> m_selector;
    kit::Button *m_pay;
    kit::IconButton *m_close;
};

// The QR code of an order's payment, watched until it is paid or cancelled. Closes with a
// PanelQrPaymentResult, or with nothing from its close button.
class OrderQrPaymentSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderQrPaymentSheet)

public:
    static constexpr int kMaxAttempts = 150;

    OrderQrPaymentSheet(const PanelScreenContext &context, const QString &tradeNo, const QString &qrText,
        QWidget *parent = nullptr);

    PanelQrPaymentSection *section() const { return m_section; }
    kit::IconButton *closeButton() const { return m_close; }

private:
    PanelQrPaymentSection *m_section;
    kit::IconButton *m_close;
};

// The signed-in user's panel orders, with the payment or cancellation of one still waiting.
class V2boardOrderPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V2boardOrderPage)

public:
    static constexpr double kEmptyFraction = 0.30;

    explicit V2boardOrderPage(PanelScreenContext context, QWidget *parent = nullptr);
    ~V2boardOrderPage() override;

    QCoro::Task<void> fetchOrders(bool forceBlocking = false);
    QCoro::Task<void> handleCancelOrder(vantrel::panel::Order order);
    void handlePayOrder(const vantrel::panel::Order &order);

    const std::optional<QList<vantrel::panel::Order>> &orders() const { return m_orders; }
    const std::optional<QString> &payingTradeNo() const { return m_payingTradeNo; }
    vantrel::panel::OrderStatusPoller *statusPoller() const { return m_poller.get(); }
    PanelRefreshHelper *refreshHelper() const { return m_helper; }
    OrderListView *listView() const { return m_view; }
    // "loading", "list" or "empty".
    QString shownState() const;

private:
    void render();
    QCoro::Task<void> runCheckout(vantrel::panel::Order order, vantrel::panel::PaymentMethod method);
    QCoro::Task<void> showQrPaymentSheet(vantrel::panel::Order order, QString qrText);
    void startOrderStatusPolling(const QString &tradeNo);
    QCoro::Task<void> handleOrderStatusPollingResult(vantrel::panel::OrderStatusPollResult result);
    void setPayingTradeNo(std::optional<QString> tradeNo);
    void copyTradeNo(int row);
    void showMessage(const QString &text, bool hideCurrent = false);

    PanelScreenContext m_context;
    PanelRefreshHelper *m_helper;
    std::optional<QList<vantrel::panel::Order>> m_orders;
    std::unique_ptr<vantrel::panel::OrderStatusPoller> m_poller;
    std::optional<QString> m_payingTradeNo;
    kit::CommonScaffold *m_scaffold;
    QStackedWidget *m_stack;
    OrderListModel *m_model;
    OrderListView *m_view;
    QWidget *m_empty;
};

} // namespace vantrel::ui::panel
