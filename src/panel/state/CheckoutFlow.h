#pragma once

#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "model/Profile.h"
#include "panel/records/PanelRecords.h"
#include "panel/state/UserState.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantrel::panel {

class CommerceRepository;
class ExternalUrlOpener;
class UserNotifier;

struct CheckoutQrPayload {
    QString value;
    bool operator==(const CheckoutQrPayload &) const = default;
};

// What a checkout answer asks of the client. At most one member is set; none means the answer
// could not be used.
struct ParsedCheckoutResult {
    std::optional<QString> paymentUrl;
    std::optional<CheckoutQrPayload> qrPayload;
    bool isSuccess = false;
    bool operator==(const ParsedCheckoutResult &) const = default;
};

// Panels and their gateways answer a checkout in many shapes (a bare true, a link, a QR value,
// "already paid", the value at the top or nested under "data"); this reads them all.
ParsedCheckoutResult parseCheckoutResult(const Json &answer);

enum class PanelCheckoutFlowResultType { success, qrPayment, externalPaymentStarted, failure };

struct PanelCheckoutFlowResult {
    PanelCheckoutFlowResultType type = PanelCheckoutFlowResultType::failure;
    std::optional<CheckoutQrPayload> qrPayload;
    std::optional<QString> message;
};

// Opens a payment link with the system's handler; a link that cannot be opened and an unusable
// answer end as failures with the caller's texts, never as exceptions.
PanelCheckoutFlowResult resolvePanelCheckoutFlowResult(ExternalUrlOpener &opener,
    const QString &cannotOpenLinkMessage, const Json &answer, const QString &paymentFailedMessage);

struct PanelCheckoutFlowCallbacks {
    std::function<QCoro::Task<void>()> onSuccess;
    std::function<QCoro::Task<void>(CheckoutQrPayload)> onQrPayment;
    std::function<QCoro::Task<void>()> onExternalPaymentStarted;
    std::function<QCoro::Task<void>(QString)> onFailure;
};

// Checks the order out with the method and awaits exactly one callback. Errors of the checkout
// call itself pass to the caller.
QCoro::Task<void> runPanelCheckoutFlow(CommerceRepository &commerce, ExternalUrlOpener &opener,
    QString tradeNo, PaymentMethod method, QString cannotOpenLinkMessage, QString paymentFailedMessage,
    PanelCheckoutFlowCallbacks callbacks);

enum class PanelOrderCheckStatus { pending, success, cancelled };

// 3 and 4 are paid, 2 is cancelled; every other status is still open.
PanelOrderCheckStatus panelOrderCheckStatusOf(qint64 status);

// Asks the panel once; errors pass to the caller.
QCoro::Task<PanelOrderCheckStatus> checkPanelOrderStatusOnce(CommerceRepository &commerce, QString tradeNo);

// The account refresh after a payment, its two steps given so that tests can script them.
struct PaymentRefreshSteps {
    // Refreshes the subscription and imports its profile; none when there is nothing to import.
    std::function<QCoro::Task<std::optional<model::Profile>>()> refresh;
    std::function<UserState()> state;
    // Ends with the account the steps reach into; none is called once it has.
    async::CancellationToken alive {};
};

// The panel may still be activating the plan right after a payment, so the refresh is tried at
// 0, 400, 800, 1600 and 2400 ms until a profile of a running plan arrives. Fails with the last
// error only when an attempt threw and none succeeded.
QCoro::Task<void> refreshPanelUserAfterPayment(async::Clock &clock, PaymentRefreshSteps steps);
QCoro::Task<void> refreshPanelUserAfterPayment(UserNotifier &user, async::Clock &clock);
// The same, never failing: a failed profile refresh must not turn a payment into a failure.
QCoro::Task<void> refreshPanelUserAfterPaymentSafely(async::Clock &clock, PaymentRefreshSteps steps);
QCoro::Task<void> refreshPanelUserAfterPaymentSafely(UserNotifier &user, async::Clock &clock);

} // namespace vantrel::panel
