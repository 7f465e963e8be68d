#include "platform/http/HttpClient.h"

#include "FakeHttpServer.h"
#include "HttpTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel::platform::http;
using namespace std::chrono_literals;
using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;
using vantrel::test::finish;

namespace {

TEST(HttpHeaders, FirstValueAndContainsValue)
{
    const HeaderList headers {{"X-Subscribe-Encrypted", ""}, {"x-subscribe-encrypted", " CLX2 "},
        {"X-Blank", " "}, {"X-Blank", ""}, {"Content-Type", "text/html"}};
    EXPECT_EQ(HeadersSafeValue::firstValue(headers, "x-SUBSCRIBE-encrypted"), u" CLX2 ");
    EXPECT_TRUE(HeadersSafeValue::containsValue(headers, " X-Subscribe-Encrypted ", u"clx2"));
    EXPECT_EQ(HeadersSafeValue::firstValue(headers, "X-Blank"), u" ") << "all blank gives the first value";
    EXPECT_EQ(HeadersSafeValue::firstValue(headers, "X-Missing"), std::nullopt);
    EXPECT_FALSE(HeadersSafeValue::containsValue(headers, "X-Missing", u""));
    EXPECT_FALSE(HeadersSafeValue::containsValue(headers, "Content-Type", u"text"));
    // Repeated header lines reach us folded into one comma-separated value.
    EXPECT_TRUE(HeadersSafeValue::containsValue(
        {{"X-Subscribe-Encrypted", ", CLX2 "}}, "X-Subscribe-Encrypted", u"clx2"));
}

TEST(HttpResponseBody, DecodesJsonOnlyForJsonMediaTypes)
{
    HttpResponse response;
    response.body = R"({"ip":"192.0.2.7"})";
    for (const char *type :
        {"application/json", "Application/JSON; charset=utf-8", "application/problem+json"}) {
        response.headers = {{"content-type", type}};
        ASSERT_TRUE(response.json()) << type;
        EXPECT_EQ(response.json()->at("ip"), "192.0.2.7");
    }
    for (const char *type : {"text/plain", "text/html"}) {
        response.headers = {{"content-type", type}};
        EXPECT_FALSE(response.json()) << type;
    }
    response.headers = {{"content-type", "application/json"}};
    response.body = "{\"ip\":";
    EXPECT_THROW(response.json(), HttpError);
    response.body = "caf\xc3\xa9 \xff";
    EXPECT_EQ(response.text(), u"caf\u00e9 \ufffd");
}

class HttpClientExchange : public ::testing::Test {
protected:
    vantrel::test::HttpFixture fixture;
    FakeHttpServer server {fixture.clock};

    HttpClient client(bool successStatusOnly = false)
    {
        ClientOptions options;
        options.successStatusOnly = successStatusOnly;
        options.route = Route::direct;
        return HttpClient(fixture.clock, std::move(options));
    }

    static RequestLimits capAt(qint64 bytes)
    {
        RequestLimits limits;
        limits.maxBytes = bytes;
        return limits;
    }

    static HttpRequest get(const QString &url, RequestLimits limits = {})
    {
        HttpRequest request;
        request.url = QUrl(url);
        request.limits = limits;
        return request;
    }

    // The failure of a request that must fail.
    template <typename Error> Error failureOf(QCoro::Task<HttpResponse> &task)
    {
        try {
            finish(task);
        } catch (const Error &error) {
            return error;
        }
        ADD_FAILURE() << "the request did not fail as expected";
        throw std::logic_error("no failure");
    }
};

TEST_F(HttpClientExchange, DownloadReportsProgressUpToTheWholeBody)
{
    const QByteArray body(200 * 1024, 'x');
    server.setAnswer(FakeAnswer::text(body));
    auto http = client();
    std::vector<std::pair<qint64, qint64>> progress;
    HttpRequest request = get(server.url(), capAt(1024 * 1024));
    request.progress = [&](qint64 received, qint64 total) { progress.emplace_back(received, total); };
    auto task = http.send(request);
    EXPECT_EQ(finish(task).body, body);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(body.size()), qint64(body.size())));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(HttpClientExchange, DownloadStopsAtItsSizeCap)
{
    auto http = client();
    const QByteArray body(200 * 1024, 'x');
    for (const bool announced : {true, false}) {
        FakeAnswer answer = FakeAnswer::text(body);
        answer.closeDelimited = !announced;
        server.setAnswer(answer);
        std::vector<qint64> received;
        HttpRequest request = get(server.url(), capAt(64 * 1024));
        request.progress = [&](qint64 bytes, qint64) { received.push_back(bytes); };
        auto task = http.send(request);
        const auto error = failureOf<HttpError>(task);
        EXPECT_EQ(error.kind(), HttpError::Kind::tooLarge) << announced;
        EXPECT_EQ(error.message(), u"the answer is larger than the limit of 65536 bytes");
        if (announced) {
            EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](qint64 bytes) {
                return bytes == 0;
            })) << "an announced length over the cap stops before the body";
        }
    }
}

