#include "platform/http/ProxyRule.h"
#include "platform/http/HttpClient.h"
#include "platform/http/Request.h"

#include "FakeHttpServer.h"
#include "HttpTestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel::platform::http;
using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;
using vantrel::test::finish;

namespace {

struct RuleCase {
    const char *name;
    const char *url;
    RouteState state;
    const char *directive;
    // The app-log line, or "" for none.
    const char *logLine;
};

void PrintTo(const RuleCase &row, std::ostream *out)
{
    *out << row.name;
}

class HttpProxyRuleTable : public ::testing::TestWithParam<RuleCase> { };

TEST_P(HttpProxyRuleTable, DecidesAndLogsTheOriginOnly)
{
    const RuleCase &row = GetParam();
    vantrel::test::HttpFixture fixture;
    fixture.route = row.state;
    EXPECT_EQ(
        fixture.rule.handleFindProxy(QUrl(QString::fromUtf8(row.url))), QString::fromUtf8(row.directive));
    if (*row.logLine) {
        EXPECT_EQ(fixture.logLines, QStringList {u"[APP] " + QString::fromUtf8(row.logLine)});
    } else {
        EXPECT_TRUE(fixture.logLines.isEmpty()) << fixture.logLines.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, HttpProxyRuleTable,
    ::testing::Values(RuleCase {"LoopbackAddressDirectWhileRunning", "http://127.0.0.1:9090/version",
                          {true, 7890, true}, "DIRECT", ""},
        RuleCase {"LocalhostIsNotSpecial", "http://localhost:9090/x", {true, 7890, false},
            "PROXY localhost:7890", "find http://localhost:9090 proxy:true"},
        RuleCase {"RunningWinsOverFallback", "https://panel.example/api/v1?token=s3cret", {true, 7891, true},
            "PROXY localhost:7891", "find https://panel.example proxy:true"},
        RuleCase {"FallbackRoute", "https://user:pw@panel.example:8443/sub?token=s3cret", {false, 7890, true},
            "PROXY 127.0.0.1:17890", "find https://panel.example:8443 proxy:using fallback"},
        RuleCase {"StoppedGoesDirect", "https://example.com/a/b", {false, 7890, false}, "DIRECT",
            "find https://example.com proxy:false"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(HttpProxyRule, ReadsTheStateAfreshForEveryRequest)
{
    vantrel::test::HttpFixture fixture;
    const QUrl url(QStringLiteral("https://example.com/"));
    EXPECT_EQ(fixture.rule.handleFindProxy(url), u"DIRECT");
    fixture.route = {true, 7890, false};
    EXPECT_EQ(fixture.rule.handleFindProxy(url), u"PROXY localhost:7890");
    fixture.route.mixedPort = 7999;
    EXPECT_EQ(fixture.rule.handleFindProxy(url), u"PROXY localhost:7999");
}

// The rule routes real requests through a loopback proxy stub, and leaves
// listeners, plain sockets and raw clients alone.
class HttpProxyRuleRouting : public ::testing::Test {
protected:
    vantrel::test::HttpFixture fixture;
    FakeHttpServer target {fixture.clock, FakeAnswer::text("direct")};
    FakeHttpServer proxy {fixture.clock, FakeAnswer::text("via proxy")};

    QString localhostUrl() const
    {
        return QStringLiteral("http://localhost:%1/page?token=t").arg(target.port());
    }

    HttpResponse get(HttpClient &client, const QString &url)
    {
        HttpRequest request;
        request.url = QUrl(url);
        auto task = client.send(request);
        return finish(task);
    }
};

TEST_F(HttpProxyRuleRouting, InstalledRuleRoutesTheDefaultClients)
{
    const ProxyRuleInstallation installed(fixture.rule);
    HttpClient client(fixture.clock, ClientOptions {});
    fixture.route = {true, proxy.port(), false};

    EXPECT_EQ(get(client, localhostUrl()).body, "via proxy");
    ASSERT_EQ(proxy.requests(), 1);
    EXPECT_TRUE(proxy.heads()[0].startsWith(QByteArray("GET " + localhostUrl().toUtf8() + " HTTP/1.1")))
        << proxy.heads()[0].toStdString();

    EXPECT_EQ(get(client, target.url()).body, "direct") << "127.0.0.1 never goes through the proxy";

    fixture.route = {};
    EXPECT_EQ(get(client, localhostUrl()).body, "direct");
    EXPECT_EQ(proxy.requests(), 1);
    EXPECT_EQ(target.requests(), 2);
}

TEST_F(HttpProxyRuleRouting, ListenersAndSocketsStayDirectWhileInstalled)
{
    const ProxyRuleInstallation installed(fixture.rule);
    fixture.route = {true, proxy.port(), true};

    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0)) << listener.errorString().toStdString();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("localhost"), listener.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 5000));
    std::unique_ptr<QTcpSocket> accepted(listener.nextPendingConnection());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    socket.write("ping");
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted->bytesAvailable() >= 4; }, 5000));
    EXPECT_EQ(accepted->readAll(), "ping");
    EXPECT_EQ(proxy.requests(), 0);
}

TEST_F(HttpProxyRuleRouting, RawClientIgnoresTheRule)
{
    const ProxyRuleInstallation installed(fixture.rule);
    fixture.route = {true, proxy.port(), false};
    const auto raw = createRawHttpClient(fixture.clock);
    EXPECT_EQ(get(*raw, localhostUrl()).body, "direct");
    EXPECT_EQ(proxy.requests(), 0);
}

TEST_F(HttpProxyRuleRouting, AppClientAsksTheRuleBeforeItIsInstalled)
{
    fixture.route = {true, proxy.port(), false};
    Request request(fixture.clock, fixture.print, fixture.rule, {}, {}, {});
    EXPECT_EQ(get(request.appClient(), localhostUrl()).body, "via proxy");
    EXPECT_EQ(get(request.browserClient(), localhostUrl()).body, "direct")
        << "before installation the default clients go direct";
}

} // namespace
