#pragma once

#include "app/CoreOwner.h"

namespace vantrel::app {

// The owner's steps of the core's life one by one, for tests that bring a core up by hand.
struct CoreOwnerStepsAccess {
    static QCoro::Task<QString> startCore(CoreOwner &owner) { return owner.startCore(); }
    static QCoro::Task<bool> setUpCore(CoreOwner &owner, qint64 version) { return owner.setUpCore(version); }
};

} // namespace vantrel::app
