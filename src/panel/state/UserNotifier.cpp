/*
 * Runs the user's session with the panel: restoring it at start-up, signing in and out, fetching
 * the subscription, binding it to a profile, and falling back to cached data when the panel cannot
 * be reached. Requests go through one shared API object, which is rebuilt when the panel's address
 * or kind changes. Work that touches members after a wait first checks a token of this object's
 * lifetime. A session number, raised around a sign-out, lets late results of an earlier session be
 * recognised and dropped. Outcomes reach the outside mainly through the user state, so several
 * methods return nothing and their callers read the state.
 */
#include "panel/state/UserNotifier.h"

#include "async/WithTimeout.h"
#include "panel/records/PanelErrors.h"
#include "panel/records/PanelProxyEndpoint.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/state/OnlineSupportSessionControl.h"
#include "panel/state/PanelAppHost.h"
#include "panel/state/SubscribeProfileUtils.h"
#include "panel/storage/StorageService.h"
#include "state/StateRoot.h"

#include <stdexcept>
#include <utility>

namespace vantrel::panel {
namespace {

// Marks must be in lower case, because containsAny lowers the text but not the marks. The Chinese
// ones say not signed in, login or session expired, and unauthorised.
const QStringList kSessionExpiredMarks = {
    QStringLiteral("未登录"),
    QStringLiteral("登录已过期"),
    QStringLiteral("登录过期"),
    QStringLiteral("登录失效"),
    QStringLiteral("会话已过期"),
    QStringLiteral("未授权"),
    QStringLiteral("unauthorized"),
    QStringLiteral("unauthenticated"),
    QStringLiteral("login expired"),
    QStringLiteral("session expired"),
    QStringLiteral("forbidden"),
};

// Found as parts of a message, so "connection" already covers the two longer marks that begin with
// it. These words are broad; isNetworkUnavailableError consults them just for errors that carry no
// status code.
const QStringList kNetworkMarks = {
    QStringLiteral("网络错误"),
    QStringLiteral("请求超时"),
    QStringLiteral("network"),
    QStringLiteral("connection"),
    QStringLiteral("timeout"),
    QStringLiteral("socket"),
    QStringLiteral("host lookup"),
    QStringLiteral("connection refused"),
    QStringLiteral("connection reset"),
    QStringLiteral("certificate"),
};

bool containsAny(const QString &text, const QStringList &marks)
{
    const QString lower = text.toLower();
    for (const QString &mark : marks) {
        if (lower.contains(mark)) {
            return true;
        }
    }
    return false;
}

// Turns blank text into none, so that callers need to test for presence alone.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text->trimmed();
}

// Two missing values do not count as the same.
bool sameIgnoringCase(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a && b && a->compare(*b, Qt::CaseInsensitive) == 0;
}

// The first candidate that is present and, when there is a primary, differs from it.
std::optional<QString> pickFallbackProxy(
    const std::optional<QString> &primary, std::initializer_list<std::optional<QString>> candidates)
{
    for (const auto &candidate : candidates) {
        if (!candidate || candidate->trimmed().isEmpty()) {
            continue;
        }
        // A retry through the primary would only repeat the route that has just failed.
        if (primary && sameIgnoringCase(primary, candidate)) {
            continue;
        }
        return candidate;
    }
    return std::nullopt;
}

} // namespace

// The lens covers the whole user state, so a set on the container replaces it in one piece, as the
// sign-out does to drop all account data together.
UserNotifier::UserNotifier(UserNotifierServices services)
    : m_clock(services.clock)
    , m_config(services.config)
    , m_storage(services.storage)
    , m_fallback(services.fallback)
    , m_root(services.root)
    , m_app(services.app)
    , m_support(services.support)
    , m_userAgent(std::move(services.userAgent))
    , m_debug(std::move(services.debug))
    , m_container(std::make_shared<state::State<UserState, UserState>>(m_store,
          state::Lens<UserState, UserState> {[](const UserState &root) -> const UserState & { return root; },
              [](UserState &root, UserState value) { root = std::move(value); }}))
{
}

UserNotifier::~UserNotifier() = default;

state::Subscription UserNotifier::listen(
    QObject *context, state::Listener<UserState> function, state::Delivery delivery)
{
    return m_container->listen(context, std::move(function), delivery);
}

void UserNotifier::debug(const QString &line) const
{
    // Logging is optional, and calling an empty std::function would throw.
    if (m_debug) {
        m_debug(line);
    }
}

QDateTime UserNotifier::now() const
{
    return m_clock.currentDateTime();
}

