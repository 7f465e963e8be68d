#include "platform/http/Request.h"

#include "FakeHttpServer.h"
#include "HttpTestSupport.h"

#include <QSet>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel::platform::http;
using namespace std::chrono_literals;
using vantrel::async::CancellationSource;
using vantrel::model::IpInfo;
using vantrel::model::ResultType;
using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;
using vantrel::test::finish;

namespace {

QByteArray headerOf(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

class RequestDownloads : public ::testing::Test {
protected:
    vantrel::test::HttpFixture fixture;
    FakeHttpServer server {fixture.clock, FakeAnswer::text("profile")};
    std::function<QString()> configuredAgent;
    struct Decryption {
        std::optional<QString> contentType;
        std::optional<QString> marker;
        QString url;
    };
    std::vector<Decryption> decryptions;
    Request request {fixture.clock, fixture.print, fixture.rule, [this] { return configuredAgent(); },
        [this](const std::optional<QString> &type, const QByteArray &body,
            const std::optional<QString> &marker, const QString &url) {
            decryptions.push_back({type, marker, url});
            if (marker == u"clx2") {
                return QByteArray(QByteArray("decrypted ") + body);
            }
            return body;
        },
        RequestSettings {}};

    QByteArray lastAgent() const { return headerOf(server.heads().back(), "User-Agent"); }
};

TEST_F(RequestDownloads, AppClientCarriesTheUserAgentOfTheMoment)
{
    configuredAgent = []() -> QString { throw std::logic_error("the global state is not ready"); };
    auto first = request.getTextResponseForUrl(server.url());
    finish(first);
    EXPECT_EQ(lastAgent(), "Clash.Meta");

    configuredAgent = [] { return QStringLiteral("  Custom/2.0 "); };
    auto second = request.getTextResponseForUrl(server.url());
    EXPECT_EQ(finish(second).text(), u"profile");
    EXPECT_EQ(lastAgent(), "Custom/2.0");

    configuredAgent = [] { return QStringLiteral("   "); };
    auto third = request.getTextResponseForUrl(server.url());
    finish(third);
    EXPECT_EQ(lastAgent(), "Clash.Meta");

    HttpRequest plain;
    plain.url = QUrl(server.url());
    auto browser = request.browserClient().send(plain);
    finish(browser);
    EXPECT_TRUE(lastAgent().startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"))
        << lastAgent().toStdString();
}

TEST_F(RequestDownloads, SubscriptionMarkerReachesTheDecryptor)
{
    configuredAgent = [] { return QString(); };
    struct Row {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        std::optional<QString> marker;
        QByteArray body;
    };
    const std::vector<Row> rows {
        {{{"X-Subscribe-Encrypted", " CLX2 "}, {"Content-Type", "application/octet-stream"}},
            QStringLiteral("clx2"), "decrypted profile"},
        {{{"X-Subscribe-Encrypted", "other"}}, QStringLiteral("other"), "profile"},
        {{}, std::nullopt, "profile"},
    };
    for (const Row &row : rows) {
        decryptions.clear();
        server.setAnswer(FakeAnswer::with(200, row.headers, "profile"));
        const QString url = server.url(QStringLiteral("/sub?token=abc"));
        auto task = request.getFileResponseForUrl(url);
        const vantrel::platform::DownloadResponse response = finish(task);
        EXPECT_EQ(response.body, row.body);
        ASSERT_EQ(decryptions.size(), 1u);
        EXPECT_EQ(decryptions[0].marker, row.marker);
        EXPECT_EQ(decryptions[0].url, url);
        for (const auto &[name, value] : row.headers) {
            // Surrounding blanks are not part of a header value on the wire.
            EXPECT_EQ(HeadersSafeValue::firstValue(response.headers, name).value_or(QString()).trimmed(),
                QString::fromUtf8(value).trimmed());
        }
    }
}

TEST_F(RequestDownloads, NotFoundPageComesBackAndBrokenDownloadsFail)
{
    configuredAgent = [] { return QString(); };
    server.setAnswer(FakeAnswer::with(404, {{"Content-Type", "text/html"}}, "<html>404</html>"));
    auto page = request.downloadFile(server.url());
    const HttpResponse notFound = finish(page);
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.body, "<html>404</html>");

    FakeAnswer broken = FakeAnswer::text("half");
    broken.announcedLength = 4096;
    server.setAnswer(broken);
    auto failing = request.downloadFile(server.url());
    EXPECT_THROW(finish(failing), HttpError);
}

TEST_F(RequestDownloads, DownloadsKeepToTheConfiguredCapAndReportProgress)
{
    configuredAgent = [] { return QString(); };
    RequestSettings capped;
    capped.downloadLimits.maxBytes = 4096;
    Request small(fixture.clock, fixture.print, fixture.rule, nullptr, nullptr, capped);
    std::vector<qint64> received;
    const auto progress = [&](qint64 bytes, qint64) { received.push_back(bytes); };

    server.setAnswer(FakeAnswer::text(QByteArray(4096, 'a')));
    auto fits = small.downloadFile(server.url(), progress);
    EXPECT_EQ(finish(fits).body.size(), 4096);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), 4096);

