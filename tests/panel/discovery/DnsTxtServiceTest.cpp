// Host discovery from DNS TXT records: the readers of the stand-in panel's records, the order and
// limit of domains, the 2-second answer from the cache, the hedge and the resolver order.
#include "panel/discovery/DnsTxtService.h"
#include "DiscoveryTestSupport.h"
#include "ScriptedHttpServer.h"
#include "async/VirtualClock.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

using namespace std::chrono_literals;

QString queriedName(const QByteArray &target)
{
    return QUrlQuery(QUrl(QString::fromUtf8(target)).query()).queryItemValue(QStringLiteral("name"));
}

// A resolver that publishes http://<name>/api for every name it is asked.
ScriptedReply answerWithOwnHost(const QByteArray &target)
{
    const auto name = queriedName(target).toStdString();
    const std::string data = "\"{\\\"h\\\":[\\\"http://" + name + "/api\\\"]}\"";
    const auto answer
        = nlohmann::json {{"Status", 0}, {"Answer", {{{"name", name}, {"type", 16}, {"data", data}}}}};
    return ScriptedReply {200, "application/dns-json", QByteArray::fromStdString(answer.dump())};
}

ScriptedReply stall(const QByteArray &)
{
    ScriptedReply reply;
    reply.stall = true;
    return reply;
}

class DnsTxtTest : public StandinSuite {
protected:
    void TearDown() override
    {
        panel().setSwitch("resolve", "normal");
        panel().setSwitch("dns-query", "normal");
    }

    std::vector<QString> standinResolvers() const
    {
        return {panelUrl(QStringLiteral("/resolve")), panelUrl(QStringLiteral("/dns-query"))};
    }

    async::VirtualClock m_clock;
};

TEST_F(DnsTxtTest, EachRecordFormOfThePanelYieldsItsHosts)
{
    const QString self = panelUrl(QStringLiteral("/api/v1"));
    const std::vector<std::pair<QString, QStringList>> cases {
        {QStringLiteral("_api.vantrel.test"), {self}},
        // An object literal split over two character-strings, joined before it is read.
        {QStringLiteral("_split.vantrel.test"), {self, QStringLiteral("http://127.0.0.1:9/api/v1")}},
        {QStringLiteral("_text.vantrel.test"), {self}},
        // The CNAME answer in front of the TXT one is skipped.
        {QStringLiteral("_alias.vantrel.test"), {self}},
        {QStringLiteral("_missing.vantrel.test"), {}},
    };
    DnsTxtService service(m_clock, standinResolvers());
    for (const auto &[domain, expected] : cases) {
        auto task = service.resolveApiHosts({domain});
        EXPECT_EQ(finish(task), expected) << domain.toStdString();
    }
    // Answers from the cache leave it whole for the next caller.
    for (int hit = 0; hit < 2; ++hit) {
        auto cached = service.resolveApiHosts({QStringLiteral("_api.vantrel.test")});
        EXPECT_EQ(finish(cached), QStringList {self});
    }
}

TEST_F(DnsTxtTest, OnlyFiveDomainsAreUsedAndTheLastNamedIsLookedUpFirst)
{
    ScriptedHttpServer resolver(answerWithOwnHost);
    DnsTxtService service(m_clock,
        {resolver.url(QStringLiteral("/resolve?ct=json")), resolver.url(QStringLiteral("/dns-query"))});
    const QStringList domains {QStringLiteral("d1.test"), QStringLiteral(" d2.test "),
        QStringLiteral("d2.test"), QStringLiteral("d3.test"), QString(), QStringLiteral("d4.test"),
        QStringLiteral("d5.test"), QStringLiteral("d6.test")};
    auto task = service.resolveApiHosts(domains);
    auto hosts = finish(task);
    hosts.sort();
    EXPECT_EQ(hosts,
        (QStringList {QStringLiteral("http://d1.test/api"), QStringLiteral("http://d2.test/api"),
            QStringLiteral("http://d3.test/api"), QStringLiteral("http://d4.test/api"),
            QStringLiteral("http://d5.test/api")}));
    QStringList asked;
    for (const auto &target : resolver.targets()) {
        EXPECT_TRUE(target.startsWith("/resolve?ct=json&")) << target.toStdString();
        asked.append(queriedName(target));
    }
    // Three lookups run at once, so which of those three reaches the resolver first is up to the
    // network; that they are the last three named is not.
    ASSERT_EQ(asked.size(), 5);
    QStringList firstThree = asked.mid(0, 3);
    firstThree.sort();
    EXPECT_EQ(firstThree,
        (QStringList {QStringLiteral("d3.test"), QStringLiteral("d4.test"), QStringLiteral("d5.test")}));

    // From the cache every lookup ends at once, so the first worker takes the whole queue and the
    // hosts come back in the order the domains were taken: the fifth first.
    auto cached = service.resolveApiHosts(domains);
    EXPECT_EQ(finish(cached),
        (QStringList {QStringLiteral("http://d5.test/api"), QStringLiteral("http://d4.test/api"),
            QStringLiteral("http://d3.test/api"), QStringLiteral("http://d2.test/api"),
            QStringLiteral("http://d1.test/api")}));
    EXPECT_EQ(resolver.targets().size(), 5u);
}

