// Racing candidate hosts: the health answer a panel must give, the shared and cached races, the
// first success, and probes that never end.
#include "panel/discovery/DomainRacingService.h"
#include "DiscoveryTestSupport.h"
#include "ScriptedHttpServer.h"
#include "async/VirtualClock.h"
#include "panel/discovery/CacheLimit.h"

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

using namespace std::chrono_literals;

// Passing this path as the test path makes a probe read the body and demand a JSON health object.
// An empty test path leaves only the status to judge.
const QString kHealthPath = QStringLiteral("/guest/comm/config");

class DomainRacingTest : public StandinSuite {
protected:
    // Declared before the service, which is built on it: members are destroyed in reverse order,
    // so the clock outlives every timer the service holds.
    async::VirtualClock m_clock;
    DomainRacingService m_racing {m_clock, [] { return QByteArray("vantrel-test"); }};
};

TEST_F(DomainRacingTest, OnlyAPanelHealthObjectPassesTheHealthCheck)
{
    struct Case {
        ScriptedReply reply;
        QString testPath;
        bool wins;
    };
    // The body decides, not the content type: it must parse as an object whose "data" is itself an
    // object, so JSON sent as text/plain passes while null data or an enclosing array fails. The
    // \xff byte is not valid UTF-8, which makes that body unreadable as JSON. A good body does not
    // make up for a 503.
    const std::vector<Case> cases {
        {{200, "application/json", "{\"data\": {}}"}, kHealthPath, true},
        {{200, "text/plain", " {\"data\": {\"x\": 1}}"}, kHealthPath, true},
        {{200, "text/html", "<html>{\"data\": {}}</html>"}, kHealthPath, false},
        {{200, "application/json", "{\"data\": null}"}, kHealthPath, false},
        {{200, "application/json", "[{\"data\": {}}]"}, kHealthPath, false},
        {{200, "application/json", "{\"data\": {\"x\": \"\xff\"}}"}, kHealthPath, false},
        {{503, "application/json", "{\"data\": {}}"}, kHealthPath, false},
        // A configuration source is probed without a health path: any 2xx wins, the body unread.
        {{204, "text/html", ""}, QString(), true},
        {{404, "application/json", "{\"data\": {}}"}, QString(), false},
    };
    for (const auto &entry : cases) {
        ScriptedHttpServer server([&](const QByteArray &) { return entry.reply; });
        // The options are, in order, whether to probe directly, the proxies to try and the test
        // path. With a single candidate the race's result is the verdict on this one reply.
        auto task = m_racing.raceSelectFastestDomain(
            {server.url(QStringLiteral("/api/v1/"))}, {true, {}, entry.testPath});
        const auto result = finish(task);
        EXPECT_EQ(result.has_value(), entry.wins) << entry.reply.body.toStdString();
        if (!entry.testPath.isEmpty()) {
            ASSERT_EQ(server.targets().size(), 1u);
            // The candidate ends in a slash and the health path starts with one; they are joined
            // with a single slash.
            EXPECT_EQ(server.targets()[0], "/api/v1/guest/comm/config");
        }
        // The system may give a later server the same port, and a winner cached under that URL
        // would then answer without a probe.
        m_racing.clearCache();
    }
}

