#pragma once

#include "panel/records/PanelRecords.h"
#include "panel/state/CheckoutFlow.h"
#include "panel/state/OrderStatusPoller.h"
#include "panel/state/PurchaseAmounts.h"
#include "ui/kit/controls/Button.h"
#include "ui/panel/commerce/PanelQrPaymentSection.h"
#include "ui/panel/common/PanelScreenContext.h"
#include "ui/panel/common/V2bInputField.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace vantrel::ui::panel {

class PanelPaymentMethodSelector;
class StepCrossFade;

enum class PaymentStep { confirm, selectMethod, paying, success, failed };

// The one sheet in which a plan is bought: the period (or the traffic reset), a coupon, the
// amounts with the balance deducted, the order, the payment method, the payment by link, by QR
// code or settled at once, and the outcome once the account shows the new plan.
class PurchaseSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PurchaseSheet)

public:
    PurchaseSheet(PanelScreenContext context, vantrel::panel::Plan plan,
        std::optional<QString> preferredPeriod, QWidget *parent = nullptr);
    ~PurchaseSheet() override;

    // Shows the sheet over the navigator of `page`; the sheet's answer is not used.
    static PurchaseSheet *open(PanelScreenContext context, QWidget *page, const vantrel::panel::Plan &plan,
        std::optional<QString> preferredPeriod);

    PaymentStep step() const { return m_step; }
    const vantrel::panel::PurchaseSelection &purchase() const { return m_purchase; }
    std::optional<QString> tradeNo() const { return m_tradeNo; }
    std::optional<QString> errorText() const { return m_error; }
    std::optional<QString> couponError() const { return m_couponError; }
    std::optional<QString> resultMessage() const { return m_resultMessage; }
    QList<vantrel::panel::PaymentMethod> methods() const { return m_methods; }
    vantrel::panel::OrderStatusPoller *poller() const { return m_poller.get(); }
    PanelQrPaymentSection *qrSection() const { return m_qrSection; }
    V2bInputField *couponField() const { return m_couponField; }
    kit::Button *primaryButton() const { return m_primary; }
    QStringList summaryTexts() const;
    // A change of step fades the old step out while the new one fades in.
    static constexpr async::Duration kStepFade {300};
    bool isCrossFading() const;
    // From 0 at the change to 1 when the new step stands alone.
    double crossFadeProgress() const;

    void selectPeriod(const QString &period);
    void selectMethod(const vantrel::panel::PaymentMethod &method);
    QCoro::Task<void> verifyCoupon();
    void removeCoupon();
    QCoro::Task<void> submitOrder();
    QCoro::Task<void> processCheckout();
    void cancelPaymentCheck();
    // Closes at once when nothing is at stake, else asks "Leave payment?" first.
    QCoro::Task<bool> requestClose();
    // Whether a close may happen without asking.
    bool mayCloseNow() const;

    // The order bar puts the amount above a full-width button on a narrow sheet.
    static constexpr int kStackBelowWidth = 430;
    bool orderBarStacked() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void movePeriodChoice(int by);
    QWidget *buildHeader(const QString &title);
    QWidget *buildSummaryCard(const vantrel::panel::OrderAmountSummary &summary);
    void buildConfirm(QVBoxLayout *column);
    void buildSelectMethod(QVBoxLayout *column);
    void buildPaying(QVBoxLayout *column);
    void buildResult(QVBoxLayout *column);
    void arrangeOrderBar();
    void fetchUserBalance();
    QCoro::Task<void> finishPaymentSuccess(QString message);
    void finishPaymentFailure(const QString &message);
    void startPaymentCheck();
    void stopPoller();
    QCoro::Task<void> handleQrPaymentResult(PanelQrPaymentResult result);

    PanelScreenContext m_context;
    vantrel::panel::PurchaseSelection m_purchase;
    PaymentStep m_step = PaymentStep::confirm;
    bool m_couponChecking = false;
    std::optional<QString> m_appliedCoupon;
    std::optional<QString> m_couponError;
    QString m_couponInput;
    std::optional<QString> m_error;
    std::optional<QString> m_tradeNo;
    QList<vantrel::panel::PaymentMethod> m_methods;
    std::optional<vantrel::panel::PaymentMethod> m_selectedMethod;
    std::unique_ptr<vantrel::panel::OrderStatusPoller> m_poller;
    std::optional<vantrel::panel::CheckoutQrPayload> m_qrPayload;
    std::optional<QString> m_resultMessage;
    bool m_processing = false;
    bool m_leaveConfirmed = false;
    bool m_leaveDialogOpen = false;

    QVBoxLayout *m_stepLayout;
    QPointer<QWidget> m_stepWidget;
    QPointer<PanelQrPaymentSection> m_qrSection;
    QPointer<V2bInputField> m_couponField;
    QPointer<kit::Button> m_primary;
    QPointer<QWidget> m_orderBar;
    // The period the confirm step last showed as chosen.
    std::optional<QString> m_shownPeriod;
    std::optional<PaymentStep> m_renderedStep;
    StepCrossFade *m_fade;
};

} // namespace vantrel::ui::panel