TEST_F(DnsTxtTest, StalledResolversAnswerFromTheCacheWithinTwoSecondsAndFailuresAreRemembered)
{
    const QString self = panelUrl(QStringLiteral("/api/v1"));
    DnsTxtService service(m_clock, standinResolvers());
    auto warm = service.resolveApiHosts({QStringLiteral("_api.vantrel.test")});
    ASSERT_EQ(finish(warm), QStringList {self});

    panel().setSwitch("resolve", "stall");
    panel().setSwitch("dns-query", "stall");
    auto stalled = service.resolveApiHosts(
        {QStringLiteral("_text.vantrel.test"), QStringLiteral("_api.vantrel.test")});
    m_clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return stalled.isReady(); }));
    EXPECT_EQ(finish(stalled), QStringList {self});
    // The primary answered the first call alone; in the second both ran into the query limit.
    const auto &stats = service.endpointStats();
    ASSERT_EQ(stats.at(panelUrl(QStringLiteral("/resolve"))).total(), 2);
    ASSERT_EQ(stats.at(panelUrl(QStringLiteral("/dns-query"))).total(), 1);
    for (const auto &[resolver, record] : stats) {
        EXPECT_TRUE(record.samples.back().timedOut) << resolver.toStdString();
    }

    // The failed domain is not asked again for 45 seconds, even with the resolvers back.
    panel().setSwitch("resolve", "normal");
    panel().setSwitch("dns-query", "normal");
    // The failure was found at 1.42 s (hedge 220 ms + the backup's 1200 ms limit).
    m_clock.advance(44s);
    auto remembered = service.resolveApiHosts({QStringLiteral("_text.vantrel.test")});
    ASSERT_TRUE(remembered.isReady());
    EXPECT_TRUE(finish(remembered).isEmpty());
    m_clock.advance(1s);
    auto retried = service.resolveApiHosts({QStringLiteral("_text.vantrel.test")});
    EXPECT_EQ(finish(retried), QStringList {self});
}

TEST_F(DnsTxtTest, BackupStartsAfterTheHedgeDelayAndASlowPrimaryMovesBehind)
{
    ScriptedHttpServer primary(stall);
    ScriptedHttpServer backup(answerWithOwnHost);
    const QString primaryUrl = primary.url(QStringLiteral("/resolve"));
    const QString backupUrl = backup.url(QStringLiteral("/dns-query"));
    DnsTxtService service(m_clock, {primaryUrl, backupUrl});

    for (int round = 1; round <= 4; ++round) {
        EXPECT_EQ(service.resolveHedgeDelay(primaryUrl), 220ms);
        EXPECT_EQ(service.resolveEndpointOrder().front(), primaryUrl) << "fixed order below 4 samples";
        const QString domain = QStringLiteral("h%1.test").arg(round);
        auto task = service.resolveApiHosts({domain});
        ASSERT_TRUE(waitUntil([&] { return primary.targets().size() == std::size_t(round); }));
        m_clock.advance(219ms);
        EXPECT_TRUE(backup.targets().size() == std::size_t(round - 1) && !task.isReady());
        m_clock.advance(1ms);
        EXPECT_EQ(finish(task), QStringList {QStringLiteral("http://%1/api").arg(domain)});
        // Let the stalled primary run into its own limit, so that its sample is recorded.
        m_clock.advance(1s);
    }
    EXPECT_EQ(service.endpointStats().at(primaryUrl).timeoutRate(), 1.0);
    EXPECT_EQ(service.resolveEndpointOrder(), (std::vector<QString> {backupUrl, primaryUrl}));
    EXPECT_EQ(service.resolveHedgeDelay(backupUrl), 320ms);

    auto fifth = service.resolveApiHosts({QStringLiteral("h5.test")});
    EXPECT_EQ(finish(fifth), QStringList {QStringLiteral("http://h5.test/api")});
    EXPECT_EQ(primary.targets().size(), 4u) << "the backup answered first and the hedge never fired";

    service.clearCache();
    EXPECT_TRUE(service.endpointStats().empty());
}

