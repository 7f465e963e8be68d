// The core's owner alone, against a core this test plays itself over the real link: every request
// the owner's steps send is seen here, and each is answered, refused, left unanswered, held for
// later or met with the core going, as the case needs.
#include "../async/AsyncTestSupport.h"
#include "../corelink/CoreLinkFixture.h"
#include "CoreOwnerStepsAccess.h"
#include "app/AppServices.h"
#include "app/CoreOwner.h"
#include "app/GlobalState.h"
#include "async/SafeCompleter.h"
#include "async/VirtualClock.h"
#include "platform/AppPath.h"
#include "support/TempDataDir.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace vantrel::app {
namespace {

using model::Json;
using namespace std::chrono_literals;

// How the played core meets the next request of a method.
enum class Way { answer, refuse, silent, hold, drop, answerAndGo };

struct Request {
    QString method;
    QString id;
    Json data;
};

// The core as this test plays it. Requests are answered as a well core answers them unless a way
// was queued for their method; the core's listener and what it runs are kept as it would keep them.
class PlayedCore final {
public:
    explicit PlayedCore(QString runtimePath)
        : m_runtimePath(std::move(runtimePath))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                m_socket = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }

    quint16 linkPort() const { return m_server.serverPort(); }
    void next(const QString &method, Way way) { m_ways[method].push_back(way); }
    int count(const QString &method) const
    {
        return int(std::count_if(
            requests.begin(), requests.end(), [&](const Request &r) { return r.method == method; }));
    }
    bool holds(const QString &method) const
    {
        return std::any_of(held.begin(), held.end(), [&](const Request &r) { return r.method == method; });
    }
    // Answers the held request of `method` as a well core would, or refuses it.
    void release(const QString &method, bool refuse = false)
    {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->method == method) {
                const Request request = *it;
                held.erase(it);
                refuse ? refuseTo(request) : answerTo(request);
                return;
            }
        }
        ADD_FAILURE() << "nothing held for " << method.toStdString();
    }
    // The core goes, after what it wrote: the link ends, and the relay with it.
    void drop()
    {
        if (m_socket) {
            m_socket->disconnectFromHost();
        }
    }

    std::vector<Request> requests;
    std::vector<Request> held;
    // Cores that came: each start of a core connects once.
    int connections = 0;
    // Run as a request arrives, before it is met.
    std::function<void(const Request &)> onRequest;
    // What the core runs, as it took it.
    bool listening = false;
    QString mode;
    qint64 port = 0;
    // The listener's port is taken: a start of the listener, or a move of it, fails.
    std::set<qint64> takenPorts;

private:
    void read(QTcpSocket *socket)
    {
        m_pending += socket->readAll();
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            const Json json = Json::parse(line.toStdString(), nullptr, false);
            if (json.is_discarded()) {
                continue;
            }
            Request request {QString::fromStdString(json.value("method", "")),
                QString::fromStdString(json.value("id", "")), json.value("data", Json())};
            requests.push_back(request);
            if (onRequest) {
                onRequest(request);
            }
            Way way = Way::answer;
            if (auto found = m_ways.find(request.method); found != m_ways.end() && !found->second.empty()) {
                way = found->second.front();
                found->second.pop_front();
            }
            switch (way) {
            case Way::answer:
                answerTo(request);
                break;
            case Way::refuse:
                refuseTo(request);
                break;
            case Way::silent:
                break;
            case Way::hold:
                held.push_back(request);
                break;
            case Way::drop:
                drop();
                return;
            case Way::answerAndGo:
                answerTo(request);
                drop();
                return;
            }
        }
    }

    void send(const Request &request, Json data, int code)
    {
        if (!m_socket) {
            return;
        }
        const Json answer {{"method", request.method.toStdString()}, {"id", request.id.toStdString()},
            {"data", std::move(data)}, {"code", code}};
        m_socket->write(QByteArray::fromStdString(answer.dump() + "\n"));
    }

    void answerTo(const Request &request)
    {
        const QString &m = request.method;
        if (m == u"initClash" || m == u"getIsInit" || m == u"stopListener") {
            if (m == u"stopListener") {
                listening = false;
            }
            send(request, true, 0);
        } else if (m == u"startListener") {
            listening = !takenPorts.contains(port);
            send(request, listening, 0);
        } else if (m == u"deleteFile") {
            QFile::remove(QString::fromStdString(request.data.get<std::string>()));
            send(request, "", 0);
        } else if (m == u"getConfig") {
            send(request, Json {{"proxies", Json::array()}, {"rule", Json::array({"MATCH,DIRECT"})}}, 0);
        } else if (m == u"setupConfig") {
            // The file the client wrote is what the core loads.
            QFile file(m_runtimePath);
            const QString text
                = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            const auto modeLine = QRegularExpression(QStringLiteral("(?m)^mode: \"?(\\w+)")).match(text);
            const auto portLine
                = QRegularExpression(QStringLiteral("(?m)^mixed-port: \"?(\\d+)")).match(text);
            mode = modeLine.hasMatch() ? modeLine.captured(1) : QString();
            port = portLine.hasMatch() ? portLine.captured(1).toLongLong() : 0;
            send(request, "", 0);
        } else if (m == u"updateConfig") {
            const Json params = Json::parse(request.data.get<std::string>());
            const qint64 next = params.value("mixed-port", qint64(0));
            if (listening && next != port && takenPorts.contains(next)) {
                send(request, "port " + std::to_string(next) + " is taken", -1);
                return;
            }
            mode = QString::fromStdString(params.value("mode", ""));
            port = next;
            send(request, "", 0);
        } else {
            send(request, "", 0);
        }
    }

    void refuseTo(const Request &request)
    {
        if (request.method == u"startListener" || request.method == u"stopListener") {
            send(request, false, 0);
        } else {
            send(request, "refused by the core", -1);
        }
    }

    QString m_runtimePath;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_pending;
    std::map<QString, std::deque<Way>> m_ways;
};

