#include "platform/http/Request.h"
#include "platform/http/UpdateFeed.h"

#include "FakeHttpServer.h"
#include "HttpTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vantrel::platform::http;
using namespace std::chrono_literals;
using vantrel::model::FormatError;
using vantrel::model::Json;
using vantrel::test::FakeAnswer;
using vantrel::test::FakeHttpServer;
using vantrel::test::finish;
using Outcome = UpdateCheck::Outcome;

namespace {

TEST(UpdateVersions, CompareAsNumbersThenBuild)
{
    const struct {
        const char *a;
        const char *b;
        int order;
    } rows[] = {
        {"1.2.10", "1.2.9", 1},
        {"1.2", "1.2.0", 0},
        {"2", "1.9.9", 1},
        {"1.2.3+5", "1.2.3+4", 1},
        {"1.2.3", "1.2.3+4", -1},
        {"1.2.3+4+9", "1.2.3+4", 0},
        {"1.2.3.9", "1.2.3.1", 0},
        {"0.9.0", "0.10.0", -1},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(compareVersions(QString::fromUtf8(row.a), QString::fromUtf8(row.b)), row.order)
            << row.a << " vs " << row.b;
    }
    for (const char *bad : {"1.3.0-beta", "", "1..2", "v1.2.3", "1.2.3+rc"}) {
        EXPECT_THROW(compareVersions(QString::fromUtf8(bad), QStringLiteral("1.0.0")), FormatError) << bad;
    }
}

TEST(UpdateRecord, NormalisesTheForceFlagAndTheDownloadUrl)
{
    const std::pair<Json, int> force[] = {{1, 1}, {Json(1u), 1}, {1.0, 1}, {1.5, 1}, {2, 0}, {0.5, 0},
        {"1", 1}, {" 1 ", 1}, {"yes", 0}, {true, 0}, {nullptr, 0}, {Json::array({1}), 0}};
    for (const auto &[value, expected] : force) {
        EXPECT_EQ(normalizeForceUpdateValue(value), expected) << value.dump();
    }
    const std::pair<Json, const char *> urls[]
        = {{" https://dl.example/app.exe ", "https://dl.example/app.exe"},
            {"HTTP://dl.example/a", "http://dl.example/a"}, {"ftp://dl.example/app.exe", ""},
            {"not a url", ""}, {"https://", ""}, {nullptr, ""}, {42, ""}};
    for (const auto &[value, expected] : urls) {
        EXPECT_EQ(normalizeUpdateDownloadUrl(value), QString::fromUtf8(expected)) << value.dump();
    }
    EXPECT_TRUE(shouldForceUpdate({{"force_update", 1}, {"download_url", "https://dl.example/a"}}));
    EXPECT_FALSE(shouldForceUpdate({{"force_update", 1}, {"download_url", "ftp://dl.example/a"}}));
    EXPECT_FALSE(shouldForceUpdate({{"force_update", "0"}, {"download_url", "https://dl.example/a"}}));
}

struct FeedCase {
    const char *name;
    const char *feed;
    const char *running;
    Outcome outcome;
    // The whole record, for an update.
    const char *record;
};

void PrintTo(const FeedCase &row, std::ostream *out)
{
    *out << row.name;
}

class UpdateFeedTable : public ::testing::TestWithParam<FeedCase> { };

TEST_P(UpdateFeedTable, ChecksAgainstTheRunningVersion)
{
    const FeedCase &row = GetParam();
    vantrel::test::HttpFixture fixture;
    FakeHttpServer feed(fixture.clock, FakeAnswer::json(row.feed));
    RequestSettings settings;
    settings.currentVersion = QString::fromUtf8(row.running);
    Request request(fixture.clock, fixture.print, fixture.rule, nullptr, nullptr, settings);
    auto task = request.checkForUpdate(feed.url(QStringLiteral("/update.json")));
    const UpdateCheck check = finish(task);
    EXPECT_EQ(check.outcome, row.outcome) << check.reason.toStdString();
    if (row.outcome == Outcome::update) {
        EXPECT_EQ(check.record, Json::parse(row.record));
    }
    if (row.outcome == Outcome::failed) {
        EXPECT_FALSE(check.reason.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Feeds, UpdateFeedTable,
    ::testing::Values(
        FeedCase {"LeadingLetterAndNumericPatch",
            R"({"version":"v1.2.10","body":"notes","download_url":"https://dl.example/a.exe","force_update":1})",
            "1.2.9", Outcome::update,
            R"({"tag_name":"vv1.2.10","version":"v1.2.10","body":"notes","download_url":"https://dl.example/a.exe","force_update":1})"},
        FeedCase {"MissingPartCountsAsZero", R"({"version":"1.2"})", "1.2.0", Outcome::upToDate, ""},
        FeedCase {"NewerBuild", R"({"version":"1.2.3+5"})", "1.2.3+4", Outcome::update,
            R"({"tag_name":"v1.2.3+5","version":"1.2.3+5","body":"","download_url":"","force_update":0})"},
        FeedCase {"OlderWithoutBuild", R"({"version":"1.2.3"})", "1.2.3+4", Outcome::upToDate, ""},
        FeedCase {"PreReleaseCannotBeCompared", R"({"version":"1.3.0-beta"})", "1.2.0", Outcome::failed, ""},
        FeedCase {"WindowsEntryFallsBackToRootUrl",
            R"({"version":"9.9.9","download_url":"https://dl.example/root.exe","force_update":"1",
                "platforms":{"windows":{"version":"2.0.0","body":"win","force_update":0}}})",
            "1.0.0", Outcome::update,
            R"({"tag_name":"v2.0.0","version":"2.0.0","body":"win","download_url":"https://dl.example/root.exe","force_update":1})"},
        FeedCase {"ForceFlagOnlyInWindowsEntryIsIgnored",
            R"({"platforms":{"windows":{"version":"2.0.0","download_url":"https://dl.example/w.exe","force_update":1}}})",
            "1.0.0", Outcome::update,
            R"({"tag_name":"v2.0.0","version":"2.0.0","body":"","download_url":"https://dl.example/w.exe","force_update":0})"},
        FeedCase {"BooleanForceAndUnusableUrl",
            R"({"version":"2.0.0","download_url":"ftp://dl.example/a","force_update":true})", "1.0.0",
            Outcome::update,
            R"({"tag_name":"v2.0.0","version":"2.0.0","body":"","download_url":"","force_update":0})"},
        FeedCase {"NumberOneForce", R"({"version":"2.0.0","force_update":1.0})", "1.0.0", Outcome::update,
            R"({"tag_name":"v2.0.0","version":"2.0.0","body":"","download_url":"","force_update":1})"},
        FeedCase {"WindowsEntryNotAnObject", R"({"version":"2.0.0","platforms":{"windows":"2.0.0"}})",
            "1.0.0", Outcome::failed, ""},
        FeedCase {"NoVersion", R"({"body":"x"})", "1.0.0", Outcome::failed, ""},
        FeedCase {"VersionNotAText", R"({"version":2})", "1.0.0", Outcome::failed, ""},
        FeedCase {"NotAnObject", R"(["2.0.0"])", "1.0.0", Outcome::failed, ""}),
    [](const auto &row) { return std::string(row.param.name); });

class UpdateCheckFailures : public ::testing::Test {
protected:
    vantrel::test::HttpFixture fixture;
    FakeHttpServer feed {fixture.clock};
    Request request {fixture.clock, fixture.print, fixture.rule, nullptr, nullptr, settings()};

    static RequestSettings settings()
    {
        RequestSettings out;
        out.currentVersion = QStringLiteral("1.0.0");
        out.updateCheckLimit = 30s;
        return out;
    }

    UpdateCheck check(const std::optional<QString> &url)
    {
        auto task = request.checkForUpdate(url);
        return finish(task);
    }
};

TEST_F(UpdateCheckFailures, AreReportedAsFailedNeverAsUpToDate)
{
    feed.setAnswer(FakeAnswer::json(R"({"version":"2.0.0"})", 500));
    UpdateCheck failed = check(feed.url());
    EXPECT_EQ(failed.outcome, Outcome::failed);
    EXPECT_EQ(failed.reason, u"HTTP status 500");
    ASSERT_FALSE(fixture.logLines.isEmpty());
    EXPECT_EQ(fixture.logLines.back(), u"[APP] Cloud update check failed: HTTP status 500");

    feed.setAnswer(FakeAnswer::json(R"({"version":"2.0.0"})", 204));
    EXPECT_EQ(check(feed.url()).outcome, Outcome::failed);

    feed.setAnswer(FakeAnswer::text(R"({"version":"2.0.0"})"));
    failed = check(feed.url());
    EXPECT_EQ(failed.outcome, Outcome::failed);
    EXPECT_EQ(failed.reason, u"the update feed is a text, not a JSON object");

    const int requests = feed.requests();
    EXPECT_EQ(check(std::nullopt).outcome, Outcome::failed);
    EXPECT_EQ(check(QStringLiteral("  ")).outcome, Outcome::failed);
    EXPECT_EQ(feed.requests(), requests) << "no feed link, no request";
}

TEST_F(UpdateCheckFailures, StalledFeedFailsAtTheWholeRequestLimit)
{
    feed.setAnswer(FakeAnswer::stalled());
    auto task = request.checkForUpdate(feed.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed.requests() == 1; }, 5000));
    fixture.clock.advance(30s);
    const UpdateCheck failed = finish(task);
    EXPECT_EQ(failed.outcome, Outcome::failed);
    EXPECT_EQ(failed.reason, u"no complete answer within 30000 ms");
}

TEST_F(UpdateCheckFailures, FeedLargerThanTheCapFailsWhileItStreams)
{
    // Valid JSON, sent without a length: only the byte count while it arrives can stop it.
    FakeAnswer answer = FakeAnswer::json(
        R"({"version":"2.0.0","body":")" + QByteArray(kSmallAnswerMaxBytes, 'x') + R"("})");
    answer.closeDelimited = true;
    feed.setAnswer(answer);
    const UpdateCheck failed = check(feed.url());
    EXPECT_EQ(failed.outcome, Outcome::failed);
    EXPECT_EQ(failed.reason, u"the answer is larger than the limit of 65536 bytes");

    answer.body = R"({"version":"2.0.0","body":")" + QByteArray(kSmallAnswerMaxBytes - 40, 'x') + R"("})";
    feed.setAnswer(answer);
    EXPECT_EQ(check(feed.url()).outcome, Outcome::update) << "a feed just under the cap is read";
}

} // namespace
