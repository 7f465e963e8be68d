// Loading the remote app configuration from the built-in sources: racing and declared order,
// encrypted and plain bodies, and the back-off between whole passes on virtual time.
#include "panel/discovery/ConfigService.h"
#include "DiscoveryTestSupport.h"
#include "ScriptedHttpServer.h"
#include "async/VirtualClock.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

using runtime::RemoteConfigSourceEntry;

// Keeps the service, its clock and its log together. Time moves only when a test advances the
// clock, and the log lines show which path the service took.
class ConfigServiceTest : public StandinSuite {
protected:
    // The provider captures its own copy of the list, so every pass sees the same sources. Each
    // call replaces the previous service, so a task started on the old one should be finished
    // first.
    ConfigService &service(std::vector<RemoteConfigSourceEntry> sources)
    {
        m_service = std::make_unique<ConfigService>(
            m_clock, m_racing, [sources] { return sources; }, [] { return QByteArray("vantrel-test"); },
            [this](const QString &line) { m_lines.append(line); });
        return *m_service;
    }

    // The panel hands out the raw key, while a source entry holds it as Base64.
    QString keyText() const
    {
        return QString::fromLatin1(QByteArray::fromStdString(PanelProcess::configKey()).toBase64());
    }

    QStringList linesContaining(const QString &text) const { return m_lines.filter(text); }

    // The racing service and the config service are built on this clock, so it is declared before
    // them and destroyed after them.
    async::VirtualClock m_clock;
    DomainRacingService m_racing {m_clock, [] { return QByteArray("vantrel-test"); }};
    std::unique_ptr<ConfigService> m_service;
    QStringList m_lines;
};

TEST_F(ConfigServiceTest, ADownSourceGivesWayToTheNextOne)
{
    const auto down = refusedUrl(QStringLiteral("/app-config.json"));
    auto task = service({{down, std::nullopt}, {panelUrl(QStringLiteral("/app-config.json")), std::nullopt}})
                    .loadConfig(5);
    const auto config = finish(task);
    EXPECT_EQ(config.hosts, QStringList {panelUrl(QStringLiteral("/api/v1"))});
    EXPECT_EQ(config.dnsTxtDomains.value(0), QStringLiteral("_api.vantrel.test"));
    // A source that is down is skipped within the pass. The pass as a whole succeeds, so no
    // failure is logged although five passes were allowed.
    EXPECT_TRUE(linesContaining(QStringLiteral("Failed to load config")).isEmpty());
}

TEST_F(ConfigServiceTest, EncryptedBodyIsOpenedWithTheSourceKeyAndAWrongKeyFailsTheSource)
{
    auto sealed = service({{panelUrl(QStringLiteral("/app-config.enc")), keyText()}}).loadConfig(1);
    const auto opened = finish(sealed);
    auto plain
        = service({{panelUrl(QStringLiteral("/app-config.json")), QStringLiteral("  ")}}).loadConfig(1);
    EXPECT_EQ(opened, finish(plain)) << "a blank key means a plain source";

    // The key is valid Base64, so the failure comes from opening the body and the message names
    // the source's URL.
    const QString wrongKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    const auto url = panelUrl(QStringLiteral("/app-config.enc"));
    auto wrong = service({{url, wrongKey}}).loadConfig(1);
    try {
        finish(wrong);
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below does not catch it.
        FAIL() << "a wrong key must fail";
    } catch (const ConfigLoadException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Config decryption failed for ") + url);
    }
}

TEST_F(ConfigServiceTest, ASourceLargerThanTheHealthBoundWinsItsRaceAgainstASlowerSmallOne)
{
    // A description a little over one MiB: more than a health answer may hold, nothing a
    // configuration may not.
    const std::size_t length = (std::size_t(1) << 20) + (std::size_t(1) << 16);
    const Json large {{"panel_type", "v2board"}, {"hosts", Json::array({"https://large.panel.test/api/v1"})},
        {"description", std::string(length, 'x')}};
    ScriptedHttpServer server([body = QByteArray::fromStdString(large.dump())](const QByteArray &) {
        return ScriptedReply {200, "application/json", body};
    });
    // The switch is set back in the destructor, so the panel returns to normal however the test
    // ends.
    struct SlowSource {
        SlowSource() { panel().setSwitch("config", "slow", 1500); }
        ~SlowSource() { panel().setSwitch("config", "normal"); }
    } slow;
    // Declared first, the small source would also be the one taken without a winner.
    auto task = service({{panelUrl(QStringLiteral("/app-config.json")), std::nullopt},
                            {server.url(QStringLiteral("/large.json")), std::nullopt}})
                    .loadConfig(1);
    const AppConfig config = finish(task);
    EXPECT_EQ(config.hosts, QStringList {QStringLiteral("https://large.panel.test/api/v1")});
    // The full length shows that the document was read to its end and not cut at the health bound.
    EXPECT_EQ(std::size_t(config.description.size()), length);
    // The large source must win the race itself. Without this check, a result found by going
    // through the sources in order would pass as well.
    EXPECT_TRUE(linesContaining(QStringLiteral("did not produce a winner")).isEmpty());
}

