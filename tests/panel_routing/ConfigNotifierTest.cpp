// Loading the panel configuration and choosing the API route: directly, through the fallback
// route when no host answers directly, and offline on the cached configuration.
#include "RoutingHarness.h"

#include "panel/records/PanelErrors.h"

#include <QFile>

namespace vantrel::panel::test {
namespace {

using ConfigLoadTest = RoutingTest;
using namespace std::chrono_literals;

// A configuration document for a scripted source: the hosts and discovery domains a test needs.
QByteArray configDocument(const QStringList &hosts, const QStringList &domains = {})
{
    model::Json json {{"panel_type", "v2board"}, {"hosts", model::Json::array()},
        {"dns_txt_domains", model::Json::array()}};
    for (const auto &host : hosts) {
        json["hosts"].push_back(host.toStdString());
    }
    for (const auto &domain : domains) {
        json["dns_txt_domains"].push_back(domain.toStdString());
    }
    return QByteArray::fromStdString(json.dump());
}

int countTargets(const ScriptedHttpServer &server, const QByteArray &part)
{
    return int(std::count_if(server.targets().begin(), server.targets().end(),
        [&](const QByteArray &target) { return target.contains(part); }));
}

TEST_F(ConfigLoadTest, NoDirectHostGoesThroughTheFallbackUntilADirectWinRestoresTheUserFile)
{
    directBlocked = true;
    load();
    const ConfigState &state = notifier().state();
    ASSERT_TRUE(state.config);
    EXPECT_FALSE(state.offlineMode);
    EXPECT_FALSE(state.error);
    EXPECT_TRUE(state.apiNeedsProxy);
    EXPECT_EQ(state.activeProxyUrl, kFallbackUrl);
    EXPECT_EQ(state.activeApiUrl, panelUrl(QStringLiteral("/api/v1")));
    EXPECT_EQ(state.apiBaseUrl(), state.activeApiUrl);
    EXPECT_TRUE(fallback.isActive());
    EXPECT_TRUE(runtimeFile().startsWith("mixed-port: 17890\n"));
    EXPECT_FALSE(debugLines.filter(QStringLiteral("Trying fallback_proxies")).isEmpty());
    EXPECT_EQ(state.cachedConfig, state.config);
    EXPECT_FALSE(state.cachedConfigStale);

    directBlocked = false;
    load();
    EXPECT_FALSE(notifier().state().apiNeedsProxy);
    EXPECT_FALSE(notifier().state().activeProxyUrl);
    EXPECT_EQ(notifier().state().activeApiUrl, panelUrl(QStringLiteral("/api/v1")));
    EXPECT_FALSE(fallback.isActive());
    EXPECT_EQ(runtimeFile(), userConfig);
    EXPECT_EQ(owner.userSetUps, 1) << "the core is set up with the user's configuration again";
    EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));

    // The load was written to the cache for the next run.
    auto cached = storage->getCachedAppConfigEntry();
    const auto entry = settle(cached);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->config.hosts, QStringList {panelUrl(QStringLiteral("/api/v1"))});
}

TEST_F(ConfigLoadTest, NoDirectHostWithoutFallbackAllowedGoesOfflineWithoutStartingIt)
{
    directBlocked = true;
    load(false);
    const ConfigState &state = notifier().state();
    EXPECT_TRUE(state.offlineMode);
    EXPECT_EQ(state.error, QStringLiteral("API hosts unavailable"));
    EXPECT_FALSE(state.config);
    ASSERT_TRUE(state.cachedConfig) << "with nothing cached, the fresh configuration stands in";
    EXPECT_EQ(state.cachedConfig->hosts, QStringList {panelUrl(QStringLiteral("/api/v1"))});
    EXPECT_FALSE(state.apiBaseUrl());
    EXPECT_FALSE(fallback.isActive());
    EXPECT_EQ(runtimeFile(), userConfig);
    EXPECT_FALSE(debugLines.filter(QStringLiteral("not allowed")).isEmpty());
}

