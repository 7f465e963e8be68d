#pragma once

#include "async/Clock.h"
#include "async/Lifetime.h"
#include "async/SingleFlight.h"
#include "model/Profile.h"
#include "panel/api/PanelApi.h"
#include "panel/records/AppConfig.h"
#include "panel/state/ManagedPanelProfileBinder.h"
#include "panel/state/UserState.h"
#include "state/State.h"
#include "state/Store.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace vantrel::panel {

class ConfigNotifier;
class FallbackProxyService;
class OnlineSupportSessionControl;
class PanelAppHost;
class StorageService;

// What the account state works with; every service outlives it.
struct UserNotifierServices {
    async::Clock &clock;
    ConfigNotifier &config;
    StorageService &storage;
    FallbackProxyService &fallback;
    state::StateRoot &root;
    PanelAppHost &app;
    OnlineSupportSessionControl &support;
    // Read each time an API object is made, so a changed global user agent reaches the next one.
    std::function<QString()> userAgent;
    // Plain debug lines, not part of the diagnostic log. Never handed a secret.
    std::function<void(const QString &)> debug;
};

// The signed-in panel account: owns the client's one panel API object and its route, restores
// the session at start, signs in and out, fetches and caches the subscription, keeps an offline
// session alive from the cache, and hands the subscription to the managed profile.
//
// Everything runs on the event loop. Requests hold the API object they started with, so
// replacing it never cuts one off.
class UserNotifier final {
public:
    static constexpr auto kFallbackProxyUrl = "socks5://127.0.0.1:17890";
    static constexpr std::chrono::seconds kSupportResetLimit {5};

    explicit UserNotifier(UserNotifierServices services);
    UserNotifier(const UserNotifier &) = delete;
    UserNotifier &operator=(const UserNotifier &) = delete;
    ~UserNotifier();

    const UserState &state() const { return m_store.get(); }
    // Ends when this notifier goes: work that reaches into it from outside stops there.
    async::CancellationToken lifetime() const { return m_lifetime.token(); }
    state::Subscription listen(QObject *context, state::Listener<UserState> function,
        state::Delivery delivery = state::Delivery::OnChange);

    // The API object for the current configuration, with the current route; none without a host
    // or in offline mode.
    std::shared_ptr<PanelApi> api();
    // Throws OfflineModeException or PanelApiUnavailableException when there is none.
    QCoro::Task<std::shared_ptr<BaseApi>> getReadyApi();
    // None when offline or without a host, unless asked to throw.
    QCoro::Task<std::shared_ptr<BaseApi>> readyApi(bool throwIfUnavailable = false);

    // --- Session
    // Restores the stored session; true when signed in afterwards. Shared while it runs.
    QCoro::Task<bool> init();
    QCoro::Task<bool> login(QString email, QString password, bool autoLogin, bool rememberPassword);
    QCoro::Task<bool> registerAccount(
        QString email, QString password, std::optional<QString> emailCode, std::optional<QString> inviteCode);
    // Stops the proxy, deletes the panel's profiles and clears the session. Failures of the proxy
    // stop, the storage and the route clean-up pass on.
    QCoro::Task<void> logout();
    QCoro::Task<void> refreshSubscribe(bool reloadConfig = true, bool updateProfiles = true);
    QCoro::Task<void> fetchUserInfo() { return refreshSubscribe(true, false); }
    QCoro::Task<void> importSubscribe();
    // After a payment and from the update-nodes button: the managed profile, or none.
    QCoro::Task<std::optional<model::Profile>> refreshAndImportSubscribe(bool refreshProfile = true);

    // --- Account operations (failure reporting differs per operation, as the screens expect)
    QCoro::Task<GuestConfig> getGuestConfig(bool throwIfUnavailable = false);
    QCoro::Task<bool> redeemGiftCard(QString code);
    // Once the panel accepted the change, `beforeProfilesGo` runs to its end (the pages are asked
    // about what they hold while the panel's profiles are still there), then the session ends.
    QCoro::Task<bool> changePassword(
        QString newPassword, QString oldPassword, std::function<QCoro::Task<void>()> beforeProfilesGo = {});
    QCoro::Task<bool> resetPassword(QString email, QString password, QString emailCode);
    QCoro::Task<bool> sendEmailVerify(QString email, bool forPasswordReset);
    QCoro::Task<bool> generateInviteCode();
    QCoro::Task<UserCommConfig> getUserCommConfig();
    QCoro::Task<InviteData> fetchInviteCodes();
    QCoro::Task<bool> withdraw(QString account, QString method);
    QCoro::Task<bool> transfer(qint64 amountInCents);
    QCoro::Task<QList<TrafficLog>> fetchTrafficLogs();
    QCoro::Task<QList<Ticket>> fetchTickets();
    QCoro::Task<Ticket> getTicketDetail(qint64 ticketId);
    QCoro::Task<bool> saveTicket(qint64 level, QString message, QString subject);
    QCoro::Task<bool> replyTicket(qint64 ticketId, QString message);

