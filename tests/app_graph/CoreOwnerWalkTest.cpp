// A seeded random walk of the whole client as the program builds it, against the stand-in core
// and the stand-in panel: start and stop, applies, live settings, the panel's hosts blocked and
// reachable, reloads, sign-in and sign-out, a killed core, profiles added, updated and deleted,
// TUN switched on and off. Events follow each other at random gaps, none included, so that their
// roads overlap; once the client has settled, its promises are checked.
//
// VANTREL_WALK_SEED (the first seed) and VANTREL_WALK_COUNT (how many walks) choose the walks; a
// failing walk prints its seed and its events, so that it can be run again alone.
#include "GraphFixture.h"

#include "../platform_http/FakeHttpServer.h"
#include "PanelProcess.h"
#include "app/AppController.h"
#include "app/CoreOwner.h"
#include "corelink/CoreManager.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/state/UserNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <random>
#include <set>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

using PanelProcess = panel::test::PanelProcess;

const QString kTheRouteUrl = panel::FallbackProxyService::proxyUrl();

enum class Event {
    start,
    stop,
    apply,
    takePort,
    releasePort,
    mode,
    ipv6,
    lan,
    blockPanel,
    unblockPanel,
    reload,
    startUpRetry,
    signIn,
    signOut,
    killCore,
    addProfile,
    updateProfile,
    deleteProfile,
    tunOn,
    tunOff,
    helperRefuses,
    helperAnswers,
    count
};

const char *eventName(Event event)
{
    static const char *names[] = {"start", "stop", "apply", "take the user's port", "release the user's port",
        "outbound mode", "IPv6", "LAN access", "block the panel", "unblock the panel", "panel reload",
        "start-up page retry", "sign in", "sign out", "kill the core", "add a profile", "update a profile",
        "delete a profile", "TUN on", "TUN off", "the helper refuses the core", "the helper starts the core"};
    return names[static_cast<int>(event)];
}

std::uint64_t envNumber(const char *name, std::uint64_t fallback)
{
    bool ok = false;
    const auto value
        = QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name)).toULongLong(&ok);
    return ok ? value : fallback;
}

