// A seeded random walk of the whole client as the program builds it, against the stand-in core
// and the stand-in panel: start and stop, applies, live settings, the panel's hosts blocked and
// reachable, reloads, sign-in and sign-out, a killed core, profiles added, imported, updated and
// deleted, TUN switched on and off, a proxy chosen, the mixed port moved, the system proxy on, the
// core restarted from its chip (and killed while it restarts), stray files before the start-up,
// the exit. Events follow each other at random gaps (none, a few milliseconds, up to a second) so
// that their roads overlap; once the client has settled, its promises are checked, the core's own
// answers among them.
//
// VANTREL_WALK_SEED (the first seed) and VANTREL_WALK_COUNT (how many walks) choose the walks; each
// event goes to standard error as it is applied, so that a crash or a time-out still names the
// seed and the events, and a failing walk prints them again with what went wrong.
#include "GraphFixture.h"

#include "../corelink/CoreLinkFixture.h"
#include "../platform_http/FakeHttpServer.h"
#include "PanelProcess.h"
#include "app/AppController.h"
#include "app/CoreOwner.h"
#include "corelink/CoreController.h"
#include "corelink/CoreManager.h"
#include "i18n/AppLocalizations.h"
#include "panel/routing/ConfigNotifier.h"
#include "panel/routing/FallbackProxyService.h"
#include "panel/state/UserNotifier.h"
#include "ui/proxies/ProxyChoice.h"

#include <QDateTime>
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
#include <cstdio>
#include <random>
#include <set>

#include <yaml-cpp/yaml.h>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

using PanelProcess = panel::test::PanelProcess;

const QString kTheRouteUrl = panel::FallbackProxyService::proxyUrl();

// Seeds that found a fault once; CI runs them beside the first five.
const std::uint64_t kSeedsThatFoundFaults[] {1029, 1056, 5001, 5014, 5019, 9006, 9045, 20002, 20010, 20020,
    20064, 20158, 20166, 20179, 20184, 20195, 20220, 20254, 20341, 20500, 20578, 20598, 20631, 20643, 20646,
    20684, 20690, 20820, 21071, 21075, 21097, 21115, 21130, 50097, 50105, 50284, 90737, 700005, 760125};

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
    importProfile,
    updateProfile,
    deleteProfile,
    tunOn,
    tunOff,
    helperRefuses,
    helperAnswers,
    chooseProxy,
    freePort,
    takenPort,
    systemProxy,
    restartCore,
    killDuringRestart,
    exit,
    count
};

const char *eventName(Event event)
{
    static const char *names[] = {"start", "stop", "apply", "take the user's port", "release the held ports",
        "outbound mode", "IPv6", "LAN access", "block the panel", "unblock the panel", "panel reload",
        "start-up page retry", "sign in", "sign out", "kill the core", "add a profile",
        "import a profile by URL", "update a profile", "delete a profile", "TUN on", "TUN off",
        "the helper refuses the core", "the helper starts the core", "choose a proxy",
        "move the mixed port to a free one", "move the mixed port to a taken one", "system proxy",
        "restart the core from its chip", "kill the core while it restarts", "exit"};
    static_assert(std::size(names) == static_cast<std::size_t>(Event::count));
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

int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The local addresses (as the kernel's tables write them) that listen on `port`, read from the
// system rather than from the client.
QStringList listeningAddresses(int port)
{
    QStringList addresses;
    const QString wanted = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl local remote state ...; 0A is LISTEN.
            if (fields.size() < 4 || fields[3] != "0A") {
                continue;
            }
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() == 2 && QString::fromLatin1(local[1]) == wanted) {
                addresses << QString::fromLatin1(local[0]);
            }
        }
    }
    return addresses;
}

bool anyAddress(const QString &address)
{
    return !address.isEmpty()
        && std::all_of(address.begin(), address.end(), [](QChar c) { return c == u'0'; });
}

QByteArray profileBody(const QString &group)
{
    return QStringLiteral("proxies:\n"
                          "  - {name: A, type: socks5, server: 127.0.0.1, port: 1}\n"
                          "proxy-groups:\n"
                          "  - {name: %1, type: select, proxies: [DIRECT, A]}\n"
                          "rules:\n"
                          "  - MATCH,DIRECT\n")
        .arg(group)
        .toUtf8();
}

