#pragma once

// What the rooms of the core's owner share; included only by them (CoreOwner.h is the face).
#include "app/CoreOwner.h"

#include "app/AppController.h"
#include "app/GlobalState.h"
#include "async/UncaughtError.h"
#include "async/WithTimeout.h"

#include <QByteArray>

#include <exception>
#include <optional>

namespace vantrel::app {

namespace owner_parts {

// How long what needs a set-up core waits for one.
constexpr async::Duration kSetUpLimit {30000};

inline QString stepFailure(const std::exception_ptr &failure)
{
    const QString text = errorText(failure);
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

inline QString coreWentText()
{
    return QStringLiteral("coreWent");
}

} // namespace owner_parts

struct CoreOwner::UserWanted {
    model::ClashConfig settings;
    viewstate::SetupState setupState;
    SetupExtras extras;
    model::UpdateParams live;
    // Full applies asked for up to this moment.
    std::uint64_t userAsked = 0;
};

} // namespace vantrel::app