    server.setAnswer(FakeAnswer::text(QByteArray(4097, 'a')));
    auto tooLarge = small.downloadFile(server.url(), progress);
    try {
        finish(tooLarge);
        ADD_FAILURE() << "a body over the cap was accepted";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::tooLarge);
    }
}

// Six fake IP-echo services on loopback in place of the public ones.
class RequestIpLookup : public ::testing::Test {
protected:
    vantrel::test::HttpFixture fixture;
    std::vector<std::unique_ptr<FakeHttpServer>> services;
    std::unique_ptr<Request> request;

    void serve(const std::vector<std::pair<FakeAnswer, IpReplyForm>> &answers)
    {
        RequestSettings settings;
        settings.ipSources.clear();
        for (const auto &[answer, form] : answers) {
            services.push_back(std::make_unique<FakeHttpServer>(fixture.clock, answer));
            settings.ipSources.push_back({QUrl(services.back()->url(QStringLiteral("/json"))), form});
        }
        request = std::make_unique<Request>(
            fixture.clock, fixture.print, fixture.rule, nullptr, nullptr, settings);
    }

    void waitForAllRequests(std::size_t reachable)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::size_t(std::count_if(services.begin(), services.end(), [](const auto &service) {
                    return service->requests() == 1;
                })) == reachable;
            },
            5000));
    }

    static FakeAnswer after(FakeAnswer answer, std::chrono::milliseconds delay)
    {
        answer.delay = delay;
        return answer;
    }
};

TEST_F(RequestIpLookup, FirstGoodAnswerWinsAndTheRestAreCancelled)
{
    serve({
        {FakeAnswer::stalled(), IpReplyForm::countryCode},
        {after(FakeAnswer::json(R"({"ip":"192.0.2.7","cc":"DE"})"), 200ms), IpReplyForm::cc},
        {after(FakeAnswer::json(R"({"ip":"198.51.100.1","country_co)"), 100ms), IpReplyForm::countryCode},
        {after(FakeAnswer::json("{}", 500), 50ms), IpReplyForm::cc},
        {after(FakeAnswer::json(R"({"ip":"203.0.113.9","country_code":"FR"})"), 300ms),
            IpReplyForm::countryCode},
        {after(FakeAnswer::text(R"({"ip":"203.0.113.10","country":"NL"})"), 10ms), IpReplyForm::country},
    });
    CancellationSource cancel;
    auto task = request->checkIp(cancel);
    waitForAllRequests(6);
    fixture.clock.advance(150ms);
    QTest::qWait(20);
    EXPECT_FALSE(task.isReady()) << "failures alone do not end the race";
    fixture.clock.advance(50ms);
    const auto result = finish(task);
    EXPECT_EQ(result.type, ResultType::success);
    EXPECT_EQ(result.data, (IpInfo {QStringLiteral("192.0.2.7"), QStringLiteral("DE")}));
    EXPECT_TRUE(cancel.isCancelled());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return services[0]->abandoned() == 1 && services[4]->abandoned() == 1; }, 5000));
}