// The global state on a temporary data directory and virtual time, its core the played one.
class Bench {
public:
    Bench()
        : paths(data.path())
    {
        for (const char *name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
            data.write(QStringLiteral("assets/") + QLatin1String(name), "geo");
        }
        qputenv("OWNER_RELAY_PORT", QByteArray::number(core.linkPort()));
        services = std::make_unique<AppServices>(clock, paths);
        services->print().attach(&logContext, [this](const model::Log &log) { logs << log.payload; });
        panel.apiHosts = [this]() -> QCoro::Task<QStringList> {
            if (hostsHeld) {
                auto waiting = hostsHeld->wait();
                co_await waiting;
            }
            co_return hosts;
        };
        panel.apiNeedsProxy = [this] { return apiNeedsProxy; };
        state = std::make_unique<GlobalState>(GlobalStateOptions {*services, helper, downloader,
            QStringLiteral(VANTREL_BIN_DIR "/app_relay_core"), data.filePath(QStringLiteral("assets")),
            QString(), [this](const QString &why) { logs << QStringLiteral("fatal: ") + why; }, {}, panel});
        owner().setRunningListener([this](bool running) { shownRunning.push_back(running); });
        // The reconnect policy, as the core manager answers it: a lost core comes back.
        owner().setLossListener([this](const QString &, bool) { return reconnects; });
        auto loading = state->init();
        async::testing::waitForResult(loading);
    }