TEST_F(DomainRacingTest, FirstSuccessWinsAndTheWinnerIsCachedForSixtySecondsWhateverTheOrder)
{
    ScriptedHttpServer broken([](const QByteArray &) { return ScriptedReply {500, "text/html", "down"}; });
    ScriptedHttpServer healthy([](const QByteArray &) {
        return ScriptedReply {200, "application/json", "{\"data\": {}}"};
    });
    const QString winnerUrl = healthy.url(QStringLiteral("/api/v1"));
    const QStringList candidates {
        refusedUrl(QStringLiteral("/api/v1")), broken.url(QStringLiteral("/api/v1")), winnerUrl};

    // One candidate refuses the connection and one answers 500, so a failure that comes in early
    // must not end the race while another probe can still succeed.
    auto first = m_racing.raceSelectFastestDomain(candidates, {true, {}, kHealthPath});
    const auto winner = finish(first);
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->domain, winnerUrl);
    EXPECT_FALSE(winner->viaProxy);
    EXPECT_FALSE(winner->proxyUrl);
    EXPECT_EQ(healthy.targets().size(), 1u);

    // Reordered and in other letter case within the minute: answered at once, nothing probed.
    QStringList reordered {winnerUrl, candidates[0].toUpper(), candidates[1]};
    // Virtual time has not moved since the winner was stored, so this is exactly 60 s of age, the
    // last moment at which the entry still counts.
    m_clock.advance(60s);
    auto again = m_racing.raceSelectFastestDomain(reordered, {true, {}, kHealthPath});
    ASSERT_TRUE(again.isReady());
    EXPECT_EQ(finish(again), winner);
    auto thrice = m_racing.raceSelectFastestDomain(reordered, {true, {}, kHealthPath});
    EXPECT_EQ(finish(thrice), winner) << "a cache hit leaves the entry whole for the next caller";
    EXPECT_EQ(healthy.targets().size(), 1u);

    // At 60.001 s the entry is too old. The two hits before did not extend its life, and the
    // healthy server is asked a second time.
    m_clock.advance(1ms);
    auto expired = m_racing.raceSelectFastestDomain(reordered, {true, {}, kHealthPath});
    EXPECT_TRUE(finish(expired));
    EXPECT_EQ(healthy.targets().size(), 2u);
}

TEST_F(DomainRacingTest, TheStandinPanelPassesItsOwnHealthCheck)
{
    auto task
        = m_racing.raceSelectFastestDomain({panelUrl(QStringLiteral("/api/v1/"))}, {true, {}, kHealthPath});
    const auto winner = finish(task);
    ASSERT_TRUE(winner);
    // The winner is reported as the caller wrote it, trailing slash included, not as the URL that
    // was probed.
    EXPECT_EQ(winner->domain, panelUrl(QStringLiteral("/api/v1/")));
}

TEST_F(DomainRacingTest, ConcurrentCallersShareOneRaceAndALosingRaceIsNotCached)
{
    ScriptedHttpServer server([](const QByteArray &) { return ScriptedReply {404, "text/html", "no"}; });
    const QStringList candidates {server.url()};
    auto one = m_racing.raceSelectFastestDomain(candidates);
    // Started before the event loop has run for the first call, so the first race is still open
    // and this caller joins it: two answers, one request.
    auto two = m_racing.raceSelectFastestDomain(candidates);
    EXPECT_FALSE(finish(one));
    EXPECT_FALSE(finish(two));
    EXPECT_EQ(server.targets().size(), 1u);
    // The shared race is over and left nothing in the cache, so this call probes again and the
    // count goes from 1 to 2.
    auto three = m_racing.raceSelectFastestDomain(candidates);
    EXPECT_FALSE(finish(three));
    EXPECT_EQ(server.targets().size(), 2u);
}