TEST_F(HttpClientExchange, StalledServerHitsTheFirstByteLimit)
{
    server.setAnswer(FakeAnswer::stalled());
    auto http = client();
    RequestLimits limits;
    limits.connect = 2s;
    limits.firstByte = 5s;
    limits.whole = 60s;
    auto task = http.send(get(server.url(), limits));
    // Once written, the connect limit is gone and the first-byte limit runs.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requests() == 1 && fixture.clock.pendingTimers() == 2; }, 5000));
    fixture.clock.advance(4999ms);
    QTest::qWait(20);
    EXPECT_FALSE(task.isReady());
    fixture.clock.advance(1ms);
    const auto error = failureOf<HttpError>(task);
    EXPECT_EQ(error.kind(), HttpError::Kind::timeout);
    EXPECT_EQ(error.message(), u"no answer within 5000 ms");
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.abandoned() == 1; }, 5000));
}

TEST_F(HttpClientExchange, WholeLimitAndCancellationEndAnAnsweringServer)
{
    FakeAnswer slow = FakeAnswer::text("late");
    slow.delay = 90s;
    server.setAnswer(slow);
    auto http = client();
    RequestLimits limits;
    limits.whole = 30s;
    auto timed = http.send(get(server.url(), limits));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() == 1; }, 5000));
    fixture.clock.advance(30s);
    EXPECT_EQ(failureOf<HttpError>(timed).message(), u"no complete answer within 30000 ms");

    vantrel::async::CancellationSource cancel;
    HttpRequest request = get(server.url());
    request.cancel = cancel.token();
    auto cancelled = http.send(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() == 2; }, 5000));
    cancel.cancel();
    failureOf<vantrel::async::Cancelled>(cancelled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.abandoned() == 2; }, 5000));
}

// A caller may free its client the moment its request ends, whichever way it ends: the
// network stack must be done with the request by then (a stack still inside the reply's abort
// would read the freed reply; valgrind sees that, the sanitizers do not).
TEST_F(HttpClientExchange, AWaiterMayFreeItsClientTheMomentTheRequestEnds)
{
    enum class End { cancelled, timedOut, tooLarge, answered };
    for (const End end : {End::cancelled, End::timedOut, End::tooLarge, End::answered}) {
        SCOPED_TRACE(static_cast<int>(end));
        FakeAnswer answer = FakeAnswer::text(QByteArray(256 * 1024, 'x'));
        if (end == End::cancelled || end == End::timedOut) {
            answer = FakeAnswer::stalled();
        }
        server.setAnswer(answer);
        ClientOptions options;
        options.route = Route::direct;
        auto http = std::make_unique<HttpClient>(fixture.clock, std::move(options));
        vantrel::async::CancellationSource cancel;
        HttpRequest request = get(server.url());
        request.cancel = cancel.token();
        request.limits.whole = 30s;
        if (end == End::tooLarge) {
            request.limits.maxBytes = 64 * 1024;
        }
        std::optional<QString> outcome;
        auto waiter = [](std::unique_ptr<HttpClient> &owned, HttpRequest sent,
                          std::optional<QString> &seen) -> QCoro::Task<void> {
            try {
                const HttpResponse response = co_await owned->send(std::move(sent));
                seen = QString::number(response.body.size());
            } catch (const HttpError &error) {
                seen = error.message();
            } catch (const vantrel::async::Cancelled &) {
                seen = QStringLiteral("cancelled");
            }
            owned.reset();
        }(http, request, outcome);
        const int before = server.requests();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() > before; }, 5000));
        if (end == End::cancelled) {
            cancel.cancel();
        } else if (end == End::timedOut) {
            fixture.clock.advance(30s);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return waiter.isReady(); }, 5000));
        EXPECT_EQ(http, nullptr);
        const QString expected[]
            = {QStringLiteral("cancelled"), QStringLiteral("no complete answer within 30000 ms"),
                QStringLiteral("the answer is larger than the limit of 65536 bytes"),
                QString::number(256 * 1024)};
        EXPECT_EQ(outcome, expected[static_cast<int>(end)]);
    }
}

