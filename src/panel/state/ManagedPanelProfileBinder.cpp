/*
 * Ties the account's subscription link to one local profile and clears away the others that point
 * at the same panel. A sync turns the link into its final form, stores it, searches the profile
 * list from the surest match to the weakest, and then either brings the match up to date or, if
 * allowed, adds a new profile. Activation is a separate step for the caller. The profile list, the
 * stored binding and the session can all change during a wait, so the coroutines ask the
 * cancellation token and the session again and look profiles up by id instead of relying on copies
 * taken earlier.
 */
#include "panel/state/ManagedPanelProfileBinder.h"

#include "panel/records/PanelErrors.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/state/PanelAppHost.h"
#include "panel/state/SubscribeProfileUtils.h"
#include "panel/storage/StorageService.h"
#include "state/StateRoot.h"

#include <exception>
#include <utility>

namespace vantrel::panel {
namespace {

using Utils = SubscribeProfileUtils;

// Gives a copy, so a change to the result reaches the stored list only through setProfile.
// Trimming serves the blank test alone; the comparison itself uses the id exactly as given.
std::optional<model::Profile> findById(
    const QList<model::Profile> &profiles, const std::optional<QString> &id)
{
    if (!id || id->trimmed().isEmpty()) {
        return std::nullopt;
    }
    for (const auto &profile : profiles) {
        if (profile.id == *id) {
            return profile;
        }
    }
    return std::nullopt;
}

// The first match in list order wins. Profiles with an empty URL are passed over before any
// comparison.
std::optional<model::Profile> findByUrl(
    const QList<model::Profile> &profiles, const std::optional<QString> &url)
{
    if (!url || url->trimmed().isEmpty()) {
        return std::nullopt;
    }
    for (const auto &profile : profiles) {
        if (!profile.url.isEmpty() && Utils::isSameUrl(profile.url, url)) {
            return profile;
        }
    }
    return std::nullopt;
}

// The id stands in for a missing or empty label, so an error report can still say which profile it
// means.
QString nameOf(const model::Profile &profile)
{
    return profile.label && !profile.label->isEmpty() ? *profile.label : profile.id;
}

} // namespace

ManagedPanelProfileBinder::ManagedPanelProfileBinder(PanelProfileRef ref, StorageService &storage,
    ReportUpdateError reportUpdateError, async::CancellationToken alive, SessionStands sessionStands)
    : m_ref(ref)
    , m_storage(storage)
    , m_reportUpdateError(std::move(reportUpdateError))
    , m_alive(std::move(alive))
    , m_sessionStands(std::move(sessionStands))
{
}

bool ManagedPanelProfileBinder::sessionStands() const
{
    return !m_sessionStands || m_sessionStands();
}

// Hands out a reference into the root's configuration, not a copy. Code that holds the list across
// changes must copy it first, as syncBoundSubscribeProfile does.
const QList<model::Profile> &ManagedPanelProfileBinder::profiles() const
{
    return m_ref.root.config().get().profiles;
}

std::optional<QString> ManagedPanelProfileBinder::currentProfileId() const
{
    return m_ref.root.configStates().currentProfileIdProvider().value();
}

void ManagedPanelProfileBinder::report(std::optional<QString> key) const
{
    if (m_reportUpdateError) {
        m_reportUpdateError(std::move(key));
    }
}

// A missing and an empty link both come back as no value, so the caller needs one test only. While
// no configuration is known, the link is built as if encryption were not preferred.
std::optional<QString> ManagedPanelProfileBinder::subscribeUrl(const UserSubscribe &subscribe) const
{
    const SharedAppConfig config = m_ref.config.state().currentOrCached();
    const bool preferEncrypt = config && config->preferEncrypt;
    auto url = Utils::ensureMetaFlag(subscribe.subscribeUrl, preferEncrypt);
    if (!url || url->isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QCoro::Task<std::optional<model::Profile>> ManagedPanelProfileBinder::syncBoundSubscribeProfile(
    UserSubscribe subscribe, bool updateNow, bool allowCreate)
{
    // The copy lives in the coroutine's own frame, so it can be asked after a wait without reading
    // a member of a binder that may be gone by then.
    const async::CancellationToken alive = m_alive;
    const auto url = subscribeUrl(subscribe);
    if (!url) {
        report(QStringLiteral("panelSubscribeUrlMissing"));
        co_return std::nullopt;
    }
    auto readingId = m_storage.getBoundProfileId();
    const std::optional<QString> boundId = co_await readingId;
    alive.throwIfCancelled();
    // Must be read before the new link overwrites it below. When the panel has issued a new link,
    // a profile still on the old one can be recognised by this value.
    auto readingUrl = m_storage.getBoundSubscribeUrl();
    const std::optional<QString> boundUrl = co_await readingUrl;
    alive.throwIfCancelled();
    // A sign-out clears the stored URL once; one written after it would outlive the account.
    if (!sessionStands()) {
        co_return std::nullopt;
    }
    auto saveBoundSubscribeUrlCall = m_storage.saveBoundSubscribeUrl(*url);
    co_await saveBoundSubscribeUrlCall;
    alive.throwIfCancelled();
    if (!sessionStands()) {
        co_return std::nullopt;
    }

    // Read after the last wait: a profile deleted meanwhile must not be written back.
    const QList<model::Profile> list = profiles();
    // The order matters, as the first hit wins: a profile already on the new link comes before one
    // on the previous link, then the bound id, and last a guess by endpoint. So a profile that
    // already has the new link is taken even if the stored id names another.
    std::optional<model::Profile> found = findByUrl(list, url);
    if (!found) {
        found = findByUrl(list, boundUrl);
    }
    if (!found) {
        found = findById(list, boundId);
    }
    if (!found) {
        found = findLikelyPanelSubscribeProfile(list, *url);
    }
    if (found) {
        auto syncing = syncExistingProfile(updateNow, *url, std::move(*found));
        co_return co_await syncing;
    }
    // The new link has been stored by now even though no profile follows it; the stored profile id
    // is left as it was.
    if (!allowCreate) {
        co_return std::nullopt;
    }
    auto addProfileFormURLCall = m_ref.app.addProfileFormURL(*url, true);
    co_await addProfileFormURLCall;
    alive.throwIfCancelled();
    // Nothing is taken from the add call itself, so the new profile is recognised by its link in a
    // freshly read list.
    auto created = findByUrl(profiles(), url);
    if (!sessionStands()) {
        // Signed out while it downloaded: the sign-out's clean-up ran before this profile was
        // there, so it is taken back here, or the next person would run this account's nodes.
        if (created) {
            auto deleteProfileCall = m_ref.app.deleteProfile(created->id);
            co_await deleteProfileCall;
        }
        co_return std::nullopt;
    }
    if (!created) {
        co_return std::nullopt;
    }
    auto saveBoundProfileIdCall = m_storage.saveBoundProfileId(created->id);
    co_await saveBoundProfileIdCall;
    alive.throwIfCancelled();
    if (!sessionStands()) {
        co_return std::nullopt;
    }
    // Looked up once more because saving the id was another wait; a profile deleted during it
    // gives none.
    co_return findById(profiles(), created->id);
}

// Compares normalised endpoints instead of whole links. With candidates A and B, a current profile
// B gives B, while a current profile C gives none; a lone candidate A is taken whatever is
// current.
std::optional<model::Profile> ManagedPanelProfileBinder::findLikelyPanelSubscribeProfile(
    const QList<model::Profile> &list, const QString &url) const
{
    const auto endpoint = Utils::normalizeUrlEndpoint(url);
    if (!endpoint) {
        return std::nullopt;
    }
    QList<model::Profile> candidates;
    for (const auto &profile : list) {
        if (!profile.url.isEmpty() && Utils::normalizeUrlEndpoint(profile.url) == endpoint) {
            candidates << profile;
        }
    }
    const auto current = currentProfileId();
    for (const auto &candidate : candidates) {
        if (current && candidate.id == *current) {
            return candidate;
        }
    }
    // Two look-alikes and neither in use: taking either could move the wrong subscription.
    if (candidates.size() == 1) {
        return candidates.first();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<model::Profile>> ManagedPanelProfileBinder::syncExistingProfile(
    bool updateNow, QString url, model::Profile found)
{
    const async::CancellationToken alive = m_alive;
    // A changed link is written to the profile even without an update. With the same link and no
    // update wanted, the profile is not written at all and only the binding and the clean-up
    // follow.
    if (!Utils::isSameUrl(found.url, url)) {
        model::Profile next = found;
        next.url = url;
        next.isUpdating = updateNow;
        m_ref.app.setProfile(next);
        if (updateNow) {
            auto updateSyncedProfileCall = updateSyncedProfile(nameOf(found), next);
            co_await updateSyncedProfileCall;
            alive.throwIfCancelled();
        }
    } else if (updateNow) {
        model::Profile refreshing = found;
        refreshing.isUpdating = true;
        m_ref.app.setProfile(refreshing);
        auto updateSyncedProfileCall = updateSyncedProfile(nameOf(found), refreshing);
        co_await updateSyncedProfileCall;
        alive.throwIfCancelled();
    }
    // Deleted while its download ran: a sign-out that overtook this sign-in's import, or the
    // user. Binding or activating it would make a profile current that no longer exists.
    const std::optional<model::Profile> stored = findById(profiles(), found.id);
    if (!stored || !sessionStands()) {
        co_return std::nullopt;
    }
    const model::Profile kept = *stored;
    auto saveBoundProfileIdCall = m_storage.saveBoundProfileId(kept.id);
    co_await saveBoundProfileIdCall;
    alive.throwIfCancelled();
    if (!sessionStands()) {
        co_return std::nullopt;
    }
    // Runs after the binding is saved, so if a deletion fails, the stored id already names the
    // profile that is kept.
    auto cleanupStaleManagedProfilesCall = cleanupStaleManagedProfiles(kept, url);
    co_await cleanupStaleManagedProfilesCall;
    alive.throwIfCancelled();
    if (!sessionStands()) {
        co_return std::nullopt;
    }
    co_return findById(profiles(), kept.id);
}

// Turns a failed download into a report instead of an exception, so the sync goes on to bind the
// profile with its new link. Cancellation still leaves as an exception.
QCoro::Task<void> ManagedPanelProfileBinder::updateSyncedProfile(QString name, model::Profile profile)
{
    const async::CancellationToken alive = m_alive;
    bool failed = false;
    try {
        auto updateProfileCall = m_ref.app.updateProfile(profile);
        co_await updateProfileCall;
        alive.throwIfCancelled();
    } catch (...) {
        // Asked first inside the handler: a cancellation must not be taken for a failed download,
        // and the code below reaches into members again.
        alive.throwIfCancelled();
        failed = true;
    }
    if (!failed) {
        report(std::nullopt);
        co_return;
    }
    // The stored profile may have moved on while the download ran; clear the mark on what is
    // stored now, not on the copy taken before, and bring back no profile deleted meanwhile.
    if (std::optional<model::Profile> stored = findById(profiles(), profile.id)) {
        stored->isUpdating = false;
        m_ref.app.setProfile(*stored);
    }
    report(panelErrorCodeWithArg(QStringLiteral("panelSubscribeProfileUpdateFailed"), name));
}

QStringList ManagedPanelProfileBinder::managedPanelSubscribeHosts(
    const ConfigState &config, const std::optional<QString> &subscribeUrl)
{
    QStringList hosts;
    // Text without a host adds nothing, and a host already in the list is not added twice, so the
    // first mention sets its place.
    auto add = [&hosts](const std::optional<QString> &text) {
        if (auto host = Utils::extractHost(text); host && !hosts.contains(*host)) {
            hosts << *host;
        }
    };
    add(subscribeUrl);
    add(config.activeApiUrl);
    if (const SharedAppConfig app = config.currentOrCached()) {
        add(app->primaryHost());
        for (const QString &host : app->hosts) {
            add(host);
        }
    }
    return hosts;
}

QList<model::Profile> ManagedPanelProfileBinder::staleManagedProfiles(
    const QList<model::Profile> &list, const QString &keptId, const QStringList &panelHosts)
{
    QList<model::Profile> stale;
    // Without a known panel host every subscription would look like this panel's.
    if (panelHosts.isEmpty()) {
        return stale;
    }
    // A profile with no URL did not come from a link and is therefore never stale.
    for (const auto &profile : list) {
        if (!profile.url.isEmpty() && profile.id != keptId
            && Utils::isLikelyManagedPanelSubscribeUrl(profile.url, panelHosts)) {
            stale << profile;
        }
    }
    return stale;
}

QCoro::Task<void> ManagedPanelProfileBinder::cleanupStaleManagedProfiles(model::Profile kept, QString url)
{
    const async::CancellationToken alive = m_alive;
    const QStringList hosts = managedPanelSubscribeHosts(m_ref.config.state(), url);
    const QList<model::Profile> stale = staleManagedProfiles(profiles(), kept.id, hosts);
    if (stale.isEmpty()) {
        co_return;
    }
    // Taken before the deletions, so it tells which profile was current when the clean-up began,
    // whatever deleting does to that id.
    const auto current = currentProfileId();
    bool currentWasStale = false;
    for (const auto &profile : stale) {
        currentWasStale = currentWasStale || (current && profile.id == *current);
    }
    for (const auto &profile : stale) {
        auto deleteProfileCall = m_ref.app.deleteProfile(profile.id);
        co_await deleteProfileCall;
        alive.throwIfCancelled();
    }
    // Moves the current profile only if the clean-up removed it. With 2 and 3 stale and 5 kept, a
    // current 3 leads to 5, while a current 9 stays. The kept profile is looked up again because
    // it may have been deleted during the waits above.
    if (currentWasStale && sessionStands() && currentProfileId() != kept.id
        && findById(profiles(), kept.id)) {
        m_ref.root.configStates().currentProfileIdProvider().set(kept.id);
    }
}

void ManagedPanelProfileBinder::activateProfile(const model::Profile &profile)
{
    // Deleted since its sync ended (a sign-out overtaking the import): no profile to make current.
    if (!sessionStands() || !findById(profiles(), profile.id)) {
        return;
    }
    auto &current = m_ref.root.configStates().currentProfileIdProvider();
    // The id is set only when it differs, but the profile is applied either way, since its content
    // may have changed under the same id.
    if (current.value() != profile.id) {
        current.set(profile.id);
    }
    m_ref.app.applyProfileDebounce(true);
}

bool ManagedPanelProfileBinder::shouldSkipManagedPanelProfile(const model::Profile &profile,
    const std::optional<QString> &boundProfileId, const std::optional<QString> &boundSubscribeUrl,
    const QStringList &panelHosts)
{
    if (profile.url.isEmpty()) {
        return false;
    }
    bool isBound = false;
    // A stored id decides alone; the stored link counts only when there is no id. With bound id 5,
    // profile 8 is not the bound one even if its link equals the stored link. With neither stored,
    // nothing is skipped, as the bound profile could not be told from the rest.
    if (boundProfileId && !boundProfileId->isEmpty()) {
        isBound = profile.id == *boundProfileId;
    } else if (!boundSubscribeUrl || boundSubscribeUrl->isEmpty()) {
        return false;
    } else {
        isBound = Utils::isSameUrl(profile.url, boundSubscribeUrl);
    }
    if (isBound || panelHosts.isEmpty()) {
        return false;
    }
    return Utils::isLikelyManagedPanelSubscribeUrl(profile.url, panelHosts);
}

} // namespace vantrel::panel
