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
    if (const SharedGuestConfig known = state().guestConfig) {
        co_return *known;
    }
    auto preparing = readyApi(throwIfUnavailable);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    if (!ready) {
        co_return GuestConfig {};
    }
    auto fetching = ready->getCommConfig();
    const GuestConfig config = co_await fetching;
    auto shared = std::make_shared<const GuestConfig>(config);
    change([&](UserState &next) { next.guestConfig = shared; });
    co_return config;
}

QCoro::Task<bool> UserNotifier::redeemGiftCard(QString code)
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    markLoading();
    std::exception_ptr failure;
    bool redeemed = false;
    try {
        const SharedAppConfig config = m_config.state().config;
        if (config && config->exchange == 1) {
            auto redeemGiftCardCall = ready->redeemGiftCard(code);
            co_await redeemGiftCardCall;
            co_await refreshSubscribe();
            redeemed = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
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

QCoro::Task<bool> UserNotifier::changePassword(
    QString newPassword, QString oldPassword, std::function<QCoro::Task<void>()> beforeProfilesGo)
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    std::exception_ptr failure;
    try {
        auto changePasswordCall = ready->changePassword(newPassword, oldPassword);
        co_await changePasswordCall;
        // The panel ends every session of the account with the change. What the pages hold is
        // asked about first, as on a sign-out, so that a form open on a panel profile is asked
        // while the profile is still there.
        if (beforeProfilesGo) {
            auto asking = beforeProfilesGo();
            co_await asking;
        }
        co_await logout();
    } catch (...) {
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
    auto preparing = readyApi(false);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    if (!ready) {
        co_return false;
    }
    markLoading();
    std::exception_ptr failure;
    try {
        auto resetPasswordCall = ready->resetPassword(email, emailCode, password);
        co_await resetPasswordCall;
    } catch (...) {
        failure = std::current_exception();
    }
    change([&](UserState &next) {
        next.isLoading = false;
        if (failure) {
            next.error = errorText(failure);
        } else {
            next.error.reset();
        }
    });
    co_return !failure;
}

QCoro::Task<bool> UserNotifier::sendEmailVerify(QString email, bool forPasswordReset)
{
    auto preparing = readyApi(false);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    if (!ready) {
        co_return false;
    }
    std::exception_ptr failure;
    try {
        auto sendEmailVerifyCall = ready->sendEmailVerify(email, forPasswordReset);
        co_await sendEmailVerifyCall;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        change([&](UserState &next) { next.error = errorText(failure); });
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> UserNotifier::generateInviteCode()
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    bool generated = true;
    try {
        co_await ready->generateInviteCode();
    } catch (...) {
        generated = false;
    }
    co_return generated;
}

QCoro::Task<UserCommConfig> UserNotifier::getUserCommConfig()
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto fetching = ready->getUserCommConfig();
    UserCommConfig config = co_await fetching;
    co_return config;
}

QCoro::Task<InviteData> UserNotifier::fetchInviteCodes()
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto fetching = ready->fetchInviteCodes();
    InviteData data = co_await fetching;
    co_return data;
}

QCoro::Task<bool> UserNotifier::withdraw(QString account, QString method)
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto withdrawCall = ready->withdraw(account, method);
    co_await withdrawCall;
    co_return true;
}

QCoro::Task<bool> UserNotifier::transfer(qint64 amountInCents)
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto transferCall = ready->transfer(amountInCents);
    co_await transferCall;
    co_return true;
}

QCoro::Task<QList<TrafficLog>> UserNotifier::fetchTrafficLogs()
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto fetching = ready->getTrafficLogs();
    QList<TrafficLog> logs = co_await fetching;
    co_return logs;
}

QCoro::Task<QList<Ticket>> UserNotifier::fetchTickets()
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto fetching = ready->fetchTickets();
    QList<Ticket> tickets = co_await fetching;
    co_return tickets;
}

QCoro::Task<Ticket> UserNotifier::getTicketDetail(qint64 ticketId)
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto fetching = ready->getTicketDetail(ticketId);
    Ticket ticket = co_await fetching;
    co_return ticket;
}

QCoro::Task<bool> UserNotifier::saveTicket(qint64 level, QString message, QString subject)
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto saveTicketCall = ready->saveTicket(level, message, subject);
    co_await saveTicketCall;
    co_return true;
}

QCoro::Task<bool> UserNotifier::replyTicket(qint64 ticketId, QString message)
{
    auto preparing = getReadyApi();
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    auto replyTicketCall = ready->replyTicket(ticketId, message);
    co_await replyTicketCall;
    co_return true;
}

} // namespace vantrel::panel