// The group names a profile file declares, in order.
QStringList groupsIn(const QByteArray &file)
{
    QStringList names;
    try {
        for (const auto &group : YAML::Load(file.toStdString())["proxy-groups"]) {
            names << QString::fromStdString(group["name"].as<std::string>());
        }
    } catch (const YAML::Exception &) {
        names << QStringLiteral("(unreadable)");
    }
    return names;
}

template <typename Groups> QStringList namesOf(const Groups &groups)
{
    QStringList names;
    for (const auto &group : groups) {
        if (group.name != QLatin1String("GLOBAL")) {
            names << group.name;
        }
    }
    return names;
}

class Walk {
public:
    Walk(PanelProcess &panel, std::uint64_t seed)
        : m_panel(panel)
        , m_seed(seed)
        , m_random(seed)
        , m_helperUp(m_random() % 2 == 0)
        , f(true, {origin() + QStringLiteral("/resolve")}, std::nullopt,
              m_helperUp ? std::optional<QUrl>(QUrl(m_helper.url())) : std::nullopt)
    {
        serveHelper();
        // Every failed start says so in the log beside its notice: the walk knows a start's own.
        // The lines still reach the client's log list, as the graph sends them.
        f.services->print().attach(
            &controller(), [failures = m_startFailures, client = &controller()](const model::Log &entry) {
                // A bring-back of the start's wish that failed counts too: the road that met
                // its pass told it.
                if (entry.payload.contains(QLatin1String("Start failed: "))
                    || entry.payload.contains(QLatin1String("The proxy did not run again: "))) {
                    ++*failures;
                }
                client->addLog(entry);
            });
        // A start that ran and was ended by what came after it is not a start that failed: the
        // dashboard's word and the run time both say it ran.
        f.graph->globalState().configViews().isStartProvider()->listen(&controller(),
            [ran = m_ranSinceStart](const bool *, const bool &running) { *ran = *ran || running; });
        f.graph->root().runTimeStates().runTimeProvider().listen(&controller(),
            [ran = m_ranSinceStart](const std::optional<qint64> *, const std::optional<qint64> &next) {
                *ran = *ran || next.has_value();
            });
        note(QStringLiteral("helper service: %1").arg(QLatin1String(m_helperUp ? "up" : "absent")));
        f.configSources = {{origin() + QStringLiteral("/app-config.json"), std::nullopt}};
        f.recordNotices();
        if (m_random() % 2 == 0) {
            leaveStrayFiles();
        }
        f.load();
        f.addDirectProfile();
        f.graph->root().configStates().appSettingProvider().updateState([this](model::AppSettingProps s) {
            s.autoRun = m_random() % 2 == 0;
            return s;
        });
        note(QStringLiteral("auto-run: %1")
                 .arg(f.graph->root().configStates().appSettingProvider().value().autoRun));
        f.directPanelBlocked = m_random() % 2 == 0;
        note(QStringLiteral("panel blocked at start: %1").arg(f.directPanelBlocked));
        // The start-up: the window's first frame, the controller's start-up and the start-up
        // page's first load, together.
        m_tasks.push_back(f.graph->initController());
        m_tasks.push_back(f.graph->panelConfig().loadConfig(true, 1));
    }

    ~Walk()
    {
        // Nothing of the walk may outlive it: a held port, a core the helper started.
        m_taker.reset();
        m_holders.clear();
        endHelpersCore();
    }

