#pragma once

#include "async/Lifetime.h"
#include "panel/records/PanelRecords.h"
#include "state/State.h"
#include "state/Store.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class QObject;

namespace vantrel::platform {
class DesktopPrefsStore;
}

namespace vantrel::panel {

class UserNotifier;

// The panel's notices as the dashboard and the account page show them.
struct NoticeState {
    enum class Status { loading, loaded, failed };
    Status status = Status::loading;
    QList<UserNotice> notices;
    // Set while failed.
    std::exception_ptr error;

    bool operator==(const NoticeState &) const = default;
};

// The tag that marks a notice meant to pop up.
inline constexpr auto kPopupNoticeTag = "弹窗";

// The newest shown notice with the pop-up tag, or none.
std::optional<UserNotice> latestPopupDisplayNotice(const QList<UserNotice> &notices);
// The newest notice, or none.
std::optional<UserNotice> latestNotice(const QList<UserNotice> &notices);
// What the dashboard's banner shows: the pop-up notice, else the newest.
std::optional<UserNotice> latestMarqueeNotice(const QList<UserNotice> &notices);
// "<id>:<updated_at>:<created_at>": a notice pops up again when the panel changes it.
QString popupRevision(const UserNotice &notice);

// Loads the panel's notices when first watched and decides which one pops up, once per revision.
class NoticeNotifier final {
public:
    NoticeNotifier(UserNotifier &user, platform::DesktopPrefsStore &prefs);
    NoticeNotifier(const NoticeNotifier &) = delete;
    NoticeNotifier &operator=(const NoticeNotifier &) = delete;

    const NoticeState &state() const { return m_store.get(); }
    // The first listener starts the initial load.
    state::Subscription listen(QObject *context, state::Listener<NoticeState> function,
        state::Delivery delivery = state::Delivery::OnChange);

    // Never fails: any failure gives an empty list.
    QCoro::Task<QList<UserNotice>> load();
    // Fails with the request's error; an earlier list stays on screen.
    QCoro::Task<QList<UserNotice>> refresh();
    // The notice to pop up now, or none; each revision pops up once.
    QCoro::Task<std::optional<UserNotice>> getPopupNotice();

private:
    QCoro::Task<QList<UserNotice>> requestNotices();
    void set(NoticeState next) { m_container->set(std::move(next)); }

    UserNotifier &m_user;
    platform::DesktopPrefsStore &m_prefs;
    state::Store<NoticeState> m_store;
    std::shared_ptr<state::State<NoticeState, NoticeState>> m_container;
    bool m_loadStarted = false;
    // Last: it ends first, so a load still waiting on the panel leaves this notifier alone.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::panel