// --- API object and route

std::optional<QString> UserNotifier::runtimeProxyUrl() const
{
    // No run time means that the core is stopped, and its local ports then lead nowhere.
    if (!m_root.runTimeStates().runTimeProvider().value()) {
        return std::nullopt;
    }
    const auto &core = m_root.config().get().patchClashConfig;
    return ConfigNotifier::runtimeProxyUrl(int(core.mixedPort), int(core.socksPort));
}

// Gathers the live inputs for the overload below, which decides from its arguments alone.
UserNotifier::ApiProxyRoute UserNotifier::resolveApiProxyRoute() const
{
    return resolveApiProxyRoute(m_config.state(), runtimeProxyUrl(), m_fallback.isActive());
}

UserNotifier::ApiProxyRoute UserNotifier::resolveApiProxyRoute(
    const ConfigState &config, const std::optional<QString> &runtime, bool fallbackActive)
{
    const std::optional<QString> active = trimmedOrNone(config.activeProxyUrl);
    if (!active) {
        // With no active route, the API goes through the running core if it needs a proxy, and
        // otherwise gets no proxy at all.
        return config.apiNeedsProxy ? ApiProxyRoute {runtime, std::nullopt} : ApiProxyRoute {};
    }
    // A route left pointing at the fallback port after that route stopped leads nowhere: go
    // through the running core, and keep the old port only as the retry target.
    if (sameIgnoringCase(active, QString::fromLatin1(kFallbackProxyUrl)) && !fallbackActive) {
        if (!config.apiNeedsProxy) {
            return {};
        }
        // With the core stopped, `runtime` is none, so the primary is none and the old port is
        // still kept for the retry.
        return {runtime, pickFallbackProxy(runtime, {active})};
    }
    // The chosen route goes first and the running core is the retry, unless both are the same URL;
    // then there is no retry target.
    return {active, pickFallbackProxy(active, {runtime})};
}

// The address and kind are reset along with the object, since api() compares them to decide on a
// rebuild. Callers that still hold the old object keep it alive through their own pointer.
void UserNotifier::forgetApi()
{
    m_api.reset();
    m_apiBaseUrl.clear();
    m_apiKind = PanelType::v2board;
}

// Gives null when the configuration has no base URL. The object is reused while address and kind
// stay the same, but the proxy route is set again on each call, so a reused object follows a core
// that has started or stopped meanwhile.
std::shared_ptr<PanelApi> UserNotifier::api()
{
    const ConfigState &config = m_config.state();
    const std::optional<QString> baseUrl = config.apiBaseUrl();
    const ApiProxyRoute route = resolveApiProxyRoute();
    if (!baseUrl) {
        forgetApi();
        return nullptr;
    }
    const SharedAppConfig app = config.currentOrCached();
    // Without any app configuration, current or cached, the kind is taken to be "v2board".
    const PanelType kind = panelTypeFromName(app ? app->panelType : QStringLiteral("v2board"));
    if (!m_api || m_apiBaseUrl != *baseUrl || m_apiKind != kind) {
        m_api = std::make_shared<PanelApi>(m_clock, *baseUrl, kind, m_userAgent ? m_userAgent() : QString());
        m_apiBaseUrl = *baseUrl;
        m_apiKind = kind;
        // A newly built object knows no account, so the signed-in user's authorisation is passed
        // on here. Without this, a change of address in mid-session would send the next requests
        // unauthorised.
        if (state().authData) {
            m_api->setAuthData(state().authData);
        }
    }
    m_api->setProxyUrl(route.proxyUrl);
    m_api->setFallbackProxyUrl(route.fallbackProxyUrl);
    return m_api;
}

QCoro::Task<void> UserNotifier::ensureRuntimeApiRouteReady()
{
    const ConfigState &config = m_config.state();
    const std::optional<QString> runtime = runtimeProxyUrl();
    // Nothing to do if the API needs no proxy, the core is not running, or the route already leads
    // through the core.
    if (!config.apiNeedsProxy || !runtime || PanelProxyEndpoint::isSameUrl(config.activeProxyUrl, runtime)) {
        co_return;
    }
    auto refreshApiRouteForProxyCall = m_config.refreshApiRouteForProxy(*runtime);
    co_await refreshApiRouteForProxyCall;
}

// The throwing form for callers outside the sign-in flow; the methods below use readyApi(false)
// and test for null.
QCoro::Task<std::shared_ptr<BaseApi>> UserNotifier::getReadyApi()
{
    return readyApi(true);
}

