#pragma once

#include "async/detail/SharedOutcome.h"
#include "model/CoreLinkRecords.h"
#include "platform/AppPath.h"
#include "platform/http/ProxyRule.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::corelink {
class CoreController;
}

namespace vantrel::panel {

// The resolvers and the delay-test URL of the temporary configuration. Public services that any
// core can reach; a build may hand in its own.
struct FallbackRouteSettings {
    std::vector<QString> nameservers {QStringLiteral("https://dns.alidns.com/dns-query"),
        QStringLiteral("https://doh.pub/dns-query"), QStringLiteral("https://dns.google/dns-query")};
    // The second by address, so that it still answers when name lookups are what is blocked.
    std::vector<QString> fallbackNameservers {
        QStringLiteral("https://cloudflare-dns.com/dns-query"), QStringLiteral("https://1.1.1.1/dns-query")};
    QString testUrl = QStringLiteral("https://www.gstatic.com/generate_204");
};

// What the route needs of the client's own run state: the selections the user's configuration is
// set up with, and a way to make the next apply set the core up in full again.
struct FallbackRouteHooks {
    std::function<model::SetupParams()> setupParams;
    std::function<void()> forgetLastSetup;
    // Resolves once the core is set up: one still starting (at start-up or after a crash)
    // refuses every configuration. Empty: the core is taken as set up.
    std::function<QCoro::Task<void>()> waitForCoreSetUp = {};
    // The user's own proxy runs: its listener is the user's, and the route must not move it.
    // Empty: taken as not running.
    std::function<bool()> userProxyRunning = {};
    // Resolves once the client's start-up has settled whether the user's proxy runs, so that a
    // route asked for at start-up does not take the core from a proxy about to start. Empty:
    // nothing to wait for.
    std::function<QCoro::Task<void>()> waitForStartUp = {};
};

// A temporary core configuration whose only proxies are the panel's fallback links, written over
// the runtime configuration file so that the panel can be reached when no API host answers
// directly and the user's proxy is not running. The file it replaced comes back byte for byte.
class FallbackProxyService final {
public:
    static constexpr int kPort = 17890;
    // The same endpoint the process-wide HTTP rule sends other requests to while the route is up.
    static constexpr auto kProxyUrl = platform::http::kFallbackProxyUrl;
    static constexpr auto kGroupName = "FallbackAuto";

    FallbackProxyService(corelink::CoreController &core, const platform::AppPath &paths,
        FallbackRouteHooks hooks, FallbackRouteSettings settings = {});
    FallbackProxyService(const FallbackProxyService &) = delete;
    FallbackProxyService &operator=(const FallbackProxyService &) = delete;

    static QString proxyUrl() { return QString::fromLatin1(kProxyUrl); }

    // True when the core now runs the temporary configuration with its listener open. Never
    // fails: every failure leaves the route idle and the runtime file as it was. Calls run one
    // at a time, in the order they were made; a stopAndRestore or markStopped made while one
    // is under way calls it off (false). False without touching anything while the user's
    // proxy runs.
    QCoro::Task<bool> init(QStringList links);
    // The last links again; false at once when there are none.
    QCoro::Task<bool> reinit();
    bool hasLinks() const { return !m_links.isEmpty(); }
    // Forgets the route without touching the core or the file, for when the user's own
    // configuration has taken over. An init under way ends without becoming active and leaves
    // the core and the file to whoever takes over.
    void markStopped();
    // Closes the listener this route opened and puts the runtime file back, also for an init
    // that is under way. Never fails.
    QCoro::Task<void> stopAndRestore();

    // A full apply of the user's configuration takes turns with the route: begun before the
    // runtime file is written, it waits for a start or stop under way and holds later ones off
    // until finishApply.
    QCoro::Task<void> beginApply();
    // `applied`: the core took the user's configuration, which replaced the route's in the file
    // and moved the route's listener to the user's ports. With the user's proxy stopped the
    // route then comes straight back on top of the fresh file, so that the panel keeps its road
    // and no port of the user's listens while the proxy shows stopped; when it cannot, the
    // listener it opened is closed. A failed apply leaves the route as it was.
    QCoro::Task<void> finishApply(bool applied);

    bool isActive() const { return m_active; }
    // An init is under way or waiting for its turn.
    bool isStarting() const { return m_pendingInits > 0; }
    bool listenerStarted() const { return m_listenerStarted; }
    const QStringList &links() const { return m_links; }

    nlohmann::ordered_json buildFallbackConfig(const std::vector<nlohmann::ordered_json> &entries) const;

private:
    struct Snapshot {
        QString path;
        bool existed = false;
        std::optional<QByteArray> bytes;
    };

    using Turn = async::detail::SharedOutcome<bool>;
    enum class CallOff { none, forget, restore };

    // Waits until no other init or stopAndRestore runs, then holds the turn until releaseTurn.
    QCoro::Task<void> takeTurn();
    void releaseTurn();
    QCoro::Task<bool> initInTurn(QStringList links, quint64 generation);
    QCoro::Task<void> stopAndRestoreInTurn();
    // Ends an init that was called off after it may have written the file or opened the
    // listener: a restore request gets what it needs to undo both, a forget leaves both.
    bool calledOff(quint64 generation, std::optional<Snapshot> &snapshot, bool listenerStarted);

    std::optional<Snapshot> snapshotRuntimeConfig() const;
    QCoro::Task<QString> setupFallbackConfig(std::vector<nlohmann::ordered_json> entries, Snapshot replaced);
    QCoro::Task<void> restoreRuntimeState(std::optional<Snapshot> snapshot);
    void restoreRuntimeConfig(const std::optional<Snapshot> &snapshot);
    void setIdle();
    bool userProxyRunning() const { return m_hooks.userProxyRunning && m_hooks.userProxyRunning(); }
    QCoro::Task<void> waitForCoreSetUp();

    corelink::CoreController &m_core;
    const platform::AppPath &m_paths;
    FallbackRouteHooks m_hooks;
    FallbackRouteSettings m_settings;
    QStringList m_links;
    bool m_active = false;
    bool m_listenerStarted = false;
    std::optional<Snapshot> m_snapshot;
    // The temporary configuration last written and the file it replaced, until that file is
    // put back: a snapshot that finds the temporary file takes the replaced one instead, so the
    // route's own file is never restored as the user's.
    std::optional<QByteArray> m_written;
    std::optional<Snapshot> m_writtenOver;
    std::shared_ptr<Turn> m_turn;
    int m_pendingInits = 0;
    // Moves on with every stopAndRestore and markStopped; an init that sees it move was called off.
    quint64 m_generation = 0;
    CallOff m_callOff = CallOff::none;
};

} // namespace vantrel::panel
