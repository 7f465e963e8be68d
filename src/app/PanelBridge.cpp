/*
 * Joins the application and the panel client in both directions. The host class passes the panel's
 * requests on to the application controller, and makePanelLink builds the functions through which
 * the application asks the panel. Those functions look the notifier or the storage up on each call
 * and fall back to an empty answer when it is null. The account class narrows the panel's user
 * state to a single signed-in flag and reports changes of that flag.
 */
#include "app/PanelBridge.h"

#include "panel/routing/ConfigNotifier.h"
#include "panel/state/ManagedPanelProfileBinder.h"
#include "panel/storage/StorageService.h"

#include <QFile>

#include <utility>

namespace vantrel::app {

// Both arguments are kept as references, so they must outlive the host.
ControllerPanelHost::ControllerPanelHost(AppController &controller, const platform::AppPath &paths)
    : m_controller(controller)
    , m_paths(paths)
{
}

QCoro::Task<void> ControllerPanelHost::updateStatus(bool isStart)
{
    return m_controller.updateStatus(isStart);
}

QCoro::Task<void> ControllerPanelHost::addProfileFormURL(QString url, bool preventNavigation)
{
    return m_controller.addProfileFormURL(std::move(url), preventNavigation);
}

QCoro::Task<void> ControllerPanelHost::updateProfile(model::Profile profile)
{
    // Counted before the controller is asked, so an update that later fails is included.
    ++m_updates;
    return m_controller.updateProfile(std::move(profile));
}

QCoro::Task<void> ControllerPanelHost::deleteProfile(QString id)
{
    return m_controller.deleteProfile(std::move(id));
}

void ControllerPanelHost::setProfile(const model::Profile &profile)
{
    m_controller.setProfile(profile);
}

void ControllerPanelHost::applyProfileDebounce(bool silence)
{
    m_controller.applyProfileDebounce(silence);
}

bool ControllerPanelHost::profileFileExists(const QString &id) const
{
    // Asks the disk on each call, so the answer follows a file that was deleted or written outside
    // the controller.
    return QFile::exists(m_paths.getProfilePath(id));
}

namespace {

// Reads the profile id and then the subscription address, one wait after the other. The pointer is
// tested once, before the first wait, so the service must stay alive until both reads are done. A
// null pointer gives an empty binding.
QCoro::Task<ManagedPanelBinding> readPanelBinding(panel::StorageService *storage)
{
    if (!storage) {
        co_return ManagedPanelBinding {};
    }
    auto readingId = storage->getBoundProfileId();
    std::optional<QString> id = co_await readingId;
    auto readingUrl = storage->getBoundSubscribeUrl();
    std::optional<QString> url = co_await readingUrl;
    co_return ManagedPanelBinding {std::move(id), std::move(url)};
}

// A task that does nothing, so that both branches of the conditional expressions below have the
// same type and callers can await the result with or without a panel.
QCoro::Task<void> noPanelStep()
{
    co_return;
}

QCoro::Task<QStringList> apiHostsOf(panel::ConfigNotifier *notifier)
{
    if (!notifier) {
        co_return QStringList {};
    }
    QStringList hosts;
    // The active address goes first and is copied before the wait below, so a state change during
    // the wait does not alter it. Nothing here removes duplicates: an address that is also among
    // the effective hosts appears twice.
    if (const auto &active = notifier->state().activeApiUrl; active && !active->isEmpty()) {
        hosts.append(*active);
    }
    // The hosts the discovery domains name come with the configured ones, normalised.
    auto effective = notifier->getEffectiveApiHosts();
    hosts.append(co_await std::move(effective));
    co_return hosts;
}

} // namespace

// Each closure holds its own copy of a lookup function, so the link stays usable after the parts
// are gone. The lookup runs when a closure is called, not here, so a link made before the panel
// exists begins to work once the panel does.
PanelLink makePanelLink(PanelParts parts)
{
    PanelLink link;
    auto config = std::move(parts.config);
    auto storage = std::move(parts.storage);
    link.offlineMode = [config] {
        const auto *notifier = config();
        return notifier && notifier->state().offlineMode;
    };
    link.apiHosts = [config] { return apiHostsOf(config()); };
    link.campusHosts = [config] {
        const auto *notifier = config();
        // There are two ways to have no configuration, no notifier or a null result from it, and
        // both end in the empty list below.
        const auto current = notifier ? notifier->state().currentOrCached() : nullptr;
        return current ? current->campusHosts : QStringList {};
    };
    link.apiNeedsProxy = [config] {
        const auto *notifier = config();
        return notifier && notifier->state().apiNeedsProxy;
    };
    link.loadBinding = [storage] { return readPanelBinding(storage()); };
    link.clearBoundProfileId = [storage] {
        auto *service = storage();
        return service ? service->clearBoundProfileId() : noPanelStep();
    };
    link.shouldSkipManagedProfile = [config](
                                        const model::Profile &profile, const ManagedPanelBinding &binding) {
        const auto *notifier = config();
        // Without a notifier the host list is empty, but the profile is still judged by the
        // binding's id and address.
        const QStringList hosts = notifier ? panel::ManagedPanelProfileBinder::managedPanelSubscribeHosts(
                                      notifier->state(), binding.boundSubscribeUrl)
                                           : QStringList {};
        return panel::ManagedPanelProfileBinder::shouldSkipManagedPanelProfile(
            profile, binding.boundProfileId, binding.boundSubscribeUrl, hosts);
    };
    link.reactivateFallbackProxyIfNeeded = [config] {
        auto *notifier = config();
        return notifier ? notifier->reactivateFallbackProxyIfNeeded() : noPanelStep();
    };
    link.refreshApiRouteForProxy = [config](QString proxyUrl) {
        auto *notifier = config();
        return notifier ? notifier->refreshApiRouteForProxy(std::move(proxyUrl)) : noPanelStep();
    };
    return link;
}

AccountPanelUser::AccountPanelUser(panel::UserNotifier &user)
    : m_user(user)
{
}

bool AccountPanelUser::isLoggedIn() const
{
    return m_user.state().isLoggedIn;
}

state::Subscription AccountPanelUser::listen(QObject *context, state::Listener<bool> function)
{
    return m_user.listen(context,
        [function = std::move(function)](const panel::UserState *previous, const panel::UserState &next) {
            // Other changes of the user state are dropped here. Going from signed out to signed in
            // calls the function with a pointer to false and with true; a delivery without a
            // previous state passes through with a null pointer.
            if (previous && previous->isLoggedIn == next.isLoggedIn) {
                return;
            }
            // The listener gets a pointer to this local, so the pointer is good only during the
            // call.
            const bool before = previous && previous->isLoggedIn;
            function(previous ? &before : nullptr, next.isLoggedIn);
        });
}

} // namespace vantrel::app
