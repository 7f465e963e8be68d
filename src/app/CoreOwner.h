#pragma once

#include "async/detail/SharedOutcome.h"
#include "panel/routing/RouteCore.h"

#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::app {

class GlobalState;

// The one place that changes what the core runs.
//
// It holds what is wanted: whether the user wants the proxy running; the user's configuration
// (a full apply asked for, live settings changed since the last one sent); whether the panel needs
// its fallback route, with the route's configuration. And what is: which configuration the core
// runs (the user's, the route's, or none yet), whether its listener is open, and whether the core
// is set up. config.yaml always holds what the core was last handed.
//
// Every road only changes what is wanted and asks it to settle: start and stop (the button, the
// tray, hotkeys, auto-run, sign-out), a full apply, a light update or live setting, the route's
// start, refresh and stop, the core's set-up, crash and restart, exit, and the start-up clean-up.
// One settle runs at a time. A settle picks one target: the user's configuration with its
// listener when the user wants the proxy running; else, when the panel needs the route, the
// route's configuration on its own port; else the user's configuration with no listener. It moves
// there in order (close the listener, hand over the configuration, open the listener), checking
// each answer; a refused step stops the settle, leaves what is as the core reports it, and is
// reported to the road that asked.
class CoreOwner final : public panel::RouteCore {
public:
    enum class Runs { nothing, user, route };

    // What a settle met on its way; all empty when it reached its target.
    struct Settled {
        // Building, writing or handing over the user's configuration failed: the core's words.
        QString userError;
        // The core refused the live settings.
        QString liveError;
        // The core refused the route's configuration.
        QString routeError;
        // The listener the target needs did not open (its port is taken).
        bool listenFailed = false;
        // No core to settle on: none started, or it went while the settle ran.
        bool noCore = false;

        bool ok() const
        {
            return userError.isEmpty() && liveError.isEmpty() && routeError.isEmpty() && !listenFailed
                && !noCore;
        }
    };

    explicit CoreOwner(GlobalState &state);
    CoreOwner(const CoreOwner &) = delete;
    CoreOwner &operator=(const CoreOwner &) = delete;
    ~CoreOwner() override;

    // Called as the user's proxy starts or stops running as shown (its configuration runs with
    // its listener open), once per change.
    void setRunningListener(std::function<void(bool running)> listener)
    {
        m_runningListener = std::move(listener);
    }

    // --- What is wanted
    QCoro::Task<Settled> wantRunning(bool running);
    // Only changes what is wanted; the next settle carries it.
    void askUserConfig() { ++m_userAsked; }
    bool runningWanted() const { return m_wantRunning; }
    // The user's configuration is handed to the core again once it is the target.
    QCoro::Task<Settled> applyUser();
    // The live settings go to the core, when the user's configuration is what it runs.
    QCoro::Task<Settled> applyLive();
    QCoro::Task<Settled> settle();
    QCoro::Task<bool> wantRoute(std::optional<panel::RouteConfig> config) override;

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

    // --- The core's life, as the controller brings it up and loses it
    void coreSettingUp();
    void coreReady();
    void coreGone();
    // Resolves once a core is set up, or after a limit when none comes.
    QCoro::Task<void> waitForCoreSetUp();
    // The exit: no step after this one, and every wait ends.
    void close();

    // --- What is
    Runs runs() const { return m_runs; }
    bool coreIsReady() const { return m_core == Core::ready; }
    // No settle runs or waits.
    bool idle() const { return !m_busy && m_waiters.empty(); }
    bool routeRuns() const override { return m_runs == Runs::route && m_listening; }
    bool userProxyRuns() const override { return m_runs == Runs::user && m_listening; }
    // Moves on with every user configuration the core takes, and when it takes another: what is
    // read from the core (groups, providers) counts only when this did not move meanwhile.
    std::uint64_t userEpoch() const { return m_runs == Runs::user ? m_userEpoch : 0; }
    // The core was handed the controller's secret with the user's configuration.
    bool controllerKeyed() const { return m_keyed; }

private:
    enum class Core { absent, settingUp, ready };
    using Outcome = async::detail::SharedOutcome<Settled>;
    using Signal = async::detail::SharedOutcome<bool>;

    QCoro::Task<void> run();
    QCoro::Task<Settled> pass();
    QCoro::Task<QString> sendUser();
    QCoro::Task<QString> sendLive();
    QCoro::Task<QString> sendRoute(panel::RouteConfig config);
    QCoro::Task<void> cleanUp();
    // The core this settle began with is still there and nothing closed meanwhile.
    bool sameCore(std::uint64_t generation) const;
    bool needsUser() const { return m_runs != Runs::user || m_userSent < m_userAsked; }
    void changed();
    // Until `condition` no longer holds, the owner closes or a set-up's limit passes; checked
    // again at each change of the core or the start-up.
    QCoro::Task<void> waitWhile(std::function<bool()> condition);
    // A settle that nobody waits for, started only while this owner lives.
    void settleLater();
    void showRunning();
    // A new or lost core runs nothing and listens nowhere.
    void coreGoneState();
    std::uint64_t linkGeneration() const;

    GlobalState &m_state;
    std::function<void(bool)> m_runningListener;

    // Wanted.
    bool m_wantRunning = false;
    std::optional<panel::RouteConfig> m_route;
    std::uint64_t m_userAsked = 0;
    std::uint64_t m_liveAsked = 0;
    bool m_cleanUpAsked = false;
    int m_imports = 0;

    // Is.
    Core m_core = Core::absent;
    std::uint64_t m_coreGeneration = 0;
    Runs m_runs = Runs::nothing;
    bool m_listening = false;
    std::optional<panel::RouteConfig> m_routeSent;
    std::uint64_t m_userSent = 0;
    std::uint64_t m_liveSent = 0;
    std::uint64_t m_userEpoch = 0;
    bool m_keyed = false;
    bool m_shownRunning = false;
    bool m_startingUp = false;
    bool m_closed = false;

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
