/*
 * Carries out account requests as coroutines: wait for a usable API, make the panel call, then
 * turn the outcome into a result, a state change or an exception. Every operation takes a token
 * from m_lifetime before its first co_await and checks it after each resumption, because the
 * notifier may have ended while the operation was suspended. Operations built on getReadyApi() let
 * its failure reach the caller, since that wait lies outside any try block; those built on
 * readyApi(false) have to handle a null API instead. Guest settings are the one fetched record
 * that is also kept in the shared state here.
 */
#include "panel/records/PanelErrors.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/UserNotifier.h"

#include <utility>

// The account operations that forward to one panel endpoint each. How each reports a failure (a
// false result with the state's error, the failure passed on, or a default) is what the screens
// were built against, so it differs on purpose.
namespace vantrel::panel {

QCoro::Task<GuestConfig> UserNotifier::getGuestConfig(bool throwIfUnavailable)
{
    // The token is a local in the coroutine frame, so it can still be asked after a suspension
    // without going through a member. It has to be taken before the first co_await; reading
    // m_lifetime afterwards would already rely on the notifier being there.
    const async::CancellationToken alive = m_lifetime.token();
    // Once a fetch has stored the settings, later calls copy them out of the state and need
    // neither the API nor a request.
    if (const SharedGuestConfig known = state().guestConfig) {
        co_return *known;
    }
    auto preparing = readyApi(throwIfUnavailable);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    // The default settings returned here are not put into the state, so a later call tries the
    // panel again instead of finding an empty record.
    if (!ready) {
        co_return GuestConfig {};
    }
    auto fetching = ready->getCommConfig();
    const GuestConfig config = co_await fetching;
    alive.throwIfCancelled();
    // The state compares this record by pointer, so a newly allocated one makes the new state
    // differ from the old even when the contents are equal.
    auto shared = std::make_shared<const GuestConfig>(config);
    change([&](UserState &next) { next.guestConfig = shared; });
    co_return config;
}

// Redeems a code when the app configuration has exchange set to 1, then refreshes the subscription
// before reporting success. The API is awaited before markLoading(), so a failure to get one
// reaches the caller without a loading state that nobody would end. From there on, a failure is
// held in an exception_ptr and handled by the one change at the end.
QCoro::Task<bool> UserNotifier::redeemGiftCard(QString code)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    markLoading();
    std::exception_ptr failure;
    bool redeemed = false;
    try {
        // A configuration that is not loaded counts as disabled, just like an exchange value other
        // than 1: no request goes out and redeemed stays false without a failure.
        const SharedAppConfig config = m_config.state().config;
        if (config && config->exchange == 1) {
            auto redeemGiftCardCall = ready->redeemGiftCard(code);
            co_await redeemGiftCardCall;
            alive.throwIfCancelled();
            co_await refreshSubscribe();
            alive.throwIfCancelled();
            redeemed = true;
        }
    } catch (...) {
        // Asked first in the handler, because the exception may itself come from the notifier
        // ending. In that case this throws out of the coroutine, and the change below never
        // touches a notifier that is gone.
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    // Loading and error are set in one change, so no state in between shows a finished operation
    // without its error. A failure takes precedence over the disabled key, because redeemed is
    // false in both cases.
    change([&](UserState &next) {
        next.isLoading = false;
        if (failure) {
            next.error = errorText(failure);
        } else if (!redeemed) {
            next.error = QStringLiteral("giftCardExchangeDisabled");
        }
    });
    co_return redeemed;
}

// Changes the password, lets the caller's hook run, then signs out, strictly in that order: a
// rejected change must neither ask the user anything nor end the session. An exception from any of
// the three steps becomes the state's error and a false result.
QCoro::Task<bool> UserNotifier::changePassword(
    QString newPassword, QString oldPassword, std::function<QCoro::Task<void>()> beforeProfilesGo)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    std::exception_ptr failure;
    try {
        auto changePasswordCall = ready->changePassword(newPassword, oldPassword);
        co_await changePasswordCall;
        alive.throwIfCancelled();
        // The panel ends every session of the account with the change. What the pages hold is
        // asked about first, as on a sign-out, so that a form open on a panel profile is asked
        // while the profile is still there.
        if (beforeProfilesGo) {
            // The hook is a by-value parameter, so the callable and whatever it captured stay in
            // this coroutine's frame while its task is suspended.
            auto asking = beforeProfilesGo();
            co_await asking;
            alive.throwIfCancelled();
        }
        co_await logout();
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (failure) {
        change([&](UserState &next) { next.error = errorText(failure); });
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> UserNotifier::resetPassword(QString email, QString password, QString emailCode)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = readyApi(false);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    // Without an API the answer is false and the state stays as it was: neither loading nor an
    // error is set.
    if (!ready) {
        co_return false;
    }
    markLoading();
    std::exception_ptr failure;
    try {
        // The API takes the email code before the new password, the reverse of this method's own
        // parameters. All three arguments are QString, so the compiler would not notice a swap.
        auto resetPasswordCall = ready->resetPassword(email, emailCode, password);
        co_await resetPasswordCall;
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    change([&](UserState &next) {
        next.isLoading = false;
        if (failure) {
            next.error = errorText(failure);
        } else {
            // Success also removes an error left by an earlier attempt, which sendEmailVerify()
            // does not do.
            next.error.reset();
        }
    });
    co_return !failure;
}

// Leaves isLoading alone, so the request does not show as a running sign-in or reset. A missing
// API gives false without an error text, while a failed request gives false with one.
QCoro::Task<bool> UserNotifier::sendEmailVerify(QString email, bool forPasswordReset)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = readyApi(false);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    if (!ready) {
        co_return false;
    }
    std::exception_ptr failure;
    try {
        auto sendEmailVerifyCall = ready->sendEmailVerify(email, forPasswordReset);
        co_await sendEmailVerifyCall;
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (failure) {
        change([&](UserState &next) { next.error = errorText(failure); });
        co_return false;
    }
    co_return true;
}

// A failed request is reduced to false and its reason is dropped, so the state's error does not
// explain it. Failing to get an API is different: that exception still reaches the caller.
QCoro::Task<bool> UserNotifier::generateInviteCode()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    bool generated = true;
    try {
        co_await ready->generateInviteCode();
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        generated = false;
    }
    co_return generated;
}

// There is no try block, so a failed request reaches the caller as an exception. The result is
// handed back without being stored, which means each call asks the panel again.
QCoro::Task<UserCommConfig> UserNotifier::getUserCommConfig()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto fetching = ready->getUserCommConfig();
    UserCommConfig config = co_await fetching;
    alive.throwIfCancelled();
    co_return config;
}

QCoro::Task<InviteData> UserNotifier::fetchInviteCodes()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto fetching = ready->fetchInviteCodes();
    InviteData data = co_await fetching;
    alive.throwIfCancelled();
    co_return data;
}