TEST_F(ConfigServiceTest, UnusableDocumentsFailTheirSourceWithTheirOwnMessage)
{
    struct Case {
        ScriptedReply reply;
        QString message;
    };
    // A document must be a JSON object, and a 204 fails although it is a success status. In the
    // last case a member has the wrong type; only the start of the message is compared, as the
    // rest is detail about the error.
    const std::vector<Case> cases {
        {{200, "application/json", "[1, 2]"}, QStringLiteral("Unexpected JSON payload type: array")},
        {{200, "text/plain", "\"text\""}, QStringLiteral("Unexpected JSON payload type: string")},
        {{204, "application/json", ""}, QStringLiteral("Config request failed: HTTP 204")},
        {{200, "application/json", "{\"exchange\": \"many\"}"}, QStringLiteral("Config load failed: ")},
    };
    for (const auto &entry : cases) {
        ScriptedHttpServer server([&](const QByteArray &) { return entry.reply; });
        // One pass only, so a failure surfaces at once and the clock need not be advanced.
        auto task = service({{server.url(QStringLiteral("/config")), std::nullopt}}).loadConfig(1);
        try {
            finish(task);
            ADD_FAILURE() << entry.message.toStdString();
        } catch (const ConfigLoadException &error) {
            EXPECT_TRUE(error.message().startsWith(entry.message)) << error.message().toStdString();
        }
        // The racing service is shared by all cases, so its cache is emptied to let the next
        // source be raced afresh.
        m_racing.clearCache();
    }
}

TEST_F(ConfigServiceTest, EveryPassFailingWaitsThreeSixTwelveTwentyFourSecondsAndPassesTheLastErrorOn)
{
    const auto first = refusedUrl(QStringLiteral("/a"));
    const auto second = refusedUrl(QStringLiteral("/b"));
    auto task = service({{first, std::nullopt}, {second, std::nullopt}}).loadConfig(5);
    const auto start = m_clock.now();
    for (int seconds : {3, 6, 12, 24}) {
        const auto announced = QStringLiteral("Retrying in %1s.").arg(seconds);
        // The clock is moved only after the wait has been announced. Advancing it earlier would
        // pass the time before the service had begun to wait.
        ASSERT_TRUE(waitUntil([&] { return !linesContaining(announced).isEmpty(); })) << seconds;
        EXPECT_FALSE(task.isReady());
        m_clock.advance(std::chrono::seconds(seconds));
    }
    // The error of the last source comes through with its own type and is not wrapped in a
    // ConfigLoadException.
    EXPECT_THROW(finish(task), platform::http::HttpError);
    // Five passes have four waits between them, each twice the one before: 3 + 6 + 12 + 24 = 45
    // seconds. No wait follows the last pass.
    EXPECT_EQ(m_clock.now() - start, std::chrono::seconds(3 + 6 + 12 + 24));
    EXPECT_EQ(linesContaining(QStringLiteral("Retrying in")).size(), 4);
    // With no race winner each pass goes through the sources in declared order.
    const auto declared = linesContaining(QStringLiteral("Trying config source in declared order: "));
    // Five passes over two sources make ten lines.
    ASSERT_EQ(declared.size(), 10);
    EXPECT_TRUE(declared[0].endsWith(first));
    EXPECT_TRUE(declared[1].endsWith(second));
}

TEST_F(ConfigServiceTest, NoSourcesWaitsFiveSecondsBetweenAttempts)
{
    // A blank URL counts as no source. Here the wait stays at five seconds instead of doubling,
    // and three attempts mean two waits.
    auto task = service({{QStringLiteral("   "), std::nullopt}}).loadConfig(3);
    // The line is there without running the event loop, so the task has run up to its first wait
    // by the time loadConfig returns.
    EXPECT_EQ(linesContaining(QStringLiteral("Retrying in 5s.")).size(), 1);
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(linesContaining(QStringLiteral("Retrying in 5s.")).size(), 2);
    m_clock.advance(std::chrono::seconds(5));
    try {
        finish(task);
        FAIL();
    } catch (const ConfigLoadException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No configuration sources found"));
    }
    // Zero attempts end in the same exception type instead of a task that never finishes.
    auto invalid = service({}).loadConfig(0);
    EXPECT_THROW(finish(invalid), ConfigLoadException);
}

TEST(ConfigSourceMatching, WinnerMatchesItsSourceDespiteSchemeCaseAndTrailingSlash)
{
    const std::vector<ConfigSource> sources {
        {QStringLiteral("https://one.example/config"), std::nullopt},
        {QStringLiteral("https://Two.Example:8443/config/?v=1"), std::nullopt},
        {QStringLiteral("three.example/c"), std::nullopt},
    };
    // Scheme, host case and a trailing slash do not matter, and a source written without a scheme
    // matches too. Port and query do count: the last winner lacks the 8443 of the second source
    // and so matches nothing.
    const std::vector<std::pair<QString, QString>> cases {
        {QStringLiteral("http://ONE.example/config/"), sources[0].url},
        {QStringLiteral("https://two.example:8443/config?v=1"), sources[1].url},
        {QStringLiteral("https://three.example/c"), sources[2].url},
        {QStringLiteral("https://two.example/config?v=1"), QString()},
    };
    for (const auto &[winner, expected] : cases) {
        const auto match = ConfigService::matchSourceByUrl(sources, winner);
        // The match returns the source with the URL as it was declared, not as the winner spelled
        // it. No match reads as an empty string.
        EXPECT_EQ(match ? match->url : QString(), expected) << winner.toStdString();
    }
}

} // namespace

} // namespace vantrel::panel::test