TEST_F(ConfigLoadTest, NothingReachableFallsBackOnTheCachedConfiguration)
{
    struct Case {
        const char *name;
        std::optional<int> cachedDaysAgo;
        bool offline;
        bool staleKey;
    };
    const std::vector<Case> cases {
        {"a cache eight days old", 8, true, true},
        {"a cache from yesterday", 1, true, false},
        {"no cache", std::nullopt, false, false},
    };
    AppConfig cachedConfig;
    cachedConfig.hosts = {QStringLiteral("http://127.0.0.1:9/api/v1")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto forgetting = prefs().remove(QString::fromLatin1(PanelPrefKeys::cachedAppConfig));
        settle(forgetting);
        if (c.cachedDaysAgo) {
            async::VirtualClock then(clock().currentDateTime().addDays(-*c.cachedDaysAgo));
            StorageService past(prefs(), protector(), then);
            auto saving = past.saveCachedAppConfig(cachedConfig);
            settle(saving);
        }
        ConfigService refused(
            clock(), sourceRacing,
            [] {
                return std::vector<runtime::RemoteConfigSourceEntry> {
                    {QStringLiteral("http://127.0.0.1:1/app-config.json"), std::nullopt}};
            },
            [] { return QByteArray("vantrel-test"); });
        DnsTxtService dns(clock(), {});
        ConfigNotifier own({clock(), refused, dns, racing, *storage, fallback, {}});

        auto loading = own.loadConfig(true, 1);
        settle(loading);
        const ConfigState &state = own.state();
        EXPECT_EQ(state.offlineMode, c.offline);
        EXPECT_FALSE(state.config);
        EXPECT_FALSE(state.isLoading);
        ASSERT_TRUE(state.error);
        EXPECT_EQ(state.error == QStringLiteral("panelCachedConfigStale:7"), c.staleKey)
            << state.error->toStdString();
        if (c.offline) {
            EXPECT_FALSE(state.apiBaseUrl());
        }
        EXPECT_EQ(state.cachedConfigStale, c.staleKey);
        if (c.cachedDaysAgo) {
            ASSERT_TRUE(state.cachedConfig);
            EXPECT_EQ(state.cachedConfig->hosts, cachedConfig.hosts);
            EXPECT_TRUE(state.cachedConfigSavedAt);
        } else {
            EXPECT_FALSE(state.cachedConfig);
        }
        EXPECT_EQ(runtimeFile(), userConfig);
    }
}