    ~Bench()
    {
        auto closing = state->coreService().destroy();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isReady(); }, 5000));
        clock.advance(std::chrono::hours(1));
        qunsetenv("OWNER_RELAY_PORT");
    }

    CoreOwner &owner() { return state->coreOwner(); }

    // A core started and set up by the owner's own steps.
    void bringUp()
    {
        auto starting = CoreOwnerStepsAccess::startCore(owner());
        ASSERT_EQ(async::testing::waitForResult(starting), QString());
        auto settingUp = CoreOwnerStepsAccess::setUpCore(owner(), 10);
        ASSERT_TRUE(async::testing::waitForResult(settingUp));
    }

    template <typename T> T wait(QCoro::Task<T> &task) { return async::testing::waitForResult(task); }
    // Lets the loop and virtual time run until `done` holds (bounded by real time).
    bool until(const std::function<bool()> &done, async::Duration step = async::Duration(0))
    {
        return QTest::qWaitFor(
            [&] {
                clock.advance(step);
                return done();
            },
            10000);
    }
    void setSettings(const std::function<void(model::ClashConfig &)> &change)
    {
        state->root().configStates().patchClashConfigProvider().updateState(
            [&](const model::ClashConfig &config) -> std::optional<model::ClashConfig> {
                model::ClashConfig next = config;
                change(next);
                return next;
            });
    }
    void useProfile(const QString &id)
    {
        model::Profile profile;
        profile.id = id;
        state->root().configStates().profilesProvider().setProfile(profile);
        state->root().configStates().currentProfileIdProvider().set(id);
    }
    // A profile file that no profile owns.
    void stray(const QString &id) const
    {
        QFile file(paths.getProfilePath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stray");
    }
    QByteArray runtimeFile() const
    {
        QFile file(state->runtimeConfigPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    bool logged(const QString &part) const
    {
        return std::any_of(
            logs.begin(), logs.end(), [&](const QString &line) { return line.contains(part); });
    }

    class NoDownloads final : public platform::ProfileDownloader {
    public:
        QCoro::Task<platform::DownloadResponse> getFileResponseForUrl(QString) override
        {
            throw std::runtime_error("no downloads here");
        }
    };

    vantrel::test::TempDataDir data;
    platform::AppPath paths;
    async::VirtualClock clock;
    PlayedCore core {paths.configFilePath()};
    QObject logContext;
    QStringList logs;
    corelink::test::FakeHelper helper;
    NoDownloads downloader;
    QStringList hosts;
    std::shared_ptr<async::detail::SharedOutcome<bool>> hostsHeld;
    // The panel is reached through the proxy: its hosts are routed in what the core is handed.
    bool apiNeedsProxy = false;
    PanelLink panel;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<GlobalState> state;
    std::vector<bool> shownRunning;
    bool reconnects = true;
};

constexpr auto kPastAnyAnswer = std::chrono::seconds(200);

panel::RouteConfig routeConfig()
{
    return panel::RouteConfig {
        QByteArray("mixed-port: 17890\nmode: global\n"), QStringLiteral("http://probe.test/")};
}

// Silence is no answer: a hand-over, a live change, the route and a deletion that the core never
// answered are refusals, and nothing of them counts as what runs.
TEST(CoreOwnerSteps, SilenceIsARefusalAtEveryStep)
{
    {
        Bench b;
        b.bringUp();
        b.core.next(QStringLiteral("setupConfig"), Way::silent);
        auto applying = b.owner().applyUser();
        ASSERT_TRUE(b.until([&] { return applying.isReady(); }, kPastAnyAnswer));
        EXPECT_EQ(b.wait(applying).userError, QStringLiteral("coreNoAnswer"));
        EXPECT_EQ(b.owner().runs(), CoreOwner::Runs::nothing);
        EXPECT_EQ(b.runtimeFile(), QByteArray("<none>")) << "the file the core never took is gone";
    }
    {
        Bench b;
        b.bringUp();
        auto applying = b.owner().applyUser();
        ASSERT_TRUE(b.wait(applying).ok());
        b.setSettings([](model::ClashConfig &c) { c.mode = model::Mode::global; });
        b.core.next(QStringLiteral("updateConfig"), Way::silent);
        auto updating = b.owner().applyLive();
        ASSERT_TRUE(b.until([&] { return updating.isReady(); }, kPastAnyAnswer));
        EXPECT_EQ(b.wait(updating).liveError, QStringLiteral("coreNoAnswer"));
    }
    {
        Bench b;
        b.bringUp();
        b.core.next(QStringLiteral("setupConfig"), Way::silent);
        auto routing = b.owner().wantRoute(routeConfig());
        ASSERT_TRUE(b.until([&] { return routing.isReady(); }, kPastAnyAnswer));
        EXPECT_FALSE(b.wait(routing));
        EXPECT_NE(b.owner().runs(), CoreOwner::Runs::route);
        EXPECT_EQ(b.core.count(QStringLiteral("startListener")), 0);
        EXPECT_EQ(b.runtimeFile(), QByteArray("<none>"));
    }
    {
        Bench b;
        b.stray(QStringLiteral("5"));
        b.owner().cleanUpStore();
        b.bringUp();
        b.core.next(QStringLiteral("deleteFile"), Way::silent);
        auto settling = b.owner().settle();
        b.wait(settling);
        ASSERT_TRUE(b.until([&] { return b.owner().idle(); }, kPastAnyAnswer));
        EXPECT_TRUE(b.logged(QStringLiteral("Profile clean-up stopped: coreNoAnswer")));
    }
}

// A refused hand-over leaves the core on what it ran, and config.yaml with it.
TEST(CoreOwnerSteps, ARefusedHandOverPutsTheFileBack)
{
    Bench b;
    b.bringUp();
    auto first = b.owner().applyUser();
    ASSERT_TRUE(b.wait(first).ok());
    const QByteArray taken = b.runtimeFile();
    ASSERT_NE(taken, QByteArray("<none>"));

    b.useProfile(QStringLiteral("7"));
    b.core.next(QStringLiteral("setupConfig"), Way::refuse);
    auto second = b.owner().applyUser();
    EXPECT_EQ(b.wait(second).userError, QStringLiteral("refused by the core"));
    EXPECT_EQ(b.runtimeFile(), taken);
    EXPECT_EQ(b.owner().runs(), CoreOwner::Runs::user);
}

// The core goes at each step of a start: the settle says so, what is names nothing of the lost
// core, and config.yaml holds what a core was last handed.
TEST(CoreOwnerSteps, ACoreLostAtEachStepLeavesNothingRecorded)
{
    struct Case {
        const char *method;
        Way way;
    };
    for (const Case &c : {Case {"getConfig", Way::answerAndGo}, Case {"setupConfig", Way::drop},
             Case {"startListener", Way::drop}}) {
        SCOPED_TRACE(c.method);
        Bench b;
        b.useProfile(QStringLiteral("7"));
        b.bringUp();
        const QByteArray before = b.runtimeFile();
        b.core.next(QString::fromLatin1(c.method), c.way);
        // No core comes back: what the lost core was asked fails at once.
        b.reconnects = false;
        auto starting = b.owner().wantRunning(true);
        ASSERT_TRUE(b.until([&] { return starting.isReady(); }));
        EXPECT_TRUE(b.wait(starting).noCore);
        EXPECT_EQ(b.owner().runs(), CoreOwner::Runs::nothing);
        EXPECT_FALSE(b.owner().userProxyRuns());
        EXPECT_FALSE(b.owner().runningWanted()) << "no core is coming to run the proxy";
        if (std::string_view(c.method) != "startListener") {
            EXPECT_EQ(b.runtimeFile(), before);
        }
    }
}

// What is asked while a hand-over waits for the panel's hosts reaches the core, and an ask made
// by a road as its settle resolves is carried by a settle of its own.
TEST(CoreOwnerSteps, AsksMadeDuringAHandOverAreCarried)
{
    Bench b;
    b.useProfile(QStringLiteral("7"));
    b.bringUp();
    b.hostsHeld = std::make_shared<async::detail::SharedOutcome<bool>>();
    auto applying = b.owner().applyUser();
    QCoreApplication::processEvents();
    b.setSettings([](model::ClashConfig &c) { c.mode = model::Mode::global; });
    auto updating = b.owner().applyLive();
    b.hostsHeld->resolve(true);
    ASSERT_TRUE(b.until([&] { return applying.isReady() && updating.isReady(); }));
    EXPECT_TRUE(b.wait(applying).ok());
    EXPECT_TRUE(b.wait(updating).ok());
    EXPECT_EQ(b.core.mode, QStringLiteral("global")) << b.runtimeFile().toStdString();

    auto asker = [](Bench &bench) -> QCoro::Task<CoreOwner::Settled> {
        auto first = bench.owner().applyUser();
        co_await first;
        bench.setSettings([](model::ClashConfig &c) { c.mode = model::Mode::direct; });
        auto again = bench.owner().applyLive();
        co_return co_await again;
    };
    auto asking = asker(b);
    ASSERT_TRUE(b.until([&] { return asking.isReady(); }));
    EXPECT_TRUE(b.wait(asking).ok());
    EXPECT_EQ(b.core.mode, QStringLiteral("direct"));
}

// A choice made while a hand-over of its profile is under way was not in what that hand-over
// took: it goes to the core once the hand-over has ended, not only with the next one.
TEST(CoreOwnerSteps, AChoiceMadeDuringAHandOverOfItsProfileReachesTheCore)
{
    Bench b;
    b.useProfile(QStringLiteral("7"));
    b.bringUp();
    b.core.next(QStringLiteral("setupConfig"), Way::hold);
    auto applying = b.owner().applyUser();
    ASSERT_TRUE(b.until([&] { return b.core.holds(QStringLiteral("setupConfig")); }));
    auto choosing = b.owner().chooseProxy(
        model::ChangeProxyParams {QStringLiteral("G"), QStringLiteral("B")}, QStringLiteral("7"));
    b.core.release(QStringLiteral("setupConfig"));
    ASSERT_TRUE(b.until([&] { return applying.isReady() && choosing.isReady(); }));
    EXPECT_TRUE(b.wait(applying).ok());
    EXPECT_EQ(b.wait(choosing), QString());
    ASSERT_EQ(b.core.count(QStringLiteral("changeProxy")), 1);
    EXPECT_EQ(b.core.requests.back().method, QStringLiteral("changeProxy"));
}

// Closing in the middle of a hand-over ends every wait at once; the late answer changes nothing
// and no step follows it.
TEST(CoreOwnerSteps, ClosingMidPassEndsTheWaitsAndTheSteps)
{
    Bench b;
    b.bringUp();
    b.core.next(QStringLiteral("setupConfig"), Way::hold);
    auto starting = b.owner().wantRunning(true);
    ASSERT_TRUE(b.until([&] { return b.core.holds(QStringLiteral("setupConfig")); }));
    b.owner().close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(starting.isReady());
    EXPECT_TRUE(b.wait(starting).noCore);
    b.core.release(QStringLiteral("setupConfig"));
    EXPECT_TRUE(b.until([&] { return b.owner().idle(); }));
    QTest::qWait(50);
    EXPECT_EQ(b.core.count(QStringLiteral("startListener")), 0);
    EXPECT_EQ(b.owner().runs(), CoreOwner::Runs::nothing);
    EXPECT_TRUE(b.shownRunning.empty());
}

// No wait of the owner's is without its limit, and none is taken where nothing can come.
TEST(CoreOwnerSteps, EveryWaitIsBounded)
{
    {
        // A set-up that never ends: the settle gives up at the limit.
        Bench b;
        auto starting = CoreOwnerStepsAccess::startCore(b.owner());
        ASSERT_EQ(b.wait(starting), QString());
        b.core.next(QStringLiteral("getIsInit"), Way::hold);
        auto settingUp = CoreOwnerStepsAccess::setUpCore(b.owner(), 10);
        ASSERT_TRUE(b.until([&] { return b.core.holds(QStringLiteral("getIsInit")); }));
        auto settling = b.owner().settle();
        b.clock.advance(std::chrono::seconds(29));
        QCoreApplication::processEvents();
        EXPECT_FALSE(settling.isReady());
        ASSERT_TRUE(b.until([&] { return settling.isReady(); }, std::chrono::seconds(2)));
        EXPECT_TRUE(b.wait(settling).noCore);
    }
    {
        // No core and none coming: what needs one hears so at once.
        Bench b;
        auto waiting = b.owner().waitForCoreSetUp();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waiting.isReady());
        EXPECT_FALSE(b.wait(waiting));
    }
    {
        // A stop never waits for the panel's hosts; a start waits for them within a short limit.
        Bench b;
        b.useProfile(QStringLiteral("7"));
        b.bringUp();
        b.hostsHeld = std::make_shared<async::detail::SharedOutcome<bool>>();
        auto stopping = b.owner().wantRunning(false);
        ASSERT_TRUE(b.until([&] { return stopping.isReady(); }));
        EXPECT_TRUE(b.wait(stopping).ok());
        auto starting = b.owner().wantRunning(true);
        ASSERT_TRUE(b.until([&] { return starting.isReady(); }, std::chrono::milliseconds(500)));
        EXPECT_TRUE(b.wait(starting).ok());
        EXPECT_TRUE(b.owner().userProxyRuns());
    }
}

// The start-up clean-up deletes one file at a time and lets a road asked meanwhile go first.
TEST(CoreOwnerSteps, TheCleanUpGivesWayBetweenDeletions)
{
    Bench b;
    for (const char *id : {"5", "6", "8"}) {
        b.stray(QString::fromLatin1(id));
    }
    b.owner().cleanUpStore();
    b.bringUp();
    b.core.next(QStringLiteral("deleteFile"), Way::hold);
    auto first = b.owner().settle();
    ASSERT_TRUE(b.until([&] { return b.core.holds(QStringLiteral("deleteFile")); }));
    auto starting = b.owner().wantRunning(true);
    b.core.release(QStringLiteral("deleteFile"));
    ASSERT_TRUE(b.until([&] { return starting.isReady(); }));
    EXPECT_EQ(b.core.count(QStringLiteral("deleteFile")), 1);
    EXPECT_TRUE(b.wait(starting).ok());
    EXPECT_TRUE(b.until([&] { return b.core.count(QStringLiteral("deleteFile")) == 3 && b.owner().idle(); }));
}

// The listener's port is part of what is: a refused move of it shows the proxy stopped, closes
// the listener left on the old port, and is not sent again until a start asks for it.
TEST(CoreOwnerSteps, ARefusedPortChangeIsNotShownRunningNorSentAgain)
{
    Bench b;
    b.useProfile(QStringLiteral("7"));
    b.setSettings([](model::ClashConfig &c) { c.mixedPort = 7001; });
    b.bringUp();
    auto starting = b.owner().wantRunning(true);
    ASSERT_TRUE(b.wait(starting).ok());
    ASSERT_TRUE(b.owner().userProxyRuns());

    b.core.takenPorts = {7002};
    b.setSettings([](model::ClashConfig &c) { c.mixedPort = 7002; });
    auto moving = b.owner().applyLive();
    EXPECT_FALSE(b.wait(moving).liveError.isEmpty());
    EXPECT_TRUE(b.until([&] { return b.owner().idle(); }));
    EXPECT_FALSE(b.owner().userProxyRuns());
    EXPECT_EQ(b.shownRunning, (std::vector<bool> {true, false}));
    EXPECT_FALSE(b.owner().runningWanted());
    EXPECT_FALSE(b.core.listening) << "nothing listens on a port the settings do not name";

    b.setSettings([](model::ClashConfig &c) { c.mode = model::Mode::rule; });
    auto later = b.owner().applyLive();
    EXPECT_TRUE(b.wait(later).ok());
    EXPECT_EQ(b.core.count(QStringLiteral("updateConfig")), 1);

    b.core.takenPorts.clear();
    auto again = b.owner().wantRunning(true);
    EXPECT_TRUE(b.wait(again).ok());
    EXPECT_TRUE(b.owner().userProxyRuns());
    EXPECT_EQ(b.core.port, 7002);
}

// A core brought back whose listener cannot open drops the wish to run: it is told once, and
// later settles neither fail on it nor open the listener unasked once the port is free.
TEST(CoreOwnerSteps, ABringBackThatCannotListenDropsTheWish)
{
    Bench b;
    b.useProfile(QStringLiteral("7"));
    b.setSettings([](model::ClashConfig &c) { c.mixedPort = 7003; });
    b.bringUp();
    auto starting = b.owner().wantRunning(true);
    ASSERT_TRUE(b.wait(starting).ok());

    b.core.drop();
    ASSERT_TRUE(b.until([&] { return !b.owner().coreIsReady(); }));
    b.core.takenPorts = {7003};
    b.bringUp();
    auto bringing = b.owner().applyUser();
    EXPECT_TRUE(b.wait(bringing).listenFailed);
    EXPECT_FALSE(b.owner().runningWanted());

    b.core.takenPorts.clear();
    b.setSettings([](model::ClashConfig &c) { c.mode = model::Mode::global; });
    auto later = b.owner().applyLive();
    EXPECT_TRUE(b.wait(later).ok());
    EXPECT_FALSE(b.core.listening);
    EXPECT_FALSE(b.owner().userProxyRuns());
}

// The route's own port taken is the route's outcome: an apply meanwhile hears nothing of the
// user's port, and the user's wish to run is not touched.
TEST(CoreOwnerSteps, TheRoutesListenerFailingIsNotTheUsersPort)
{
    Bench b;
    b.bringUp();
    b.core.next(QStringLiteral("startListener"), Way::refuse);
    auto routing = b.owner().wantRoute(routeConfig());
    EXPECT_FALSE(b.wait(routing));
    b.core.next(QStringLiteral("startListener"), Way::refuse);
    auto applying = b.owner().applyUser();
    const CoreOwner::Settled settled = b.wait(applying);
    EXPECT_FALSE(settled.listenFailed);
    EXPECT_TRUE(settled.routeListenFailed);
    EXPECT_EQ(b.owner().runs(), CoreOwner::Runs::route);
}

// Two restarts asked together (the chip and a crash's reconnect, say) start one core, and both
// hear how it went.
TEST(CoreOwnerSteps, TwoRestartsAskedTogetherStartOneCore)
{
    Bench b;
    b.bringUp();
    ASSERT_EQ(b.core.connections, 1);
    auto first = b.owner().restartCore();
    auto second = b.owner().restartCore();
    ASSERT_TRUE(b.until([&] { return first.isReady() && second.isReady(); }, 50ms));
    EXPECT_TRUE(b.wait(first));
    EXPECT_TRUE(b.wait(second));
    EXPECT_EQ(b.core.connections, 2);
    EXPECT_TRUE(b.owner().coreIsReady());
    EXPECT_FALSE(b.owner().restarting());
}

// The owner sees the link end itself: the proxy shows stopped at once, the wish to run stays for
// the core brought back, and the reconnect policy hears of the loss.
TEST(CoreOwnerSteps, TheOwnerSeesItsCoreGo)
{
    Bench b;
    QStringList losses;
    b.owner().setLossListener([&](const QString &why, bool told) {
        losses << why + (told ? QStringLiteral(" (told)") : QString());
        return true;
    });
    b.setSettings([](model::ClashConfig &c) { c.mixedPort = 7004; });
    b.useProfile(QStringLiteral("7"));
    b.bringUp();
    auto starting = b.owner().wantRunning(true);
    ASSERT_TRUE(b.wait(starting).ok());

    b.core.drop();
    ASSERT_TRUE(b.until([&] { return !b.owner().coreIsReady(); }));
    EXPECT_EQ(losses, QStringList {QStringLiteral("socket done")});
    EXPECT_FALSE(b.owner().userProxyRuns());
    EXPECT_EQ(b.shownRunning, (std::vector<bool> {true, false}));
    EXPECT_TRUE(b.owner().runningWanted());
    // A core comes back: what needs one waits for it rather than fail.
    auto waiting = b.owner().waitForCoreSetUp();
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting.isReady());
    auto restarting = b.owner().restartCore();
    ASSERT_TRUE(b.until([&] { return restarting.isReady() && waiting.isReady(); }, 50ms));
    EXPECT_TRUE(b.wait(waiting));
    EXPECT_TRUE(b.owner().userProxyRuns()) << "the core brought back runs the proxy again";
    EXPECT_TRUE(b.core.listening);
}

