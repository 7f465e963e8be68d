/*
 * Takes an order from the checkout answer to its outcome, and refreshes the account after a
 * payment. runPanelCheckoutFlow awaits the answer, parseCheckoutResult reduces it to a link, a QR
 * value or success, and resolvePanelCheckoutFlowResult opens a link and settles which callback
 * runs. Order status checks and the account refresh are separate entry points that the flow does
 * not call itself.
 */
#include "panel/state/CheckoutFlow.h"

#include "panel/records/PanelDisplay.h"
#include "panel/records/PanelValues.h"
#include "panel/state/CommerceRepository.h"
#include "panel/state/UserNotifier.h"

#include <array>
#include <exception>
#include <utility>

namespace vantrel::panel {
namespace {

// The order is the priority: an object with both "link" and "url" gives the text of "url".
constexpr std::array kCheckoutUrlKeys
    = {"url", "payment_url", "checkout_url", "pay_url", "link", "redirect", "redirect_url"};
constexpr std::array kCheckoutQrKeys = {"qrcode", "qr_code", "qrCode", "code_url", "codeUrl", "payment_code",
    "paymentCode", "pay_qrcode", "payQrCode"};
// The top level and three nested "data" levels; deeper answers are not what any gateway sends.
constexpr int kCheckoutMaxDepth = 4;

// Blank strings and other JSON types count as absent, so the search moves on to the next key.
std::optional<QString> nonBlankText(const Json &value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = values::text(value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

template <std::size_t N>
std::optional<QString> firstTextOfKeys(const Json &map, const std::array<const char *, N> &keys)
{
    for (const char *key : keys) {
        const auto found = map.find(key);
        if (found != map.end()) {
            if (auto text = nonBlankText(*found)) {
                return text;
            }
        }
    }
    return std::nullopt;
}

// Reads one level, then goes down into "data". For {"data": {"data": {"url": "u"}}} depths 0 and 1
// hold no known key and depth 2 gives u. A string found in place of an object is itself the value,
// whichever kind is wanted; arrays and numbers end the search.
std::optional<QString> checkoutValueAt(const Json &value, int depth, bool qr)
{
    if (depth >= kCheckoutMaxDepth) {
        return std::nullopt;
    }
    if (value.is_string()) {
        return nonBlankText(value);
    }
    if (!value.is_object()) {
        return std::nullopt;
    }
    if (qr) {
        if (auto found = firstTextOfKeys(value, kCheckoutQrKeys)) {
            return found;
        }
    }
    // Also tried when a QR value is wanted, and before going deeper, so a URL at this level wins
    // over a QR key inside "data".
    if (auto found = firstTextOfKeys(value, kCheckoutUrlKeys)) {
        return found;
    }
    const auto data = value.find("data");
    return data == value.end() ? std::nullopt : checkoutValueAt(*data, depth + 1, qr);
}

// A top-level type that reads as an integer wins; otherwise the one directly inside "data" is
// used, and no deeper one.
std::optional<qint64> checkoutTypeOf(const Json &map)
{
    if (const auto type = map.find("type"); type != map.end()) {
        if (auto read = panelToNullableInt(*type)) {
            return read;
        }
    }
    const auto data = map.find("data");
    if (data != map.end() && data->is_object()) {
        if (const auto type = data->find("type"); type != data->end()) {
            return panelToNullableInt(*type);
        }
    }
    return std::nullopt;
}

bool isTrueAt(const Json &map, const char *key)
{
    const auto found = map.find(key);
    return found != map.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

ParsedCheckoutResult parseCheckoutResult(const Json &answer)
{
    const Json value = normalizePanelJsonValue(answer);
    if (value.is_boolean() && value.get<bool>()) {
        return {std::nullopt, std::nullopt, true};
    }
    // A bare string is taken as a link, since no type is there to mark it as a QR value.
    if (value.is_string()) {
        const QString text = values::text(value).trimmed();
        return text.isEmpty() ? ParsedCheckoutResult {} : ParsedCheckoutResult {text, std::nullopt, false};
    }
    const std::optional<Json> map = asPanelStringKeyedMap(value);
    if (!map) {
        return {};
    }
    const std::optional<qint64> type = checkoutTypeOf(*map);
    // Success markers are tested before the searches, so {"type": -1, "data": "x"} is paid and x
    // is not opened. An absent type equals neither -1 nor 0.
    if (type == -1 || isTrueAt(*map, "data") || isTrueAt(*map, "success")) {
        return {std::nullopt, std::nullopt, true};
    }
    // The type decides what an unlabelled value means: {"type": 0, "data": "abc"} gives a QR
    // value, while the same answer with type 1 gives abc as a link.
    if (type == 0) {
        if (auto qr = checkoutValueAt(*map, 0, true)) {
            return {std::nullopt, CheckoutQrPayload {*qr}, false};
        }
    }
    if (auto url = checkoutValueAt(*map, 0, false)) {
        return {url, std::nullopt, false};
    }
    // Reached when no link turned up, as for {"qrcode": "q"} without a type.
    if (auto qr = checkoutValueAt(*map, 0, true)) {
        return {std::nullopt, CheckoutQrPayload {*qr}, false};
    }
    return {};
}

PanelCheckoutFlowResult resolvePanelCheckoutFlowResult(ExternalUrlOpener &opener,
    const QString &cannotOpenLinkMessage, const Json &answer, const QString &paymentFailedMessage)
{
    using Type = PanelCheckoutFlowResultType;
    const ParsedCheckoutResult parsed = parseCheckoutResult(answer);
    if (parsed.paymentUrl) {
        // The link is opened here, before any callback runs, so onExternalPaymentStarted reports
        // an opening that was already accepted.
        if (openPanelExternalUrl(opener, *parsed.paymentUrl)) {
            return {Type::externalPaymentStarted, std::nullopt, std::nullopt};
        }
        return {Type::failure, std::nullopt, cannotOpenLinkMessage};
    }
    if (parsed.qrPayload) {
        return {Type::qrPayment, parsed.qrPayload, std::nullopt};
    }
    if (parsed.isSuccess) {
        return {Type::success, std::nullopt, std::nullopt};
    }
    return {Type::failure, std::nullopt, paymentFailedMessage};
}

// The texts, method and callbacks are taken by value and live in the coroutine's frame across the
// waits. The repository and the opener are references and must outlive the flow.
QCoro::Task<void> runPanelCheckoutFlow(CommerceRepository &commerce, ExternalUrlOpener &opener,
    QString tradeNo, PaymentMethod method, QString cannotOpenLinkMessage, QString paymentFailedMessage,
    PanelCheckoutFlowCallbacks callbacks)
{
    auto checkout = commerce.checkoutOrder(QString::number(method.id), tradeNo);
    const Json answer = co_await checkout;
    const PanelCheckoutFlowResult result
        = resolvePanelCheckoutFlowResult(opener, cannotOpenLinkMessage, answer, paymentFailedMessage);
    switch (result.type) {
    case PanelCheckoutFlowResultType::success: {
        auto call = callbacks.onSuccess();
        co_await call;
        break;
    }
    case PanelCheckoutFlowResultType::qrPayment: {
        // The payload is set whenever the type is qrPayment, so it can be read without a test.
        auto call = callbacks.onQrPayment(*result.qrPayload);
        co_await call;
        break;
    }
    case PanelCheckoutFlowResultType::externalPaymentStarted: {
        auto call = callbacks.onExternalPaymentStarted();
        co_await call;
        break;
    }
    case PanelCheckoutFlowResultType::failure: {
        auto call = callbacks.onFailure(result.message.value_or(paymentFailedMessage));
        co_await call;
        break;
    }
    }
}

PanelOrderCheckStatus panelOrderCheckStatusOf(qint64 status)
{
    if (status == 3 || status == 4) {
        return PanelOrderCheckStatus::success;
    }
    return status == 2 ? PanelOrderCheckStatus::cancelled : PanelOrderCheckStatus::pending;
}

QCoro::Task<PanelOrderCheckStatus> checkPanelOrderStatusOnce(CommerceRepository &commerce, QString tradeNo)
{
    auto checking = commerce.checkOrderStatus(std::move(tradeNo));
    const qint64 status = co_await checking;
    co_return panelOrderCheckStatusOf(status);
}

// Each delay is a wait before its attempt, not an offset from the start: the fifth attempt begins
// at least 400 + 800 + 1600 + 2400 = 5200 ms after the first.
QCoro::Task<void> refreshPanelUserAfterPayment(async::Clock &clock, PaymentRefreshSteps steps)
{
    static constexpr std::array<async::Duration, 5> kDelays {async::Duration(0), async::Duration(400),
        async::Duration(800), async::Duration(1600), async::Duration(2400)};
    std::exception_ptr lastError;
    for (const async::Duration delay : kDelays) {
        if (delay.count() > 0) {
            co_await clock.sleep(delay, steps.alive);
        }
        std::optional<model::Profile> profile;
        try {
            auto refreshing = steps.refresh();
            profile = co_await refreshing;
        } catch (...) {
            // An ended account must leave the loop here; otherwise its cancellation would be kept
            // as an ordinary error and the retries would go on.
            steps.alive.throwIfCancelled();
            lastError = std::current_exception();
            continue;
        }
        // The account may have ended during the wait, and steps.state reaches into it.
        steps.alive.throwIfCancelled();
        const UserState account = steps.state();
        // A profile alone does not finish the work: while the plan still reads as expired or the
        // subscription update failed, the next delay follows.
        if (profile && !account.isExpired(clock.currentDateTime()) && !account.subscribeUpdateError) {
            co_return;
        }
        // An account error ends the retries early; an exception from an earlier attempt is still
        // rethrown below.
        if (account.error) {
            break;
        }
    }
    // Attempts that ran out without throwing end normally, even with no usable profile.
    if (lastError) {
        std::rethrow_exception(lastError);
    }
}

namespace {

// The lambdas hold the notifier by reference; its lifetime token tells the refresh when they must
// no longer be called.
PaymentRefreshSteps userRefreshSteps(UserNotifier &user)
{
    return {[&user] { return user.refreshAndImportSubscribe(); }, [&user] { return user.state(); },
        user.lifetime()};
}

} // namespace

// Not a coroutine itself: the steps are built at once and move into the frame of the overload it
// calls.
QCoro::Task<void> refreshPanelUserAfterPayment(UserNotifier &user, async::Clock &clock)
{
    return refreshPanelUserAfterPayment(clock, userRefreshSteps(user));
}

QCoro::Task<void> refreshPanelUserAfterPaymentSafely(async::Clock &clock, PaymentRefreshSteps steps)
{
    // Cancellation is swallowed as well, so the caller resumes normally even when the account has
    // ended.
    try {
        auto refreshing = refreshPanelUserAfterPayment(clock, std::move(steps));
        co_await refreshing;
    } catch (...) {
        // The payment has gone through; a profile that refreshes later is no failure of it.
    }
}

QCoro::Task<void> refreshPanelUserAfterPaymentSafely(UserNotifier &user, async::Clock &clock)
{
    return refreshPanelUserAfterPaymentSafely(clock, userRefreshSteps(user));
}

} // namespace vantrel::panel
