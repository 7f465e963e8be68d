// The catalogue texts that screens, stored values and other parts of the system rely on
// word for word, held as tables so a careless edit of a catalogue shows up here.
#include "i18n/CatalogueRegistry.h"
#include "i18n/MessageLookup.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

struct TextRow {
    const char16_t *name;
    const char16_t *text;
};

void expectTexts(const QString &locale, std::initializer_list<TextRow> rows)
{
    const MessageLookup *catalogue = findExact(locale);
    ASSERT_NE(catalogue, nullptr) << locale.toStdString();
    for (const auto &row : rows) {
        const QString name = QString::fromUtf16(row.name);
        EXPECT_EQ(catalogue->text(name, {}), QString::fromUtf16(row.text))
            << locale.toStdString() << ": " << name.toStdString();
    }
}

TEST(EnglishTexts, StatusCodePanelErrorAndFormTexts)
{
    expectTexts(u"en"_s,
        {
            {u"orderStatus0", u"Pending Payment"},
            {u"orderStatus1", u"Processing"},
            {u"orderStatus2", u"Cancelled"},
            {u"orderStatus3", u"Completed"},
            {u"orderType1", u"New Purchase"},
            {u"orderType2", u"Renewal"},
            {u"orderType3", u"Upgrade"},
            {u"monthPrice", u"Monthly"},
            {u"quarterPrice", u"Quarterly"},
            {u"halfYearPrice", u"Semi-Annually"},
            {u"yearPrice", u"Annually"},
            {u"twoYearPrice", u"Biennially"},
            {u"threeYearPrice", u"Triennially"},
            {u"onetimePrice", u"One-time"},
            {u"resetPrice", u"Reset Package"},
            {u"labelAll", u"All"},
            {u"labelCyclical", u"Cyclical"},
            {u"labelOneTime", u"One-time"},
            {u"ticketStatusPending", u"Pending"},
            {u"ticketStatusReplied", u"Replied"},
            {u"ticketStatusClosed", u"Closed"},
            {u"ticketStatusUnknown", u"Unknown"},
            {u"ticketPriorityLow", u"Low"},
            {u"ticketPriorityMedium", u"Medium"},
            {u"ticketPriorityHigh", u"High"},
            {u"apiConnectionChecking", u"Checking API Proxy"},
            {u"apiConnectionDirect", u"API Proxy: direct"},
            {u"apiConnectionProxy", u"API Proxy: via proxy"},
            {u"apiConnectionUnconfigured", u"API Proxy: Unconfigured"},
            {u"panelOfflineMode",
                u"Offline mode is enabled. Online panel features are unavailable. Please restore the network "
                u"and try again."},
            {u"panelApiUnavailable",
                u"Panel API is not initialized. Please refresh the configuration and try again."},
            {u"panelConfigNotReady", u"Configuration is not ready. Please try again later."},
            {u"panelSubscribeUrlMissing",
                u"The panel did not return a subscription link. Local node configuration cannot be updated."},
            {u"panelSubscribeProfileMissingOffline",
                u"No available local subscription profile was found in offline mode. Only the account cache "
                u"was "
                u"restored."},
            {u"panelSubscribeImportFailed", u"Subscription import failed"},
            {u"giftCardExchangeDisabled", u"Gift card exchange is not enabled"},
            {u"justNow", u"Just now"},
            {u"trafficNoReset", u"Traffic does not reset"},
            {u"sendFailed", u"Send failed"},
        });
}