TEST_F(DnsTxtTest, ALookupPendingAcrossClearCacheAnswersItsCallerButCachesNothing)
{
    ScriptedHttpServer primary(stall);
    ScriptedHttpServer backup(answerWithOwnHost);
    DnsTxtService service(
        m_clock, {primary.url(QStringLiteral("/resolve")), backup.url(QStringLiteral("/dns-query"))});
    auto pending = service.resolveApiHosts({QStringLiteral("late.test")});
    ASSERT_TRUE(waitUntil([&] { return primary.targets().size() == 1; }));
    service.clearCache();
    m_clock.advance(220ms);
    EXPECT_EQ(finish(pending), QStringList {QStringLiteral("http://late.test/api")});
    m_clock.advance(1s);

    auto fresh = service.resolveApiHosts({QStringLiteral("late.test")});
    ASSERT_TRUE(waitUntil([&] { return primary.targets().size() == 2; }));
    m_clock.advance(220ms);
    EXPECT_EQ(finish(fresh), QStringList {QStringLiteral("http://late.test/api")});
    EXPECT_EQ(backup.targets().size(), 2u);
    m_clock.advance(1s);
}

TEST_F(DnsTxtTest, AServiceThatGoesMidLookupDropsItsQueriesAndALateAnswerReachesNothing)
{
    // Both resolvers hold their answers; the service goes while they do. The answers that come
    // afterwards would resume into the freed service (the sanitizer reports the read).
    ScriptedHttpServer primary(stall);
    ScriptedHttpServer backup(stall);
    auto service = std::make_unique<DnsTxtService>(m_clock,
        std::vector<QString> {
            primary.url(QStringLiteral("/resolve")), backup.url(QStringLiteral("/dns-query"))});
    auto pending = service->resolveApiHosts({QStringLiteral("late.test")});
    ASSERT_TRUE(waitUntil([&] { return primary.openStalled() == 1; }));
    m_clock.advance(220ms);
    ASSERT_TRUE(waitUntil([&] { return backup.openStalled() == 1; }));
    service.reset();
    EXPECT_TRUE(pending.isReady()) << "the lookup ends with its service";
    primary.answerStalled(answerWithOwnHost(primary.targets().front()));
    backup.answerStalled(answerWithOwnHost(backup.targets().front()));
    EXPECT_TRUE(waitUntil([&] { return primary.openStalled() == 0 && backup.openStalled() == 0; }))
        << "the queries' connections go with the service";
    EXPECT_TRUE(waitUntil([&] { return pending.isReady(); }));
    m_clock.advance(10s);
}

TEST(DnsTxtPayloads, ReadersAndDataForms)
{
    const std::vector<std::pair<QString, QStringList>> payloads {
        {QStringLiteral(R"({"h": ["https://a.example/api", "ftp://b.example", "https://a.example/api"]})"),
            {QStringLiteral("https://a.example/api")}},
        {QStringLiteral(R"({"h": "http://c.example"})"), {QStringLiteral("http://c.example")}},
        {QStringLiteral(R"({ h : ['https://d.example/x', 'https://e.example']})"),
            {QStringLiteral("https://d.example/x"), QStringLiteral("https://e.example")}},
        {QStringLiteral("Use HTTPS://f.example/api, or http://g.example:8080/v1 today"),
            {QStringLiteral("HTTPS://f.example/api"), QStringLiteral("http://g.example:8080/v1")}},
        {QStringLiteral(R"({"h": 5})"), {}},
        {QStringLiteral("nothing here"), {}},
    };
    for (const auto &[payload, expected] : payloads) {
        EXPECT_EQ(DnsTxtService::extractHostsFromTxtPayload(payload), expected) << payload.toStdString();
    }
    const std::vector<std::pair<QString, QString>> data {
        {QStringLiteral(R"("{h:['a'," "'b']}")"), QStringLiteral("{h:['a','b']}")},
        {QStringLiteral(R"("say \"hi\"" "" "\/x")"), QStringLiteral(R"(say "hi"/x)")},
        {QStringLiteral(" 'single' "), QStringLiteral("single")},
        {QStringLiteral("bare text"), QStringLiteral("bare text")},
    };
    for (const auto &[raw, payload] : data) {
        EXPECT_EQ(DnsTxtService::payloadFromData(raw), payload) << raw.toStdString();
    }
}

} // namespace

} // namespace vantrel::panel::test
