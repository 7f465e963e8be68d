#pragma once

#include "state/Listeners.h"

#include <QObject>

#include <functional>

namespace vantrel::viewstate {

// What the tray needs of the panel account: whether a user is signed in,
// and word when that changes. The panel client implements it.
class PanelUser {
public:
    PanelUser() = default;
    PanelUser(const PanelUser &) = delete;
    PanelUser &operator=(const PanelUser &) = delete;
    virtual ~PanelUser() = default;

    virtual bool isLoggedIn() const = 0;
    // Called with the previous and the new value after every change.
    virtual state::Subscription listen(QObject *context, state::Listener<bool> function) = 0;
};

} // namespace vantrel::viewstate