bool accepts(int port)
{
    if (port <= 0) {
        return false;
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(2000);
}

int portOf(const QString &url)
{
    return url.mid(url.lastIndexOf(u':') + 1).toInt();
}

const QByteArray kProfileBody = "proxies:\n"
                                "  - {name: A, type: socks5, server: 127.0.0.1, port: 1}\n"
                                "proxy-groups:\n"
                                "  - {name: Proxy, type: select, proxies: [DIRECT, A]}\n"
                                "rules:\n"
                                "  - MATCH,DIRECT\n";

class Walk {
public:
    Walk(PanelProcess &panel, std::uint64_t seed)
        : m_panel(panel)
        , m_random(seed)
        , m_helperUp(m_random() % 2 == 0)
        , f(true, {origin() + QStringLiteral("/resolve")}, std::nullopt,
              m_helperUp ? std::optional<QUrl>(QUrl(m_helper.url())) : std::nullopt)
    {
        serveHelper();
        m_log << QStringLiteral("helper service: %1").arg(QLatin1String(m_helperUp ? "up" : "absent"));
        f.configSources = {{origin() + QStringLiteral("/app-config.json"), std::nullopt}};
        f.recordNotices();
        f.load();
        f.addDirectProfile();
        userPort = f.mixedPort;
        f.graph->root().configStates().appSettingProvider().updateState([this](model::AppSettingProps s) {
            s.autoRun = m_random() % 2 == 0;
            return s;
        });
        m_log << QStringLiteral("auto-run: %1")
                     .arg(f.graph->root().configStates().appSettingProvider().value().autoRun);
        f.directPanelBlocked = m_random() % 2 == 0;
        m_log << QStringLiteral("panel blocked at start: %1").arg(f.directPanelBlocked);
        // The start-up: the window's first frame, the controller's start-up and the start-up
        // page's first load, together.
        m_tasks.push_back(f.graph->initController());
        m_tasks.push_back(f.graph->panelConfig().loadConfig(true, 1));
    }

    ~Walk()
    {
        // Nothing of the walk may outlive it: a held port, a core the helper started.
        m_taker.reset();
        endHelpersCore();
    }

    void run(int events)
    {
        settle();
        check(QStringLiteral("start-up"));
        for (int i = 0; i < events && m_faults.isEmpty(); ++i) {
            const auto event = static_cast<Event>(m_random() % static_cast<unsigned>(Event::count));
            // One in three follows at once, into the roads of the one before.
            const bool overlap = m_random() % 3 == 0;
            m_log << QString::fromLatin1(eventName(event))
                    + (overlap ? QStringLiteral(" (at once)") : QString());
            apply(event);
            if (overlap) {
                continue;
            }
            settle();
            check(QString::fromLatin1(eventName(event)));
        }
        settle();
        check(QStringLiteral("the end"));
    }

    QString report() const
    {
        return QStringLiteral("faults:\n  ") + m_faults.join(QStringLiteral("\n  "))
            + QStringLiteral("\nevents:\n  ") + m_log.join(QStringLiteral("\n  "));
    }
    bool failed() const { return !m_faults.isEmpty(); }

private:
    QString origin() const { return QString::fromStdString(m_panel.origin()); }
    AppController &controller() { return f.graph->controller(); }
    CoreOwner &owner() { return f.graph->globalState().coreOwner(); }
    state::ConfigStates &configs() { return f.graph->root().configStates(); }
    bool shownRunning() { return f.graph->root().runTimeStates().runTimeProvider().value().has_value(); }

    void apply(Event event)
    {
        switch (event) {
        case Event::start:
            m_startAsked = true;
            m_noticesAtStart = notices.size();
            m_tasks.push_back(controller().updateStatus(true));
            break;
        case Event::stop:
            m_stopAsked = true;
            m_tasks.push_back(controller().updateStatus(false));
            break;
        case Event::apply:
            m_tasks.push_back(controller().applyProfile(true));
            break;
        case Event::takePort:
            if (!m_taker) {
                auto taker = std::make_unique<QTcpServer>();
                // Taken only from outside the client: while the core listens there it fails.
                if (taker->listen(QHostAddress::LocalHost, static_cast<quint16>(userPort))) {
                    m_taker = std::move(taker);
                }
            }
            break;
        case Event::releasePort:
            m_taker.reset();
            break;
        case Event::mode:
            patch([](model::ClashConfig &c) {
                c.mode = c.mode == model::Mode::rule ? model::Mode::global : model::Mode::rule;
            });
            break;
        case Event::ipv6:
            patch([](model::ClashConfig &c) { c.ipv6 = !c.ipv6; });
            break;
        case Event::lan:
            patch([](model::ClashConfig &c) { c.allowLan = !c.allowLan; });
            break;
        case Event::blockPanel:
            f.directPanelBlocked = true;
            break;
        case Event::unblockPanel:
            f.directPanelBlocked = false;
            break;
        case Event::reload:
            m_tasks.push_back(f.graph->panelConfig().reload());
            break;
        case Event::startUpRetry:
            // As the start-up page tries again.
            m_tasks.push_back(f.graph->panelConfig().loadConfig(true, 1));
            break;
        case Event::signIn:
            m_tasks.push_back(signIn());
            break;
        case Event::signOut:
            m_stopAsked = true;
            m_tasks.push_back(f.graph->user().logout());
            break;
        case Event::killCore:
            killCore();
            break;
        case Event::addProfile:
            addProfile();
            break;
        case Event::updateProfile:
            updateProfile();
            break;
        case Event::deleteProfile:
            deleteProfile();
            break;
        case Event::tunOn:
        case Event::tunOff: {
            if (!m_helperUp) {
                // Without a helper the client would install the real one from beside the
                // program, a process that outlives the walk.
                break;
            }
            const bool on = event == Event::tunOn;
            patch([on](model::ClashConfig &c) { c.tun.enable = on; });
            break;
        }
        case Event::helperRefuses:
        case Event::helperAnswers:
            m_helperRefuses = event == Event::helperRefuses;
            break;
        case Event::count:
            break;
        }
    }

    // The helper service on loopback, as the real one answers: its digest on /ping, the core
    // started on /start (or refused, as a service whose core on disk does not match), /stop.
    void serveHelper()
    {
        using vantrel::test::FakeAnswer;
        m_helper.setHandler([this](const QByteArray &head) {
            if (head.startsWith("GET /ping ")) {
                return FakeAnswer::text(f.graph->globalState().coreSha256().toUtf8());
            }
            if (head.startsWith("POST /start ")) {
                if (m_helperRefuses) {
                    return FakeAnswer::text("the core on disk is not the one this service carries");
                }
                endHelpersCore();
                m_helpersCore.start(corelink::test::standinCorePath(),
                    {QString::number(f.graph->globalState().coreService().port())});
                return FakeAnswer::text({});
            }
            if (head.startsWith("POST /stop ")) {
                endHelpersCore();
                return FakeAnswer::text({});
            }
            return FakeAnswer::text("unknown", 404);
        });
    }

    void endHelpersCore()
    {
        if (m_helpersCore.state() != QProcess::NotRunning) {
            m_helpersCore.kill();
            m_helpersCore.waitForFinished();
        }
    }

    QCoro::Task<void> signIn()
    {
        auto login = f.graph->user().login(QString::fromLatin1(PanelProcess::kDemoEmail),
            QString::fromLatin1(PanelProcess::kDemoPassword), true, false);
        co_await login;
    }

    template <typename Change> void patch(Change change)
    {
        configs().patchClashConfigProvider().updateState(
            [&change](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
                model::ClashConfig next = config;
                change(next);
                return next;
            });
    }

    void killCore()
    {
        const qint64 pid = f.corePid();
        if (pid <= 0) {
            return;
        }
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        // The loss is seen on the link before anything else may happen.
        f.driveUntil(
            [&] {
                return f.graph->root().runTimeStates().coreStatusProvider().value()
                    != model::CoreStatus::connected;
            },
            5s);
    }

    void addProfile()
    {
        const QString id = QString::number(1000 + ++m_added);
        const QString path = f.paths.getProfilePath(id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(kProfileBody);
        file.close();
        model::Profile profile;
        profile.id = id;
        profile.label = id;
        profile.autoUpdate = false;
        profile.lastUpdateDate = util::MicroDateTime::fromLocal(f.clock.currentDateTime().toLocalTime());
        m_tasks.push_back(controller().addProfile(profile));
        if (m_random() % 2 == 0) {
            configs().currentProfileIdProvider().set(id);
        }
    }

    std::optional<model::Profile> pickProfile()
    {
        const auto &profiles = f.graph->globalState().config().profiles;
        if (profiles.isEmpty()) {
            return std::nullopt;
        }
        return profiles.at(static_cast<qsizetype>(m_random() % static_cast<unsigned>(profiles.size())));
    }

    void updateProfile()
    {
        auto profile = pickProfile();
        if (!profile) {
            return;
        }
        profile->label = profile->label.value_or(profile->id) + QStringLiteral("+");
        controller().setProfileAndAutoApply(*profile);
    }

    void deleteProfile()
    {
        const auto profile = pickProfile();
        if (!profile) {
            return;
        }
        m_deleted.insert(profile->id);
        // Deleting the current profile may stop the proxy, as it should.
        m_stopAsked = true;
        m_tasks.push_back(controller().deleteProfile(profile->id));
    }

    // The client is quiet: every event's road has ended, no settle, debounce or reconnection is
    // under way, and it stays so for a moment of virtual time.
    bool quiet()
    {
        for (const auto &task : m_tasks) {
            if (!task.isReady()) {
                return false;
            }
        }
        const auto &debouncer = f.graph->globalState().debouncer();
        for (const auto tag : {model::FunctionTag::applyProfile, model::FunctionTag::setupClashConfig,
                 model::FunctionTag::updateClashConfig, model::FunctionTag::updateGroups,
                 model::FunctionTag::updateStatus}) {
            if (debouncer.isPending(tag)) {
                return false;
            }
        }
        const auto status = f.graph->root().runTimeStates().coreStatusProvider().value();
        return owner().idle() && !f.graph->coreManager().reconnecting()
            && status != model::CoreStatus::connecting
            && !f.graph->root().runTimeStates().loadingProvider().value();
    }

    void settle()
    {
        int quietSteps = 0;
        const bool settled = f.driveUntil(
            [&] {
                quietSteps = quiet() ? quietSteps + 1 : 0;
                return quietSteps >= 40;
            },
            120s);
        if (!settled) {
            m_faults << QStringLiteral("the client did not settle");
        }
        m_tasks.erase(
            std::remove_if(m_tasks.begin(), m_tasks.end(), [](const auto &t) { return t.isReady(); }),
            m_tasks.end());
    }

    // The panel's health answer through a local proxy.
    bool answersThrough(int port)
    {
        QNetworkAccessManager network;
        network.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), static_cast<quint16>(port)));
        QNetworkReply *reply
            = network.get(QNetworkRequest(QUrl(origin() + QStringLiteral("/app-config.json"))));
        const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        const bool answered = finished && reply->error() == QNetworkReply::NoError;
        delete reply;
        return answered;
    }

    QByteArray runtimeFile() const
    {
        QFile file(f.paths.configFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void fault(const QString &where, const QString &what) { m_faults << where + QStringLiteral(": ") + what; }

    void check(const QString &where)
    {
        const int port = static_cast<int>(f.graph->globalState().config().patchClashConfig.mixedPort);
        const QByteArray file = runtimeFile();
        const bool usersFile = !file.contains("FallbackAuto")
            && file.contains(QStringLiteral("mixed-port: %1").arg(port).toUtf8());

        // Running shows exactly when the user's port carries requests and config.yaml is the user's.
        if (shownRunning()) {
            if (!answersThrough(port)) {
                fault(where,
                    QStringLiteral("shown running, but the user's port %1 carries no request").arg(port));
            }
            if (!usersFile) {
                fault(where, QStringLiteral("shown running, but config.yaml is not the user's"));
            }
        } else if (!m_taker && accepts(port)) {
            fault(where, QStringLiteral("shown stopped, but the user's port %1 listens").arg(port));
        }
        // A stop among the steps since the last check may have come after the start.
        if (m_startAsked && !m_stopAsked && !shownRunning() && notices.size() == m_noticesAtStart) {
            fault(where, QStringLiteral("a start that did not happen was not told"));
        }
        m_startAsked = false;
        m_stopAsked = false;

        // Stopped, with the panel blocked and its links known: the route carries the panel.
        const panel::ConfigState &config = f.graph->panelConfig().state();
        const bool coreUp
            = f.graph->root().runTimeStates().coreStatusProvider().value() == model::CoreStatus::connected;
        if (!shownRunning() && coreUp && f.directPanelBlocked && config.apiNeedsProxy && !config.offlineMode
            && f.graph->fallback().hasLinks() && f.graph->fallback().isWanted()) {
            if (!answersThrough(panel::FallbackProxyService::kPort)) {
                fault(where, QStringLiteral("the panel needs the route, but nothing answers on 17890"));
            }
            const auto road = f.graph->user().resolveApiProxyRoute();
            if (road.proxyUrl != kTheRouteUrl) {
                fault(where,
                    QStringLiteral("the panel's road is %1, not the route")
                        .arg(road.proxyUrl.value_or(QStringLiteral("direct"))));
            }
        }
        // The panel's road leads somewhere, or is direct.
        if (const auto road = f.graph->user().resolveApiProxyRoute().proxyUrl;
            road && !accepts(portOf(*road))) {
            fault(where, QStringLiteral("the panel's road %1 leads nowhere").arg(*road));
        }

        // Nothing of the route's shows as the user's.
        for (const auto &group : f.graph->root().runTimeStates().groupsProvider().value()) {
            if (group.name == QLatin1String(panel::FallbackProxyService::kGroupName)) {
                fault(where, QStringLiteral("the route's group is shown"));
            }
        }
        for (const auto &profile : f.graph->globalState().config().profiles) {
            if (profile.selectedMap.contains(QString::fromLatin1(panel::FallbackProxyService::kGroupName))) {
                fault(where,
                    QStringLiteral("a choice in the route's group is stored in profile %1").arg(profile.id));
            }
            if (!QFile::exists(f.paths.getProfilePath(profile.id))) {
                fault(where, QStringLiteral("profile %1 has no file").arg(profile.id));
            }
        }
        for (const QString &id : m_deleted) {
            const bool listed = std::any_of(f.graph->globalState().config().profiles.begin(),
                f.graph->globalState().config().profiles.end(), [&](const auto &p) { return p.id == id; });
            if (!listed && QFile::exists(f.paths.getProfilePath(id))) {
                fault(where, QStringLiteral("the deleted profile %1 left its file").arg(id));
            }
        }
        if (!f.logLines(QStringLiteral("not initialised")).isEmpty()) {
            fault(where, QStringLiteral("the core was asked before it was set up"));
        }
    }

    PanelProcess &m_panel;
    std::mt19937_64 m_random;
    async::VirtualClock m_helperClock;
    vantrel::test::FakeHttpServer m_helper {m_helperClock};
    QProcess m_helpersCore;
    bool m_helperUp = false;
    bool m_helperRefuses = false;

public:
    GraphFixture f;
    QStringList &notices = f.notices;
    int userPort = 0;

private:
    std::vector<QCoro::Task<void>> m_tasks;
    std::unique_ptr<QTcpServer> m_taker;
    std::set<QString> m_deleted;
    QStringList m_log;
    QStringList m_faults;
    int m_added = 0;
    bool m_startAsked = false;
    bool m_stopAsked = false;
    qsizetype m_noticesAtStart = 0;
};

class CoreOwnerWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<PanelProcess>(); }
    static void TearDownTestSuite() { s_panel.reset(); }
    static inline std::unique_ptr<PanelProcess> s_panel;
};

} // namespace

TEST_F(CoreOwnerWalk, EverySeedKeepsThePromisesAfterEveryStep)
{
    const std::uint64_t first = envNumber("VANTREL_WALK_SEED", 1);
    const std::uint64_t count = envNumber("VANTREL_WALK_COUNT", 5);
    const int events = static_cast<int>(envNumber("VANTREL_WALK_EVENTS", 14));
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        Walk walk(*s_panel, seed);
        walk.run(events);
        EXPECT_FALSE(walk.failed()) << "VANTREL_WALK_SEED=" << seed << " VANTREL_WALK_COUNT=1\n"
                                    << walk.report().toStdString();
        if (walk.failed()) {
            break;
        }
    }
}
