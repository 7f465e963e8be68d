// The account screens' pure rules: which menu entries show, how the card reads a subscription,
// how wide the notice pop-up may be, the banner's headline and the notices' HTML.
#include "PanelUiSupport.h"

#include "i18n/LocalizedText.h"
#include "panel/records/AppConfig.h"
#include "ui/panel/account/AccountMenu.h"
#include "ui/panel/account/NoticeHtmlContent.h"
#include "ui/panel/account/NoticePage.h"
#include "ui/panel/account/V2boardInfoCard.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vantrel::ui::panel::test {
namespace {

using vantrel::panel::AppConfig;
using vantrel::panel::UserSubscribe;
using E = AccountEntry;

AppConfig fullConfig()
{
    AppConfig config;
    config.trafficDetails = true;
    config.onlineTicket = true;
    config.exchange = 1;
    config.customer = QStringLiteral("https://group.example.test");
    config.chatType = model::ChatType::crisp;
    config.chatLink = QStringLiteral("abc-123");
    return config;
}

TEST(AccountMenuRule, EntriesFollowTheConfigurationAndTheSignIn)
{
    const QList<E> software {E::networkDiagnostics, E::toolsSettings};
    EXPECT_EQ(visibleAccountEntries(nullptr, nullptr, true),
        (QList<E> {E::orderHistory, E::myTickets, E::officialWebsite, E::inviteManagement, E::changePassword}
            + software))
        << "no configuration";
    const AppConfig full = fullConfig();
    EXPECT_EQ(visibleAccountEntries(&full, &full, true),
        (QList<E> {E::orderHistory, E::trafficDetails, E::myTickets, E::onlineSupport, E::officialWebsite,
             E::joinGroup, E::inviteManagement, E::giftCardExchange, E::changePassword}
            + software));

    struct Row {
        const char *name;
        std::function<void(AppConfig &)> change;
        E hidden;
    };
    const Row rows[] = {
        {"TrafficDetails 0", [](AppConfig &c) { c.trafficDetails = false; }, E::trafficDetails},
        {"OnlineTicket 0", [](AppConfig &c) { c.onlineTicket = false; }, E::myTickets},
        {"exchange 2", [](AppConfig &c) { c.exchange = 2; }, E::giftCardExchange},
        {"blank Customer", [](AppConfig &c) { c.customer = QStringLiteral("  \t"); }, E::joinGroup},
        {"no chat", [](AppConfig &c) { c.chatType = model::ChatType::none; }, E::onlineSupport},
    };
    for (const Row &row : rows) {
        AppConfig config = full;
        row.change(config);
        const QList<E> entries = visibleAccountEntries(&config, &config, true);
        EXPECT_FALSE(entries.contains(row.hidden)) << row.name;
        EXPECT_EQ(entries.size(), 10) << row.name << ": only that entry goes";
    }
    // A chat only in the cached configuration still offers the support chat.
    AppConfig current = full;
    current.chatType = model::ChatType::none;
    EXPECT_TRUE(visibleAccountEntries(&current, &full, true).contains(E::onlineSupport));
    EXPECT_TRUE(visibleAccountEntries(nullptr, &full, true).contains(E::onlineSupport));
    const QList<E> signedOut = visibleAccountEntries(&full, &full, false);
    EXPECT_FALSE(signedOut.contains(E::changePassword));
    EXPECT_TRUE(signedOut.contains(E::networkDiagnostics));
}

UserSubscribe subscription(qint64 used, qint64 total, std::optional<model::Json> resetPrice = std::nullopt)
{
    UserSubscribe subscribe;
    subscribe.planId = 1;
    subscribe.u = used / 2;
    subscribe.d = used - used / 2;
    subscribe.transferEnable = total;
    if (resetPrice) {
        subscribe.plan = model::AnyJson {model::Json {{"name", "Basic"}, {"reset_price", *resetPrice}}};
    }
    return subscribe;
}

TEST(InfoCardRule, UsageColoursResetAndExpiry)
{
    struct Row {
        const char *name;
        UserSubscribe subscribe;
        double usage;
        colour::Role role;
        bool reset;
    };
    UserSubscribe noPlan = subscription(960, 1000, model::Json(12));
    noPlan.planId.reset();
    const Row rows[] = {
        {"no allowance", subscription(500, 0), 0, colour::Role::primary, false},
        {"exactly 0.7", subscription(700, 1000), 0.7, colour::Role::primary, false},
        {"exactly 0.9", subscription(900, 1000), 0.9, colour::Role::tertiary, false},
        {"above 0.9", subscription(901, 1000), 0.901, colour::Role::error, false},
        {"0.95, price text 12", subscription(950, 1000, model::Json("12")), 0.95, colour::Role::error, true},
        {"0.95, price 12.7", subscription(950, 1000, model::Json(12.7)), 0.95, colour::Role::error, true},
        {"0.95, price 0", subscription(950, 1000, model::Json(0)), 0.95, colour::Role::error, false},
        {"0.95, price not a number", subscription(950, 1000, model::Json("twelve")), 0.95,
            colour::Role::error, false},
        {"0.95, no plan map", subscription(950, 1000), 0.95, colour::Role::error, false},
        {"over the allowance", subscription(2000, 1000, model::Json(5)), 1, colour::Role::error, true},
        {"no plan id", noPlan, 0.96, colour::Role::error, false},
    };
    for (const Row &row : rows) {
        const double usage = infocard::usageProgress(row.subscribe);
        EXPECT_DOUBLE_EQ(usage, row.usage) << row.name;
        EXPECT_EQ(infocard::progressColourRole(usage), row.role) << row.name;
        EXPECT_EQ(infocard::shouldShowResetButton(row.subscribe), row.reset) << row.name;
    }
    EXPECT_EQ(infocard::extractResetPrice(subscription(0, 1, model::Json("12"))), 12);

    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    UserSubscribe days = subscription(0, 1);
    days.resetDay = 0;
    EXPECT_EQ(infocard::resetInfo(texts, days), QStringLiteral("Traffic does not reset"));
    days.resetDay = 12;
    EXPECT_EQ(infocard::resetInfo(texts, days), QStringLiteral("Traffic resets in 12 days"));

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC).addMSecs(1);
    UserSubscribe expiry = subscription(0, 1);
    EXPECT_FALSE(infocard::isExpired(expiry, now)) << "a plan without expiry";
    expiry.expiredAt = 1'000'000;
    EXPECT_TRUE(infocard::isExpired(expiry, now)) << "a millisecond past counts";
    EXPECT_FALSE(infocard::isExpired(expiry, now.addMSecs(-1)));
    expiry.planId.reset();
    expiry.expiredAt = 2'000'000;
    EXPECT_TRUE(infocard::isExpired(expiry, now)) << "no plan";
}