    void run(int events)
    {
        settle();
        check(QStringLiteral("start-up"));
        for (int i = 0; i < events && m_faults.isEmpty() && !m_exiting; ++i) {
            auto event = static_cast<Event>(m_random() % static_cast<unsigned>(Event::count));
            // The exit ends the walk: it comes rarely.
            while (event == Event::exit && m_random() % 4 != 0) {
                event = static_cast<Event>(m_random() % static_cast<unsigned>(Event::count));
            }
            // What follows: the next event at once, after a few milliseconds, after up to a
            // second, or once the client is quiet, when the promises are checked.
            const auto gap = m_random() % 4;
            const int pause = gap == 1 ? 1 + static_cast<int>(m_random() % 20)
                : gap == 2             ? 20 + static_cast<int>(m_random() % 981)
                                       : 0;
            note(QString::fromLatin1(eventName(event))
                + (gap == 0       ? QStringLiteral(" (at once)")
                        : gap < 3 ? QStringLiteral(" (then %1 ms)").arg(pause)
                                  : QString()));
            apply(event);
            if (m_exiting) {
                break;
            }
            if (gap == 0) {
                continue;
            }
            if (gap < 3) {
                f.driveUntil([] { return false; }, std::chrono::milliseconds(pause));
                continue;
            }
            settle();
            check(QString::fromLatin1(eventName(event)));
        }
        if (m_exiting) {
            finishExit();
            return;
        }
        settle();
        check(QStringLiteral("the end"));
        checkStrayFiles();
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
    model::CoreStatus coreStatus() { return f.graph->root().runTimeStates().coreStatusProvider().value(); }
    int wantedPort() { return static_cast<int>(f.graph->globalState().config().patchClashConfig.mixedPort); }

    // Into the walk's record and at once to standard error, so that a crash or a time-out
    // still names the seed and the events so far.
    void note(const QString &text)
    {
        m_log << text;
        std::fprintf(stderr, "walk %llu: %s\n", static_cast<unsigned long long>(m_seed), qPrintable(text));
        std::fflush(stderr);
    }

    void apply(Event event)
    {
        switch (event) {
        case Event::start:
            m_startAsked = true;
            m_noticesAtStart = notices.size();
            m_startFailuresAtStart = *m_startFailures;
            *m_ranSinceStart = shownRunning();
            m_portMovedSinceStart = false;
            // A start asked while no profile is current is told so, even when one comes later.
            m_profileMayGo = m_profileMayGo || !wantedGroups();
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
                if (taker->listen(QHostAddress::LocalHost, static_cast<quint16>(wantedPort()))) {
                    m_taker = std::move(taker);
                    m_portHeld = true;
                }
            }
            break;
        case Event::releasePort:
            m_taker.reset();
            m_holders.clear();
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
            m_signedOut = false;
            m_tasks.push_back(signIn());
            break;
        case Event::signOut:
            // The managed profile goes with the account, and may have been the only one.
            m_stopAsked = true;
            m_profileMayGo = true;
            m_signedOut = true;
            m_tasks.push_back(f.graph->user().logout());
            break;
        case Event::killCore:
            killCore();
            break;
        case Event::addProfile:
            addProfile();
            break;
        case Event::importProfile:
            importProfile();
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
        case Event::chooseProxy:
            chooseProxy();
            break;
        case Event::freePort: {
            m_portMovedSinceStart = true;
            const int port = freePort();
            patch([port](model::ClashConfig &c) { c.mixedPort = port; });
            break;
        }
        case Event::takenPort: {
            m_portMovedSinceStart = true;
            auto holder = std::make_unique<QTcpServer>();
            if (holder->listen(QHostAddress::LocalHost, 0)) {
                const int port = holder->serverPort();
                m_holders.push_back(std::move(holder));
                m_portHeld = true;
                patch([port](model::ClashConfig &c) { c.mixedPort = port; });
            }
            break;
        }
        case Event::systemProxy:
            configs().networkSettingProvider().updateState([](model::NetworkProps props) {
                props.systemProxy = !props.systemProxy;
                return props;
            });
            break;
        case Event::restartCore:
            m_tasks.push_back(controller().restartCore());
            break;
        case Event::killDuringRestart:
            killDuringRestart();
            break;
        case Event::exit:
            m_exiting = true;
            m_tasks.push_back(controller().handleExit());
            break;
        case Event::count:
            break;
        }
    }

    // Profile files and provider folders that no profile owns, as a crash of an earlier run
    // leaves them; the start-up's clean-up removes them.
    void leaveStrayFiles()
    {
        const QString profile = f.paths.profilesPath() + QStringLiteral("/stray%1.yaml").arg(m_seed);
        const QString provider = f.paths.getProvidersRootPath() + QStringLiteral("/stray%1").arg(m_seed);
        QDir().mkpath(f.paths.profilesPath());
        QDir().mkpath(provider);
        for (const QString &path : {profile, QString(provider + QStringLiteral("/nodes.yaml"))}) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(profileBody(QStringLiteral("Stray")));
            file.setFileTime(
                QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
        }
        m_strays = {profile, provider};
        note(QStringLiteral("stray files before the start-up"));
    }

