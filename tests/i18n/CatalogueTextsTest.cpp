// The catalogue texts that screens, stored values and other parts of the system rely on
// word for word, held as tables so a careless edit of a catalogue shows up here.
#include "LocalizationFixture.h"

#include "i18n/CatalogueRegistry.h"
#include "i18n/MessageLookup.h"

#include <algorithm>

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
            // Screens write the count straight before the unit.
            {u"unitDevice", u" device(s)"},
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

struct SharedMeaningRow {
    const char16_t *locale;
    const char16_t *start;
    const char16_t *stop;
    const char16_t *mergeOnRestore;
    const char16_t *replaceOnRestore;
};

// The tray toggle connects and disconnects (the app itself is already running), and the
// destructive restore choice says that it replaces what is on the device. A catalogue
// edited against an older English text slips back to "start", "stop" and "override".
TEST(AllCatalogues, TrayToggleAndRestoreChoicesKeepTheirMeaning)
{
    const SharedMeaningRow rows[] = {
        {u"en", u"Connect", u"Disconnect", u"Merge with current data", u"Replace current data"},
        {u"zh_CN", u"连接", u"断开连接", u"与当前数据合并", u"替换当前数据"},
        {u"zh_TW", u"連線", u"中斷連線", u"與目前資料合併", u"取代目前資料"},
        {u"ko", u"연결", u"연결 해제", u"현재 데이터와 병합", u"현재 데이터 대체"},
        {u"ja", u"接続", u"切断", u"現在のデータと統合", u"現在のデータを置き換え"},
        {u"ru", u"Подключиться", u"Отключиться", u"Объединить с текущими данными",
            u"Заменить текущие данные"},
        {u"vi", u"Kết nối", u"Ngắt kết nối", u"Gộp với dữ liệu hiện có", u"Thay thế dữ liệu hiện có"},
    };
    for (const auto &row : rows) {
        expectTexts(QString::fromUtf16(row.locale),
            {
                {u"start", row.start},
                {u"stop", row.stop},
                {u"recoveryStrategy_compatible", row.mergeOnRestore},
                {u"recoveryStrategy_override", row.replaceOnRestore},
            });
    }
}

struct ChineseRow {
    const char16_t *name;
    MessageArgs args;
    const char16_t *simplified;
    const char16_t *traditional;
};

