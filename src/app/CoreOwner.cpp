#include "app/CoreOwner.h"

#include "app/AppController.h"
#include "app/GlobalState.h"
#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "async/WithTimeout.h"
#include "runtime/builder/FileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace vantrel::app {

namespace {

// The core needs a moment after connecting before it takes requests reliably.
constexpr async::Duration kSettleAfterConnect {300};
// How long what needs a set-up core waits for one.
constexpr async::Duration kSetUpLimit {30000};
// How long a start or an apply waits for the panel's hosts before it settles with the last ones
// found: a cold lookup must not hold the proxy's start.
constexpr async::Duration kHostsLimit {1500};

// Direct entries of the profiles folder (never anything under a "providers" path) and of the
// providers root: the candidates of the clean-up.
QStringList listStoreEntries(QString profilesDir, QString providersRoot)
{
    QStringList entries;
    const auto filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    if (QFileInfo::exists(profilesDir)) {
        for (const QFileInfo &entry : QDir(profilesDir).entryInfoList(filters)) {
            if (!entry.absoluteFilePath().contains(QLatin1String("providers"))) {
                entries.append(entry.absoluteFilePath());
            }
        }
    }
    if (QFileInfo::exists(providersRoot)) {
        for (const QFileInfo &entry : QDir(providersRoot).entryInfoList(filters)) {
            entries.append(entry.absoluteFilePath());
        }
    }
    return entries;
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

QString stepFailure(const std::exception_ptr &failure)
{
    const QString text = errorText(failure);
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// The core's answer to one request, or why it could not be had.
QCoro::Task<QString> answerOf(QCoro::Task<QString> request)
{
    QString refusal;
    try {
        refusal = co_await std::move(request);
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    co_return refusal;
}

QString coreWentText()
{
    return QStringLiteral("the core went");
}

// The file goes back to what the core was last handed.
void putBack(const QString &path, const std::optional<QByteArray> &before)
{
    try {
        if (before) {
            runtime::writeFileWhole(path, *before);
        } else {
            QFile::remove(path);
        }
    } catch (...) {
        // The next hand-over writes it again.
    }
}

} // namespace

struct CoreOwner::UserWanted {
    model::ClashConfig settings;
    viewstate::SetupState setupState;
    SetupExtras extras;
    model::UpdateParams live;
    // Full applies asked for up to this moment.
    std::uint64_t userAsked = 0;
};

// ---- import holds

CoreOwner::ImportHold::ImportHold(CoreOwner &owner)
    : m_alive(owner.m_alive)
    , m_owner(&owner)
{
    ++owner.m_imports;
}

CoreOwner::ImportHold::~ImportHold()
{
    const auto alive = m_alive.lock();
    if (!alive || !*alive) {
        return;
    }
    if (--m_owner->m_imports == 0 && m_owner->m_cleanUpAsked) {
        m_owner->settleLater();
    }
}

// ---- life

CoreOwner::CoreOwner(GlobalState &state)
    : m_state(state)
{
    m_state.coreEvents().addListener(this);
    m_state.coreService().setCoreSetUp(corelink::CoreSetUp::none);
}

CoreOwner::~CoreOwner()
{
    m_state.coreEvents().removeListener(this);
    close();
    *m_alive = false;
}

std::uint64_t CoreOwner::linkGeneration() const
{
    return m_state.coreService().linkGeneration();
}

qint64 CoreOwner::settingsPort() const
{
    return m_state.config().patchClashConfig.mixedPort;
}

bool CoreOwner::userProxyRuns() const
{
    return m_runs == Runs::user && m_listening && m_runPort == settingsPort();
}

std::optional<QString> CoreOwner::userProfile() const
{
    return m_runs == Runs::user && m_userTaken ? m_userTaken->setupState.profileId : std::nullopt;
}

bool CoreOwner::sameCore(std::uint64_t generation) const
{
    return !m_closed && m_core == Core::ready && m_coreGeneration == generation
        && m_state.coreController().isCompleted() && linkGeneration() == generation;
}

void CoreOwner::changed()
{
    const auto signal = std::exchange(m_change, std::make_shared<Signal>());
    signal->resolve(true);
}

void CoreOwner::showRunning()
{
    const bool running = userProxyRuns();
    if (running == m_shownRunning) {
        return;
    }
    m_shownRunning = running;
    m_state.setStartTime(
        running ? std::optional<QDateTime>(m_state.clock().currentDateTime()) : std::nullopt);
    if (m_runningListener) {
        m_runningListener(running);
    }
}

void CoreOwner::dropRunning()
{
    if (!std::exchange(m_wantRunning, false)) {
        return;
    }
    // A listener left on another port closes, and the route the panel needs may have the core.
    settleLater();
}

QCoro::Task<QString> CoreOwner::startCore()
{
    if (m_closed) {
        co_return QStringLiteral("The client is closing");
    }
    coreSettingUp();
    const auto alive = m_alive;
    QString failure;
    try {
        auto preloading = m_state.coreController().preload();
        failure = co_await preloading;
    } catch (...) {
        failure = stepFailure(std::current_exception());
    }
    if (*alive && !failure.isEmpty() && m_core == Core::settingUp) {
        coreGone();
    }
    co_return failure;
}

QCoro::Task<bool> CoreOwner::setUpCore(qint64 version)
{
    const auto alive = m_alive;
    auto &core = m_state.coreController();
    const std::uint64_t generation = linkGeneration();
    const auto ours = [this, alive, generation] {
        return *alive && !m_closed && m_state.coreController().isCompleted()
            && linkGeneration() == generation;
    };
    bool initialised = false;
    try {
        auto asking = core.isInit();
        initialised = co_await asking;
        if (ours() && !initialised) {
            auto initialising = core.init(version);
            initialised = co_await initialising;
        }
    } catch (...) {
        initialised = false;
    }
    if (!ours()) {
        co_return false;
    }
    if (!initialised) {
        m_state.services().print().log(
            QStringLiteral("The core did not initialise"), model::LogLevel::warning);
        coreGone();
        co_return false;
    }
    coreReady();
    co_return true;
}

QCoro::Task<void> CoreOwner::stopCore(bool comingBack)
{
    coreGone(comingBack);
    auto stopping = m_state.coreController().shutdown();
    co_await stopping;
}

QCoro::Task<void> CoreOwner::endLostCore()
{
    if (m_bringing || m_closed) {
        // The core a start brings is not the lost one.
        co_return;
    }
    auto stopping = m_state.coreController().shutdown();
    co_await stopping;
}

void CoreOwner::setStatus(model::CoreStatus status)
{
    m_state.root().runTimeStates().coreStatusProvider().set(status);
}

QCoro::Task<CoreOwner::BringUp> CoreOwner::bringUp()
{
    if (m_bringing) {
        const auto joining = m_bringing;
        co_return co_await joining->wait();
    }
    const auto alive = m_alive;
    const auto outcome = std::make_shared<Started>();
    m_bringing = outcome;
    BringUp result;
    try {
        auto bringing = bringUpAlone();
        result = co_await bringing;
    } catch (...) {
        result.why = stepFailure(std::current_exception());
    }
    if (*alive && m_bringing == outcome) {
        m_bringing.reset();
    }
    outcome->resolve(result);
    co_return result;
}

QCoro::Task<CoreOwner::BringUp> CoreOwner::bringUpAlone()
{
    const auto alive = m_alive;
    BringUp result;
    setStatus(model::CoreStatus::connecting);
    auto starting = startCore();
    const QString failure = co_await starting;
    if (!*alive || m_closed) {
        result.why = QStringLiteral("The client is closing");
        co_return result;
    }
    if (!failure.isEmpty()) {
        m_state.services().print().log(
            QStringLiteral("Connect core failed: ") + failure, model::LogLevel::warning);
        setStatus(model::CoreStatus::disconnected);
        if (m_hooks.startFailed) {
            m_hooks.startFailed(failure);
        }
        result.why = failure;
        result.told = true;
        auto stopping = stopCore(false);
        co_await stopping;
        co_return result;
    }
    const std::uint64_t generation = linkGeneration();
    if (!m_state.isService()) {
        co_await m_state.clock().sleep(kSettleAfterConnect);
        if (!*alive || m_closed) {
            result.why = QStringLiteral("The client is closing");
            co_return result;
        }
    }
    if (!m_state.coreController().isCompleted() || linkGeneration() != generation) {
        // It connected and went again before it took a request.
        setStatus(model::CoreStatus::disconnected);
        result.why = coreWentText();
        result.lost = true;
        co_return result;
    }
    setStatus(model::CoreStatus::connected);
    auto settingUp = setUpCore(m_state.appState().version);
    const bool ready = co_await settingUp;
    if (!*alive || m_closed) {
        result.why = QStringLiteral("The client is closing");
        co_return result;
    }
    if (!ready) {
        setStatus(model::CoreStatus::disconnected);
        result.why = m_state.coreController().isCompleted() ? QStringLiteral("The core did not initialise")
                                                            : coreWentText();
        result.lost = true;
        co_return result;
    }
    result.up = true;
    co_return result;
}

QCoro::Task<void> CoreOwner::afterSetUp()
{
    if (m_hooks.setUp) {
        auto settingUp = m_hooks.setUp();
        co_await settingUp;
        co_return;
    }
    auto settling = settle();
    co_await settling;
}

QCoro::Task<bool> CoreOwner::bringUpCore()
{
    if (m_closed) {
        co_return false;
    }
    if (m_core == Core::ready && m_state.coreController().isCompleted()) {
        co_return true;
    }
    if (m_bringing) {
        // Another start or a restart brings the core: this one is that one.
        const auto joining = m_bringing;
        const BringUp joined = co_await joining->wait();
        co_return joined.up;
    }
    const auto alive = m_alive;
    auto bringing = bringUp();
    const BringUp result = co_await bringing;
    if (!*alive) {
        co_return false;
    }
    if (!result.up) {
        if (result.lost) {
            lose(result.why, result.told, true);
        }
        co_return false;
    }
    auto settingUp = afterSetUp();
    co_await settingUp;
    co_return *alive &&m_core == Core::ready;
}

QCoro::Task<bool> CoreOwner::restartCore()
{
    if (m_closed) {
        co_return false;
    }
    if (m_restarting) {
        // Asked together with one under way: one core is started, and both hear how it went.
        const auto joining = m_restarting;
        const BringUp joined = co_await joining->wait();
        co_return joined.up;
    }
    const auto alive = m_alive;
    const auto outcome = std::make_shared<Started>();
    m_restarting = outcome;
    if (m_bringing) {
        // A start under way ends first (within its limits); then its core is replaced.
        const auto starting = m_bringing;
        co_await starting->wait();
        if (!*alive || m_closed) {
            if (*alive && m_restarting == outcome) {
                m_restarting.reset();
            }
            outcome->resolve(BringUp {});
            co_return false;
        }
    }
    // The wish to run is untouched: the new core opens the user's listener again.
    const bool runAgain = m_wantRunning;
    BringUp result;
    try {
        auto stopping = stopCore(true);
        co_await stopping;
        if (*alive && !m_closed) {
            if (m_hooks.ended) {
                m_hooks.ended();
            }
            auto bringing = bringUp();
            result = co_await bringing;
        }
    } catch (...) {
        result.why = stepFailure(std::current_exception());
    }
    if (*alive && m_restarting == outcome) {
        m_restarting.reset();
    }
    // A restart asked from here on starts another core: this one is up, or failed.
    outcome->resolve(result);
    if (!*alive || m_closed) {
        co_return false;
    }
    if (!result.up) {
        // The core lost while it came, or one that did not come at all: the reconnect policy
        // brings one back, or what needs a core hears at once that none is coming.
        lose(result.why.isEmpty() ? coreWentText() : result.why, result.told, true);
        co_return false;
    }
    auto settingUp = afterSetUp();
    co_await settingUp;
    if (!*alive || m_closed) {
        co_return false;
    }
    if (runAgain && userProxyRuns() && m_hooks.runsAgain) {
        auto pointing = m_hooks.runsAgain();
        co_await pointing;
    }
    co_return *alive &&m_core == Core::ready;
}

void CoreOwner::lose(const QString &why, bool told, bool endLink)
{
    if (m_closed) {
        return;
    }
    const auto linkLeft = [this] { return !m_bringing && m_state.coreController().isCompleted(); };
    if (endLink && linkLeft()) {
        // A start's core that went or did not initialise: its link ends here, so that its end,
        // heard later, is not a second loss.
        m_state.coreService().endLink();
    }
    const bool comingBack = m_lossListener && m_lossListener(why, told);
    if (!comingBack && linkLeft()) {
        // Nobody ends what is left of the lost core: what still asks it fails now.
        m_state.coreService().endLink();
    }
    if (!m_bringing) {
        coreGone(comingBack);
    }
}

void CoreOwner::onCrash(const QString &message)
{
    // Only the end of the link that is current counts: one the client ended itself (a stop, a
    // restart) was dropped before this was heard.
    if (m_closed || !m_state.coreController().isCompleted()) {
        return;
    }
    if (!m_bringing) {
        // The dead link stays until the lost core is ended (endLostCore); what asks meanwhile is
        // held by the link for the next core's set-up, or fails when none is coming.
        lose(message, false, false);
        return;
    }
    // The start that brings this core sees it go, and reports the loss itself, as what waited on
    // the link goes on.
    coreGone(true);
    m_state.coreService().endLink();
}

void CoreOwner::coreSettingUp()
{
    m_core = Core::settingUp;
    coreGoneState();
    tellLink(corelink::CoreSetUp::coming);
}

void CoreOwner::coreReady()
{
    if (m_closed) {
        return;
    }
    m_core = Core::ready;
    m_coreGeneration = linkGeneration();
    tellLink(corelink::CoreSetUp::ready);
    changed();
}

void CoreOwner::coreGone(bool comingBack)
{
    m_core = comingBack ? Core::comingBack : Core::absent;
    coreGoneState();
    tellLink(comingBack ? corelink::CoreSetUp::coming : corelink::CoreSetUp::none);
}

void CoreOwner::tellLink(corelink::CoreSetUp setUp)
{
    // Once closed, the owner said its last word; the link may already be going with the state.
    if (!m_closed) {
        m_state.coreService().setCoreSetUp(setUp);
    }
}

void CoreOwner::coreGoneState()
{
    m_runs = Runs::nothing;
    m_listening = false;
    m_runPort = 0;
    m_routeSent.reset();
    m_userTaken.reset();
    m_liveTaken.reset();
    m_keyed = false;
    showRunning();
    changed();
}

QCoro::Task<bool> CoreOwner::waitForCoreSetUp()
{
    if (m_core == Core::ready || m_closed || m_core == Core::absent) {
        // No core and none coming: what needs one fails now, not after a limit.
        co_return m_core == Core::ready && !m_closed;
    }
    // A core lost a moment ago is being brought back: what needs it waits for that, within a
    // limit, rather than reach the new one before its set-up.
    const auto alive = m_alive;
    auto waiting = waitWhile([this] { return m_core == Core::comingBack || m_core == Core::settingUp; });
    co_await waiting;
    co_return *alive && !m_closed && m_core == Core::ready;
}

QCoro::Task<bool> CoreOwner::waitWhile(std::function<bool()> condition)
{
    auto changes = [](CoreOwner *owner, std::shared_ptr<bool> alive,
                       std::function<bool()> holds) -> QCoro::Task<bool> {
        while (*alive && !owner->m_closed && holds()) {
            const auto signal = owner->m_change;
            co_await signal->wait();
        }
        co_return true;
    };
    auto waiting = async::withTimeout(
        m_state.clock(), changes(this, m_alive, std::move(condition)), kSetUpLimit, [] { return false; });
    co_return co_await waiting;
}

void CoreOwner::settleLater()
{
    async::detach([](CoreOwner *owner, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
        if (const auto held = alive.lock(); held && *held) {
            auto settling = owner->settle();
            co_await settling;
        }
    }(this, m_alive));
}

void CoreOwner::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    changed();
    m_state.coreService().setCoreSetUp(corelink::CoreSetUp::none);
    const Settled closed = Settled::closedOutcome();
    for (auto &[asked, outcome] : std::exchange(m_waiters, {})) {
        outcome->resolve(closed);
    }
    for (const Choice &choice : std::exchange(m_choices, {})) {
        choice.answer->resolve(QString());
    }
    for (auto &[path, answer] : std::exchange(m_deletions, {})) {
        answer->resolve(QStringLiteral("The client is closing"));
    }
}

QCoro::Task<bool> CoreOwner::endForExit()
{
    close();
    auto ending = m_state.coreController().destroy();
    co_return co_await ending;
}

void CoreOwner::startUpBegins()
{
    m_startingUp = true;
    if (m_core == Core::absent) {
        // The start-up brings a core: what needs one waits for it.
        m_core = Core::comingBack;
        tellLink(corelink::CoreSetUp::coming);
    }
}

void CoreOwner::startUpSettled()
{
    if (!std::exchange(m_startingUp, false)) {
        return;
    }
    changed();
    if (m_route) {
        // The route waited for the start-up; now it may have the core.
        settleLater();
    }
}

// ---- what is wanted

QCoro::Task<CoreOwner::Settled> CoreOwner::settle()
{
    if (m_closed) {
        co_return Settled::closedOutcome();
    }
    auto outcome = std::make_shared<Outcome>();
    m_waiters.emplace_back(++m_asked, outcome);
    if (!m_busy) {
        async::detach(run());
    }
    co_return co_await outcome->wait();
}

QCoro::Task<void> CoreOwner::resolveHosts()
{
    const PanelLink &panel = m_state.panel();
    if (m_closed || !panel.apiHosts || (panel.offlineMode && panel.offlineMode())) {
        co_return;
    }
    // The lookup keeps what it finds even when it comes after the limit: a late answer that
    // differs is carried by a settle of its own.
    auto lookup = [](CoreOwner *owner, std::weak_ptr<bool> alive,
                      QCoro::Task<QStringList> asking) -> QCoro::Task<bool> {
        std::optional<QStringList> found;
        try {
            found = co_await asking;
        } catch (...) {
            // The last hosts found stay.
        }
        const auto held = alive.lock();
        if (!held || !*held || !found || *found == owner->m_apiHosts) {
            co_return true;
        }
        owner->m_apiHosts = std::move(*found);
        if (owner->m_hostsLate) {
            owner->settleLater();
        }
        co_return true;
    };
    const auto alive = m_alive;
    m_hostsLate = false;
    auto bounded = async::withTimeout(
        m_state.clock(), lookup(this, m_alive, panel.apiHosts()), kHostsLimit, [] { return false; });
    const bool inTime = co_await bounded;
    if (*alive && !inTime) {
        m_hostsLate = true;
    }
}

QCoro::Task<CoreOwner::Settled> CoreOwner::wantRunning(bool running)
{
    m_wantRunning = running;
    if (!running) {
        // A stop never waits for the panel's hosts.
        return settle();
    }
    // A start tries again what the core refused before.
    m_liveRefused.reset();
    return settleWithHosts();
}

QCoro::Task<CoreOwner::Settled> CoreOwner::applyUser()
{
    ++m_userAsked;
    return settleWithHosts();
}

QCoro::Task<CoreOwner::Settled> CoreOwner::settleWithHosts()
{
    const auto alive = m_alive;
    auto resolving = resolveHosts();
    co_await resolving;
    if (!*alive) {
        co_return Settled::closedOutcome();
    }
    auto settling = settle();
    co_return co_await settling;
}

QCoro::Task<CoreOwner::Settled> CoreOwner::applyLive()
{
    return settle();
}

QCoro::Task<bool> CoreOwner::wantRoute(std::optional<panel::RouteConfig> config)
{
    const auto alive = m_alive;
    const bool wanted = config.has_value();
    const std::optional<panel::RouteConfig> asked = config;
    m_route = std::move(config);
    if (wanted && m_startingUp && !m_closed) {
        // Until the start-up has settled whether the user's proxy runs, the route waits, within
        // the limit of a core's set-up.
        auto waiting = waitWhile([this] { return m_startingUp; });
        co_await waiting;
        if (!*alive) {
            co_return false;
        }
    }
    auto settling = settle();
    co_await settling;
    // Called off or replaced meanwhile, it is not what runs, even for the moment it did.
    if (!*alive || !wanted) {
        co_return false;
    }
    co_return routeRuns() && m_route == asked;
}

QCoro::Task<QString> CoreOwner::chooseProxy(model::ChangeProxyParams params, QString profileId)
{
    if (m_closed) {
        co_return QString();
    }
    auto answer = std::make_shared<Answer>();
    m_choices.push_back(Choice {std::move(params), std::move(profileId), answer});
    auto settling = settle();
    co_await settling;
    co_return co_await answer->wait();
}

QCoro::Task<QString> CoreOwner::deleteCoreFile(QString path)
{
    if (m_closed) {
        co_return QStringLiteral("The client is closing");
    }
    auto answer = std::make_shared<Answer>();
    m_deletions.emplace_back(std::move(path), answer);
    auto settling = settle();
    co_await settling;
    co_return co_await answer->wait();
}

void CoreOwner::cleanUpStore()
{
    m_cleanUpAsked = true;
}

// ---- settling

QCoro::Task<void> CoreOwner::run()
{
    m_busy = true;
    const auto alive = m_alive;
    for (;;) {
        if (m_waiters.empty()) {
            // Between settles, the clean-up: it gives way to any road asked meanwhile.
            if (!m_cleanUpAsked || m_imports > 0 || m_closed || m_core != Core::ready) {
                break;
            }
            auto cleaning = cleanUp();
            co_await cleaning;
            if (!*alive) {
                co_return;
            }
            if (m_waiters.empty()) {
                break;
            }
            continue;
        }
        const std::uint64_t covering = m_asked;
        Settled result;
        if (m_closed) {
            result.noCore = true;
        } else {
            auto passing = pass();
            result = co_await passing;
            if (!*alive) {
                co_return;
            }
        }
        auto asides = sendAsides();
        co_await asides;
        if (!*alive) {
            co_return;
        }
        std::vector<std::shared_ptr<Outcome>> done;
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            if (it->first <= covering) {
                done.push_back(std::move(it->second));
                it = m_waiters.erase(it);
            } else {
                ++it;
            }
        }
        // Waiters resume inside resolve, and may ask again: the loop covers them.
        for (const auto &outcome : done) {
            outcome->resolve(result);
            if (!*alive) {
                co_return;
            }
        }
    }
    m_busy = false;
}

CoreOwner::UserWanted CoreOwner::takeWanted() const
{
    const model::Config &config = m_state.config();
    const bool realTun = m_state.appState().realTunEnable;
    UserWanted wanted;
    wanted.settings = config.patchClashConfig;
    wanted.settings.tun.enable = realTun;
    wanted.setupState = m_state.getSetupState(config.currentProfileId.value_or(QString()));
    const PanelLink &panel = m_state.panel();
    if (panel.campusHosts) {
        wanted.extras.campusHosts = panel.campusHosts();
    }
    if (!(panel.offlineMode && panel.offlineMode())) {
        wanted.extras.apiHosts = m_apiHosts;
    }
    wanted.extras.forceApiProxy = panel.apiNeedsProxy && panel.apiNeedsProxy();
    wanted.live = m_state.configViews().updateParamsProvider()->value();
    wanted.live.tun.enable = realTun;
    wanted.userAsked = m_userAsked;
    return wanted;
}

bool CoreOwner::needsUser(const UserWanted &wanted) const
{
    return m_runs != Runs::user || !m_userTaken || m_userSent < wanted.userAsked
        || wanted.setupState.needSetup(m_userTaken->setupState) || !(wanted.extras == m_userTaken->extras);
}

bool CoreOwner::needsLive(const UserWanted &wanted) const
{
    return m_runs == Runs::user && m_liveTaken != wanted.live && m_liveRefused != wanted.live;
}

QCoro::Task<CoreOwner::Settled> CoreOwner::pass()
{
    Settled result;
    const auto alive = m_alive;
    if ((m_core == Core::settingUp || m_core == Core::comingBack) && !m_closed) {
        // A core on its way (a restart's, a reconnect's, the start-up's) is what this pass
        // settles on, within the limit of a set-up: a road asked meanwhile, such as the panel's
        // route coming back after the user's proxy stopped, is carried rather than refused.
        auto waiting = waitWhile([this] { return m_core == Core::settingUp || m_core == Core::comingBack; });
        co_await waiting;
        if (!*alive) {
            co_return result;
        }
    }
    const std::uint64_t generation = m_coreGeneration;
    if (!sameCore(generation)) {
        result.noCore = true;
        co_return result;
    }
    auto &core = m_state.coreController();
    if (m_wantRunning && !model::getProfile(m_state.config().profiles, m_state.config().currentProfileId)) {
        // Without a profile the user's configuration is empty and opens no port: there is nothing
        // to run, whichever road asked (a start that waited for a core while the profile went, a
        // bring-back), and the wish goes as the deletion's stop takes it.
        m_wantRunning = false;
    }
    const bool routeTarget = !m_wantRunning && m_route.has_value() && !m_startingUp;
    const Runs target = routeTarget ? Runs::route : Runs::user;
    const bool listen = m_wantRunning || routeTarget;
    // What is wanted of the user's configuration, taken in one step: whatever changes from here
    // on differs from what this pass hands over, and the next pass carries it.
    UserWanted wanted = takeWanted();
    // The port this pass puts the user's listener on: a port asked for meanwhile is the next
    // pass's, and no failure of this one.
    const qint64 passPort = wanted.settings.mixedPort;

    // 1. A listener that is not the target's closes first, so that no port of the user's is open
    // while the proxy is not wanted, and the route's port never carries the user's configuration.
    if (m_listening && (!listen || m_runs != target)) {
        auto stopping = core.stopListener();
        const bool stopped = co_await stopping;
        if (!*alive) {
            co_return result;
        }
        if (!sameCore(generation)) {
            result.noCore = true;
            co_return result;
        }
        if (!stopped) {
            // The listener may still be open: nothing is handed over beside it.
            (m_runs == Runs::route ? result.routeError : result.userError)
                = QStringLiteral("The core did not close its listener");
            co_return result;
        }
        m_listening = false;
        showRunning();
    }

    // 2. The configuration.
    if (target == Runs::route) {
        if (m_runs != Runs::route || m_routeSent != m_route) {
            auto sending = sendRoute(*m_route, generation);
            result.routeError = co_await sending;
        }
    } else if (needsUser(wanted)) {
        auto sending = sendUser(std::move(wanted), generation);
        result.userError = co_await sending;
    } else if (needsLive(wanted)) {
        auto sending = sendLive(std::move(wanted), generation);
        result.liveError = co_await sending;
    }
    if (!*alive) {
        co_return result;
    }
    if (!sameCore(generation)) {
        // What the core said, if it said anything, was not about this hand-over.
        Settled gone;
        gone.noCore = true;
        co_return gone;
    }
    if (!result.routeError.isEmpty()) {
        m_state.services().print().log(
            QStringLiteral("Fallback route refused by the core: ") + result.routeError,
            model::LogLevel::warning);
    }
    const bool userListener = target == Runs::user && listen;
    if (!result.routeError.isEmpty() || !result.userError.isEmpty() || !result.liveError.isEmpty()) {
        if (userListener && m_listening && m_runPort != passPort) {
            // The core kept its listener on the port it had: the proxy is not where the settings
            // say, and does not run as shown.
            dropRunning();
        }
        showRunning();
        co_return result;
    }

    // 3. The target's listener, on the port the settings name.
    if (userListener && m_runPort != passPort) {
        result.listenFailed = true;
        dropRunning();
    } else if (listen && !m_listening) {
        auto opening = core.startListener();
        const bool opened = co_await opening;
        if (!*alive) {
            co_return result;
        }
        if (!sameCore(generation)) {
            result.noCore = true;
            co_return result;
        }
        m_listening = opened;
        if (!opened && target == Runs::user) {
            result.listenFailed = true;
            dropRunning();
        } else if (!opened) {
            result.routeListenFailed = true;
        }
    }
    showRunning();
    co_return result;
}

QCoro::Task<QString> CoreOwner::sendUser(UserWanted wanted, std::uint64_t generation)
{
    const auto alive = m_alive;
    const bool controllerOpen = wanted.settings.externalController == model::ExternalControllerStatus::open;
    // Recorded before the apply, so that changes arriving meanwhile are compared with what is
    // being applied; taken back when the apply fails, so that the next check tries it again.
    const auto previous = m_state.lastSetupState();
    m_state.setLastSetupState(wanted.setupState);
    const QString path = m_state.runtimeConfigPath();
    const std::optional<QByteArray> before = readWhole(path);
    QString refusal;
    try {
        auto applying = m_state.setupConfig(wanted.settings, wanted.setupState, wanted.extras,
            [this, alive, generation] { return *alive && sameCore(generation); });
        refusal = co_await applying;
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    if (!*alive) {
        co_return refusal;
    }
    if (refusal.isEmpty() && !sameCore(generation)) {
        // An answer that no longer comes from the core this hand-over was for.
        refusal = coreWentText();
    }
    if (!refusal.isEmpty()) {
        if (m_state.lastSetupState() == wanted.setupState) {
            m_state.setLastSetupState(previous);
        }
        putBack(path, before);
        co_return refusal;
    }
    m_runs = Runs::user;
    m_runPort = wanted.settings.mixedPort;
    ++m_userEpoch;
    m_userSent = wanted.userAsked;
    m_liveTaken = wanted.live;
    m_liveRefused.reset();
    m_routeSent.reset();
    // Without a profile the core gets an empty configuration, which carries no secret.
    m_keyed = controllerOpen && !wanted.setupState.profileId.value_or(QString()).isEmpty();
    m_userTaken = std::make_unique<UserWanted>(std::move(wanted));
    co_return QString();
}

QCoro::Task<QString> CoreOwner::sendLive(UserWanted wanted, std::uint64_t generation)
{
    const model::UpdateParams params = wanted.live;
    const bool controllerOpen = params.externalController == model::ExternalControllerStatus::open;
    if (controllerOpen && !m_keyed) {
        // The live update has no key for the controller's secret: opening it that way would
        // leave it open to every local process. The full hand-over opens it with the secret.
        auto sending = sendUser(std::move(wanted), generation);
        co_return co_await sending;
    }
    const auto alive = m_alive;
    QString refusal;
    try {
        auto updating = m_state.coreController().updateConfig(params);
        refusal = co_await updating;
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    if (!*alive) {
        co_return refusal;
    }
    if (!sameCore(generation)) {
        co_return refusal.isEmpty() ? coreWentText() : refusal;
    }
    if (!refusal.isEmpty()) {
        // Not sent again until what is wanted changes, or a start asks for it.
        m_liveRefused = params;
        co_return refusal;
    }
    m_liveTaken = params;
    m_liveRefused.reset();
    // The core moves its listener with the port.
    m_runPort = params.mixedPort;
    if (!controllerOpen) {
        m_keyed = false;
    }
    co_return QString();
}

QCoro::Task<QString> CoreOwner::sendRoute(panel::RouteConfig config, std::uint64_t generation)
{
    const auto alive = m_alive;
    if (!sameCore(generation)) {
        co_return coreWentText();
    }
    const QString path = m_state.runtimeConfigPath();
    const std::optional<QByteArray> before = readWhole(path);
    QString refusal;
    try {
        runtime::writeFileWhole(path, config.yaml);
        auto setup
            = m_state.coreController().setupConfig(model::SetupParams {model::TextMap {}, config.testUrl});
        refusal = co_await setup;
    } catch (...) {
        refusal = stepFailure(std::current_exception());
    }
    if (!*alive) {
        co_return refusal;
    }
    if (refusal.isEmpty() && !sameCore(generation)) {
        refusal = coreWentText();
    }
    if (!refusal.isEmpty()) {
        // The core runs what it ran: the file goes back to that.
        putBack(path, before);
        co_return refusal;
    }
    m_runs = Runs::route;
    m_runPort = 0;
    m_routeSent = std::move(config);
    m_userTaken.reset();
    m_liveTaken.reset();
    m_keyed = false;
    // The core no longer runs what was applied last: the user's next hand-over is never skipped.
    m_state.setLastSetupState(std::nullopt);
    co_return QString();
}

QCoro::Task<void> CoreOwner::sendAsides()
{
    const auto alive = m_alive;
    const std::uint64_t generation = m_coreGeneration;
    for (auto &[params, profileId, answer] : std::exchange(m_choices, {})) {
        if (!sameCore(generation) || profileId.isEmpty() || userProfile() != profileId) {
            // The stored choice goes with the next hand-over of the user's configuration.
            answer->resolve(QString());
            continue;
        }
        auto changing = answerOf(m_state.coreController().changeProxy(params));
        const QString refusal = co_await changing;
        if (!*alive) {
            co_return;
        }
        answer->resolve(refusal);
    }
    for (auto &[path, answer] : std::exchange(m_deletions, {})) {
        if (!sameCore(generation)) {
            answer->resolve(QStringLiteral("The core is not running"));
            continue;
        }
        auto deleting = answerOf(m_state.coreController().deleteFile(path));
        const QString refusal = co_await deleting;
        if (!*alive) {
            co_return;
        }
        answer->resolve(refusal);
    }
}

QCoro::Task<void> CoreOwner::cleanUp()
{
    m_cleanUpAsked = false;
    const auto alive = m_alive;
    const std::uint64_t generation = m_coreGeneration;
    // A file written after the clean-up began belongs to something under way.
    if (!m_cleanUpBegan) {
        m_cleanUpBegan = QDateTime::currentDateTimeUtc();
    }
    const QDateTime began = *m_cleanUpBegan;
    const auto &paths = m_state.services().paths();
    auto listing = async::runOnWorker(listStoreEntries, paths.profilesPath(), paths.getProvidersRootPath());
    const QStringList entries = co_await listing;
    if (!*alive) {
        co_return;
    }
    for (const QString &entry : entries) {
        if (m_imports > 0 || !sameCore(generation) || !m_waiters.empty()) {
            // Between imports, never beside one, and never ahead of a road asked meanwhile: the
            // rest waits for the next settle.
            m_cleanUpAsked = true;
            co_return;
        }
        // Decided now, from the profiles that exist now.
        const model::Config &config = m_state.config();
        const QString id = QFileInfo(entry).completeBaseName();
        const bool owned = std::any_of(config.profiles.begin(), config.profiles.end(),
                               [&](const model::Profile &profile) { return profile.id == id; })
            || config.currentProfileId == id;
        const QFileInfo info(entry);
        if (owned || !info.exists() || info.lastModified().toUTC() >= began) {
            continue;
        }
        auto deleting = m_state.coreController().deleteFile(entry);
        const QString answer = co_await deleting;
        if (!*alive) {
            co_return;
        }
        if (!answer.isEmpty()) {
            m_state.services().print().log(
                QStringLiteral("Profile clean-up stopped: ") + answer, model::LogLevel::warning);
            co_return;
        }
    }
}

} // namespace vantrel::app
