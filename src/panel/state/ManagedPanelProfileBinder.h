#pragma once

#include "async/CancellationToken.h"
#include "model/Profile.h"
#include "panel/records/PanelRecords.h"
#include "panel/routing/ConfigState.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantrel::state {
class StateRoot;
}

namespace vantrel::panel {

class ConfigNotifier;
class PanelAppHost;
class StorageService;

// Where a binder reads the panel configuration, the profiles and the current profile, and how it
// changes them. Everything outlives the binder.
struct PanelProfileRef {
    ConfigNotifier &config;
    state::StateRoot &root;
    PanelAppHost &app;
};

// Keeps the one local profile that follows the account's subscription: finds it (or creates it),
// moves it to a new subscription URL, updates it, records the binding and deletes older profiles
// made from the same panel's subscription links. Keeps nothing between calls.
//
// A sync belongs to the session it began under: once `sessionStands` says that session ended, it
// binds, activates and stores nothing more, and takes back a profile it created.
class ManagedPanelProfileBinder final {
public:
    using ReportUpdateError = std::function<void(std::optional<QString> errorKey)>;
    using SessionStands = std::function<bool()>;

    // `alive`: ends when what the binder reaches into goes; its steps stop there. No
    // `sessionStands`: the session never ends under this binder.
    ManagedPanelProfileBinder(PanelProfileRef ref, StorageService &storage,
        ReportUpdateError reportUpdateError, async::CancellationToken alive = {},
        SessionStands sessionStands = {});

    // The bound profile, or none. Fails only when adding or deleting a profile fails.
    QCoro::Task<std::optional<model::Profile>> syncBoundSubscribeProfile(
        UserSubscribe subscribe, bool updateNow, bool allowCreate = false);
    // Makes the profile current and applies it quietly; nothing once the session ended.
    void activateProfile(const model::Profile &profile);

    // For bulk and automatic updates: a profile that looks like another subscription of this
    // panel (on one of `panelHosts`) but is not the bound one. Other providers' subscriptions,
    // and every profile while no panel host is known, are never skipped.
    static bool shouldSkipManagedPanelProfile(const model::Profile &profile,
        const std::optional<QString> &boundProfileId, const std::optional<QString> &boundSubscribeUrl,
        const QStringList &panelHosts);
    // The hosts that the panel's own subscription links live on: that of `subscribeUrl`, the
    // active API URL, the primary host and the configured hosts.
    static QStringList managedPanelSubscribeHosts(
        const ConfigState &config, const std::optional<QString> &subscribeUrl);
    // Profiles that came from this panel's subscription links: on one of `panelHosts`, never the
    // one with `keptId`.
    static QList<model::Profile> staleManagedProfiles(
        const QList<model::Profile> &profiles, const QString &keptId, const QStringList &panelHosts);

private:
    std::optional<QString> subscribeUrl(const UserSubscribe &subscribe) const;
    std::optional<model::Profile> findLikelyPanelSubscribeProfile(
        const QList<model::Profile> &profiles, const QString &url) const;
    // None when the profile was deleted while it was brought up to date (a sign-out, the user).
    QCoro::Task<std::optional<model::Profile>> syncExistingProfile(
        bool updateNow, QString url, model::Profile found);
    QCoro::Task<void> updateSyncedProfile(QString name, model::Profile profile);
    QCoro::Task<void> cleanupStaleManagedProfiles(model::Profile kept, QString url);
    const QList<model::Profile> &profiles() const;
    std::optional<QString> currentProfileId() const;
    void report(std::optional<QString> key) const;
    bool sessionStands() const;

    PanelProfileRef m_ref;
    StorageService &m_storage;
    ReportUpdateError m_reportUpdateError;
    async::CancellationToken m_alive;
    SessionStands m_sessionStands;
};

} // namespace vantrel::panel