// The texts that carry a rule, a number, a computed lookup or a deliberate choice of
// characters, and every text function with its pieces and blanks.
TEST(ChineseTexts, FixedTextsAndTextFunctions)
{
    const ChineseRow rows[] = {
        {u"en", {}, u"English", u"English"},
        {u"ja", {}, u"日本語", u"日本語"},
        {u"ko", {}, u"한국어", u"한국어"},
        {u"ru", {}, u"Русский", u"Русский"},
        {u"vi", {}, u"Tiếng Việt", u"Tiếng Việt"},
        {u"zh_CN", {}, u"中文简体", u"中文简体"},
        {u"zh_TW", {}, u"中文繁體", u"中文繁體"},
        {u"fallback", {}, u"Fallback", u"Fallback"},
        {u"url", {}, u"URL", u"URL"},
        // The mode name also names one rule line on the rules page.
        {u"rule", {}, u"规则", u"規則"},
        {u"global", {}, u"全局代理", u"全局代理"},
        {u"direct", {}, u"直连", u"直連"},
        {u"account", {}, u"我的", u"我的"},
        {u"tip", {}, u"提示", u"提示"},
        {u"action_tun", {}, u"虚拟网卡", u"虛擬網卡"},
        {u"action_proxy", {}, u"系统代理", u"系統代理"},
        {u"accessControl", {}, u"访问控制", u"存取控制"},
        {u"passwordLengthTip", {}, u"密码长度不能少于8位", u"密碼長度不能少於8位"},
        {u"autoUpdateInterval", {}, u"自动更新间隔（分钟）", u"自動更新間隔（分鐘）"},
        {u"bypassDomainDesc", {}, u"仅在系统代理启用时生效", u"僅在系統代理啟用時生效"},
        {u"tunDesc", {}, u"仅在管理员模式生效", u"僅在管理員模式生效"},
        {u"externalControllerDesc", {}, u"开启后将可以通过9090端口控制Clash内核",
            u"開啟後將可透過 9090 連接埠控制 Clash 核心"},
        {u"landingProxyFlowTip", {},
            u"启用后流量链路：您的设备 → 订阅节点 → 落地代理 → 目标网站\n同一时间只能启用一个落地代理",
            u"啟用後流量鏈路：您的裝置 → 訂閱節點 → 落地代理 → 目標網站\n同一時間只能啟用一個落地代理"},
        {u"networkDiagnosticsTroubleshootingDesc", {},
            u"走代理 HTTPS：仅在 VPN 已连接时参考，会经 mihomo 隧道访问目标。\n"
            u"直连失败 + 代理失败：节点失效或规则错误。\n"
            u"直连失败 + 代理成功：正常，说明国内屏蔽由代理修复。\n"
            u"直连成功 + 代理失败：代理链路问题。",
            u"走代理 HTTPS：僅在 VPN 已連接時參考，會經 mihomo 隧道訪問目標。\n"
            u"直連失敗 + 代理失敗：節點失效或規則錯誤。\n"
            u"直連失敗 + 代理成功：正常，說明封鎖由代理修復。\n"
            u"直連成功 + 代理失敗：代理鏈路問題。"},
        // Status 4 is an order paid by credit, as the payment flow treats it.
        {u"orderStatus4", {}, u"已抵扣", u"已折抵"},
        // No singular forms: 1 takes the same template as every other count.
        {u"daysAgo", {1}, u"1 天前", u"1 天前"},
        {u"hoursAgo", {2}, u"2 小时前", u"2 小時前"},
        {u"minutesAgo", {21}, u"21 分钟前", u"21 分鐘前"},
        {u"monthsAgo", {1}, u"1 个月前", u"1 個月前"},
        {u"yearsAgo", {0}, u"0 年前", u"0 年前"},
        {u"deleteMultipTip", {u"X"_s}, u"确定删除选中的X吗？", u"確定刪除選中的X嗎？"},
        {u"deleteTip", {u"X"_s}, u"确定删除当前X吗？", u"確定刪除當前X嗎？"},
        {u"details", {u"X"_s}, u"X详情", u"X詳情"},
        {u"emptyTip", {u"X"_s}, u"X不能为空", u"X不能爲空"},
        {u"existsTip", {u"X"_s}, u"X当前已存在", u"X當前已存在"},
        // In Taiwan 登錄 means "register"; signing in is 登入.
        {u"loginPrompt", {u"X"_s}, u"登录到 X", u"登入 X"},
        {u"nullTip", {u"X"_s}, u"暂无X", u"暫無X"},
        {u"numberTip", {u"X"_s}, u"X必须为数字", u"X必須爲數字"},
        {u"panelCachedConfigStale", {u"7"_s}, u"本地缓存的云端配置已超过 7 天",
            u"本機快取的雲端配置已超過 7 天"},
        {u"panelSubscribeProfileUpdateFailed", {u"timeout"_s}, u"节点配置更新失败：timeout",
            u"節點配置更新失敗：timeout"},
        {u"portTip", {u"X"_s}, u"X 必须在 1024 到 49151 之间", u"X 必須在 1024 到 49151 之間"},
        {u"retryAfterSeconds", {3, 2, 5}, u"3秒后重试（第2/5次）", u"3秒後重試（第2/5次）"},
        {u"retryStopped", {3, 5}, u"重试已停止（第3/5次）", u"重試已停止（第3/5次）"},
        {u"selectedCountTitle", {u"4"_s}, u"已选择 4 项", u"已選擇 4 項"},
        {u"trafficResetInDays", {1}, u"1天后重置流量", u"1天後重置流量"},
        {u"urlTip", {u"X"_s}, u"X必须为URL", u"X必須爲URL"},
    };
    const MessageLookup *simplified = findExact(u"zh_CN"_s);
    const MessageLookup *traditional = findExact(u"zh_TW"_s);
    ASSERT_TRUE(simplified && traditional);
    for (const auto &row : rows) {
        const QString name = QString::fromUtf16(row.name);
        EXPECT_EQ(simplified->text(name, row.args), QString::fromUtf16(row.simplified)) << name.toStdString();
        EXPECT_EQ(traditional->text(name, row.args), QString::fromUtf16(row.traditional))
            << name.toStdString();
    }
}

