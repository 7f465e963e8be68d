// The temporary fallback configuration against the stand-in core: what it writes, the listener it
// opens on 17890, and the user's runtime file coming back exactly, whatever goes wrong.
#include "RoutingHarness.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <yaml-cpp/yaml.h>

namespace vantrel::panel::test {
namespace {

using FallbackRouteTest = RoutingTest;

const QString kLinkA = QStringLiteral("ss://YWVzLTEyOC1nY206c2VjcmV0@127.0.0.1:8388#Same");
const QString kLinkB = QStringLiteral("trojan://secret@127.0.0.1:443?sni=example.test#Other");

std::vector<std::string> names(const YAML::Node &list)
{
    std::vector<std::string> result;
    for (const auto &item : list) {
        result.push_back(item.IsMap() ? item["name"].as<std::string>() : item.as<std::string>());
    }
    return result;
}

TEST_F(FallbackRouteTest, ServesOn17890AndPutsTheUserFileBackExactly)
{
    auto starting = fallback.init({QStringLiteral("  ") + kLinkA + QStringLiteral(" "), QString(), kLinkA});
    ASSERT_TRUE(settle(starting));
    EXPECT_TRUE(fallback.isActive());
    EXPECT_EQ(fallback.links(), QStringList({kLinkA, kLinkA}));
    EXPECT_EQ(lastSetupForgotten, 1);
    EXPECT_TRUE(portAccepts(FallbackProxyService::kPort));

    const YAML::Node written = YAML::Load(runtimeFile().toStdString());
    EXPECT_EQ(written.begin()->first.as<std::string>(), "mixed-port");
    EXPECT_EQ(written["mixed-port"].as<int>(), 17890);
    EXPECT_FALSE(written["allow-lan"].as<bool>());
    EXPECT_EQ(names(written["proxies"]), (std::vector<std::string> {"Same", "Same-2"}));
    const YAML::Node group = written["proxy-groups"][0];
    EXPECT_EQ(group["name"].as<std::string>(), "FallbackAuto");
    EXPECT_EQ(group["type"].as<std::string>(), "url-test");
    EXPECT_EQ(names(group["proxies"]), (std::vector<std::string> {"Same", "Same-2"}));
    EXPECT_EQ(written["rules"][0].as<std::string>(), "MATCH,FallbackAuto");
    EXPECT_EQ(written["dns"]["nameserver"].size(), 3u);
    EXPECT_EQ(written["dns"]["fallback"].size(), 2u);

    // The same links again change nothing, not even a file someone else touched meanwhile.
    QFile touched(paths().configFilePath());
    ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
    touched.write("touched");
    touched.close();
    auto same = fallback.init({kLinkA, kLinkA});
    EXPECT_TRUE(settle(same));
    EXPECT_EQ(runtimeFile(), QByteArray("touched"));
    EXPECT_EQ(setupParamsAsked, 0);

    // Other links (here only another order) go through a restore and a fresh set-up.
    ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
    touched.write(userConfig);
    touched.close();
    auto reordered = fallback.init({kLinkB, kLinkA});
    ASSERT_TRUE(settle(reordered));
    EXPECT_EQ(setupParamsAsked, 1);
    EXPECT_EQ(names(YAML::Load(runtimeFile().toStdString())["proxies"]),
        (std::vector<std::string> {"Other", "Same"}));

    auto stopping = fallback.stopAndRestore();
    settle(stopping);
    EXPECT_FALSE(fallback.isActive());
    EXPECT_EQ(runtimeFile(), userConfig);
    EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));
    EXPECT_EQ(setupParamsAsked, 2);
    // The core was set up with the user's file again: its own listener is what opens now.
    auto listening = controller().startListener();
    EXPECT_TRUE(settle(listening));
    EXPECT_TRUE(portAccepts(userPort));
    EXPECT_TRUE(fallback.hasLinks()) << "the links stay for a later reinit";
}