// A restart whose new core went as it was set up, or never came: the loss is reported (the
// reconnect policy brings one back, or what needs a core hears at once that none comes), never
// left as nothing.
TEST(CoreOwnerSteps, ACoreLostWhileARestartBringsItIsReported)
{
    for (const bool neverComes : {false, true}) {
        for (const bool comingBack : {true, false}) {
            SCOPED_TRACE(std::string(neverComes ? "never came" : "went in its set-up")
                + (comingBack ? ", a reconnect follows" : ", none follows"));
            Bench b;
            QStringList losses;
            b.owner().setLossListener([&](const QString &why, bool) {
                losses << why;
                return comingBack;
            });
            b.bringUp();
            if (neverComes) {
                // The helper takes the start, and no core ever connects back.
                b.helper.running = true;
                b.helper.acceptStart = true;
            } else {
                b.core.next(QStringLiteral("getIsInit"), Way::drop);
            }
            auto restarting = b.owner().restartCore();
            ASSERT_TRUE(b.until([&] { return restarting.isReady(); }, 100ms));
            EXPECT_FALSE(b.wait(restarting));
            ASSERT_EQ(losses.size(), 1) << losses.join(u'|').toStdString();
            EXPECT_FALSE(losses[0].isEmpty());
            EXPECT_FALSE(b.owner().restarting());
            auto waiting = b.owner().waitForCoreSetUp();
            QCoreApplication::processEvents();
            EXPECT_EQ(waiting.isReady(), !comingBack);
            if (!comingBack) {
                EXPECT_FALSE(b.wait(waiting)) << "with none coming, what needs a core fails at once";
            }
        }
    }
}

