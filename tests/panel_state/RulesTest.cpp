// The rules that need no peer: URL comparison and recognition of panel subscriptions, the skip
// rule of bulk updates, the API route, notice choice, plan expiry and the password policy.
#include "i18n/AppLocalizations.h"
#include "i18n/LocaleId.h"
#include "panel/records/PanelErrors.h"
#include "panel/state/ManagedPanelProfileBinder.h"
#include "panel/state/NoticeNotifier.h"
#include "panel/state/PasswordPolicy.h"
#include "panel/state/SubscribeProfileUtils.h"
#include "panel/state/UserNotifier.h"

#include <gtest/gtest.h>

namespace vantrel::panel {
namespace {

using Utils = SubscribeProfileUtils;
using std::nullopt;

// Each row gives two URLs and the expected verdict. In the second row the user part, the explicit
// 443 and the fragment on the https side all drop out, so it equals a plain http URL without a
// port, while port 8443 keeps two URLs apart. Text that is not a URL still loses one trailing
// slash before it is compared, and two empty strings do not count as the same subscription.
TEST(SubscribeUrlRules, ComparisonIgnoresSchemeUserPartDefaultPortAndOneTrailingSlash)
{
    struct Case {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"https://Panel.example/api/v1/client/subscribe?token=A",
            "http://panel.example/api/v1/client/subscribe/?token=A", true},
        {"https://u:p@panel.example:443/s/abc#x", "http://panel.example/s/abc", true},
        {"https://panel.example:8443/s/abc", "https://panel.example/s/abc", false},
        // The token is the subscription: its case matters.
        {"https://panel.example/s/abc?token=A", "https://panel.example/s/abc?token=a", false},
        {"https://panel.example/s/abc?token=A", "https://panel.example/s/abc?token=B", false},
        {"not a url/", "not a url", true},
        {"", "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Utils::isSameUrl(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " vs " << c.b;
    }
    // The endpoint form also leaves out the query, so tokens 1 and 2 on the same host and path
    // give one key. Text without a host has no endpoint and yields nullopt.
    EXPECT_EQ(Utils::normalizeUrlEndpoint(QStringLiteral("http://p.example/sub/?token=1")),
        Utils::normalizeUrlEndpoint(QStringLiteral("https://P.example/sub?token=2")));
    EXPECT_EQ(Utils::normalizeUrlEndpoint(QStringLiteral("no host here")), nullopt);
}

// An existing parameter keeps its position and gets the new value, while a missing one goes to the
// end. So flag=clash becomes flag=meta ahead of the token, and enc=none becomes enc=clx2 with
// flag=meta appended after it. Surrounding blanks are trimmed, text that is no URL comes back with
// only that trimming, and blank input gives nullopt.
TEST(SubscribeUrlRules, MetaFlagIsSetInPlaceAndEncryptionAppendedWhenPreferred)
{
    struct Case {
        const char *url;
        bool encrypt;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"https://p.example/api/v1/client/subscribe?token=T", false,
            QStringLiteral("https://p.example/api/v1/client/subscribe?token=T&flag=meta")},
        {" https://p.example/s/x?flag=clash&token=T ", true,
            QStringLiteral("https://p.example/s/x?flag=meta&token=T&enc=clx2")},
        {"https://p.example/s/x?enc=none", true, QStringLiteral("https://p.example/s/x?enc=clx2&flag=meta")},
        {"  just-a-token  ", true, QStringLiteral("just-a-token")},
        {"   ", true, nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Utils::ensureMetaFlag(QString::fromUtf8(c.url), c.encrypt), c.expected) << c.url;
    }
}

// With a host list both the path and the host must match; without one the path alone decides,
// which is why the other.example row differs between its two columns. The path match ignores
// letter case. A single segment after /s/ is accepted, with or without a trailing slash, but
// /s/abc/def is not.
TEST(SubscribeUrlRules, PanelSubscriptionsAreRecognisedByPathAndHost)
{
    // One entry is a full API address and the other a bare host, so both spellings have to be
    // reduced to a host before comparing.
    const QStringList hosts {
        QStringLiteral("https://api.panel.example/api/v1"), QStringLiteral("panel.example")};
    struct Case {
        const char *url;
        bool onPanelHosts;
        bool anyHost;
    };
    const Case cases[] = {
        {"https://api.panel.example/api/v1/client/subscribe?token=1", true, true},
        {"http://PANEL.example/s/abc/", true, true},
        {"https://panel.example/s/abc/def", false, false},
        {"https://panel.example/profiles/home.yaml", false, false},
        {"https://other.example/api/v1/client/Subscribe?token=1", false, true},
        {"not a url", false, false},
    };
    for (const auto &c : cases) {
        const QString url = QString::fromUtf8(c.url);
        EXPECT_EQ(Utils::isLikelyManagedPanelSubscribeUrl(url, hosts), c.onPanelHosts) << c.url;
        EXPECT_EQ(Utils::isLikelyManagedPanelSubscribeUrl(url), c.anyHost) << c.url;
    }
}

// Sets just the two fields the skip rule is tested on; an empty url stands for a profile that was
// not loaded from a link.
model::Profile urlProfile(const QString &id, const QString &url)
{
    model::Profile profile;
    profile.id = id;
    profile.url = url;
    return profile;
}

// A bulk update leaves out a profile when its URL looks like a subscription of this panel and it
// is not the bound one. Being bound is shown by a matching id or, when no id is stored, by a
// matching URL. Profiles of other providers and local files are still updated.
TEST(SubscribeUrlRules, BulkUpdatesSkipOnlyThisPanelsUnboundSubscriptions)
{
    const QString bound = QStringLiteral("https://panel.example/api/v1/client/subscribe?token=NEW&flag=meta");
    const QStringList hosts {QStringLiteral("panel.example")};
    const auto bound1 = urlProfile(QStringLiteral("1"), bound);
    // Same path and host as the bound subscription but another token, so it is taken for a
    // leftover of the same panel.
    const auto oldCopy = urlProfile(
        QStringLiteral("2"), QStringLiteral("https://panel.example/api/v1/client/subscribe?token=OLD"));
    const auto otherProvider
        = urlProfile(QStringLiteral("3"), QStringLiteral("https://vpn.other.example/subscribe?t=1"));
    const auto localFile = urlProfile(QStringLiteral("4"), QString());
    // The profile is held by reference, so the profiles above must outlive the table.
    struct Case {
        const model::Profile &profile;
        std::optional<QString> boundId;
        std::optional<QString> boundUrl;
        QStringList hosts;
        bool skipped;
    };
    // The second row has no bound id and spells the URL with http and an extra slash, so the match
    // must tolerate such differences. The fourth has no id either, but OLD differs from NEW, so
    // that copy is skipped.
    const Case cases[] = {
        {bound1, QStringLiteral("1"), bound, hosts, false},
        {bound1, nullopt, QStringLiteral("http://panel.example/api/v1/client/subscribe/?token=NEW&flag=meta"),
            hosts, false},
        {oldCopy, QStringLiteral("1"), bound, hosts, true},
        {oldCopy, nullopt, bound, hosts, true},
        {otherProvider, QStringLiteral("1"), bound, hosts, false},
        {localFile, QStringLiteral("1"), bound, hosts, false},
        // Nothing bound: nothing to protect.
        {oldCopy, nullopt, nullopt, hosts, false},
        // No panel host known: no profile can be told to be the panel's.
        {oldCopy, QStringLiteral("1"), nullopt, {}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ManagedPanelProfileBinder::shouldSkipManagedPanelProfile(
                      c.profile, c.boundId, c.boundUrl, c.hosts),
            c.skipped)
            << c.profile.id.toStdString() << " bound "
            << c.boundId.value_or(QStringLiteral("-")).toStdString();
    }
}

// A route is a first choice plus an optional second address, and an empty route means a direct
// connection. A proxy other than the fallback is used even when the API does not need one, with
// the core as second choice. The second choice is dropped when it would repeat the first, as in
// the last row.
TEST(ApiRoute, FollowsTheActiveProxyTheRunningCoreAndTheFallbackRoute)
{
    const std::optional<QString> core = QStringLiteral("socks5://127.0.0.1:7990");
    // The upper-case scheme makes sure the fallback route is recognised however it is spelled.
    // With no proxy needed, this address gives a direct connection once its route has stopped,
    // whereas the other proxy stays in use.
    const QString fallbackUrl = QStringLiteral("SOCKS5://127.0.0.1:17890");
    const QString other = QStringLiteral("socks5://10.0.0.2:1080");
    struct Case {
        std::optional<QString> active;
        bool needsProxy;
        std::optional<QString> runtime;
        bool fallbackActive;
        UserNotifier::ApiProxyRoute route;
    };
    const Case cases[] = {
        {nullopt, false, core, false, {}},
        {QStringLiteral("  "), true, core, false, {core, nullopt}},
        // Core stopped, nothing to route through.
        {nullopt, true, nullopt, false, {}},
        // The fallback port after its route stopped: through the core, the old port kept to retry.
        {fallbackUrl, true, core, false, {core, fallbackUrl}},
        {fallbackUrl, false, core, false, {}},
        {fallbackUrl, true, core, true, {fallbackUrl, core}},
        {other, false, core, false, {other, core}},
        {core, true, core, false, {core, nullopt}},
    };
    for (const auto &c : cases) {
        ConfigState state;
        state.activeProxyUrl = c.active;
        state.apiNeedsProxy = c.needsProxy;
        EXPECT_EQ(UserNotifier::resolveApiProxyRoute(state, c.runtime, c.fallbackActive), c.route)
            << c.active.value_or(QStringLiteral("none")).toStdString() << " needs " << c.needsProxy;
    }
}

// The defaults build a notice that qualifies as a popup: shown, and carrying the tag the popup
// choice looks for. Mind the argument order, with the update time before the creation time.
UserNotice notice(qint64 id, qint64 updated, qint64 created, qint64 show = 1, bool popup = true)
{
    UserNotice result;
    result.id = id;
    result.updatedAt = updated;
    result.createdAt = created;
    result.show = show;
    if (popup) {
        result.tags << QStringLiteral("弹窗");
    }
    return result;
}

// The update time ranks first, then the creation time, then the id; on a complete tie the earlier
// list entry stays.
TEST(NoticeChoice, NewestByUpdatedThenCreatedThenIdAndFirstAmongEquals)
{
    // Maps "nothing chosen" to -1, so a missing result fails as a plain number mismatch instead of
    // dereferencing an empty optional.
    auto idOf = [](const std::optional<UserNotice> &chosen) { return chosen ? chosen->id : -1; };
    // Notices 1 and 2 tie at update time 10 and creation time 5 beats 1. Notice 3 has the latest
    // creation time, 9, but loses on its update time.
    EXPECT_EQ(idOf(latestPopupDisplayNotice({notice(1, 10, 1), notice(2, 10, 5), notice(3, 9, 9)})), 2);
    EXPECT_EQ(idOf(latestPopupDisplayNotice({notice(1, 10, 5), notice(7, 10, 5)})), 7);
    // All ranking keys are equal here, so the title is the one thing that tells which entry was
    // returned.
    UserNotice first = notice(4, 10, 5);
    first.title = QStringLiteral("first");
    UserNotice second = notice(4, 10, 5);
    second.title = QStringLiteral("second");
    EXPECT_EQ(latestPopupDisplayNotice({first, second})->title, QStringLiteral("first"));

    // A tagged notice that is not shown never pops up; the banner falls back to the newest.
    const QList<UserNotice> hidden {notice(1, 50, 1, 0), notice(2, 20, 1, 1, false)};
    // Notice 1 has the tag but is not shown and notice 2 is shown but lacks the tag, so neither
    // meets both conditions.
    EXPECT_EQ(latestPopupDisplayNotice(hidden), nullopt);
    EXPECT_EQ(idOf(latestMarqueeNotice(hidden)), 1);
    EXPECT_EQ(latestNotice({}), nullopt);
    // The revision joins id, update time and creation time, so editing a notice gives it a new
    // revision even though its id stays.
    EXPECT_EQ(popupRevision(notice(5, 30, 20)), QStringLiteral("5:30:20"));
}

// A subscription without a plan counts as expired, while a plan without an expiry date does not
// run out.
TEST(PlanExpiry, NoPlanOrAPastExpiryIsExpired)
{
    // The current time is passed in, so the result does not depend on the clock of the machine.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    UserState state;
    EXPECT_TRUE(state.isExpired(now));
    UserSubscribe subscribe;
    // The state points to a constant copy, so later changes to the local object do not reach it.
    // Each change below therefore needs a new assignment before the next check.
    state.subscribe = std::make_shared<const UserSubscribe>(subscribe);
    EXPECT_TRUE(state.isExpired(now));
    subscribe.planId = 1;
    state.subscribe = std::make_shared<const UserSubscribe>(subscribe);
    EXPECT_FALSE(state.isExpired(now));
    // One second on either side of now flips the answer.
    subscribe.expiredAt = now.toSecsSinceEpoch() - 1;
    state.subscribe = std::make_shared<const UserSubscribe>(subscribe);
    EXPECT_TRUE(state.isExpired(now));
    subscribe.expiredAt = now.toSecsSinceEpoch() + 1;
    state.subscribe = std::make_shared<const UserSubscribe>(subscribe);
    EXPECT_FALSE(state.isExpired(now));
}

// A 401 means an expired session whatever the message says. With another status or none, the
// message decides, regardless of letter case.
TEST(SessionErrors, ExpiredSessionsAndNetworkFailuresAreToldApart)
{
    auto error = [](const QString &message, std::optional<int> status) {
        return std::make_exception_ptr(ApiException(message, status));
    };
    EXPECT_TRUE(UserNotifier::isSessionExpiredError(error(QStringLiteral("x"), 401)));
    EXPECT_TRUE(UserNotifier::isSessionExpiredError(error(QStringLiteral("登录已过期，请重新登录"), 400)));
    EXPECT_TRUE(UserNotifier::isSessionExpiredError(error(QStringLiteral("Session Expired"), std::nullopt)));
    EXPECT_FALSE(UserNotifier::isSessionExpiredError(error(QStringLiteral("bad code"), 400)));
    // The wording alone is not enough: an exception of another type is not read as an answer about
    // the session.
    EXPECT_FALSE(
        UserNotifier::isSessionExpiredError(std::make_exception_ptr(std::runtime_error("unauthorized"))));
    EXPECT_TRUE(
        UserNotifier::isNetworkUnavailableError(error(QStringLiteral("Connection refused"), std::nullopt)));
    // An answer with a status is the panel speaking, not the network failing.
    EXPECT_FALSE(UserNotifier::isNetworkUnavailableError(error(QStringLiteral("timeout"), 504)));
}

TEST(PasswordPolicy, LengthEmptyAndWhitespace)
{
    // The locale is fixed to English because the expected messages below are compared word for
    // word.
    const auto texts = i18n::AppLocalizations::load(i18n::LocaleId::fromText(QStringLiteral("en")));
    EXPECT_EQ(validatePanelPasswordInput(texts, QStringLiteral("1234567")),
        QStringLiteral("Password length cannot be less than 8 characters"));
    EXPECT_EQ(validatePanelPasswordInput(texts, QStringLiteral("12345678")), nullopt);
    // A missing and an empty password are treated alike, and the optional third argument replaces
    // the default message for that case.
    EXPECT_EQ(validatePanelPasswordInput(texts, nullopt), QStringLiteral("Please enter password"));
    EXPECT_EQ(
        validatePanelPasswordInput(texts, QString(), QStringLiteral("custom")), QStringLiteral("custom"));
    // Seven characters of which one needs two code units: eight units pass, as the panel counts.
    EXPECT_EQ(validatePanelPasswordInput(texts, QStringLiteral("123456😀")), nullopt);

    // The formatter does not reject whitespace but removes it from the text in place and moves the
    // cursor along. The cursor at 5 stands before "d" with a space and a tab to its left, so it
    // moves to 5 - 2 = 3, again right before "d".
    PanelPasswordWhitespaceFormatter formatter;
    QString pasted = QStringLiteral("ab c\td\n");
    int cursor = 5;
    EXPECT_EQ(formatter.validate(pasted, cursor), QValidator::Acceptable);
    EXPECT_EQ(pasted, QStringLiteral("abcd"));
    EXPECT_EQ(cursor, 3);
}

} // namespace
} // namespace vantrel::panel
