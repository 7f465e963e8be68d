#pragma once

#include "async/detail/SharedOutcome.h"
#include "corelink/CoreEvents.h"
#include "model/CoreLinkRecords.h"
#include "panel/routing/RouteCore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::corelink {
enum class CoreSetUp;
} // namespace vantrel::corelink

namespace vantrel::app {

class GlobalState;

// The one place that changes what the core runs.
//
// It holds what is wanted: whether the user wants the proxy running; the user's configuration,
// taken in one step as one value (settings, setup state, live parameters and the panel's extras,
// with a count of full applies asked for); whether the panel needs its fallback route, with the
// route's configuration. And what is, only as the same core answered it: which configuration the
// core runs (the user's, the route's, or none yet) with the value that was handed over, whether
// its listener is open and on which port, and whether the core is set up. Silence from the core
// is a refusal. config.yaml always holds what the core was last handed: it is written only for
// the core that was checked, and put back when that core did not take it.
//
// The core's life is its own too. It starts a core and sets it up (bringUpCore), restarts it
// (restartCore: the core chip, TUN's authorisation, a crash's reconnect) and stops it (stopCore),
// and it sees the link end itself: a core that went without the client ending it is lost, and
// the reconnect policy it tells (the core manager) says whether one comes back. So what it knows
// of the core follows from what it did and saw, never from calls that must come in pairs. One
// start runs at a time: a start asked while a core is being brought joins that one, a restart
// asked while a restart brings its core joins it, and one asked during a plain start follows it.
// A restart keeps the wish to run; the new core opens the user's listener again, or the wish
// drops and the user is told once, as a failed start does: whatever kept the proxy from running
// (a refused or unsent hand-over, a profile's missing file, a taken port). A reconnect that gives
// up drops the wish too: no core runs it. A core lost while a
// start or restart brings it up is reported by that start as lost, so that it is brought back or
// the failure told, never nothing. The exit ends the core through the owner's last step, which
// closes the owner first.
// Every road only changes what is wanted and asks it to settle: start and stop (the button, the
// tray, hotkeys, auto-run, sign-out), a full apply, a light update or live setting, a proxy
// choice, the route's start, refresh and stop, the core's set-up, crash and restart, exit, and
// the start-up clean-up.
// The panel's hosts are resolved, within a short limit, before a settle that may need them, so
// that no settle waits on a lookup. One settle runs at a time. A settle picks one target: the
// user's configuration with its listener when the user wants the proxy running; else, when the
// panel needs the route, the route's configuration on its own port; else the user's
// configuration with no listener. It moves there in order (close the listener, hand over what
// differs from what was handed over, open the listener), checking each answer; a refused step
// stops the settle, leaves what is as the core reports it, and is reported to the road that
// asked. The user's proxy runs, as shown, only while its configuration runs with its listener on
// the settings' port: when the listener cannot be there (its port is taken, a port change was
// refused), the listener closes and the wish to run is dropped, as a failed start drops it; a
// refused live change is not sent again until what is wanted changes or a start asks again.
// A proxy choice goes after a settle, only to a core that runs the user's configuration (the
// stored choice goes with the next hand-over otherwise); a deletion of what the core owns goes
// after a settle too, its answer checked. The start-up clean-up runs between settles, one file at
// a time, and gives way to any road asked meanwhile. Every wait has its limit: a core's set-up,
// the panel's hosts; with no core and none coming, what needs one hears so at once.
class CoreOwner final : public panel::RouteCore, public corelink::CoreEventListener {
public:
    enum class Runs { nothing, user, route };

    // What the client does around the core's life; the order and the decisions are the owner's.
    struct LifeHooks {
        // A core could not be started, in the core's or the system's words.
        std::function<void(const QString &why)> startFailed;
        // A new core is set up: the client hands it the user's configuration and reads back what
        // it runs. Gives why the hand-over failed when no road has told it yet, else empty; the
        // owner tells it. Without it the owner settles on what is wanted itself.
        std::function<QCoro::Task<QString>()> setUp;
        // A restart ended the old core: what was measured of it is stale.
        std::function<void()> ended;
        // A restart's new core runs the user's proxy again: the system proxy points at it again.
        std::function<QCoro::Task<void>()> runsAgain;
    };

    // What a settle met on its way; all empty when it reached its target.
    struct Settled {
        // Building, writing or handing over the user's configuration failed: the core's words.
        QString userError;
        // The core refused the live settings.
        QString liveError;
        // The core refused the route's configuration.
        QString routeError;
        // The user's listener did not open (its port is taken): the wish to run is dropped.
        bool listenFailed = false;
        // The route's listener did not open (its own port is taken).
        bool routeListenFailed = false;
        // No core to settle on: none started, or it went while the settle ran.
        bool noCore = false;
        // A stop was asked after this start: the start is not what failed.
        bool overtaken = false;
        // Shared by every road that heard the same failing pass, so that it is told once.
        std::shared_ptr<bool> told;

