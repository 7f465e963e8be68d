/*
 * Fetches the account's notices, publishes them in a store that listeners watch, and picks the one
 * to show as a banner or pop-up. Both load and refresh go through requestNotices and differ in how
 * they treat failure: load publishes an empty list, while refresh puts back the list it had and
 * passes the error on. The pop-up choice works on the loaded list, loading it first if needed, and
 * compares the notice's revision with the one kept in the preferences.
 */
#include "panel/state/NoticeNotifier.h"

#include "async/UncaughtError.h"
#include "panel/api/BaseApi.h"
#include "panel/state/UserNotifier.h"
#include "panel/storage/StorageService.h"
#include "platform/DesktopPrefsStore.h"

#include <tuple>
#include <utility>

namespace vantrel::panel {
namespace {

// Among notices equal in all three the earlier in the list stays the newest.
bool newer(const UserNotice &a, const UserNotice &b)
{
    // Compares field by field, the update time first: a notice updated at 20 and created at 5 is
    // newer than one updated at 10 and created at 9.
    return std::tie(a.updatedAt, a.createdAt, a.id) > std::tie(b.updatedAt, b.createdAt, b.id);
}

std::optional<UserNotice> newestOf(const QList<UserNotice> &notices, bool popupOnly)
{
    std::optional<UserNotice> best;
    for (const auto &notice : notices) {
        // A pop-up needs both show equal to 1 and the tag. Without popupOnly neither is looked at.
        if (popupOnly && (notice.show != 1 || !notice.tags.contains(QString::fromUtf8(kPopupNoticeTag)))) {
            continue;
        }
        if (!best || newer(notice, *best)) {
            best = notice;
        }
    }
    return best;
}

} // namespace

std::optional<UserNotice> latestPopupDisplayNotice(const QList<UserNotice> &notices)
{
    return newestOf(notices, true);
}

std::optional<UserNotice> latestNotice(const QList<UserNotice> &notices)
{
    return newestOf(notices, false);
}

std::optional<UserNotice> latestMarqueeNotice(const QList<UserNotice> &notices)
{
    if (auto popup = latestPopupDisplayNotice(notices)) {
        return popup;
    }
    return latestNotice(notices);
}

QString popupRevision(const UserNotice &notice)
{
    return QStringLiteral("%1:%2:%3").arg(notice.id).arg(notice.updatedAt).arg(notice.createdAt);
}

// The lens covers the whole state, so a set replaces it in one piece. The container is built on
// m_store, which must therefore stay declared before it.
NoticeNotifier::NoticeNotifier(UserNotifier &user, platform::DesktopPrefsStore &prefs)
    : m_user(user)
    , m_prefs(prefs)
    , m_container(std::make_shared<state::State<NoticeState, NoticeState>>(m_store,
          state::Lens<NoticeState, NoticeState> {
              [](const NoticeState &root) -> const NoticeState & { return root; },
              [](NoticeState &root, NoticeState value) { root = std::move(value); }}))
{
}

state::Subscription NoticeNotifier::listen(
    QObject *context, state::Listener<NoticeState> function, state::Delivery delivery)
{
    // Subscribed before the load starts, so that a result published early still reaches this
    // listener. As load sets m_loadStarted itself before its first wait, a load called directly
    // also keeps later listeners from starting another.
    state::Subscription subscription = m_container->listen(context, std::move(function), delivery);
    if (!m_loadStarted) {
        async::detach(load());
    }
    return subscription;
}

QCoro::Task<QList<UserNotice>> NoticeNotifier::requestNotices()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = m_user.readyApi(true);
    const std::shared_ptr<BaseApi> api = co_await preparing;
    alive.throwIfCancelled();
    // No API counts as an empty result and not as a failure, so refresh also publishes it as
    // loaded.
    if (!api) {
        co_return QList<UserNotice> {};
    }
    auto fetching = api->getNotice();
    QList<UserNotice> notices = co_await fetching;
    alive.throwIfCancelled();
    co_return notices;
}

QCoro::Task<QList<UserNotice>> NoticeNotifier::load()
{
    const async::CancellationToken alive = m_lifetime.token();
    m_loadStarted = true;
    QList<UserNotice> notices;
    try {
        auto requesting = requestNotices();
        notices = co_await requesting;
        alive.throwIfCancelled();
    } catch (...) {
        // Comes first in the handler: once the notifier's lifetime has ended this throws, and the
        // store below is not touched.
        alive.throwIfCancelled();
        // The notices are a courtesy: a panel that cannot be asked shows none.
        notices.clear();
    }
    set(NoticeState {NoticeState::Status::loaded, notices, nullptr});
    co_return notices;
}

QCoro::Task<QList<UserNotice>> NoticeNotifier::refresh()
{
    const async::CancellationToken alive = m_lifetime.token();
    // Copied before the wait, to be put back if the request fails. Only a loaded state is worth
    // keeping; otherwise the failure itself becomes the state.
    std::optional<QList<UserNotice>> remembered;
    if (state().status == NoticeState::Status::loaded) {
        remembered = state().notices;
    }
    std::exception_ptr failure;
    QList<UserNotice> notices;
    try {
        auto requesting = requestNotices();
        notices = co_await requesting;
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (!failure) {
        set(NoticeState {NoticeState::Status::loaded, notices, nullptr});
        co_return notices;
    }
    if (remembered) {
        set(NoticeState {NoticeState::Status::loaded, *remembered, nullptr});
    } else {
        set(NoticeState {NoticeState::Status::failed, {}, failure});
    }
    // Rethrown only after the state is set, so listeners and the caller both learn the outcome.
    std::rethrow_exception(failure);
}

QCoro::Task<std::optional<UserNotice>> NoticeNotifier::getPopupNotice()
{
    const async::CancellationToken alive = m_lifetime.token();
    QList<UserNotice> notices;
    if (state().status == NoticeState::Status::loaded) {
        notices = state().notices;
    } else {
        auto loading = load();
        notices = co_await loading;
        alive.throwIfCancelled();
    }
    const std::optional<UserNotice> notice = latestPopupDisplayNotice(notices);
    if (!notice) {
        co_return std::nullopt;
    }
    const QString revision = popupRevision(*notice);
    // The key is made from the notice id, so each notice has its own remembered revision. Notice
    // 7, updated at 200 and created at 100, stores 7:200:100; an update at 300 gives a different
    // text and pops up again.
    const QString key = PanelPrefKeys::lastPopupRevision(notice->id);
    auto reading = m_prefs.getString(key);
    const std::optional<QString> shown = co_await reading;
    alive.throwIfCancelled();
    // With nothing stored the comparison is false, so a notice not seen before goes on to be
    // shown.
    if (shown == revision) {
        co_return std::nullopt;
    }
    // Stored before it is shown, so a second page opening meanwhile does not show it again.
    try {
        auto setStringCall = m_prefs.setString(key, revision);
        co_await setStringCall;
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        // Showing it again next time is better than not showing it now.
    }
    co_return notice;
}

} // namespace vantrel::panel