TEST_F(ConfigLoadTest, TheCurrentHostStaysWhileItStillAnswers)
{
    struct Case {
        const char *name;
        // How the current host answers once another host has won.
        std::function<ScriptedReply(int)> currentAnswer;
        bool currentListed;
        bool kept;
    };
    const std::vector<Case> cases {
        // Silent during the race, so the other host wins it; answers the check that follows.
        {"still answers",
            [](int call) {
                ScriptedReply silent;
                silent.stall = true;
                return call == 1 ? silent : healthReply();
            },
            true, true},
        {"no longer answers",
            [](int) {
                return ScriptedReply {503, "application/json", "{}"};
            },
            true, false},
        {"not among the hosts", [](int) { return healthReply(); }, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int callsAfterSwitch = 0;
        bool switched = false;
        ScriptedHttpServer current([&](const QByteArray &) {
            return switched ? c.currentAnswer(++callsAfterSwitch) : healthReply();
        });
        ScriptedHttpServer other([](const QByteArray &) { return healthReply(); });
        const QString currentHost = current.url(QStringLiteral("/api/v1"));
        const QString otherHost = other.url(QStringLiteral("/api/v1"));
        QStringList hosts {currentHost};
        ScriptedHttpServer source([&](const QByteArray &) {
            return ScriptedReply {200, "application/json", configDocument(hosts)};
        });
        sources = {{source.url(QStringLiteral("/config.json")), std::nullopt}};
        DnsTxtService dns(clock(), {});
        ConfigService service(
            clock(), sourceRacing, [this] { return sources; }, [] { return QByteArray("vantrel-test"); });
        ConfigNotifier own({clock(), service, dns, racing, *storage, fallback, {}});

        auto first = own.loadConfig(true, 1);
        settle(first);
        ASSERT_EQ(own.state().activeApiUrl, currentHost);
        // A minute later, when the remembered race winners have expired.
        clock().advance(61s);
        switched = true;
        hosts = c.currentListed ? QStringList {otherHost, currentHost} : QStringList {otherHost};
        const int currentCalls = int(current.targets().size());
        auto second = own.loadConfig(true, 1);
        settle(second);
        EXPECT_EQ(own.state().activeApiUrl, c.kept ? currentHost : otherHost);
        if (!c.currentListed) {
            EXPECT_EQ(int(current.targets().size()), currentCalls) << "an unlisted host is not asked";
        }
    }
}

TEST_F(ConfigLoadTest, LoadsWithEqualArgumentsShareOneRun)
{
    ScriptedHttpServer source([](const QByteArray &) {
        return ScriptedReply {
            200, "application/json", configDocument({QStringLiteral("http://127.0.0.1:1/api/v1")})};
    });
    sources = {{source.url(QStringLiteral("/config.json")), std::nullopt}};
    // The first load also races the sources; later ones within a minute fetch only.
    load();
    const int before = countTargets(source, "/config.json");

    auto a = notifier().loadConfig(true, 1);
    auto b = notifier().loadConfig(true, 1);
    settle(a);
    settle(b);
    EXPECT_EQ(countTargets(source, "/config.json") - before, 1);

    auto c = notifier().loadConfig(true, 1);
    auto d = notifier().loadConfig(true, 2);
    settle(c);
    settle(d);
    EXPECT_EQ(countTargets(source, "/config.json") - before, 3);
}

TEST_F(ConfigLoadTest, DiscoveredHostsComeFirstAndAreAskedForAgainOnlyAfterTheCachesAreCleared)
{
    const QString discovered = QStringLiteral("http://127.0.0.1:7/api/v1");
    ScriptedHttpServer resolver([&](const QByteArray &) {
        const model::Json answer {{"Status", 0},
            {"Answer",
                model::Json::array({model::Json {{"name", "_api.example.test."}, {"type", 16}, {"TTL", 300},
                    {"data", "\"{\\\"h\\\":[\\\"" + discovered.toStdString() + "\\\"]}\""}}})}};
        return ScriptedReply {200, "application/dns-json", QByteArray::fromStdString(answer.dump())};
    });
    ScriptedHttpServer host([](const QByteArray &) { return healthReply(); });
    const QString configured = host.url(QStringLiteral("/api/v1"));
    ScriptedHttpServer source([&](const QByteArray &) {
        return ScriptedReply {200, "application/json",
            configDocument({configured}, {QStringLiteral(" _API.example.test "), QStringLiteral(" ")})};
    });
    sources = {{source.url(QStringLiteral("/config.json")), std::nullopt}};
    resolvers = {resolver.url(QStringLiteral("/resolve"))};

    auto none = notifier().getEffectiveApiHosts();
    EXPECT_TRUE(settle(none).isEmpty()) << "no configuration, no hosts";

    load();
    EXPECT_EQ(notifier().state().activeApiUrl, configured);
    ASSERT_EQ(resolver.targets().size(), 1u);
    EXPECT_TRUE(resolver.targets().front().contains("name=_api.example.test"));
    // Each answer from the memo leaves it whole for the next caller.
    for (int hit = 0; hit < 2; ++hit) {
        auto hosts = notifier().getEffectiveApiHosts();
        EXPECT_EQ(settle(hosts), QStringList({discovered, configured}));
    }
    EXPECT_EQ(resolver.targets().size(), 1u) << "within 30 seconds the hosts are remembered";

    notifier().clearRuntimeCaches();
    auto again = notifier().getEffectiveApiHosts();
    EXPECT_EQ(settle(again), QStringList({discovered, configured}));
    EXPECT_EQ(resolver.targets().size(), 2u);
}

} // namespace
} // namespace vantrel::panel::test