// The wish to run survives a restart: the new core opens the user's listener again. When the
// listener cannot open there, the wish drops, as a failed start drops it.
TEST(CoreOwnerSteps, ARestartKeepsTheWishToRunUnlessThePortIsTaken)
{
    Bench b;
    b.useProfile(QStringLiteral("7"));
    b.setSettings([](model::ClashConfig &c) { c.mixedPort = 7005; });
    b.bringUp();
    auto starting = b.owner().wantRunning(true);
    ASSERT_TRUE(b.wait(starting).ok());

    auto restarting = b.owner().restartCore();
    ASSERT_TRUE(b.until([&] { return restarting.isReady(); }, 50ms));
    EXPECT_TRUE(b.wait(restarting));
    EXPECT_TRUE(b.owner().runningWanted());
    EXPECT_TRUE(b.owner().userProxyRuns());
    EXPECT_EQ(b.shownRunning, (std::vector<bool> {true, false, true}));

    b.core.takenPorts = {7005};
    auto again = b.owner().restartCore();
    ASSERT_TRUE(b.until([&] { return again.isReady() && b.owner().idle(); }, 50ms));
    EXPECT_FALSE(b.owner().runningWanted());
    EXPECT_FALSE(b.owner().userProxyRuns());
    EXPECT_FALSE(b.core.listening);
    EXPECT_EQ(b.shownRunning, (std::vector<bool> {true, false, true, false}));
}