TEST_F(FallbackRouteTest, WithoutAnEarlierFileTheTemporaryOneIsRemovedAndTheCoreLeftAlone)
{
    ASSERT_TRUE(QFile::remove(paths().configFilePath()));
    auto starting = fallback.init({kLinkA});
    ASSERT_TRUE(settle(starting));
    auto stopping = fallback.stopAndRestore();
    settle(stopping);
    EXPECT_FALSE(QFile::exists(paths().configFilePath()));
    EXPECT_EQ(setupParamsAsked, 0);
    EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));
}

TEST_F(FallbackRouteTest, AFailedStartLeavesTheUserFileAndAnIdleRoute)
{
    struct Case {
        const char *name;
        QStringList links;
        bool activeBefore = false;
        bool portTaken = false;
    };
    const std::vector<Case> cases {
        {"only blank links", {QStringLiteral(" "), QString()}},
        {"no link parses", {QStringLiteral("vmess://not-base64"), QStringLiteral("http://example.test")}},
        {"blank links end an active route", {QStringLiteral(" ")}, true},
        {"the listener port is taken", {kLinkA}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.activeBefore) {
            auto first = fallback.init({kLinkB});
            ASSERT_TRUE(settle(first));
        }
        QTcpServer holder;
        if (c.portTaken) {
            ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, FallbackProxyService::kPort));
        }
        auto starting = fallback.init(c.links);
        EXPECT_FALSE(settle(starting));
        EXPECT_FALSE(fallback.isActive());
        EXPECT_FALSE(fallback.listenerStarted());
        EXPECT_EQ(runtimeFile(), userConfig);
        holder.close();
        EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));
    }
}

// A configuration load and a restart of the route can ask for it together, and a direct win can
// stop it while it starts: the calls run one at a time and the user's file always comes back.
TEST_F(FallbackRouteTest, OverlappingCallsNeverTakeTheTemporaryFileForTheUsers)
{
    auto first = fallback.init({kLinkA});
    auto second = fallback.init({kLinkB});
    EXPECT_TRUE(fallback.isStarting());
    EXPECT_TRUE(settle(first));
    EXPECT_TRUE(settle(second));
    EXPECT_FALSE(fallback.isStarting());
    EXPECT_TRUE(fallback.isActive());
    EXPECT_EQ(
        names(YAML::Load(runtimeFile().toStdString())["proxies"]), (std::vector<std::string> {"Other"}));
    auto stopping = fallback.stopAndRestore();
    settle(stopping);
    EXPECT_EQ(runtimeFile(), userConfig);

    // Stopped while it starts: the stop waits for it and undoes it, and it does not come up.
    auto starting = fallback.init({kLinkA});
    auto stoppingEarly = fallback.stopAndRestore();
    EXPECT_FALSE(settle(starting));
    settle(stoppingEarly);
    EXPECT_FALSE(fallback.isActive());
    EXPECT_EQ(runtimeFile(), userConfig);
    EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));

    // Forgotten while the temporary file is still in place, a new route still keeps the user's
    // file, not the temporary one, to put back.
    auto again = fallback.init({kLinkA});
    ASSERT_TRUE(settle(again));
    fallback.markStopped();
    auto closing = controller().stopListener();
    settle(closing);
    auto restarted = fallback.init({kLinkB});
    ASSERT_TRUE(settle(restarted));
    auto stoppingLast = fallback.stopAndRestore();
    settle(stoppingLast);
    EXPECT_EQ(runtimeFile(), userConfig);
    EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));
}

TEST_F(FallbackRouteTest, AfterMarkStoppedARestoreTouchesNeitherTheListenerNorTheFile)
{
    auto starting = fallback.init({kLinkA});
    ASSERT_TRUE(settle(starting));
    const QByteArray temporary = runtimeFile();
    fallback.markStopped();
    auto stopping = fallback.stopAndRestore();
    settle(stopping);
    EXPECT_EQ(runtimeFile(), temporary);
    EXPECT_TRUE(portAccepts(FallbackProxyService::kPort));
    EXPECT_EQ(setupParamsAsked, 0);

    auto closing = controller().stopListener();
    settle(closing);
}

} // namespace
} // namespace vantrel::panel::test