// Yields an API object whose route has been brought up to date. Offline mode and a missing base
// URL end in an exception or in null, as the flag says.
QCoro::Task<std::shared_ptr<BaseApi>> UserNotifier::readyApi(bool throwIfUnavailable)
{
    const async::CancellationToken alive = m_lifetime.token();
    if (m_config.state().offlineMode) {
        if (throwIfUnavailable) {
            throw OfflineModeException();
        }
        co_return std::shared_ptr<BaseApi>();
    }
    co_await ensureRuntimeApiRouteReady();
    alive.throwIfCancelled();
    // Asked again because the mode may have changed while the route was being refreshed.
    if (m_config.state().offlineMode) {
        if (throwIfUnavailable) {
            throw OfflineModeException();
        }
        co_return std::shared_ptr<BaseApi>();
    }
    std::shared_ptr<BaseApi> ready = api();
    if (!ready && throwIfUnavailable) {
        throw PanelApiUnavailableException();
    }
    co_return ready;
}

// --- Errors

QString UserNotifier::errorText(const std::exception_ptr &error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be
    // null, so callers come here after a caught failure.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// A 401 or 403 is enough by itself; otherwise the message decides. Errors of other types never
// count as an expired session, so a local failure cannot sign the user out.
bool UserNotifier::isSessionExpiredError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &failure) {
        const auto status = failure.statusCode();
        return (status && (*status == 401 || *status == 403))
            || containsAny(failure.message(), kSessionExpiredMarks);
    } catch (...) {
        return false;
    }
}

bool UserNotifier::isNetworkUnavailableError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &failure) {
        // A status code shows that a server answered, so a 504 whose message says "timeout" is not
        // taken for a missing network.
        return !failure.statusCode() && containsAny(failure.message(), kNetworkMarks);
    } catch (...) {
        return false;
    }
}

// --- Start-up

QCoro::Task<bool> UserNotifier::init()
{
    // The constant key makes calls that overlap share one start-up and its result.
    return m_initFlight.run(0, [this] { return initInternal(); });
}

// True means that a session stands at the end. The stored credentials are published first and then
// tried by fetching the subscription; without auto login nothing more is read.
QCoro::Task<bool> UserNotifier::initInternal()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto readingAutoLogin = m_storage.getAutoLogin();
    const bool autoLogin = co_await readingAutoLogin;
    alive.throwIfCancelled();
    if (!autoLogin) {
        co_return false;
    }
    if (m_config.state().offlineMode) {
        auto restoring = restoreOfflineSession();
        const bool restored = co_await restoring;
        alive.throwIfCancelled();
        co_return restored;
    }
    auto readingAuth = m_storage.getAuthData();
    const std::optional<QString> authData = co_await readingAuth;
    alive.throwIfCancelled();
    auto readingToken = m_storage.getToken();
    const std::optional<QString> token = co_await readingToken;
    alive.throwIfCancelled();
    auto readingAdmin = m_storage.getIsAdmin();
    const bool isAdmin = co_await readingAdmin;
    alive.throwIfCancelled();
    if (!authData || authData->isEmpty()) {
        co_return false;
    }
    // The authorisation has to be in the state before the refresh: the fetch uses it in its flight
    // key, compares it when the answer arrives, and api() hands it to a new object.
    change([&](UserState &next) {
        next.authData = authData;
        next.token = token;
        next.isAdmin = isAdmin;
    });
    // An API object that already exists must be told here, since api() passes the authorisation on
    // just to those it builds.
    if (m_api) {
        m_api->setAuthData(authData);
    }
    auto refreshSubscribeCall = refreshSubscribe(false, true);
    co_await refreshSubscribeCall;
    alive.throwIfCancelled();
    // refreshSubscribe returns nothing, so the state tells how it went. A fetched subscription or
    // a restored offline session counts as signed in; after an expired session both are unset and
    // the result is false.
    const bool signedIn = state().isLoggedIn || state().subscribe != nullptr;
    if (signedIn && !state().isLoggedIn) {
        change([](UserState &next) { next.isLoggedIn = true; });
    }
    co_return signedIn;
}

// --- Sign-in, registration, sign-out

void UserNotifier::markLoading()
{
    change([](UserState &next) {
        next.isLoading = true;
        next.error.reset();
    });
}

// The API object is authorised before the state changes, so whoever reacts to the new state can
// send requests at once.
void UserNotifier::markSignedIn(const LoginResult &result)
{
    if (m_api) {
        m_api->setAuthData(result.authData);
    }
    change([&](UserState &next) {
        next.isLoggedIn = true;
        next.isLoading = false;
        next.authData = result.authData;
        next.token = result.token;
        next.isAdmin = result.isAdmin;
        next.error.reset();
    });
}