    // --- Error classification, public for the screens and their tests
    static bool isSessionExpiredError(const std::exception_ptr &error);
    static bool isNetworkUnavailableError(const std::exception_ptr &error);
    // The message alone for panel errors.
    static QString errorText(const std::exception_ptr &error);

    struct ApiProxyRoute {
        std::optional<QString> proxyUrl;
        std::optional<QString> fallbackProxyUrl;
        bool operator==(const ApiProxyRoute &) const = default;
    };
    ApiProxyRoute resolveApiProxyRoute() const;
    // The route for a configuration state, the running core's local proxy and whether the
    // fallback route is up.
    static ApiProxyRoute resolveApiProxyRoute(
        const ConfigState &config, const std::optional<QString> &runtimeProxyUrl, bool fallbackActive);
    // "socks5://127.0.0.1:<port>" of the running core; none while the proxy is stopped.
    std::optional<QString> runtimeProxyUrl() const;

private:
    struct OfflineSession {
        QString authData;
        std::optional<QString> token;
        bool isAdmin = false;
        UserSubscribe subscribe;
        std::optional<model::Profile> boundProfile;
    };

    template <typename Change> void change(Change &&function)
    {
        UserState next = m_store.get();
        function(next);
        m_container->set(std::move(next));
    }
    void forgetApi();
    // An account operation starting, the session a sign-in or registration brought, and the end
    // of a failed one.
    void markLoading();
    void markSignedIn(const LoginResult &result);
    void markFailed(const std::exception_ptr &failure);
    QCoro::Task<void> ensureRuntimeApiRouteReady();
    QCoro::Task<bool> initInternal();
    QCoro::Task<SharedUserSubscribe> fetchSubscribeSingleFlight(
        std::shared_ptr<BaseApi> api, QString baseUrl);
    QCoro::Task<SharedUserSubscribe> fetchSubscribeAndCache(std::shared_ptr<BaseApi> api);
    std::optional<QString> subscribeCacheScopeKey() const;
    QCoro::Task<void> handleSubscribeFetchError(std::exception_ptr error);
    QCoro::Task<void> clearExpiredSession(std::exception_ptr error);
    QCoro::Task<std::optional<OfflineSession>> loadOfflineSession();
    QCoro::Task<bool> restoreOfflineSession(std::optional<OfflineSession> given = std::nullopt);
    QCoro::Task<std::optional<model::Profile>> importSubscribeProfile(
        bool updateNow, SharedUserSubscribe subscribe);
    QCoro::Task<void> signOutSteps();
    QCoro::Task<void> deletePanelProfiles();
    QCoro::Task<void> resetSupportSession();
    static QCoro::Task<bool> runSupportReset(OnlineSupportSessionControl &support);
    // A binder for a sync that began under `session` (a value of m_session).
    ManagedPanelProfileBinder profileBinder(std::uint64_t session);
    bool sessionStands(std::uint64_t session) const { return m_session == session && !m_signingOut; }
    QDateTime now() const;
    void debug(const QString &line) const;

    async::Clock &m_clock;
    ConfigNotifier &m_config;
    StorageService &m_storage;
    FallbackProxyService &m_fallback;
    state::StateRoot &m_root;
    PanelAppHost &m_app;
    OnlineSupportSessionControl &m_support;
    std::function<QString()> m_userAgent;
    std::function<void(const QString &)> m_debug;

    state::Store<UserState> m_store;
    std::shared_ptr<state::State<UserState, UserState>> m_container;

    std::shared_ptr<PanelApi> m_api;
    QString m_apiBaseUrl;
    PanelType m_apiKind = PanelType::v2board;

    // Moves on as a sign-out starts, so work begun under the session before can tell it ended even
    // when a new sign-in follows at once. While the sign-out runs the account still shows signed
    // in, and work begun then belongs to no session.
    std::uint64_t m_session = 0;
    bool m_signingOut = false;

    async::SingleFlight<int, bool> m_initFlight;
    async::SingleFlight<QString, SharedUserSubscribe> m_subscribeFlight;
    // Last: it ends first. A coroutine that resumes after it ended leaves this notifier alone:
    // the configuration and the storage go after it and wake it as they end their own work.
    async::Lifetime m_lifetime;
};

} // namespace vantrel::panel