// Once the cause of a failed bring-back clears, a later setting change opens no proxy by itself
// and tells nothing more.
void expectNoOpeningUnasked(Bench &b, model::Mode mode, const QStringList &notices)
{
    const int listens = b.core.count(QStringLiteral("startListener"));
    b.core.takenPorts.clear();
    b.setSettings([mode](model::ClashConfig &conf) { conf.mode = mode; });
    auto later = b.owner().applyUser();
    EXPECT_TRUE(b.wait(later).ok());
    EXPECT_EQ(b.core.count(QStringLiteral("startListener")), listens) << "the proxy does not open unasked";
    EXPECT_EQ(notices.size(), 1);
}

// Every road that brings a core back ends like a start: when the new core is set up and the
// user's proxy does not run on it (the hand-over refused, never made, the port taken), the wish
// to run drops and the user is told once; later settles neither tell it again nor open the proxy
// unasked once the cause clears. A reconnect that gives up drops the wish too.
TEST(CoreOwnerSteps, EveryBringBackThatCannotRunTheProxyEndsLikeAFailedStart)
{
    enum class Road { restart, crash, givesUp };
    enum class Cause { refused, notSent, portTaken, none };
    struct Case {
        const char *name;
        Road road;
        Cause cause;
    };
    for (const Case &c : {Case {"restart, refused", Road::restart, Cause::refused},
             Case {"restart, never handed over", Road::restart, Cause::notSent},
             Case {"restart, port taken", Road::restart, Cause::portTaken},
             Case {"crash, refused", Road::crash, Cause::refused},
             Case {"crash, its file gone", Road::crash, Cause::notSent},
             Case {"the reconnect gives up", Road::givesUp, Cause::none}}) {
        SCOPED_TRACE(c.name);
        Bench b;
        QStringList notices;
        CoreOwner::LifeHooks hooks;
        hooks.startFailed = [&](const QString &why) { notices << why; };
        if (c.cause == Cause::notSent) {
            // The client's apply fails before it hands anything over, as when the profile's
            // file is gone.
            hooks.setUp = []() -> QCoro::Task<QString> { co_return QStringLiteral("file gone"); };
        }
        b.owner().setLifeHooks(std::move(hooks));
        b.useProfile(QStringLiteral("7"));
        b.setSettings([](model::ClashConfig &conf) { conf.mixedPort = 7006; });
        b.bringUp();
        auto starting = b.owner().wantRunning(true);
        ASSERT_TRUE(b.wait(starting).ok());

        if (c.road == Road::givesUp) {
            b.reconnects = false;
            b.core.drop();
            ASSERT_TRUE(b.until([&] { return !b.owner().coreIsReady(); }));
            EXPECT_FALSE(b.owner().runningWanted()) << "no core is coming to run the proxy";
            continue;
        }
        if (c.road == Road::crash) {
            b.core.drop();
            ASSERT_TRUE(b.until([&] { return !b.owner().coreIsReady(); }));
            ASSERT_TRUE(b.owner().runningWanted());
        }
        if (c.cause == Cause::refused) {
            b.core.next(QStringLiteral("setupConfig"), Way::refuse);
        } else if (c.cause == Cause::portTaken) {
            b.core.takenPorts = {7006};
        }
        auto restarting = b.owner().restartCore();
        ASSERT_TRUE(b.until([&] { return restarting.isReady() && b.owner().idle(); }, 50ms));
        EXPECT_TRUE(b.wait(restarting));
        EXPECT_FALSE(b.owner().runningWanted());
        EXPECT_FALSE(b.owner().userProxyRuns());
        EXPECT_EQ(notices.size(), 1) << notices.join(u'|').toStdString();

        expectNoOpeningUnasked(b, model::Mode::global, notices);
    }
}