        // True for the first road that asks to tell this failure; the others stay silent.
        bool claimTelling() const
        {
            if (!told || *told) {
                return false;
            }
            *told = true;
            return true;
        }

        // What a road hears once the owner has closed, or went while it waited.
        static Settled closedOutcome()
        {
            Settled closed;
            closed.noCore = true;
            return closed;
        }

        bool ok() const
        {
            return userError.isEmpty() && liveError.isEmpty() && routeError.isEmpty() && !listenFailed
                && !routeListenFailed && !noCore;
        }
    };

    explicit CoreOwner(GlobalState &state);
    CoreOwner(const CoreOwner &) = delete;
    CoreOwner &operator=(const CoreOwner &) = delete;
    ~CoreOwner() override;

    // Called as the user's proxy starts or stops running as shown (its configuration runs with
    // its listener open on the settings' port), once per change.
    void setRunningListener(std::function<void(bool running)> listener)
    {
        m_runningListener = std::move(listener);
    }
    void setLifeHooks(LifeHooks hooks) { m_hooks = std::move(hooks); }
    // Told when the core went without the client ending it (a crash, a restart's new core that
    // never came or went at once), with why and whether the user was told already; answers
    // whether a core will be brought back, so that what needs one waits for it or fails at once.
    void setLossListener(std::function<bool(const QString &why, bool told)> listener)
    {
        m_lossListener = std::move(listener);
    }

    // --- What is wanted
    // A start resolves the panel's hosts first (bounded), and wants the proxy running only as its
    // settle is queued; a pass covers every settle queued before it reads what is wanted, so the
    // pass that meets the start's wish answers the start. A stop asked after it overtakes it. A
    // stop never waits for the hosts.
    QCoro::Task<Settled> wantRunning(bool running);
    // Only changes what is wanted; the next settle carries it.
    void askUserConfig() { ++m_userAsked; }
    bool runningWanted() const { return m_wantRunning; }
    // The user's configuration is handed to the core again once it is the target.
    QCoro::Task<Settled> applyUser();
    // The live settings go to the core, when the user's configuration is what it runs and they
    // differ from what it was handed.
    QCoro::Task<Settled> applyLive();
    QCoro::Task<Settled> settle();
    QCoro::Task<bool> wantRoute(std::optional<panel::RouteConfig> config) override;
    // A proxy chosen in a group of a profile goes with a settle, to the core once it runs that
    // profile's configuration, whichever hand-over brought it there (one under way as
    // the choice was made took the choices stored before it); while the core runs another
    // profile's, the route's or nothing, the stored choice goes with the next hand-over. The
    // core's refusal, else empty.
    QCoro::Task<QString> chooseProxy(model::ChangeProxyParams params, QString profileId);
    // A file or folder that the core owns (a profile's providers) goes with a settle. The core's
    // refusal, or why there was no core to ask; empty once it is deleted.
    QCoro::Task<QString> deleteCoreFile(QString path);

    // The client's start-up decides whether the user's proxy runs; a route asked for meanwhile
    // waits for that, so that it never takes the core from a proxy about to start.
    void startUpBegins();
    void startUpSettled();

    // The profile files and provider folders that no profile owns go, once the core is set up
    // and no import is under way. Asked once, at start.
    void cleanUpStore();
    // Held by an import from its download to the profile's record: the clean-up waits for it.
    class ImportHold final {
    public:
        explicit ImportHold(CoreOwner &owner);
        ImportHold(const ImportHold &) = delete;
        ImportHold &operator=(const ImportHold &) = delete;
        ~ImportHold();

    private:
        std::weak_ptr<bool> m_alive;
        CoreOwner *m_owner;
    };
    std::unique_ptr<ImportHold> holdImport() { return std::make_unique<ImportHold>(*this); }

    // --- The core's life, as the owner's own steps: each reports what it met, and the state of
    // the core follows from it.
    // Starts a core when none is connected, sets it up and settles on what is wanted: true once a
    // core is set up. A start asked while another brings a core joins that one.
    QCoro::Task<bool> bringUpCore();
    // Ends the core and brings a new one up; the user's wish to run survives it. Asked while a
    // restart still brings its core, it joins that restart: one core is started. True once the
    // new core is set up.
    QCoro::Task<bool> restartCore();
    // A restart is under way, from the old core's end until the new one is set up or failed.
    bool restarting() const { return m_restarting != nullptr; }
    // Ends what is left of a lost core before the next one comes, unless a start already brings
    // a new one.
    QCoro::Task<void> endLostCore();

