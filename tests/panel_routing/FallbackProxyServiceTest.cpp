// The panel's side of the temporary fallback route against the stand-in core: the configuration
// it asks the core's owner for, on 17890, the links it keeps, and what it does with links that
// give no proxy.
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

TEST_F(FallbackRouteTest, AsksForItsConfigurationOn17890AndKeepsItsLinks)
{
    auto starting = fallback.init({QStringLiteral("  ") + kLinkA + QStringLiteral(" "), QString(), kLinkA});
    ASSERT_TRUE(settle(starting));
    EXPECT_TRUE(fallback.isActive());
    EXPECT_TRUE(fallback.isWanted());
    EXPECT_EQ(fallback.links(), QStringList({kLinkA, kLinkA}));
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

    // Other links (here only another order) ask for another configuration.
    auto reordered = fallback.init({kLinkB, kLinkA});
    ASSERT_TRUE(settle(reordered));
    EXPECT_EQ(names(YAML::Load(runtimeFile().toStdString())["proxies"]),
        (std::vector<std::string> {"Other", "Same"}));

    auto stopping = fallback.stop();
    settle(stopping);
    EXPECT_FALSE(fallback.isActive());
    EXPECT_FALSE(fallback.isWanted());
    EXPECT_EQ(runtimeFile(), userConfig);
    EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));
    EXPECT_TRUE(fallback.hasLinks()) << "the links stay for a later reinit";
    auto again = fallback.reinit();
    EXPECT_TRUE(settle(again));
    EXPECT_EQ(names(YAML::Load(runtimeFile().toStdString())["proxies"]),
        (std::vector<std::string> {"Other", "Same"}));
}

TEST_F(FallbackRouteTest, LinksThatGiveNoProxyOrATakenPortLeaveTheRouteDown)
{
    struct Case {
        const char *name;
        QStringList links;
        bool activeBefore = false;
        bool portTaken = false;
        bool wanted = false;
    };
    const std::vector<Case> cases {
        {"only blank links", {QStringLiteral(" "), QString()}},
        {"no link parses", {QStringLiteral("vmess://not-base64"), QStringLiteral("http://example.test")}},
        {"blank links end an active route", {QStringLiteral(" ")}, true},
        {"the listener port is taken", {kLinkA}, false, true, true},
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
        EXPECT_EQ(fallback.isWanted(), c.wanted);
        EXPECT_EQ(runtimeFile(), userConfig);
        holder.close();
        EXPECT_FALSE(portAccepts(FallbackProxyService::kPort));
        auto stopping = fallback.stop();
        settle(stopping);
    }
}

} // namespace
} // namespace vantrel::panel::test