TEST_F(HttpClientExchange, StatusPolicyOfTheTwoKindsOfClient)
{
    server.setAnswer(FakeAnswer::with(404, {{"Content-Type", "text/html"}}, "<html>gone</html>"));
    auto strict = client(true);
    auto strictTask = strict.send(get(server.url()));
    const auto error = failureOf<HttpError>(strictTask);
    EXPECT_EQ(error.kind(), HttpError::Kind::status);
    EXPECT_EQ(error.status(), 404);

    auto lenient = client(false);
    auto lenientTask = lenient.send(get(server.url()));
    const HttpResponse page = finish(lenientTask);
    EXPECT_EQ(page.status, 404);
    EXPECT_EQ(page.body, "<html>gone</html>");
}

TEST_F(HttpClientExchange, BrokenTransferFailsInsteadOfReturningPartOfTheBody)
{
    FakeAnswer broken = FakeAnswer::text("only part");
    broken.announcedLength = 1000;
    server.setAnswer(broken);
    auto http = client();
    auto task = http.send(get(server.url()));
    EXPECT_EQ(failureOf<HttpError>(task).kind(), HttpError::Kind::connection);
}

TEST_F(HttpClientExchange, FollowsAtMostFiveRedirects)
{
    // /r/<n> redirects to /r/<n+1> until <n> reaches the target.
    int target = 0;
    server.setHandler([&](const QByteArray &head) {
        const int step = head.split(' ')[1].split('/').last().toInt();
        if (step >= target) {
            return FakeAnswer::text("arrived at " + QByteArray::number(step));
        }
        return FakeAnswer::with(302, {{"Location", "/r/" + QByteArray::number(step + 1)}}, {});
    });
    auto http = client();
    target = 5;
    auto five = http.send(get(server.url(QStringLiteral("/r/0"))));
    EXPECT_EQ(finish(five).body, "arrived at 5");
    target = 6;
    auto six = http.send(get(server.url(QStringLiteral("/r/0"))));
    EXPECT_EQ(failureOf<HttpError>(six).kind(), HttpError::Kind::connection);
}

TEST_F(HttpClientExchange, ARequestThatDoesNotFollowRedirectsGetsTheFirstAnswer)
{
    server.setHandler([](const QByteArray &head) {
        if (head.startsWith("GET /moved ")) {
            return FakeAnswer::with(301, {{"Location", "/elsewhere"}}, "moved");
        }
        return FakeAnswer::text("followed");
    });
    auto http = client();
    HttpRequest request = get(server.url(QStringLiteral("/moved")));
    request.followRedirects = false;
    auto task = http.send(request);
    const HttpResponse answer = finish(task);
    EXPECT_EQ(answer.status, 301);
    EXPECT_EQ(answer.body, "moved");
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(HttpClientExchange, ErrorsNeverCarryTheQueryOrUserInformation)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    auto http = client();
    auto task = http.send(
        get(QStringLiteral("http://alice:pa55word@127.0.0.1:%1/sub/path?token=t0ken").arg(closedPort)));
    const QString message = failureOf<HttpError>(task).message();
    EXPECT_FALSE(message.contains(u"t0ken")) << message.toStdString();
    EXPECT_FALSE(message.contains(u"pa55word")) << message.toStdString();
    EXPECT_FALSE(message.contains(u"alice")) << message.toStdString();
}

TEST_F(HttpClientExchange, TextBodyGoesOutAsJson)
{
    server.setAnswer(FakeAnswer::text("ok"));
    auto http = client();
    HttpRequest request = get(server.url(QStringLiteral("/start")));
    request.method = "POST";
    request.textBody = QStringLiteral("{\"path\":\"é\"}");
    auto task = http.send(request);
    EXPECT_EQ(finish(task).body, "ok");
    ASSERT_EQ(server.requests(), 1);
    const QByteArray head = server.heads()[0];
    EXPECT_TRUE(head.startsWith("POST /start HTTP/1.1")) << head.toStdString();
    EXPECT_TRUE(head.toLower().contains("content-type: application/json")) << head.toStdString();
}

} // namespace