    // The link, as the owner sees it: the core went (its socket ended) without the client
    // ending it.
    void onCrash(const QString &message) override;
    void onLog(const model::Log &) override { }
    void onDelay(const model::Delay &) override { }
    void onRequest(const model::TrackerInfo &) override { }
    void onLoaded(const QString &) override { }

    // No core is set up and none is coming.
    bool noCoreComing() const { return m_core == Core::absent; }
    // True once a core is set up; false at once when there is none and none is coming, and
    // after a limit when one does not come.
    QCoro::Task<bool> waitForCoreSetUp();
    // The exit: no step after this one, and every wait ends.
    void close();
    // The exit's last step: closes this owner, then ends the core and its link for good. False
    // when the core's end failed.
    QCoro::Task<bool> endForExit();
    bool closed() const override { return m_closed; }

    // --- What is
    Runs runs() const { return m_runs; }
    bool coreIsReady() const { return m_core == Core::ready; }
    // No settle runs or waits.
    bool idle() const { return !m_busy && m_waiters.empty(); }
    bool routeRuns() const override { return m_runs == Runs::route && m_listening; }
    bool userProxyRuns() const override;
    // Moves on with every user configuration the core takes, and when it takes another: what is
    // read from the core (groups, providers) counts only when this did not move meanwhile.
    std::uint64_t userEpoch() const { return m_runs == Runs::user ? m_userEpoch : 0; }
    // The profile of the user's configuration that the core runs; none while it runs another.
    std::optional<QString> userProfile() const;
    // The core was handed the controller's secret with the user's configuration.
    bool controllerKeyed() const { return m_keyed; }

private:
    // The service entry drives the steps of the core's life one by one; so do the owner's tests.
    friend class GlobalState;
    friend struct CoreOwnerStepsAccess;

    enum class Core { absent, comingBack, settingUp, ready };
    // How a start ended.
    struct BringUp {
        bool up = false;
        // Why not; `told` when the user heard it already.
        QString why;
        bool told = false;
        // The core connected and went (or did not initialise): a loss, not a failed start.
        bool lost = false;
    };
    using Started = async::detail::SharedOutcome<BringUp>;

    // Start and set-up, once at a time: a second ask joins the one under way.
    QCoro::Task<BringUp> bringUp();
    QCoro::Task<BringUp> bringUpAlone();
    // Starts a core and waits for it to connect back (within the link's limit): empty once it
    // did, else why not; without it no core is set up.
    QCoro::Task<QString> startCore();
    // Initialises the connected core: true once it is set up and the settles may use it. A core
    // that went meanwhile belongs to whoever brought the next one.
    QCoro::Task<bool> setUpCore(qint64 version);
    // Ends the core; `comingBack` when a start follows at once.
    QCoro::Task<void> stopCore(bool comingBack);
    // After a set-up: the client's own steps, else a settle on what is wanted. Why the user's
    // configuration did not go over, when nobody has told it yet.
    QCoro::Task<QString> afterSetUp();
    // A core brought up or back is set up: a wish to run that it does not run (and that no road
    // changed meanwhile) is dropped as a failed start drops it, and the failure is told once.
    QCoro::Task<void> endBringUp(bool runAgain, std::uint64_t wishes);
    void tell(const QString &why);
    // The core went without the client ending it: the reconnect policy hears of it. `endLink`:
    // its link ends now (a start's core); else it stays until the lost core is ended, unless no
    // core is coming.
    void lose(const QString &why, bool told, bool endLink);
    void setStatus(model::CoreStatus status);
    // What the link holds requests for: nothing more once the owner has closed.
    void tellLink(corelink::CoreSetUp setUp);
    void coreSettingUp();
    void coreReady();
    // `comingBack`: a start follows, so what needs a core waits for it, within the limit,
    // instead of failing at once.
    void coreGone(bool comingBack = false);
    // The user's configuration as wanted at one moment; defined beside the steps.
    struct UserWanted;
    using Outcome = async::detail::SharedOutcome<Settled>;
    using Signal = async::detail::SharedOutcome<bool>;
    using Answer = async::detail::SharedOutcome<QString>;