// One word for one thing: "profile" is 配置文件 wherever a profile is meant, bare 配置
// being "configuration"; Taiwan writes 資訊 for "information" (訊息 is "message").
TEST(ChineseTexts, OneWordForOneThing)
{
    expectTexts(u"zh_CN"_s,
        {
            {u"profile", u"配置文件"},
            {u"profiles", u"配置文件"},
            {u"profilesSort", u"配置文件排序"},
            {u"profileNameNullValidationDesc", u"请输入配置文件名称"},
            {u"profileUrlInvalidValidationDesc", u"请输入有效的配置文件 URL"},
            {u"profileUrlNullValidationDesc", u"请输入配置文件 URL"},
            {u"panelSubscribeProfileMissingOffline",
                u"离线模式下未找到可用的本地订阅配置文件，仅恢复了账户缓存。"},
            {u"basicConfig", u"基本配置"},
            {u"configLoadFailed", u"配置加载失败"},
            {u"leavePaymentTitle", u"要离开支付页面吗？"},
            {u"hasCacheChange", u"是否暂存更改？"},
        });
    expectTexts(u"zh_TW"_s,
        {
            {u"accountInformation", u"帳戶資訊"},
            {u"messageTest", u"訊息測試"},
            {u"systemProxy", u"系統代理"},
        });
}

// The Simplified catalogue holds every name and the accessor's Chinese built-in texts
// word for word; the Traditional one lacks exactly the two leave-payment texts, which
// then read in English.
TEST_F(LocalizationTest, ChineseCataloguesCoverTheVocabulary)
{
    const MessageLookup *english = findExact(u"en"_s);
    const MessageLookup *simplified = findExact(u"zh_CN"_s);
    const MessageLookup *traditional = findExact(u"zh_TW"_s);
    ASSERT_TRUE(english && simplified && traditional);
    EXPECT_EQ(simplified->size(), 759);
    EXPECT_EQ(traditional->size(), 757);
    EXPECT_FALSE(traditional->contains(u"leavePaymentTitle"));
    EXPECT_FALSE(traditional->contains(u"leavePaymentMessage"));

    const CatalogueData &defaults = defaultTexts();
    int chineseDefaults = 0;
    for (const auto &entry : defaults.entries) {
        const QString name = QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
        const QString builtIn = evaluateEntry(defaults, entry, {}, u"en");
        if (entry.argCount == 0 && builtIn.front().unicode() >= 0x4e00) {
            ++chineseDefaults;
            EXPECT_EQ(simplified->text(name, {}), builtIn) << name.toStdString();
        }
    }
    EXPECT_EQ(chineseDefaults, 37);

    const AppLocalizations texts = load(u"zh_TW"_s);
    EXPECT_EQ(texts.leavePaymentTitle(), u"Leave payment?"_s);
    EXPECT_EQ(texts.leavePaymentMessage(),
        u"The order has been created. You can continue it later from Order History."_s);
    EXPECT_EQ(texts.myTickets(), u"我的工單"_s);
    load(u"zh_CN"_s);
    EXPECT_EQ(texts.leavePaymentTitle(), simplified->text(u"leavePaymentTitle", {}));
    EXPECT_EQ(texts.retryAfterSeconds(3, 2), u"3秒后重试（第2/5次）"_s);
}