    // The helper service on loopback, as the real one answers: its digest on /ping, the core
    // started on /start (or refused, as a service whose core on disk does not match), /stop.
    // Profiles to import by URL are served beside it.
    void serveHelper()
    {
        using vantrel::test::FakeAnswer;
        m_helper.setHandler([this](const QByteArray &head) {
            if (head.startsWith("GET /ping ")) {
                return FakeAnswer::text(f.graph->globalState().coreSha256().toUtf8());
            }
            if (head.startsWith("GET /import/")) {
                const QByteArray name = head.split(' ').value(1).mid(8);
                return FakeAnswer::text(profileBody(QStringLiteral("Imported") + QString::fromLatin1(name)));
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
        f.driveUntil([&] { return coreStatus() != model::CoreStatus::connected; }, 5s);
    }

    // The chip's restart, and the new core killed as it starts or just after it connected.
    void killDuringRestart()
    {
        const qint64 old = f.corePid();
        m_tasks.push_back(controller().restartCore());
        const std::size_t restart = m_tasks.size() - 1;
        const bool connected = m_random() % 2 == 0;
        f.driveUntil(
            [&] {
                if (m_tasks[restart].isReady()) {
                    return true;
                }
                const qint64 pid = f.corePid();
                return pid > 0 && pid != old && (!connected || coreStatus() == model::CoreStatus::connected);
            },
            30s);
        if (!m_tasks[restart].isReady()) {
            note(QStringLiteral("  killed %1")
                     .arg(QLatin1String(connected ? "once connected" : "as it started")));
            killCore();
        }
    }

    void addProfile()
    {
        const QString id = QString::number(1000 + ++m_added);
        const QString path = f.paths.getProfilePath(id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(profileBody(QStringLiteral("Group") + id));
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

    void importProfile()
    {
        m_tasks.push_back(controller().addProfileFormURL(
            m_helper.url(QStringLiteral("/import/%1").arg(++m_imported)), true));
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
        // Deleting the current profile may stop the proxy, as it should, and may leave none.
        m_stopAsked = true;
        m_profileMayGo = true;
        m_tasks.push_back(controller().deleteProfile(profile->id));
    }

    // As a card of the proxies page is clicked: a member of a group shown.
    void chooseProxy()
    {
        const auto groups = f.graph->root().runTimeStates().groupsProvider().value();
        if (groups.empty()) {
            return;
        }
        const model::Group &group = groups[m_random() % groups.size()];
        if (group.all.empty()) {
            return;
        }
        const model::Proxy &proxy = group.all[m_random() % group.all.size()];
        note(QStringLiteral("  %1 in %2").arg(proxy.name, group.name));
        ui::proxies::chooseProxy(controller(), group.name, group.type, proxy.name);
    }

    bool held(int port) const
    {
        if (m_taker && m_taker->serverPort() == port) {
            return true;
        }
        return std::any_of(m_holders.begin(), m_holders.end(),
            [port](const auto &holder) { return holder->serverPort() == port; });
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
                 model::FunctionTag::updateStatus, model::FunctionTag::changeProxy}) {
            if (debouncer.isPending(tag)) {
                return false;
            }
        }
        return owner().idle() && !f.graph->coreManager().reconnecting()
            && !f.graph->panelConfig().routeWorkUnderway() && coreStatus() != model::CoreStatus::connecting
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

    // The groups of the user's current configuration, from its file.
    std::optional<QStringList> wantedGroups()
    {
        const auto profile = f.graph->globalState().configViews().currentProfileProvider()->value();
        if (!profile) {
            return std::nullopt;
        }
        QFile file(f.paths.getProfilePath(profile->id));
        return file.open(QIODevice::ReadOnly) ? groupsIn(file.readAll()) : QStringList();
    }

    // The groups the core runs, as it answers; none when it does not.
    std::optional<corelink::GroupList> coreGroups()
    {
        auto reading = f.graph->globalState().coreController().getProxiesGroups(
            QString(), {}, {}, model::ProxiesSortType::none);
        if (!f.driveUntil([&] { return reading.isReady(); }, 10s)) {
            return std::nullopt;
        }
        try {
            return async::testing::resultOf(reading);
        } catch (...) {
            return std::nullopt;
        }
    }

    // The chain of the newest connection the core announced after `since`.
    std::optional<QStringList> newestChain(const QString &since)
    {
        std::optional<QStringList> chain;
        f.driveUntil(
            [&] {
                const auto requests = f.graph->root().runTimeStates().requestsProvider().value();
                if (requests->size() == 0 || (*requests)[requests->size() - 1].id == since) {
                    return false;
                }
                chain = (*requests)[requests->size() - 1].chains;
                return true;
            },
            3s);
        return chain;
    }

    QString newestRequestId()
    {
        const auto requests = f.graph->root().runTimeStates().requestsProvider().value();
        return requests->size() == 0 ? QString() : (*requests)[requests->size() - 1].id;
    }

    void fault(const QString &where, const QString &what) { m_faults << where + QStringLiteral(": ") + what; }

    // What the core runs, as the core and the system answer, is what the user wants: the
    // current profile's groups and choices, the mode, the port and whether it is open to the LAN.
    // (The stand-in core keeps no IPv6 setting to read back.)
    void checkWhatRuns(const QString &where, int port)
    {
        const model::ClashConfig &wanted = f.graph->globalState().config().patchClashConfig;
        const QString mark = newestRequestId();
        if (!answersThrough(port)) {
            fault(
                where, QStringLiteral("shown running, but the user's port %1 carries no request").arg(port));
            return;
        }
        const auto chain = newestChain(mark);
        const bool global = chain && chain->contains(QStringLiteral("GLOBAL"));
        if (!chain) {
            fault(where, QStringLiteral("the core announced no connection through the user's port"));
        } else if (global != (wanted.mode == model::Mode::global)) {
            fault(where,
                QStringLiteral("the core routes in %1 mode, the user wants %2")
                    .arg(QLatin1String(global ? "global" : "rule"),
                        QLatin1String(wanted.mode == model::Mode::global ? "global" : "rule")));
        }
        const QStringList addresses = listeningAddresses(port);
        const bool open = std::any_of(addresses.begin(), addresses.end(), anyAddress);
        if (open != wanted.allowLan) {
            fault(where,
                QStringLiteral("the user's port %1 listens on %2 with LAN access %3")
                    .arg(port)
                    .arg(addresses.join(u','), QLatin1String(wanted.allowLan ? "on" : "off")));
        }
        const auto groups = coreGroups();
        const auto want = wantedGroups();
        if (!groups) {
            fault(where, QStringLiteral("the core did not say what it runs"));
            return;
        }
        if (!want) {
            fault(where, QStringLiteral("shown running without a current profile"));
            return;
        }
        if (namesOf(*groups) != *want) {
            fault(where,
                QStringLiteral("the core runs the groups %1, the current profile has %2")
                    .arg(namesOf(*groups).join(u','), want->join(u',')));
        }
        const auto profile = f.graph->globalState().configViews().currentProfileProvider()->value();
        for (const auto &group : *groups) {
            const QString *chosen = profile->selectedMap.find(group.name);
            if (chosen && !chosen->isEmpty() && group.now != *chosen) {
                fault(where,
                    QStringLiteral("the core's choice in %1 is %2, the user chose %3")
                        .arg(group.name, group.now.value_or(QStringLiteral("none")), *chosen));
            }
        }
    }

    // Stopped: nothing listens on the user's port, and the route is up exactly when the panel
    // wants it, its configuration the only one config.yaml holds then.
    void checkWhatIsStopped(const QString &where, int port, bool coreUp)
    {
        if (!held(port) && accepts(port)) {
            fault(where, QStringLiteral("shown stopped, but the user's port %1 listens").arg(port));
        }
        if (!coreUp) {
            return;
        }
        const panel::FallbackProxyService &route = f.graph->fallback();
        const bool routeFile = runtimeFile().contains("FallbackAuto");
        const bool listening = accepts(panel::FallbackProxyService::kPort);
        if (route.isWanted() && (!route.isActive() || !listening || !routeFile)) {
            fault(where,
                QStringLiteral("the panel wants the route, but it is %1, %2, config.yaml %3")
                    .arg(QLatin1String(route.isActive() ? "active" : "inactive"),
                        QLatin1String(listening ? "listening" : "not listening"),
                        QLatin1String(routeFile ? "the route's" : "the user's")));
        } else if (!route.isWanted() && (listening || routeFile)) {
            fault(where,
                QStringLiteral("the route is not wanted, but %1")
                    .arg(QLatin1String(listening ? "17890 listens" : "config.yaml is the route's")));
        }
    }

    // The system proxy points at the user's port exactly while the proxy shows running with the
    // setting on. The follower probes the port first, so it is given a moment.
    void checkSystemProxy(const QString &where, int port)
    {
        const bool wanted = shownRunning() && configs().networkSettingProvider().value().systemProxy;
        const std::optional<int> expected = wanted ? std::optional(port) : std::nullopt;
        if (!f.driveUntil([&] { return f.desktopProxy->port == expected; }, 5s)) {
            fault(where,
                QStringLiteral("the system proxy is %1, %2 is wanted")
                    .arg(
                        f.desktopProxy->port ? QString::number(*f.desktopProxy->port) : QStringLiteral("off"),
                        expected ? QString::number(*expected) : QStringLiteral("off")));
        }
    }

    void check(const QString &where)
    {
        const int port = wantedPort();
        // A live change of the port reaches the core without a new file: the port is read from
        // the core instead.
        const bool usersFile = !runtimeFile().contains("FallbackAuto");
        const bool coreUp = coreStatus() == model::CoreStatus::connected;

        // Running shows exactly when the core runs the user's configuration as wanted and
        // config.yaml is the user's.
        if (shownRunning()) {
            checkWhatRuns(where, port);
            if (!usersFile) {
                fault(where, QStringLiteral("shown running, but config.yaml is not the user's"));
            }
        } else {
            checkWhatIsStopped(where, port, coreUp);
        }
        checkSystemProxy(where, port);
        // A stop among the steps since the last check may have come after the start. The notice
        // is the start's own: its failure is in the log (a core that is gone tells its own loss).
        if (m_startAsked && !m_stopAsked && !shownRunning()) {
            if (notices.size() == m_noticesAtStart) {
                fault(where, QStringLiteral("a start that did not happen was not told"));
            } else if (!*m_ranSinceStart && !m_portMovedSinceStart
                && *m_startFailures == m_startFailuresAtStart && coreUp) {
                fault(where,
                    QStringLiteral("a start that did not happen was told only others' notices: %1")
                        .arg(notices.mid(m_noticesAtStart).join(QStringLiteral(" | "))));
            }
        }
        // A notice names a fault only when the fault happened.
        for (qsizetype i = m_noticesChecked; i < notices.size(); ++i) {
            const QString &notice = notices.at(i);
            if (notice == i18n::appLocalizations().portConflictTip() && !m_portHeld) {
                fault(where, QStringLiteral("told that the port is taken, but no port of the user's was"));
            }
            if (notice == i18n::appLocalizations().nullProfileDesc() && !m_profileMayGo && wantedGroups()) {
                fault(where, QStringLiteral("told that there is no profile, but there is one"));
            }
        }
        m_noticesChecked = notices.size();
        m_portHeld = m_taker || !m_holders.empty();
        m_profileMayGo = false;
        m_startAsked = false;
        m_stopAsked = false;

        // Stopped, with the panel blocked and the route up for it: the route carries the panel,
        // which is not offline beside it. Offline, the route is not wanted: going offline ends it.
        const panel::ConfigState &config = f.graph->panelConfig().state();
        if (!shownRunning() && coreUp && f.directPanelBlocked && f.graph->fallback().hasLinks()
            && f.graph->fallback().isWanted()) {
            if (!answersThrough(panel::FallbackProxyService::kPort)) {
                fault(where, QStringLiteral("the panel needs the route, but nothing answers on 17890"));
            }
            const auto road = f.graph->user().resolveApiProxyRoute();
            if (config.offlineMode) {
                fault(where,
                    QStringLiteral("the route is up for the panel, but the panel is offline (%1)")
                        .arg(config.error.value_or(QStringLiteral("no error"))));
            } else if (config.apiNeedsProxy && road.proxyUrl != kTheRouteUrl) {
                fault(where,
                    QStringLiteral("the panel's road is %1, not the route")
                        .arg(road.proxyUrl.value_or(QStringLiteral("direct"))));
            }
        }
        // The panel's road leads somewhere, or is direct.
        if (const auto road = f.graph->user().resolveApiProxyRoute().proxyUrl;
            road && !accepts(portOf(*road))) {
            fault(where,
                QStringLiteral("the panel's road %1 leads nowhere (settings' port %2, shown %3, route %4, "
                               "blocked %5, needs proxy %6)")
                    .arg(*road)
                    .arg(wantedPort())
                    .arg(QLatin1String(shownRunning() ? "running" : "stopped"),
                        QLatin1String(f.graph->fallback().isActive() ? "active" : "inactive"),
                        QLatin1String(f.directPanelBlocked ? "yes" : "no"),
                        QLatin1String(config.apiNeedsProxy ? "yes" : "no")));
        }

        // The groups shown (the proxies page, the node tile, the tray) are those of the user's
        // current configuration, whatever the core runs: none without a profile, never the route's.
        const QStringList shown = namesOf(f.graph->root().runTimeStates().groupsProvider().value());
        if (shown.contains(QLatin1String(panel::FallbackProxyService::kGroupName))) {
            fault(where, QStringLiteral("the route's group is shown"));
        } else if (const auto want = wantedGroups(); shown != want.value_or(QStringList())) {
            fault(where,
                QStringLiteral("the groups shown are %1, the current profile has %2")
                    .arg(shown.isEmpty() ? QStringLiteral("none") : shown.join(u','),
                        want ? want->join(u',') : QStringLiteral("no profile")));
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
        if (m_signedOut && !f.graph->user().state().isLoggedIn) {
            checkNothingOfTheAccount(where);
        }
    }

    // After a sign-out with no sign-in since, nothing of the account is left: no profile of the
    // panel's subscription, no binding and no stored subscription URL.
    void checkNothingOfTheAccount(const QString &where)
    {
        for (const auto &profile : f.graph->globalState().config().profiles) {
            if (profile.url.contains(QLatin1String("/client/subscribe"))) {
                fault(where, QStringLiteral("the panel's profile %1 outlived the sign-out").arg(profile.id));
            }
        }
        const auto storedText = [&](QCoro::Task<std::optional<QString>> reading) -> std::optional<QString> {
            if (!f.driveUntil([&] { return reading.isReady(); }, 10s)) {
                return QStringLiteral("(no answer)");
            }
            return async::testing::resultOf(reading);
        };
        if (const auto bound = storedText(f.graph->panelStorage().getBoundProfileId())) {
            fault(where, QStringLiteral("the binding to profile %1 outlived the sign-out").arg(*bound));
        }
        if (storedText(f.graph->panelStorage().getBoundSubscribeUrl())) {
            fault(where, QStringLiteral("the subscription URL outlived the sign-out"));
        }
    }

    // Once a core has been set up, the start-up's clean-up has removed what no profile owns.
    void checkStrayFiles()
    {
        if (coreStatus() != model::CoreStatus::connected) {
            return;
        }
        for (const QString &path : m_strays) {
            if (QFileInfo::exists(path)) {
                fault(QStringLiteral("the end"), QStringLiteral("the stray %1 is still there").arg(path));
            }
        }
    }

    // The exit, asked in the middle of whatever ran: it ends the process once, with no core and
    // no port of the user's left behind.
    void finishExit()
    {
        if (!f.driveUntil([&] { return !f.exitCodes.empty(); }, 60s)) {
            fault(QStringLiteral("exit"), QStringLiteral("the process was never ended"));
            return;
        }
        f.driveUntil([] { return false; }, 2s);
        if (f.exitCodes.size() != 1) {
            fault(QStringLiteral("exit"),
                QStringLiteral("the process was ended %1 times").arg(f.exitCodes.size()));
        }
        const int port = wantedPort();
        if (!held(port) && accepts(port)) {
            fault(QStringLiteral("exit"), QStringLiteral("the user's port %1 still listens").arg(port));
        }
        if (accepts(panel::FallbackProxyService::kPort)) {
            fault(QStringLiteral("exit"), QStringLiteral("the route's port still listens"));
        }
        if (f.corePid() > 0) {
            fault(QStringLiteral("exit"), QStringLiteral("the core outlived the exit"));
        }
    }

    PanelProcess &m_panel;
    std::uint64_t m_seed;
    std::mt19937_64 m_random;
    async::VirtualClock m_helperClock;
    vantrel::test::FakeHttpServer m_helper {m_helperClock};
    QProcess m_helpersCore;
    bool m_helperUp = false;
    bool m_helperRefuses = false;

public:
    GraphFixture f;
    QStringList &notices = f.notices;

private:
    std::vector<QCoro::Task<void>> m_tasks;
    std::unique_ptr<QTcpServer> m_taker;
    std::vector<std::unique_ptr<QTcpServer>> m_holders;
    std::set<QString> m_deleted;
    QStringList m_strays;
    QStringList m_log;
    QStringList m_faults;
    int m_added = 0;
    int m_imported = 0;
    bool m_startAsked = false;
    bool m_stopAsked = false;
    bool m_portHeld = false;
    bool m_profileMayGo = false;
    // A sign-out is the last word on the account since the last sign-in.
    bool m_signedOut = false;
    bool m_exiting = false;
    qsizetype m_noticesAtStart = 0;
    // Shared with the log's sink, which may outlive the walk's other members while the graph ends.
    std::shared_ptr<int> m_startFailures = std::make_shared<int>(0);
    int m_startFailuresAtStart = 0;
    std::shared_ptr<bool> m_ranSinceStart = std::make_shared<bool>(false);
    // The port moved after a start: the start may have run on the port it was asked for, and the
    // move's own failure is what stopped it, told by the move.
    bool m_portMovedSinceStart = false;
    qsizetype m_noticesChecked = 0;
};

class CoreOwnerWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<PanelProcess>(); }
    static void TearDownTestSuite() { s_panel.reset(); }
    static inline std::unique_ptr<PanelProcess> s_panel;

    // Walks each seed, and stops at the first that breaks a promise.
    static void walkSeeds(const std::vector<std::uint64_t> &seeds)
    {
        const int events = static_cast<int>(envNumber("VANTREL_WALK_EVENTS", 14));
        for (const std::uint64_t seed : seeds) {
            Walk walk(*s_panel, seed);
            walk.run(events);
            ASSERT_FALSE(walk.failed()) << "VANTREL_WALK_SEED=" << seed << " VANTREL_WALK_COUNT=1\n"
                                        << walk.report().toStdString();
        }
    }

    // Every other seed that ever found a fault, from `first`: two halves, so that a chosen walk
    // can still run the first half's way.
    static std::vector<std::uint64_t> faultSeeds(std::size_t first)
    {
        std::vector<std::uint64_t> seeds;
        for (std::size_t i = first; i < std::size(kSeedsThatFoundFaults); i += 2) {
            seeds.push_back(kSeedsThatFoundFaults[i]);
        }
        return seeds;
    }
};

} // namespace

TEST_F(CoreOwnerWalk, EverySeedKeepsThePromisesAfterEveryStep)
{
    const std::uint64_t first = envNumber("VANTREL_WALK_SEED", 1);
    const std::uint64_t count = envNumber("VANTREL_WALK_COUNT", 5);
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        seeds.push_back(seed);
    }
    // Without a choice of walks, also half of the seeds that ever found a fault.
    if (!qEnvironmentVariableIsSet("VANTREL_WALK_SEED")) {
        const auto faults = faultSeeds(0);
        seeds.insert(seeds.end(), faults.begin(), faults.end());
    }
    walkSeeds(seeds);
}

TEST_F(CoreOwnerWalk, TheOtherHalfOfTheSeedsThatFoundFaultsKeepThePromises)
{
    if (qEnvironmentVariableIsSet("VANTREL_WALK_SEED")) {
        GTEST_SKIP() << "a chosen walk runs in CoreOwnerWalk";
    }
    walkSeeds(faultSeeds(1));
}