    QCoro::Task<void> run();
    // Looks the panel's hosts up (bounded) before a settle that may hand them over.
    QCoro::Task<Settled> settleWithHosts();
    QCoro::Task<Settled> pass();
    UserWanted takeWanted() const;
    bool needsUser(const UserWanted &wanted) const;
    bool needsLive(const UserWanted &wanted) const;
    QCoro::Task<QString> sendUser(UserWanted wanted, std::uint64_t generation);
    QCoro::Task<QString> sendLive(UserWanted wanted, std::uint64_t generation);
    QCoro::Task<QString> sendRoute(panel::RouteConfig config, std::uint64_t generation);
    // Deletes what no profile owns, one file at a time, until a road asks for a settle.
    QCoro::Task<void> cleanUp();
    // After a pass: the proxy choices and deletions asked before it, each answered.
    QCoro::Task<void> sendAsides();
    // The panel's API hosts for the next hand-over, looked up within a short limit; the last
    // ones found stay when the lookup fails or is late.
    QCoro::Task<void> resolveHosts();
    // The core this settle began with is still there and nothing closed meanwhile.
    bool sameCore(std::uint64_t generation) const;
    void changed();
    // Until `condition` no longer holds, the owner closes or a set-up's limit passes; checked
    // again at each change of the core or the start-up. False when the limit passed.
    QCoro::Task<bool> waitWhile(std::function<bool()> condition);
    // A settle that nobody waits for, started only while this owner lives.
    void settleLater();
    void showRunning();
    // The user's listener cannot be on the settings' port: the wish to run goes, and a route
    // the panel needs may have the core; unless a start or stop was asked since `wishes`, the
    // count of asks the pass began with.
    void dropRunning(std::uint64_t wishes);
    // A new or lost core runs nothing and listens nowhere.
    void coreGoneState();
    std::uint64_t linkGeneration() const;
    qint64 settingsPort() const;

    GlobalState &m_state;
    std::function<void(bool)> m_runningListener;
    LifeHooks m_hooks;
    std::function<bool(const QString &, bool)> m_lossListener;
    std::shared_ptr<Started> m_bringing;
    std::shared_ptr<Started> m_restarting;

    // Wanted.
    bool m_wantRunning = false;
    // Starts and stops asked, and stops alone: a start knows whether one came after it.
    std::uint64_t m_wishes = 0;
    std::uint64_t m_stops = 0;
    std::optional<panel::RouteConfig> m_route;
    std::uint64_t m_userAsked = 0;
    bool m_cleanUpAsked = false;
    std::optional<QDateTime> m_cleanUpBegan;
    struct Choice {
        model::ChangeProxyParams params;
        // The profile the choice was made in: another profile's configuration may have a group
        // of the same name, whose choice is that profile's own.
        QString profileId;
        std::shared_ptr<Answer> answer;
    };
    std::vector<Choice> m_choices;
    std::vector<std::pair<QString, std::shared_ptr<Answer>>> m_deletions;
    int m_imports = 0;
    QStringList m_apiHosts;
    // The last lookup of the hosts outran its limit: its answer is carried when it comes.
    bool m_hostsLate = false;
    // Lookups begun, and the newest whose answer was kept: an older answer never replaces it.
    std::uint64_t m_hostsAsked = 0;
    std::uint64_t m_hostsKept = 0;

    // Is.
    Core m_core = Core::absent;
    std::uint64_t m_coreGeneration = 0;
    Runs m_runs = Runs::nothing;
    bool m_listening = false;
    // The mixed port of the configuration the core runs, which its listener opens.
    qint64 m_runPort = 0;
    std::optional<panel::RouteConfig> m_routeSent;
    std::uint64_t m_userSent = 0;
    // What the core took last of the user's configuration, and the live parameters it refused.
    std::unique_ptr<UserWanted> m_userTaken;
    std::optional<model::UpdateParams> m_liveTaken;
    std::optional<model::UpdateParams> m_liveRefused;
    std::uint64_t m_userEpoch = 0;
    bool m_keyed = false;
    bool m_shownRunning = false;
    bool m_startingUp = false;
    bool m_closed = false;

    // The failures of the user's proxy that passes met on the core set up last, each with whether a
    // road told it: a bring-back tells its failure once, whichever road's pass met it first.
    struct Failure {
        std::shared_ptr<bool> told;
        QString why;
    };
    void noteFailure(const Settled &settled);
    std::uint64_t m_failuresCore = 0;
    std::vector<Failure> m_failures;

    // Settles asked for and covered, and who waits for which.
    std::uint64_t m_asked = 0;
    bool m_busy = false;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Outcome>>> m_waiters;
    // Resolved and replaced whenever the core or the start-up changes.
    std::shared_ptr<Signal> m_change = std::make_shared<Signal>();
    // Outlives this object for the coroutines that wake up after it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel::app