// A bring-back whose failure another road's pass meets first (a live change or a proxy choice
// asked while the core came back) still ends like a failed start: the wish to run drops, and the
// user hears it once, from the road that tells what it met or else from the bring-back.
TEST(CoreOwnerSteps, ABringBackFailureMetByAnotherRoadIsToldOnce)
{
    enum class Road { restart, crash };
    enum class Cause { refused, portTaken };
    enum class Met { liveChange, choice };
    struct Case {
        const char *name;
        Road road;
        Cause cause;
        Met met;
    };
    for (const Case &c :
        {Case {"restart, refused, a live change", Road::restart, Cause::refused, Met::liveChange},
            Case {"restart, port taken, a live change", Road::restart, Cause::portTaken, Met::liveChange},
            Case {"crash, refused, a live change", Road::crash, Cause::refused, Met::liveChange},
            Case {"crash, port taken, a choice", Road::crash, Cause::portTaken, Met::choice},
            Case {"restart, refused, a choice", Road::restart, Cause::refused, Met::choice}}) {
        SCOPED_TRACE(c.name);
        Bench b;
        QStringList notices;
        CoreOwner::LifeHooks hooks;
        hooks.startFailed = [&](const QString &why) { notices << why; };
        b.owner().setLifeHooks(std::move(hooks));
        b.useProfile(QStringLiteral("7"));
        b.setSettings([](model::ClashConfig &conf) { conf.mixedPort = 7010; });
        b.bringUp();
        auto starting = b.owner().wantRunning(true);
        ASSERT_TRUE(b.wait(starting).ok());

        if (c.road == Road::crash) {
            b.core.drop();
            ASSERT_TRUE(b.until([&] { return !b.owner().coreIsReady(); }));
            ASSERT_TRUE(b.owner().runningWanted());
        }
        if (c.cause == Cause::refused) {
            // The new core refuses the user's configuration, whoever hands it over.
            for (int i = 0; i < 3; ++i) {
                b.core.next(QStringLiteral("setupConfig"), Way::refuse);
            }
        } else {
            b.core.takenPorts = {7010};
        }
        auto restarting = b.owner().restartCore();
        ASSERT_TRUE(b.until([&] { return !b.owner().coreIsReady(); }));
        // Asked while the new core comes: the road's pass waits for that core. A live change tells
        // what its pass met as soon as it hears it; a choice tells nothing of the pass.
        auto road = [](Bench &bench, Met met, QStringList &told) -> QCoro::Task<void> {
            if (met == Met::choice) {
                auto choosing = bench.owner().chooseProxy(
                    model::ChangeProxyParams {QStringLiteral("Proxy"), QStringLiteral("HK")},
                    QStringLiteral("7"));
                co_await choosing;
                co_return;
            }
            bench.setSettings([](model::ClashConfig &conf) { conf.mode = model::Mode::global; });
            auto updating = bench.owner().applyLive();
            const CoreOwner::Settled heard = co_await updating;
            if (heard.claimTelling()) {
                told << QStringLiteral("live change: ")
                        + (heard.listenFailed ? QStringLiteral("port taken") : heard.userError);
            }
        }(b, c.met, notices);
        ASSERT_TRUE(
            b.until([&] { return restarting.isReady() && road.isReady() && b.owner().idle(); }, 50ms));
        EXPECT_TRUE(b.wait(restarting));
        EXPECT_FALSE(b.owner().runningWanted());
        EXPECT_FALSE(b.owner().userProxyRuns());
        EXPECT_EQ(notices.size(), 1) << notices.join(u'|').toStdString();

        expectNoOpeningUnasked(b, model::Mode::rule, notices);
    }
}

// A start wants the proxy running only as its own settle is queued: another road's pass while the
// start waits for the panel's hosts does not meet its failure, so the start's own pass does and
// the start hears it. A pass that waited for a core on its way and met the start's wish covers
// the start too. A stop asked meanwhile overtakes it.
TEST(CoreOwnerSteps, AStartIsToldItsOwnOutcome)
{
    {
        Bench b;
        b.useProfile(QStringLiteral("7"));
        b.setSettings([](model::ClashConfig &conf) { conf.mixedPort = 7008; });
        b.core.takenPorts = {7008};
        // A core connected and not yet set up, as a restart's is: the live change's pass waits.
        auto connecting = CoreOwnerStepsAccess::startCore(b.owner());
        ASSERT_EQ(b.wait(connecting), QString());
        b.setSettings([](model::ClashConfig &conf) { conf.mode = model::Mode::global; });
        auto updating = b.owner().applyLive();
        auto starting = b.owner().wantRunning(true);
        ASSERT_TRUE(b.until([&] { return b.owner().runningWanted(); }));
        auto settingUp = CoreOwnerStepsAccess::setUpCore(b.owner(), 10);
        ASSERT_TRUE(b.wait(settingUp));
        ASSERT_TRUE(b.until([&] { return starting.isReady() && updating.isReady(); }));
        const CoreOwner::Settled started = b.wait(starting);
        EXPECT_TRUE(started.listenFailed) << "the pass that met the start's failure answers the start";
        EXPECT_FALSE(started.overtaken);
        EXPECT_FALSE(b.owner().runningWanted());
        EXPECT_EQ(b.core.count(QStringLiteral("startListener")), 1);
    }
    {
        Bench b;
        b.useProfile(QStringLiteral("7"));
        b.setSettings([](model::ClashConfig &conf) { conf.mixedPort = 7007; });
        b.bringUp();
        b.core.takenPorts = {7007};
        b.hostsHeld = std::make_shared<async::detail::SharedOutcome<bool>>();
        auto starting = b.owner().wantRunning(true);
        QCoreApplication::processEvents();
        b.setSettings([](model::ClashConfig &conf) { conf.mode = model::Mode::global; });
        auto updating = b.owner().applyLive();
        EXPECT_TRUE(b.wait(updating).ok()) << "the live change knows nothing of the start";
        b.hostsHeld->resolve(true);
        ASSERT_TRUE(b.until([&] { return starting.isReady(); }));
        const CoreOwner::Settled started = b.wait(starting);
        EXPECT_TRUE(started.listenFailed);
        EXPECT_FALSE(started.overtaken);
        EXPECT_FALSE(b.owner().runningWanted());
    }
    {
        Bench b;
        b.useProfile(QStringLiteral("7"));
        b.bringUp();
        b.hostsHeld = std::make_shared<async::detail::SharedOutcome<bool>>();
        auto starting = b.owner().wantRunning(true);
        QCoreApplication::processEvents();
        auto stopping = b.owner().wantRunning(false);
        b.hostsHeld->resolve(true);
        ASSERT_TRUE(b.until([&] { return starting.isReady() && stopping.isReady(); }));
        EXPECT_TRUE(b.wait(starting).overtaken);
        EXPECT_FALSE(b.owner().runningWanted());
        EXPECT_FALSE(b.core.listening);
    }
}

