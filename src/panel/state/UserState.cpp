/*
 * Decides whether a subscription can still be used at a given moment.
 */
#include "panel/state/UserState.h"

namespace vantrel::panel {

bool isSubscribeUnavailable(const UserSubscribe *subscribe, const QDateTime &now)
{
    if (subscribe == nullptr || !subscribe->planId) {
        return true;
    }
    if (!subscribe->expiredAt) {
        return false;
    }
    // The comparison is strict: with an expiry of 1000 seconds, a plan is still available at
    // exactly 1000.
    return QDateTime::fromSecsSinceEpoch(*subscribe->expiredAt) < now;
}

bool UserState::isExpired(const QDateTime &now) const
{
    return isSubscribeUnavailable(subscribe.get(), now);
}

} // namespace vantrel::panel