TEST_F(DomainRacingTest, ProbeClientsGoOnlyOnceTheEventLoopIsBack)
{
    // A loser still waiting is aborted when the winner answers, and its reply tells its end while
    // it aborts: its probe ends right there, inside the reply's own signal, where the client and
    // the reply with it must not go. Every client counts itself out when it goes.
    struct Goes {
        explicit Goes(int &count)
            : gone(count)
        {
        }
        // A copy would add its own destruction to the count, so one client could be counted twice.
        Goes(const Goes &) = delete;
        Goes &operator=(const Goes &) = delete;
        ~Goes() { ++gone; }
        int &gone;
    };
    int gone = 0;
    int made = 0;
    DomainRacingService racing(m_clock, {}, [&](const std::optional<QString> &) {
        ++made;
        platform::http::ClientOptions options;
        options.route = platform::http::Route::direct;
        // A std::function must be copyable and Goes is not, hence the shared pointer: copies of
        // the hook share one Goes, which counts once, when the last of them is destroyed.
        options.userAgentHook = [goes = std::make_shared<Goes>(gone)] { return QByteArray(); };
        return std::make_unique<platform::http::HttpClient>(m_clock, std::move(options));
    });
    ScriptedHttpServer quick([](const QByteArray &) {
        return ScriptedReply {200, "application/json", "{\"data\": {}}"};
    });
    ScriptedHttpServer waiting([](const QByteArray &) {
        ScriptedReply reply;
        reply.stall = true;
        return reply;
    });
    // Both kinds of probe are covered, the one that stops at the head and the one that reads the
    // body. The test path is part of the cache key, so the second round races again instead of
    // taking the first round's winner.
    for (const QString &testPath : {QString(), kHealthPath}) {
        gone = 0;
        made = 0;
        // The coroutine reads its captures through the lambda object, so the lambda has to be a
        // named variable that lives until the task has finished.
        const auto goneWhenAnswered = [&]() -> QCoro::Task<int> {
            auto race = racing.raceSelectFastestDomain({waiting.url(), quick.url()}, {true, {}, testPath});
            EXPECT_TRUE(co_await race) << testPath.toStdString();
            // Read in the same resumption that delivers the winner, before control returns to the
            // event loop; a client destroyed inside the reply's signal would already show here as
            // 1 or 2.
            co_return gone;
        };
        auto task = goneWhenAnswered();
        EXPECT_EQ(finish(task), 0) << testPath.toStdString();
        EXPECT_TRUE(waitUntil([&] { return made == 2 && gone == 2; })) << testPath.toStdString();
    }
}

TEST_F(DomainRacingTest, AServiceThatGoesMidRaceEndsTheRaceAndItsProbesAndALateAnswerReachesNothing)
{
    // The answer comes after the service went: a probe that resumed into it would read the freed
    // service (the sanitizer reports it) and the race would still find a winner.
    ScriptedHttpServer held([](const QByteArray &) {
        ScriptedReply reply;
        reply.stall = true;
        return reply;
    });
    for (const QString &testPath : {QString(), kHealthPath}) {
        auto racing
            = std::make_unique<DomainRacingService>(m_clock, [] { return QByteArray("vantrel-test"); });
        auto race = racing->raceSelectFastestDomain({held.url()}, {true, {}, testPath});
        ASSERT_TRUE(waitUntil([&] { return held.openStalled() == 1; })) << testPath.toStdString();
        racing.reset();
        // Checked without a turn of the event loop in between: destroying the service must itself
        // complete the waiting race.
        EXPECT_TRUE(race.isReady()) << "the race ends with its service " << testPath.toStdString();
        // The event loop has not run since the reset, so the server still sees the connection as
        // open and does write this answer, one that would win a live race.
        held.answerStalled(ScriptedReply {200, "application/json", "{\"data\": {}}"});
        EXPECT_TRUE(waitUntil([&] { return held.openStalled() == 0; }))
            << "the probe's connection goes with the service " << testPath.toStdString();
        EXPECT_FALSE(finish(race)) << testPath.toStdString();
    }
}

TEST_F(DomainRacingTest, NothingToProbeGivesNoWinnerAtOnce)
{
    auto noCandidates = m_racing.raceSelectFastestDomain({});
    // No direct route and no proxy leave no way to reach the candidate, although the panel itself
    // would pass.
    auto noRoute
        = m_racing.raceSelectFastestDomain({panelUrl(QStringLiteral("/api/v1"))}, {false, {}, kHealthPath});
    ASSERT_TRUE(noCandidates.isReady());
    ASSERT_TRUE(noRoute.isReady());
    EXPECT_FALSE(finish(noCandidates));
    EXPECT_FALSE(finish(noRoute));
}