TEST(EnglishTexts, TextsThatCarryANumberAFormOrACondition)
{
    expectTexts(u"en"_s,
        {
            {u"externalControllerDesc", u"Once enabled, the Clash kernel can be controlled on port 9090"},
            {u"passwordLengthTip", u"Password length cannot be less than 8 characters"},
            {u"autoUpdateInterval", u"Auto update interval (minutes)"},
            {u"landingProxyFlowTip",
                u"When enabled: Device -> subscription node -> landing proxy -> target website\n"
                u"Only one landing proxy can be enabled at a time"},
            {u"unitDevice", u"Device(s)"},
            {u"entries", u" entries"},
            {u"seconds", u"Seconds"},
            {u"tip", u"tip"},
            {u"redo", u"redo"},
            {u"undo", u"undo"},
            {u"none", u"none"},
            {u"specialRules", u"special rules"},
            {u"tunDesc", u"only effective in administrator mode"},
            {u"checkUpdateError", u"The current application is already the latest version"},
            {u"detectionTip", u"Relying on third-party api is for reference only"},
            {u"networkDiagnosticsDnsDesc",
                u"Uses the local system resolver to query A / AAAA. Private or reserved results are "
                u"highlighted "
                u"as possible pollution or fake-ip hits."},
            {u"networkDiagnosticsTroubleshootingDesc",
                u"Proxy HTTPS: only useful when VPN is connected; it reaches the target through the mihomo "
                u"tunnel.\nDirect fail + proxy fail: dead node or wrong rules.\nDirect fail + proxy success: "
                u"normal; the proxy fixes the block.\nDirect success + proxy fail: proxy path issue."},
            {u"networkDiagnosticsProxyHttpsViaMihomo", u"Proxy HTTPS (via mihomo)"},
            {u"networkDiagnosticsProxyHttpsSkippedNoPort", u"No available mihomo local proxy port"},
            {u"networkDiagnosticsProxyHttpsSkippedDisconnected", u"VPN is disconnected; skipped"},
            {u"preferH3Desc", u"Prioritize the use of DOH's http/3"},
            {u"respectRulesDesc",
                u"DNS connection following rules, need to configure proxy-server-nameserver"},
            {u"bypassDomainDesc", u"Only takes effect when the system proxy is enabled"},
            {u"tabAnimationDesc", u"Effective only in mobile view"},
            {u"statusDesc", u"System DNS will be used when turned off"},
            {u"overrideDnsDesc", u"Turning it on will override the DNS options in the profile"},
            {u"onlineSupportWebView2Required",
                u"WebView2 Runtime is required to embed online support on Windows."},
            {u"onlineSupportUnsupportedPlatform",
                u"Embedded support is only available on Windows, macOS, and Android in this build."},
            {u"onlineSupportPluginUnavailable",
                u"Embedded support plugin is unavailable. Please fully restart the app."},
            {u"overrideScriptWarningTitle", u"Important warning"},
            {u"overrideScriptWarningDescription",
                u"Override script is an advanced feature and can directly modify proxy configuration."},
            {u"overrideScriptWarningGuidance",
                u"If you are not familiar with JavaScript or Clash configuration structure, do not apply "
                u"scripts "
                u"casually."},
            {u"overrideScriptWarningRisk",
                u"Incorrect scripts may cause connection failures or core crashes!"},
            {u"overrideScriptWarningSuggestion",
                u"Suggestion: test before applying. The system will validate automatically and roll back on "
                u"failure."},
            {u"overrideScriptWarningSupport",
                u"Customer support does not provide any support for the override script feature"},
            {u"passthroughWarning", u"Bypass mode is enabled. Traffic will bypass the landing proxy."},
            {u"noCloudHostsConfig", u"No cloud host configuration"},
            {u"offlineModeUsingCachedNodes", u"Offline mode: using the last cached node configuration"},
            {u"notSelectedTip", u"The current proxy group cannot be selected."},
            {u"profileHasUpdate", u"The profile has been modified. Do you want to disable auto update?"},
            {u"checking", u"Checking..."},
            {u"checkPaymentStatus", u"Checking payment status..."},
            {u"connecting", u"Connecting..."},
            {u"importingSubscribe", u"Importing subscription..."},
            {u"loading", u"Loading..."},
            {u"loadingConfig", u"Loading configuration..."},
            {u"waitingForPayment", u"Waiting for Payment..."},
            {u"leavePaymentTitle", u"Leave payment?"},
            {u"leavePaymentMessage",
                u"The order has been created. You can continue it later from Order History."},
        });
}

// Names formed at run time from an enumeration value, a locale or a hot-key action.
TEST(EnglishTexts, ComputedNames)
{
    expectTexts(u"en"_s,
        {
            {u"rule", u"Rule"},
            {u"global", u"Global"},
            {u"direct", u"Direct"},
            {u"expand", u"Standard"},
            {u"shrink", u"Shrink"},
            {u"min", u"Min"},
            {u"tab", u"Tab"},
            {u"list", u"List"},
            {u"dashboard", u"Dashboard"},
            {u"shop", u"Shop"},
            {u"proxies", u"Proxies"},
            {u"profiles", u"Profiles"},
            {u"requests", u"Requests"},
            {u"connections", u"Connections"},
            {u"resources", u"Resources"},
            {u"logs", u"Logs"},
            {u"account", u"Account"},
            {u"requestsDesc", u"View recently request records"},
            {u"connectionsDesc", u"View current connections data"},
            {u"resourcesDesc", u"External resource related info"},
            {u"logsDesc", u"Log capture records"},
            {u"tonalSpotScheme", u"TonalSpot"},
            {u"fidelityScheme", u"Fidelity"},
            {u"monochromeScheme", u"Monochrome"},
            {u"neutralScheme", u"Neutral"},
            {u"vibrantScheme", u"Vibrant"},
            {u"expressiveScheme", u"Expressive"},
            {u"contentScheme", u"Content"},
            {u"rainbowScheme", u"Rainbow"},
            {u"fruitSaladScheme", u"FruitSalad"},
            {u"action_start", u"Start/Stop"},
            {u"action_view", u"Show/Hide"},
            {u"action_mode", u"Switch mode"},
            {u"action_proxy", u"System proxy"},
            {u"action_tun", u"TUN"},
        });
}

} // namespace
} // namespace vantrel::i18n