TEST(NoticeRule, PopupWidthsAndHeadlines)
{
    EXPECT_DOUBLE_EQ(noticePopupMaxWidth(1200, 200), 760);
    EXPECT_DOUBLE_EQ(noticePopupMaxWidth(1000, 200), 752);
    EXPECT_DOUBLE_EQ(noticePopupMaxWidth(700, 200), 560) << "no sidebar counted below 900";
    EXPECT_DOUBLE_EQ(noticePopupMaxWidth(300, 0), 280);

    struct Row {
        const char *name;
        QString title;
        QString content;
        QString headline;
    };
    const QString eighty(80, QLatin1Char('a'));
    const Row rows[] = {
        {"title wins", QStringLiteral("  Maintenance  "), QStringLiteral("x"), QStringLiteral("Maintenance")},
        {"bare bold word", QStringLiteral(" "), QStringLiteral("<p>**Bold**</p>"), QStringLiteral("Bold")},
        {"marks and blanks", QString(), QStringLiteral("# Head\n\n- [link](x) `code`"),
            QStringLiteral("Head link x code")},
        {"80 stays", eighty, QString(), eighty},
        {"81 is cut", eighty + QStringLiteral("b"), QString(), eighty + QStringLiteral("...")},
        {"cut then trimmed", QString(79, QLatin1Char('a')) + QStringLiteral("  b"), QString(),
            QString(79, QLatin1Char('a')) + QStringLiteral("...")},
    };
    for (const Row &row : rows) {
        vantrel::panel::UserNotice notice;
        notice.title = row.title;
        notice.content = row.content;
        EXPECT_EQ(noticeHeadline(notice), row.headline) << row.name;
    }
}

TEST(NoticeRule, BlockQuotesBecomeBarredCellsInTheThemesColours)
{
    for (const auto mode : {kit::ThemeMode::light, kit::ThemeMode::dark}) {
        const kit::Theme theme = panelTheme(mode);
        const QString html = noticeHtml(QStringLiteral("> quoted **text**\n\nafter"), theme);
        EXPECT_FALSE(html.contains(QStringLiteral("<blockquote"))) << html.toStdString();
        const QString bar
            = QStringLiteral("bgcolor=\"#%1\"")
                  .arg(theme.color(colour::Role::primary).rgba() & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
        EXPECT_TRUE(html.contains(bar)) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<strong>text</strong>"))) << html.toStdString();
    }
}

} // namespace
} // namespace vantrel::ui::panel::test