// The result can only be true. A refusal by the panel arrives as an exception, so callers must
// catch it rather than test for false; transfer(), saveTicket() and replyTicket() work the same
// way.
QCoro::Task<bool> UserNotifier::withdraw(QString account, QString method)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto withdrawCall = ready->withdraw(account, method);
    co_await withdrawCall;
    alive.throwIfCancelled();
    co_return true;
}

// The amount is passed on unchanged in whole cents, so 12.50 has to arrive as 1250. No range is
// checked here.
QCoro::Task<bool> UserNotifier::transfer(qint64 amountInCents)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto transferCall = ready->transfer(amountInCents);
    co_await transferCall;
    alive.throwIfCancelled();
    co_return true;
}

QCoro::Task<QList<TrafficLog>> UserNotifier::fetchTrafficLogs()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto fetching = ready->getTrafficLogs();
    QList<TrafficLog> logs = co_await fetching;
    alive.throwIfCancelled();
    co_return logs;
}

QCoro::Task<QList<Ticket>> UserNotifier::fetchTickets()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto fetching = ready->fetchTickets();
    QList<Ticket> tickets = co_await fetching;
    alive.throwIfCancelled();
    co_return tickets;
}

QCoro::Task<Ticket> UserNotifier::getTicketDetail(qint64 ticketId)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto fetching = ready->getTicketDetail(ticketId);
    Ticket ticket = co_await fetching;
    alive.throwIfCancelled();
    co_return ticket;
}

QCoro::Task<bool> UserNotifier::saveTicket(qint64 level, QString message, QString subject)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto saveTicketCall = ready->saveTicket(level, message, subject);
    co_await saveTicketCall;
    alive.throwIfCancelled();
    co_return true;
}

QCoro::Task<bool> UserNotifier::replyTicket(qint64 ticketId, QString message)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    auto replyTicketCall = ready->replyTicket(ticketId, message);
    co_await replyTicketCall;
    alive.throwIfCancelled();
    co_return true;
}

} // namespace vantrel::panel