TEST(RequestIpSources, SixDistinctHttpsServicesInTheFormsOfTheirPlaces)
{
    const std::vector<IpSource> sources = RequestSettings().ipSources;
    const std::vector<IpReplyForm> forms {IpReplyForm::countryCode, IpReplyForm::cc, IpReplyForm::countryCode,
        IpReplyForm::cc, IpReplyForm::countryCode, IpReplyForm::country};
    ASSERT_EQ(sources.size(), forms.size());
    QSet<QString> hosts;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(sources[i].url.scheme(), QStringLiteral("https")) << i;
        EXPECT_EQ(sources[i].form, forms[i]) << i;
        hosts.insert(sources[i].url.host());
    }
    // One service's outage or rate limit counts once, not twice.
    EXPECT_EQ(hosts.size(), qsizetype(sources.size()));
}

TEST_F(RequestIpLookup, AllFailingGivesSuccessWithoutData)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    serve({
        {FakeAnswer::json(R"({"ip":"192.0.2.1","country_code":"DE"})", 201), IpReplyForm::countryCode},
        {FakeAnswer::json(R"({"ip":"192.0.2.2"})"), IpReplyForm::cc},
        {FakeAnswer::text(R"({"ip":"192.0.2.3","country_code":"DE"})"), IpReplyForm::countryCode},
        {FakeAnswer::json(R"({"ip":)"), IpReplyForm::cc},
        {FakeAnswer::json(R"({"ip":"192.0.2.5","country_code":7})"), IpReplyForm::countryCode},
        {FakeAnswer::stalled(), IpReplyForm::country},
    });
    CancellationSource cancel;
    auto task = request->checkIp(cancel);
    waitForAllRequests(6);
    QTest::qWait(50);
    EXPECT_FALSE(task.isReady()) << "the stalled service is still running";
    fixture.clock.advance(10s);
    const auto result = finish(task);
    EXPECT_EQ(result.type, ResultType::success);
    EXPECT_EQ(result.data, std::nullopt);
    EXPECT_TRUE(result.message.isEmpty());

    // An unreachable service counts like any other failure.
    RequestSettings unreachable;
    unreachable.ipSources
        = {{QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(closedPort)), IpReplyForm::cc}};
    Request lone(fixture.clock, fixture.print, fixture.rule, nullptr, nullptr, unreachable);
    auto refused = lone.checkIp(CancellationSource());
    EXPECT_EQ(finish(refused), vantrel::model::Result<IpInfo> {});
}

TEST_F(RequestIpLookup, CallerCancellingEndsTheRaceWithCancelled)
{
    serve(std::vector<std::pair<FakeAnswer, IpReplyForm>>(6, {FakeAnswer::stalled(), IpReplyForm::cc}));
    CancellationSource cancel;
    auto task = request->checkIp(cancel);
    waitForAllRequests(6);
    cancel.cancel();
    const auto result = finish(task);
    EXPECT_EQ(result.type, ResultType::error);
    EXPECT_EQ(result.message, u"cancelled");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(
                services.begin(), services.end(), [](const auto &s) { return s->abandoned() == 1; });
        },
        5000));
}

TEST_F(RequestIpLookup, AnswerLargerThanTheCapCountsAsAFailure)
{
    FakeAnswer oversized = FakeAnswer::json(
        R"({"ip":"192.0.2.7","cc":"DE","pad":")" + QByteArray(kSmallAnswerMaxBytes, ' ') + R"("})");
    oversized.closeDelimited = true;
    FakeAnswer announced = oversized;
    announced.closeDelimited = false;
    serve({{oversized, IpReplyForm::cc}, {announced, IpReplyForm::cc}});
    CancellationSource cancel;
    auto task = request->checkIp(cancel);
    EXPECT_EQ(finish(task), vantrel::model::Result<IpInfo> {});
}

} // namespace
