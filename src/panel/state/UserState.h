#pragma once

#include "panel/records/PanelRecords.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel::panel {

using SharedUserSubscribe = std::shared_ptr<const UserSubscribe>;
using SharedGuestConfig = std::shared_ptr<const GuestConfig>;

// The signed-in panel account as the screens see it. The two records are shared and compared by
// identity: every fetch hands out a new one.
struct UserState {
    bool isLoggedIn = false;
    // A sign-in, registration, password reset or gift-card redemption is running.
    bool isLoading = false;
    // The session credential sent as the Authorization header. Never logged.
    std::optional<QString> authData;
    std::optional<QString> token;
    bool isAdmin = false;
    // The last failure: the panel's message, an error key or a fixed text.
    std::optional<QString> error;
    // The last problem with the managed profile, as an error key.
    std::optional<QString> subscribeUpdateError;
    SharedUserSubscribe subscribe;
    bool isImportingSubscribe = false;
    SharedGuestConfig guestConfig;

    bool operator==(const UserState &) const = default;

    // No plan, or a plan whose expiry lies before `now`; a plan without expiry never expires.
    bool isExpired(const QDateTime &now) const;
};

// True for a missing subscription, one without a plan, or one whose plan ran out before `now`.
bool isSubscribeUnavailable(const UserSubscribe *subscribe, const QDateTime &now);

} // namespace vantrel::panel