TEST_F(DomainRacingTest, AnEndlessHealthBodyIsCutOffASourceBodyIsNotReadAndAStalledOneEndsInTime)
{
    ScriptedHttpServer endless([](const QByteArray &) {
        ScriptedReply reply;
        reply.endless = true;
        return reply;
    });
    auto cut = m_racing.raceSelectFastestDomain({endless.url()}, {true, {}, kHealthPath});
    EXPECT_FALSE(finish(cut)) << "the size cap ends the probe";
    // A configuration source of any size: its probe ends with the answer's head.
    auto source = m_racing.raceSelectFastestDomain({endless.url()}, {true, {}, QString()});
    EXPECT_TRUE(finish(source)) << "a large source still wins its race";

    ScriptedHttpServer stalled([](const QByteArray &) {
        ScriptedReply reply;
        reply.stall = true;
        return reply;
    });
    auto waiting = m_racing.raceSelectFastestDomain({stalled.url()}, {true, {}, kHealthPath});
    // The request has to be out before virtual time moves, so that the advance below runs against
    // a probe that is really waiting.
    ASSERT_TRUE(waitUntil([&] { return stalled.targets().size() == 1; }));
    EXPECT_FALSE(waiting.isReady());
    m_clock.advance(25s);
    // The 25 s pass at once on the virtual clock, but the connection lives on the real event loop,
    // so the end is waited for.
    ASSERT_TRUE(waitUntil([&] { return waiting.isReady(); }));
    EXPECT_FALSE(finish(waiting));
}

TEST(DomainRacingUrls, TestUrlAndCacheKey)
{
    const std::vector<std::tuple<QString, QString, QString>> cases {
        {QStringLiteral("api.example"), QString(), QStringLiteral("https://api.example")},
        {QStringLiteral("http://api.example/"), kHealthPath,
            QStringLiteral("http://api.example/guest/comm/config")},
        {QStringLiteral("https://api.example/v1/"), QStringLiteral("guest/comm/config"),
            QStringLiteral("https://api.example/v1/guest/comm/config")},
        {QStringLiteral("HTTPS://api.example"), QString(), QStringLiteral("https://HTTPS://api.example")},
    };
    for (const auto &[domain, path, expected] : cases) {
        EXPECT_EQ(DomainRacingService::buildTestUrl(domain, path), expected);
    }
    // Domains are trimmed, lowercased, stripped of empty and repeated entries and sorted: " B ",
    // "a", "b" and an empty string become a, b. This is why a reordered list finds the same cached
    // winner, while another route or test path gets its own entry.
    EXPECT_EQ(DomainRacingService::buildRaceCacheKey(
                  {QStringLiteral(" B "), QStringLiteral("a"), QStringLiteral("b"), {}},
                  {false, {QStringLiteral("socks5://127.0.0.1:1")}, kHealthPath}),
        QStringLiteral(
            "{\"domains\":[\"a\",\"b\"],\"testPath\":\"/guest/comm/config\",\"forceHttpsResult\":false,"
            "\"preserveInputScheme\":true,\"proxyUrls\":[\"socks5://"
            "127.0.0.1:1\"],\"includeDirect\":false}"));
    // Spaces around the path and letter case are ignored, but the path must match as a whole: one
    // more segment and the body is no longer checked.
    EXPECT_TRUE(DomainRacingService::requiresJsonHealthResponse(QStringLiteral(" /API/User/Comm/Config ")));
    EXPECT_FALSE(DomainRacingService::requiresJsonHealthResponse(QStringLiteral("/guest/comm/config/x")));
}

TEST(CacheLimit, DropsTheEntriesThatExpireFirst)
{
    struct Entry {
        int expiresAt;
    };
    std::map<QString, Entry> cache {{QStringLiteral("a"), {30}}, {QStringLiteral("b"), {10}},
        {QStringLiteral("c"), {20}}, {QStringLiteral("d"), {40}}};
    // The limit equals the size, so nothing is dropped.
    dropEarliestExpiring(cache, 4);
    EXPECT_EQ(cache.size(), 4u);
    // The entries expiring at 10 and 20 go, leaving 30 and 40. Dropping in key order would have
    // removed a and b instead, so the result shows that expiry decides.
    dropEarliestExpiring(cache, 2);
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.contains(QStringLiteral("a")) && cache.contains(QStringLiteral("d")));
}

} // namespace

} // namespace vantrel::panel::test
