#include "panel/records/PanelDisplay.h"
#include "panel/records/PanelErrors.h"

#include "i18n/AppLocalizations.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vantrel::panel;
using vantrel::i18n::AppLocalizations;
using namespace Qt::StringLiterals;

namespace {

const AppLocalizations english {};

TEST(PanelErrorText, KeysArgumentsAndPlainMessages)
{
    struct Case {
        QString message;
        QString expected;
    };
    const Case cases[] = {
        {panelErrorCodeWithArg(u"panelSubscribeProfileUpdateFailed"_s, u"My Profile"_s),
            u"Node configuration update failed: My Profile"_s},
        {u"panelSubscribeProfileUpdateFailed"_s, u"Node configuration update failed: Unknown"_s},
        {u"panelSubscribeProfileUpdateFailed:%E4%B8%AD%zz"_s,
            u"Node configuration update failed: %E4%B8%AD%zz"_s},
        {panelErrorCodeWithArg(u"panelCachedConfigStale"_s, u"7"_s),
            u"Cached cloud configuration is older than 7 days"_s},
        {u" panelConfigNotReady : "_s, u"Configuration is not ready. Please try again later."_s},
        {u"giftCardExchangeDisabled"_s, u"Gift card exchange is not enabled"_s},
        {u"panelSubscribeImportFailed"_s, u"Subscription import failed"_s},
        {u"ApiException: panelSubscribeUrlMissing"_s,
            u"The panel did not return a subscription link. Local node configuration cannot be updated."_s},
        {u"请求失败: 500"_s, u"请求失败: 500"_s},
        {u"Request failed: panelOfflineMode"_s, u"Request failed: panelOfflineMode"_s},
        {u"Exception:  word "_s, u"word"_s},
        {u"  "_s, u"fallback"_s},
    };
    for (const Case &c : cases) {
        const ApiException error(c.message);
        EXPECT_EQ(formatPanelError(english, &error, u"fallback"_s), c.expected) << c.message.toStdString();
    }
    EXPECT_EQ(panelErrorCodeWithArg(u"panelSubscribeProfileUpdateFailed"_s, u"a b"_s),
        u"panelSubscribeProfileUpdateFailed:a%20b"_s);
    EXPECT_EQ(panelErrorCodeWithArg(u"panelCachedConfigStale"_s, u"   "_s), u"panelCachedConfigStale"_s);
}

TEST(PanelErrorText, ErrorKinds)
{
    const OfflineModeException offline;
    const PanelApiUnavailableException unavailable;
    const std::runtime_error plain("Exception: Disk full");
    const std::runtime_error empty("");
    EXPECT_EQ(formatPanelError(english, &offline), english.panelOfflineMode());
    EXPECT_EQ(formatPanelError(english, &unavailable), english.panelApiUnavailable());
    EXPECT_EQ(formatPanelError(english, &plain), u"Disk full"_s);
    EXPECT_EQ(formatPanelError(english, &empty), u"Unknown"_s);
    EXPECT_EQ(formatPanelError(english, static_cast<const std::exception *>(nullptr), u"none"_s), u"none"_s);
    EXPECT_EQ(formatPanelError(english, std::make_exception_ptr(OfflineModeException())),
        english.panelOfflineMode());
    EXPECT_EQ(formatPanelError(english, std::make_exception_ptr(42)), u"Unknown"_s);
    EXPECT_EQ(ApiException(u"x"_s, 401).toString(), u"x"_s);
}

TEST(PanelFormats, MoneyTrafficAndDates)
{
    const std::pair<qint64, const char *> traffic[] = {{-5, "-5 B"}, {1023, "1023 B"}, {1024, "1.00 KB"},
        {1048575, "1024.00 KB"}, {1048576, "1.00 MB"}, {1073741824, "1.00 GB"}, {1610612736, "1.50 GB"}};
    for (const auto &[bytes, text] : traffic) {
        EXPECT_EQ(formatPanelTraffic(bytes), QString::fromUtf8(text)) << bytes;
    }
    EXPECT_EQ(formatPanelCents(1999), u"¥19.99"_s);
    EXPECT_EQ(formatPanelCents(5, u"$"_s), u"$0.05"_s);
    EXPECT_EQ(formatPanelCurrency(5, 0), u"¥5"_s);
    EXPECT_EQ(formatPanelCurrency(2.345, 1, u"€"_s), u"€2.3"_s);
    EXPECT_EQ(formatPanelCentsValue(-250), u"-2.50"_s);
    EXPECT_EQ(formatPanelCurrencyValue(12.5), u"12.50"_s);

    const QDateTime local(QDate(2024, 3, 9), QTime(7, 5, 2), Qt::LocalTime);
    EXPECT_EQ(formatPanelDate(local), u"2024-03-09"_s);
    EXPECT_EQ(formatPanelDate(local, u"yyyy/MM/dd HH:mm:ss"_s), u"2024/03/09 07:05:02"_s);
    EXPECT_EQ(formatPanelTimestampDate(english, local.toSecsSinceEpoch()), u"2024-03-09"_s);
    EXPECT_EQ(formatPanelTimestampDate(english, std::nullopt), u"No Expiration"_s);
}

TEST(PanelFormats, OrderTexts)
{
    EXPECT_EQ(panelOrderPeriodText(english, u"month_price"_s), u"Monthly"_s);
    EXPECT_EQ(panelOrderPeriodText(english, u"deposit"_s), u"Commission Transfer"_s);
    EXPECT_EQ(panelOrderPeriodText(english, u"reset_price"_s), u"Reset Package"_s);
    EXPECT_EQ(panelOrderPeriodText(english, u"weekly_price"_s), u"weekly_price"_s);
    EXPECT_EQ(panelOrderPeriodText(english, std::nullopt, u"-"_s), u"-"_s);
    EXPECT_EQ(panelOrderStatusText(english, 0), u"Pending Payment"_s);
    EXPECT_EQ(panelOrderStatusText(english, 3), u"Completed"_s);
    EXPECT_EQ(panelOrderStatusText(english, 4), english.orderStatus4());
    EXPECT_EQ(panelOrderStatusText(english, 9), u"Unknown"_s);
    EXPECT_EQ(panelOrderTypeText(english, 2), u"Renewal"_s);
    EXPECT_EQ(panelOrderTypeText(english, 4), QString());
    EXPECT_EQ(panelOrderTypeText(english, std::nullopt), QString());
}

// Records what would have been launched, so no browser starts.
class RecordingOpener final : public ExternalUrlOpener {
public:
    bool canOpen(const QUrl &) override { return can; }
    bool open(const QUrl &url) override
    {
        if (fail) {
            throw std::runtime_error("no handler");
        }
        opened.push_back(url.toString());
        return true;
    }
    bool can = true;
    bool fail = false;
    QStringList opened;
};

TEST(PanelExternalLinks, NormaliseAndOpenOnlyWebAndMail)
{
    EXPECT_EQ(normalizePanelExternalUri(u"  "_s, true), std::nullopt);
    EXPECT_EQ(normalizePanelExternalUri(u"#/plan"_s, true), std::nullopt);
    EXPECT_EQ(normalizePanelExternalUri(u"site.example/a"_s, false), std::nullopt);
    EXPECT_EQ(normalizePanelExternalUri(u"site.example/a"_s, true), QUrl(u"https://site.example/a"_s));
    EXPECT_EQ(normalizePanelExternalUri(u" https://site.example "_s, false), QUrl(u"https://site.example"_s));

    RecordingOpener opener;
    const std::pair<QString, bool> cases[] = {
        {u"https://site.example/buy"_s, true},
        {u"HTTP://site.example"_s, true},
        {u"mailto:help@site.example"_s, true},
        {u"site.example"_s, false},
        {u"#top"_s, false},
        {u"file:///etc/passwd"_s, false},
        {u"FILE:///C:/Windows/System32/calc.exe"_s, false},
        {u"customapp://run?cmd=x"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"smb://host/share"_s, false},
    };
    for (const auto &[link, expected] : cases) {
        EXPECT_EQ(openPanelExternalUrl(opener, link), expected) << link.toStdString();
    }
    EXPECT_EQ(opener.opened,
        (QStringList {
            u"https://site.example/buy"_s, u"http://site.example"_s, u"mailto:help@site.example"_s}));

    EXPECT_TRUE(openPanelExternalUrl(opener, u"site.example"_s, true));
    EXPECT_EQ(opener.opened.back(), u"https://site.example"_s);
    opener.can = false;
    EXPECT_FALSE(openPanelExternalUrl(opener, u"https://site.example"_s));
    opener.can = true;
    opener.fail = true;
    EXPECT_FALSE(openPanelExternalUrl(opener, u"https://site.example"_s));
}

} // namespace