// Each catalogue is written in its own script: a text copied across unconverted shows
// up as a character the other script does not use. The self-names are the same in
// every catalogue and are left out.
TEST(ChineseTexts, EachCatalogueKeepsToItsScript)
{
    const QString simplifiedOnly = u"这个们为发时设网络连还选择删据务应开关后简线复启动导阅节点输请码户"_s;
    const QString traditionalOnly = u"這個們為發時設網絡連還選擇刪據務應開關後簡線複啟動導閱節點輸請碼戶"_s;
    const QStringList selfNames = {u"en"_s, u"ja"_s, u"ko"_s, u"ru"_s, u"vi"_s, u"zh_CN"_s, u"zh_TW"_s};
    const CatalogueData &data = *std::find_if(generatedCatalogues().begin(), generatedCatalogues().end(),
        [](const CatalogueData &c) { return c.localeName == u"en"; });
    for (const auto &entry : data.entries) {
        const QString name = QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
        if (selfNames.contains(name)) {
            continue;
        }
        const MessageArgs args = {u""_s, u""_s, u""_s};
        for (const auto &[locale, foreign] :
            {std::pair {u"zh_CN"_s, traditionalOnly}, std::pair {u"zh_TW"_s, simplifiedOnly}}) {
            const auto text = findExact(locale)->text(name, args);
            ASSERT_TRUE(text.has_value()) << name.toStdString();
            for (const QChar c : *text) {
                EXPECT_FALSE(foreign.contains(c)) << locale.toStdString() << ": " << name.toStdString()
                                                  << " has " << QString(c).toStdString();
            }
        }
    }
}

// The rules page asks for its empty state and its delete prompt with the mode name
// "rule", so that word must name a rule line too, not a routing strategy.
TEST_F(LocalizationTest, RulesPageEmptyStateAndDeletePromptNameRules)
{
    struct Row {
        const char16_t *locale;
        const char16_t *empty;
        const char16_t *deleteSelected;
    };
    const Row rows[] = {
        {u"zh_CN", u"暂无规则", u"确定删除选中的规则吗？"},
        {u"zh_TW", u"暫無規則", u"確定刪除選中的規則嗎？"},
        {u"ko", u"규칙 없음", u"선택한 규칙을(를) 삭제하시겠습니까?"},
        {u"vi", u"Không có Quy tắc", u"Bạn có chắc muốn xóa Quy tắc đã chọn không?"},
        {u"ja", u"まだルールはありません", u"選択されたルールを削除してもよろしいですか？"},
        {u"ru", u"Правило: пока пусто", u"Вы уверены, что хотите удалить выбранные элементы (Правило)?"},
    };
    for (const Row &row : rows) {
        const AppLocalizations texts = load(QString::fromUtf16(row.locale));
        SCOPED_TRACE(QString::fromUtf16(row.locale).toStdString());
        expectRows({
            {texts.nullTip(texts.rule()), QString::fromUtf16(row.empty)},
            {texts.deleteMultipTip(texts.rule()), QString::fromUtf16(row.deleteSelected)},
        });
    }
}

// Screens write a count straight before `unitDevice` and `entries`, so the unit text
// carries the blank its language puts after a number, or none where the counter joins it.
TEST_F(LocalizationTest, CountsReadWithTheirUnits)
{
    struct Row {
        const char16_t *locale;
        const char16_t *devices;
        const char16_t *items;
    };
    const Row rows[] = {
        {u"en", u"3 device(s)", u"12 entries"},
        {u"zh_CN", u"3台设备", u"12 条记录"},
        {u"zh_TW", u"3台裝置", u"12 筆記錄"},
        {u"ja", u"3台", u"12 エントリ"},
        {u"ko", u"3대", u"12개 항목"},
        {u"ru", u"3 устр.", u"12 шт."},
        {u"vi", u"3 thiết bị", u"12 mục"},
    };
    for (const Row &row : rows) {
        const AppLocalizations texts = load(QString::fromUtf16(row.locale));
        SCOPED_TRACE(QString::fromUtf16(row.locale).toStdString());
        expectRows({
            {u"3"_s + texts.unitDevice(), QString::fromUtf16(row.devices)},
            {u"12"_s + texts.entries(), QString::fromUtf16(row.items)},
        });
    }
}

} // namespace
} // namespace vantrel::i18n