// Every road that heard one failing pass gets the same outcome, and only one of them tells it.
TEST(CoreOwnerSteps, OneFailingPassIsToldOnce)
{
    Bench b;
    b.useProfile(QStringLiteral("7"));
    b.bringUp();
    b.core.next(QStringLiteral("setupConfig"), Way::hold);
    auto first = b.owner().applyUser();
    ASSERT_TRUE(b.until([&] { return b.core.holds(QStringLiteral("setupConfig")); }));
    b.owner().askUserConfig();
    auto second = b.owner().settle();
    auto third = b.owner().settle();
    b.core.next(QStringLiteral("setupConfig"), Way::refuse);
    b.core.release(QStringLiteral("setupConfig"));
    ASSERT_TRUE(b.until([&] { return first.isReady() && second.isReady() && third.isReady(); }));
    EXPECT_TRUE(b.wait(first).ok());
    const CoreOwner::Settled heard = b.wait(second);
    const CoreOwner::Settled heardToo = b.wait(third);
    ASSERT_FALSE(heard.userError.isEmpty());
    EXPECT_EQ(heardToo.userError, heard.userError);
    EXPECT_TRUE(heard.claimTelling());
    EXPECT_FALSE(heardToo.claimTelling());
}

// A core that never answered the listener's start has not said its port is taken; the owner's
// close answers a choice still waiting as not taken.
TEST(CoreOwnerSteps, SilenceAndClosingAreNotAnswers)
{
    {
        Bench b;
        b.useProfile(QStringLiteral("7"));
        b.bringUp();
        b.core.next(QStringLiteral("startListener"), Way::silent);
        auto starting = b.owner().wantRunning(true);
        ASSERT_TRUE(b.until([&] { return starting.isReady(); }, kPastAnyAnswer));
        const CoreOwner::Settled started = b.wait(starting);
        EXPECT_FALSE(started.listenFailed);
        EXPECT_EQ(started.userError, QStringLiteral("coreNoAnswer"));
    }
    {
        Bench b;
        b.useProfile(QStringLiteral("7"));
        b.bringUp();
        b.core.next(QStringLiteral("setupConfig"), Way::hold);
        auto applying = b.owner().applyUser();
        ASSERT_TRUE(b.until([&] { return b.core.holds(QStringLiteral("setupConfig")); }));
        auto choosing = b.owner().chooseProxy(
            model::ChangeProxyParams {QStringLiteral("G"), QStringLiteral("B")}, QStringLiteral("7"));
        b.owner().close();
        ASSERT_TRUE(b.until([&] { return choosing.isReady(); }));
        EXPECT_FALSE(b.wait(choosing).isEmpty());
        b.core.release(QStringLiteral("setupConfig"));
        ASSERT_TRUE(b.until([&] { return applying.isReady(); }));
    }
}

// Two lookups of the panel's hosts, both past the start's limit, end in the other order: what the
// older one found never replaces what the newer one found, in the owner or in what the core runs.
TEST(CoreOwnerSteps, AnOlderHostLookupEndingLastKeepsTheNewerHosts)
{
    Bench b;
    b.apiNeedsProxy = true;
    b.useProfile(QStringLiteral("7"));
    b.bringUp();
    const auto older = std::make_shared<async::detail::SharedOutcome<bool>>();
    const auto newer = std::make_shared<async::detail::SharedOutcome<bool>>();
    b.hostsHeld = older;
    auto first = b.owner().applyUser();
    b.hostsHeld = newer;
    auto second = b.owner().applyUser();
    ASSERT_TRUE(b.until([&] { return first.isReady() && second.isReady() && b.owner().idle(); }, 50ms));
    b.hostsHeld.reset();

    b.hosts = {QStringLiteral("https://newer.example/api")};
    newer->resolve(true);
    ASSERT_TRUE(b.until([&] { return b.owner().idle() && b.runtimeFile().contains("newer.example"); }, 50ms))
        << b.runtimeFile().toStdString();
    b.hosts = {QStringLiteral("https://older.example/api")};
    older->resolve(true);
    // Past any settle the late answer could ask for.
    int steps = 0;
    ASSERT_TRUE(b.until([&] { return ++steps > 40 && b.owner().idle(); }, 50ms));
    const QByteArray file = b.runtimeFile();
    EXPECT_TRUE(file.contains("newer.example")) << file.toStdString();
    EXPECT_FALSE(file.contains("older.example")) << file.toStdString();
}

// A throw inside a pass answers the roads it covered with the failure and leaves the owner free:
// the next road's settle runs.
TEST(CoreOwnerSteps, AThrowInsideAPassLeavesTheOwnerFree)
{
    Bench b;
    b.useProfile(QStringLiteral("7"));
    b.bringUp();
    bool throwOnce = true;
    b.owner().setRunningListener([&](bool running) {
        b.shownRunning.push_back(running);
        if (std::exchange(throwOnce, false)) {
            throw std::runtime_error("the listener threw");
        }
    });
    auto starting = b.owner().wantRunning(true);
    ASSERT_TRUE(b.until([&] { return starting.isReady(); }));
    EXPECT_EQ(b.wait(starting).userError, QStringLiteral("the listener threw"));
    auto stopping = b.owner().wantRunning(false);
    ASSERT_TRUE(b.until([&] { return stopping.isReady(); })) << "the owner stays busy";
    EXPECT_TRUE(b.wait(stopping).ok());
    EXPECT_FALSE(b.core.listening);
    EXPECT_TRUE(b.owner().idle());
}

} // namespace
} // namespace vantrel::app