// Changes just the loading flag and the error. If a step after markSignedIn fails, the account
// therefore stays marked as signed in while the error is shown.
void UserNotifier::markFailed(const std::exception_ptr &failure)
{
    change([&](UserState &next) {
        next.isLoading = false;
        next.error = errorText(failure);
    });
}

// The credentials are stored before the state says signed in, so a failed write ends as an error
// and not as a session that would be gone after a restart. User info and the profile import come
// last because they need the authorised API object. The result is true only if all of these steps
// went through.
QCoro::Task<bool> UserNotifier::login(QString email, QString password, bool autoLogin, bool rememberPassword)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = readyApi(false);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    if (!ready) {
        // The error here is a key, not a readable message like those from errorText.
        change([](UserState &next) { next.error = QStringLiteral("panelConfigNotReady"); });
        co_return false;
    }
    markLoading();
    std::exception_ptr failure;
    try {
        auto signingIn = ready->login(email, password);
        const LoginResult result = co_await signingIn;
        alive.throwIfCancelled();
        auto saveLoginCredentialsCall
            = m_storage.saveLoginCredentials(result.authData, result.isAdmin, result.token);
        co_await saveLoginCredentialsCall;
        alive.throwIfCancelled();
        // The password is handed to storage only if the user asked for it to be remembered.
        std::optional<QString> remembered;
        if (rememberPassword) {
            remembered = password;
        }
        auto remembering = m_storage.saveEmailPassword(autoLogin, email, remembered, rememberPassword);
        co_await remembering;
        alive.throwIfCancelled();
        markSignedIn(result);
        co_await fetchUserInfo();
        alive.throwIfCancelled();
        co_await importSubscribe();
        alive.throwIfCancelled();
    } catch (...) {
        // If this object has ended, the exception leaves from here, and markFailed below does not
        // touch members that are gone.
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (failure) {
        markFailed(failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> UserNotifier::registerAccount(
    QString email, QString password, std::optional<QString> emailCode, std::optional<QString> inviteCode)
{
    const async::CancellationToken alive = m_lifetime.token();
    auto preparing = readyApi(false);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    // Unlike login, this ends without setting an error, so the returned false is the sole sign of
    // it.
    if (!ready) {
        co_return false;
    }
    markLoading();
    std::exception_ptr failure;
    try {
        // Missing codes are sent as empty strings.
        auto registering = ready->registerAccount(
            email, emailCode.value_or(QString()), inviteCode.value_or(QString()), password);
        const LoginResult result = co_await registering;
        alive.throwIfCancelled();
        auto saveLoginCredentialsCall
            = m_storage.saveLoginCredentials(result.authData, result.isAdmin, result.token);
        co_await saveLoginCredentialsCall;
        alive.throwIfCancelled();
        markSignedIn(result);
        co_await refreshSubscribe();
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (failure) {
        markFailed(failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> UserNotifier::deletePanelProfiles()
{
    const async::CancellationToken alive = m_lifetime.token();
    // Only what this panel put there: the bound profile and older copies of its subscription on
    // the panel's own hosts. The user's own profiles and other providers' stay.
    auto readingId = m_storage.getBoundProfileId();
    const std::optional<QString> boundId = co_await readingId;
    alive.throwIfCancelled();
    auto readingUrl = m_storage.getBoundSubscribeUrl();
    const std::optional<QString> boundUrl = co_await readingUrl;
    alive.throwIfCancelled();
    const QStringList hosts
        = ManagedPanelProfileBinder::managedPanelSubscribeHosts(m_config.state(), boundUrl);
    // A copy, because the loop waits for deletions that change the configured list; iterators into
    // the live list could be left dangling.
    const QList<model::Profile> profiles = m_root.config().get().profiles;
    for (const auto &profile : profiles) {
        // The URL is compared as well as the id, so a profile that carries the bound subscription
        // under another id is still found.
        const bool bound = (boundId && !boundId->isEmpty() && profile.id == *boundId)
            || (!profile.url.isEmpty() && SubscribeProfileUtils::isSameUrl(profile.url, boundUrl));
        // The host list must not be empty here: without hosts the URL check accepts any host, and
        // a user's own profile with "subscribe" in its path would be deleted.
        const bool stale = !hosts.isEmpty() && !profile.url.isEmpty()
            && SubscribeProfileUtils::isLikelyManagedPanelSubscribeUrl(profile.url, hosts);
        if (!bound && !stale) {
            continue;
        }
        debug(QStringLiteral("[Dashboard] Logout: Deleting profile %1 (%2)")
                  .arg(profile.label.value_or(QString()), profile.id));
        auto deleteProfileCall = m_app.deleteProfile(profile.id);
        co_await deleteProfileCall;
        alive.throwIfCancelled();
    }
}

// A free coroutine: a reset that outlives the limit keeps running and must not refer to anything
// of the sign-out that gave up on it.
QCoro::Task<bool> UserNotifier::runSupportReset(OnlineSupportSessionControl &support)
{
    co_await support.reset();
    co_return true;
}

// Waits for the support reset up to the limit. Running out of time throws from the callback, so a
// slow reset and a failed one both end in the log and the sign-out goes on.
QCoro::Task<void> UserNotifier::resetSupportSession()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto bounded = async::withTimeout(m_clock, runSupportReset(m_support),
        std::chrono::duration_cast<async::Duration>(kSupportResetLimit),
        []() -> bool { throw std::runtime_error("timed out"); });
    try {
        co_await bounded;
        alive.throwIfCancelled();
    } catch (const std::exception &failure) {
        alive.throwIfCancelled();
        debug(QStringLiteral("Failed to reset online support session on logout: ")
            + QString::fromUtf8(failure.what()));
    } catch (...) {
        alive.throwIfCancelled();
        debug(QStringLiteral("Failed to reset online support session on logout: unknown error"));
    }
}

QCoro::Task<void> UserNotifier::logout()
{
    const async::CancellationToken alive = m_lifetime.token();
    // Raised before the first wait, so that work of the old session is already outdated while the
    // sign-out runs.
    ++m_session;
    m_signingOut = true;
    std::exception_ptr failure;
    try {
        auto signingOut = signOutSteps();
        co_await signingOut;
    } catch (...) {
        // Held back until the number and the flag below are settled; leaving at once would keep
        // m_signingOut set after a failed sign-out.
        failure = std::current_exception();
    }
    alive.throwIfCancelled();
    // Work begun while the sign-out ran saw the old account still shown: it belongs to no session.
    ++m_session;
    m_signingOut = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The proxy is stopped before the profiles it may be using are deleted. The state is emptied last,
// so if stopping the proxy or clearing the credentials fails, the exception leaves with the
// account still shown.
QCoro::Task<void> UserNotifier::signOutSteps()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto updateStatusCall = m_app.updateStatus(false);
    co_await updateStatusCall;
    alive.throwIfCancelled();
    try {
        co_await deletePanelProfiles();
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        // Deleting is best effort: the session is cleared whatever is left on disk.
    }
    co_await m_storage.clearLoginCredentials();
    alive.throwIfCancelled();
    co_await resetSupportSession();
    alive.throwIfCancelled();
    m_config.clearRuntimeCaches();
    // Others may still hold this object, so its authorisation is removed before the pointer is
    // dropped.
    if (m_api) {
        m_api->setAuthData(std::nullopt);
    }
    forgetApi();
    m_container->set(UserState {});
}

// --- Subscription

QCoro::Task<void> UserNotifier::refreshSubscribe(bool reloadConfig, bool updateProfiles)
{
    const async::CancellationToken alive = m_lifetime.token();
    // Noted before the first wait, so a sign-out during the configuration load or the fetch makes
    // the profile sync below outdated.
    const std::uint64_t session = m_session;
    if (reloadConfig) {
        const bool proxyStopped = !m_root.runTimeStates().runTimeProvider().value();
        auto loadConfigCall = m_config.loadConfig(proxyStopped || m_fallback.isActive(), 1);
        co_await loadConfigCall;
        alive.throwIfCancelled();
    }
    // Looked at after the reload, which may have changed the mode. Offline, the cached session
    // takes the place of a fetch.
    if (m_config.state().offlineMode) {
        auto restoring = restoreOfflineSession();
        const bool restored = co_await restoring;
        alive.throwIfCancelled();
        if (!restored) {
            change([](UserState &next) { next.error = QStringLiteral("Offline cache unavailable"); });
        }
        co_return;
    }
    auto preparing = readyApi(false);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    if (!ready) {
        co_return;
    }
    // readyApi has brought m_apiBaseUrl in line with this object, so the flight key names the
    // panel that is asked.
    auto fetching = fetchSubscribeSingleFlight(ready, m_apiBaseUrl);
    const SharedUserSubscribe subscribe = co_await fetching;
    alive.throwIfCancelled();
    // Null means that the fetch failed or its answer was dropped; any error is already in the
    // state.
    if (!subscribe || !updateProfiles) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto binder = profileBinder(session);
        auto syncing = binder.syncBoundSubscribeProfile(*subscribe, true, false);
        co_await syncing;
        alive.throwIfCancelled();
    } catch (...) {
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (failure) {
        // A failed profile sync shows as an error, but the subscription just fetched stays in the
        // state.
        change([&](UserState &next) { next.error = errorText(failure); });
    }
}

QCoro::Task<SharedUserSubscribe> UserNotifier::fetchSubscribeSingleFlight(
    std::shared_ptr<BaseApi> ready, QString baseUrl)
{
    // Calls for the same panel and account share one request. After a change of account the key
    // differs, so the new user does not join the old user's fetch.
    const QString key = baseUrl + QLatin1Char('|') + state().authData.value_or(QString());
    return m_subscribeFlight.run(key, [this, ready] { return fetchSubscribeAndCache(ready); });
}

// Fetches, then checks the session, writes the cache and publishes, in that order. A failed fetch
// and a dropped answer both return null.
QCoro::Task<SharedUserSubscribe> UserNotifier::fetchSubscribeAndCache(std::shared_ptr<BaseApi> ready)
{
    const async::CancellationToken alive = m_lifetime.token();
    // The answer belongs to the session that asked. After a sign-out, or a sign-in as someone
    // else, meanwhile it is dropped: cached or shown, it would put one account's subscription
    // and token under another, and its failure would end a session that never asked.
    const std::optional<QString> authData = state().authData;
    const std::uint64_t session = m_session;
    const auto stillCurrent
        = [this, authData, session] { return state().authData == authData && sessionStands(session); };
    std::exception_ptr failure;
    SharedUserSubscribe subscribe;
    try {
        auto fetching = ready->getSubscribe();
        UserSubscribe fetched = co_await fetching;
        alive.throwIfCancelled();
        subscribe = std::make_shared<const UserSubscribe>(std::move(fetched));
    } catch (...) {
        alive.throwIfCancelled();
        failure = std::current_exception();
    }
    if (!stillCurrent()) {
        co_return SharedUserSubscribe();
    }
    // Handled here and not in the catch block, because co_await is not allowed inside a handler.
    if (failure) {
        auto handleSubscribeFetchErrorCall = handleSubscribeFetchError(failure);
        co_await handleSubscribeFetchErrorCall;
        alive.throwIfCancelled();
        co_return SharedUserSubscribe();
    }
    // Stored under the authorisation and the scope key; loadOfflineSession has to ask with the
    // same pair to find it again.
    if (authData && !authData->isEmpty()) {
        auto saveCachedUserSubscribeCall = m_storage.saveCachedUserSubscribe(
            *subscribe, *authData, subscribeCacheScopeKey().value_or(QString()));
        co_await saveCachedUserSubscribeCall;
        alive.throwIfCancelled();
        if (!stillCurrent()) {
            // Signed out while the cache was written: what was written must not outlive the session.
            auto clearing = m_storage.clearCachedUserSubscribe();
            co_await clearing;
            alive.throwIfCancelled();
            co_return SharedUserSubscribe();
        }
    }
    change([&](UserState &next) {
        next.subscribe = subscribe;
        next.error.reset();
    });
    co_return subscribe;
}

// Names the panel that a cached subscription belongs to: its primary host, else its DNS domains,
// else the active API URL. The domains " One " and "two" give "dns:one|two"; in another order they
// give another key, and the earlier cache is not found. The result may be none, which callers turn
// into an empty string.
std::optional<QString> UserNotifier::subscribeCacheScopeKey() const
{
    const ConfigState &config = m_config.state();
    if (const SharedAppConfig app = config.currentOrCached()) {
        if (auto primary = app->primaryHost(); primary && !primary->isEmpty()) {
            return primary;
        }
        if (!app->dnsTxtDomains.isEmpty()) {
            QStringList domains;
            for (const QString &domain : app->dnsTxtDomains) {
                domains << domain.trimmed().toLower();
            }
            return QStringLiteral("dns:") + domains.join(QLatin1Char('|'));
        }
    }
    return config.activeApiUrl;
}

// Sorts a failed fetch into three cases. An expired session is cleared, other errors are just
// shown, and a missing network also tries to go on with cached data.
QCoro::Task<void> UserNotifier::handleSubscribeFetchError(std::exception_ptr error)
{
    const async::CancellationToken alive = m_lifetime.token();
    if (isSessionExpiredError(error)) {
        auto clearExpiredSessionCall = clearExpiredSession(error);
        co_await clearExpiredSessionCall;
        alive.throwIfCancelled();
        co_return;
    }
    const QString text = errorText(error);
    change([&](UserState &next) { next.error = text; });
    if (!isNetworkUnavailableError(error)) {
        co_return;
    }
    // Loaded before the mode changes, so offline mode is entered only when there is a session to
    // show. The result is then passed on, which saves reading it twice.
    auto loading = loadOfflineSession();
    std::optional<OfflineSession> session = co_await loading;
    alive.throwIfCancelled();
    if (!session) {
        co_return;
    }
    auto entering = m_config.enterOfflineModeFromRuntime(text);
    const bool offline = co_await entering;
    alive.throwIfCancelled();
    if (offline) {
        auto restoreOfflineSessionCall = restoreOfflineSession(std::move(session));
        co_await restoreOfflineSessionCall;
        alive.throwIfCancelled();
    }
}

// Milder than a sign-out: the proxy keeps running, profiles stay, and the guest configuration is
// carried over into the new state. The session number is not raised, but the authorisation leaves
// the state, so a fetch begun with it no longer counts as current.
QCoro::Task<void> UserNotifier::clearExpiredSession(std::exception_ptr error)
{
    const async::CancellationToken alive = m_lifetime.token();
    const QString message = errorText(error);
    co_await m_storage.clearSessionCredentials();
    alive.throwIfCancelled();
    m_config.clearRuntimeCaches();
    if (m_api) {
        m_api->setAuthData(std::nullopt);
    }
    const SharedGuestConfig guest = state().guestConfig;
    UserState signedOut;
    signedOut.error = message;
    signedOut.guestConfig = guest;
    m_container->set(std::move(signedOut));
}

// Reads all that is needed to show the account without the panel. There is no session without
// stored authorisation or without a cached subscription that is still usable at the present time.
QCoro::Task<std::optional<UserNotifier::OfflineSession>> UserNotifier::loadOfflineSession()
{
    const async::CancellationToken alive = m_lifetime.token();
    auto readingAuth = m_storage.getAuthData();
    const std::optional<QString> authData = co_await readingAuth;
    alive.throwIfCancelled();
    if (!authData || authData->isEmpty()) {
        co_return std::nullopt;
    }
    auto readingCache
        = m_storage.getCachedUserSubscribe(*authData, subscribeCacheScopeKey().value_or(QString()));
    std::optional<UserSubscribe> cached = co_await readingCache;
    alive.throwIfCancelled();
    if (!cached || isSubscribeUnavailable(&*cached, now())) {
        co_return std::nullopt;
    }
    OfflineSession session;
    session.authData = *authData;
    session.subscribe = std::move(*cached);
    auto readingBound = m_storage.getBoundProfileId();
    const std::optional<QString> boundId = co_await readingBound;
    alive.throwIfCancelled();
    if (boundId) {
        for (const auto &profile : m_root.config().get().profiles) {
            // The file must exist as well, because offline the profile cannot be downloaded again.
            if (profile.id == *boundId && m_app.profileFileExists(profile.id)) {
                session.boundProfile = profile;
                break;
            }
        }
    }
    // A missing profile does not stop the restore: the account is still shown, with a key that
    // tells the user why there is no profile.
    if (!session.boundProfile) {
        change([](UserState &next) {
            next.subscribeUpdateError = QStringLiteral("panelSubscribeProfileMissingOffline");
        });
    }
    auto readingToken = m_storage.getToken();
    session.token = co_await readingToken;
    alive.throwIfCancelled();
    auto readingAdmin = m_storage.getIsAdmin();
    session.isAdmin = co_await readingAdmin;
    alive.throwIfCancelled();
    co_return session;
}

// Takes a session that the caller has loaded already, or loads one itself. False means that there
// was nothing to restore, and the signed-in state is then left as it was.
QCoro::Task<bool> UserNotifier::restoreOfflineSession(std::optional<OfflineSession> given)
{
    const async::CancellationToken alive = m_lifetime.token();
    if (!given) {
        auto loading = loadOfflineSession();
        given = co_await loading;
        alive.throwIfCancelled();
        if (!given) {
            co_return false;
        }
    }
    auto &current = m_root.configStates().currentProfileIdProvider();
    // Set only when it differs, so that restoring again does not announce a change of profile that
    // did not happen.
    if (given->boundProfile && current.value() != given->boundProfile->id) {
        current.set(given->boundProfile->id);
    }
    // The object made for online use is dropped; the next api() call builds one and gives it the
    // authorisation published below.
    forgetApi();
    auto subscribe = std::make_shared<const UserSubscribe>(given->subscribe);
    change([&](UserState &next) {
        next.isLoggedIn = true;
        next.isLoading = false;
        next.authData = given->authData;
        next.token = given->token;
        next.isAdmin = given->isAdmin;
        next.subscribe = subscribe;
        next.error.reset();
    });
    // Comes after the current profile id was set above, so it is the bound profile that gets
    // applied.
    if (given->boundProfile) {
        m_app.applyProfileDebounce(true);
    }
    co_return true;
}

// Both callbacks hold `this`, so the binder also gets the lifetime token to know when they may no
// longer be called. The last argument ties it to the session that the work was begun for, not to
// the one current when it ends.
ManagedPanelProfileBinder UserNotifier::profileBinder(std::uint64_t session)
{
    return ManagedPanelProfileBinder(
        PanelProfileRef {m_config, m_root, m_app}, m_storage,
        [this](std::optional<QString> key) {
            change([&](UserState &next) { next.subscribeUpdateError = key; });
        },
        m_lifetime.token(), [this, session] { return sessionStands(session); });
}

// Imports the subscription that the state holds now; if there is none, the import ends without a
// profile.
QCoro::Task<void> UserNotifier::importSubscribe()
{
    auto importSubscribeProfileCall = importSubscribeProfile(true, state().subscribe);
    co_await importSubscribeProfileCall;
}

// None is returned when offline, without an API object or subscription, and on failure. The
// subscription comes as a shared pointer by value, so it lives through the waits even if the state
// gets a newer one.
QCoro::Task<std::optional<model::Profile>> UserNotifier::importSubscribeProfile(
    bool updateNow, SharedUserSubscribe subscribe)
{
    const async::CancellationToken alive = m_lifetime.token();
    const std::uint64_t session = m_session;
    if (m_config.state().offlineMode) {
        co_await restoreOfflineSession();
        alive.throwIfCancelled();
        co_return std::nullopt;
    }
    auto preparing = readyApi(false);
    const std::shared_ptr<BaseApi> ready = co_await preparing;
    alive.throwIfCancelled();
    if (!ready || !subscribe) {
        co_return std::nullopt;
    }
    // Set after the early returns, so that once the flag is on, the change at the end turns it off
    // again on success and failure alike.
    change([](UserState &next) {
        next.isImportingSubscribe = true;
        next.subscribeUpdateError.reset();
    });
    std::optional<model::Profile> profile;
    bool failed = false;
    try {
        auto binder = profileBinder(session);
        auto syncing = binder.syncBoundSubscribeProfile(*subscribe, updateNow, true);
        profile = co_await syncing;
        alive.throwIfCancelled();
        // Inside the try block, so a failure to activate the profile is reported as a failed
        // import too.
        if (profile) {
            binder.activateProfile(*profile);
        }
    } catch (...) {
        alive.throwIfCancelled();
        failed = true;
    }
    // The flag and the error go into one change, so listeners do not see the import as ended
    // without its error.
    change([&](UserState &next) {
        next.isImportingSubscribe = false;
        if (failed) {
            next.subscribeUpdateError = QStringLiteral("panelSubscribeImportFailed");
        }
    });
    co_return failed ? std::nullopt : profile;
}

QCoro::Task<std::optional<model::Profile>> UserNotifier::refreshAndImportSubscribe(bool refreshProfile)
{
    const async::CancellationToken alive = m_lifetime.token();
    // The profile update is left out here because the import below does it, and would otherwise
    // run twice.
    auto refreshSubscribeCall = refreshSubscribe(false, false);
    co_await refreshSubscribeCall;
    alive.throwIfCancelled();
    const UserState &current = state();
    // A failed refresh may leave the previous subscription in the state, so the error is tested as
    // well; otherwise old data would be imported as if it were new. `current` refers to the live
    // state, and no wait lies between this test and the call below that copies the pointer.
    if (current.error || !current.subscribe || isSubscribeUnavailable(current.subscribe.get(), now())) {
        co_return std::nullopt;
    }
    auto importing = importSubscribeProfile(refreshProfile, current.subscribe);
    std::optional<model::Profile> profile = co_await importing;
    alive.throwIfCancelled();
    co_return profile;
}

} // namespace vantrel::panel
