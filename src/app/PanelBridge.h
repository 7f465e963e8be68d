#pragma once

#include "app/AppController.h"
#include "app/GlobalState.h"
#include "panel/state/PanelAppHost.h"
#include "panel/state/UserNotifier.h"
#include "platform/AppPath.h"
#include "viewstate/PanelUser.h"

#include <functional>

namespace vantrel::panel {
class ConfigNotifier;
class FallbackProxyService;
class StorageService;
} // namespace vantrel::panel

namespace vantrel::app {

// The panel client's hold on the application controller: the profile road and the proxy switch.
class ControllerPanelHost final : public panel::PanelAppHost {
public:
    ControllerPanelHost(AppController &controller, const platform::AppPath &paths);

    QCoro::Task<void> updateStatus(bool isStart) override;
    QCoro::Task<void> addProfileFormURL(QString url, bool preventNavigation) override;
    QCoro::Task<void> updateProfile(model::Profile profile) override;
    QCoro::Task<void> deleteProfile(QString id) override;
    void setProfile(const model::Profile &profile) override;
    void applyProfileDebounce(bool silence) override;
    bool profileFileExists(const QString &id) const override;

    // Managed-profile downloads asked for so far.
    int updates() const { return m_updates; }

private:
    AppController &m_controller;
    const platform::AppPath &m_paths;
    int m_updates = 0;
};

// Where the profile road finds the panel's parts. The global state is made before them, so
// each is looked up when used; one that is not there yet makes the road behave as without a
// panel.
struct PanelParts {
    std::function<panel::ConfigNotifier *()> config;
    std::function<panel::StorageService *()> storage;
};

// The profile road's view of the panel: offline mode, the API and campus hosts the runtime
// configuration routes, the managed profile's binding, and the fallback route's return when
// the proxy stops.
PanelLink makePanelLink(PanelParts parts);

// Whether a panel account is signed in, for the tray and the proxy views.
class AccountPanelUser final : public viewstate::PanelUser {
public:
    explicit AccountPanelUser(panel::UserNotifier &user);

    bool isLoggedIn() const override;
    state::Subscription listen(QObject *context, state::Listener<bool> function) override;

private:
    panel::UserNotifier &m_user;
};

} // namespace vantrel::app
