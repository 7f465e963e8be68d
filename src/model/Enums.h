#pragma once

#include "model/EnumInfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vantrel::model {

// Every closed set of choices of the client. Member order is significant:
// it is the declaration order that readers search and that LogLevel colours by.

VANTREL_ENUM(GroupType, Selector, URLTest, Fallback, LoadBalance, Relay)
VANTREL_ENUM(Mode, rule, global, direct)
VANTREL_ENUM(LogLevel, debug, info, warning, error, silent)
VANTREL_ENUM(TrafficUnit, B, KB, MB, GB, TB)
VANTREL_ENUM(ProxiesSortType, none, delay, name)
VANTREL_ENUM(TunStack, gvisor, system, mixed)
VANTREL_ENUM(AccessControlMode, acceptSelected, rejectSelected)
VANTREL_ENUM(AccessSortType, none, name, time)
VANTREL_ENUM_TEXTS(ResultType, "0,-1", success, error)
VANTREL_ENUM(CoreEventType, log, delay, request, loaded, crash)
VANTREL_ENUM(FindProcessMode, always, off)
VANTREL_ENUM(ProxiesType, tab, list)
VANTREL_ENUM(ProxiesLayout, loose, standard, tight)
VANTREL_ENUM(ProxyCardType, expand, shrink, min)
VANTREL_ENUM_TEXTS(DnsMode, "normal,fake-ip,redir-host,hosts", normal, fakeIp, redirHost, hosts)
VANTREL_ENUM_TEXTS(ExternalControllerStatus, ",127.0.0.1:9090", close, open)
VANTREL_ENUM(KeyboardModifier, alt, capsLock, control, fn, meta, shift)
VANTREL_ENUM(HotAction, start, view, mode, proxy, tun)
VANTREL_ENUM(ProxiesIconStyle, none, standard, icon)
VANTREL_ENUM(RouteMode, bypassPrivate, config)
VANTREL_ENUM(ActionMethod, message, initClash, getIsInit, forceGc, shutdown, validateConfig, updateConfig,
    getConfig, getProxies, changeProxy, getTraffic, getTotalTraffic, resetTraffic, asyncTestDelay,
    getConnections, closeConnections, resetConnections, closeConnection, getExternalProviders,
    getExternalProvider, updateGeoData, updateExternalProvider, sideLoadExternalProvider, startLog, stopLog,
    startListener, stopListener, getCountryCode, getMemory, crash, setupConfig, deleteFile, setState,
    startTun, stopTun, getRunTime, updateDns, getAndroidVpnOptions, getCurrentProfileName)
VANTREL_ENUM(DashboardWidget, networkSpeed, outboundModeV2, outboundMode, trafficUsage, networkDetection,
    tunButton, vpnButton, systemProxyButton, intranetIp, memoryInfo)
VANTREL_ENUM(GeodataLoader, standard, memconservative)
// Stored texts are the rule keywords that begin a rule line.
VANTREL_ENUM_TEXTS(RuleAction,
    "DOMAIN,DOMAIN-SUFFIX,DOMAIN-KEYWORD,DOMAIN-REGEX,GEOSITE,IP-CIDR,IP-CIDR6,IP-SUFFIX,IP-ASN,"
    "GEOIP,SRC-GEOIP,SRC-IP-ASN,SRC-IP-CIDR,SRC-IP-SUFFIX,DST-PORT,SRC-PORT,IN-PORT,IN-TYPE,"
    "IN-USER,IN-NAME,PROCESS-PATH,PROCESS-PATH-REGEX,PROCESS-NAME,PROCESS-NAME-REGEX,UID,"
    "NETWORK,DSCP,RULE-SET,AND,OR,NOT,SUB-RULE,MATCH",
    DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, GEOSITE, IP_CIDR, IP_CIDR6, IP_SUFFIX, IP_ASN, GEOIP,
    SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT, IN_PORT, IN_TYPE, IN_USER, IN_NAME,
    PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_NAME, PROCESS_NAME_REGEX, UID, NETWORK, DSCP, RULE_SET, AND, OR,
    NOT, SUB_RULE, MATCH)
VANTREL_ENUM(OverrideRuleType, override, added)
VANTREL_ENUM(OverwriteType, standard, script)
VANTREL_ENUM(RuleTarget, DIRECT, REJECT, MATCH)
VANTREL_ENUM(RecoveryStrategy, compatible, override)

// Enumerations that are never stored.
VANTREL_ENUM(ViewMode, mobile, laptop, desktop)
VANTREL_ENUM(NavigationItemMode, mobile, desktop, more)
VANTREL_ENUM(ProfileType, file, url)
// `delete` is a C++ keyword, so the removable chip is spelled `remove`.
VANTREL_ENUM(ChipType, action, remove)
VANTREL_ENUM(CommonCardType, plain, filled)
VANTREL_ENUM(AuthorizeCode, none, success, error)
VANTREL_ENUM(WindowsHelperServiceStatus, none, presence, running)
VANTREL_ENUM(FunctionTag, addCheckIpNum, applyProfile, autoLaunch, changeProxy, checkIp, connectivityChanged,
    loadedProvider, logs, renderPause, requests, savePreferences, setupClashConfig, updateClashConfig,
    updateDelay, updateGroups, updateStatus)
VANTREL_ENUM(PageLabel, dashboard, proxies, profiles, requests, connections, resources, logs, account, shop)
VANTREL_ENUM(Language, yaml, javaScript, json)
VANTREL_ENUM(QueryTag, proxies)
VANTREL_ENUM(CoreStatus, connecting, connected, disconnected)

// ---- operations that belong to enumerations ----

class NotImplementedError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The core picks the proxy of these groups itself, so its reported choice
// wins over the one the user stored.
bool isComputedSelected(GroupType type);
// "Selector", "URLTest", "Fallback", "LoadBalance", "Relay".
QStringList groupTypeValueList();
// The group-type names of a profile's YAML ("select", "url-test", ...);
// throws NotImplementedError for any other text.
GroupType parseProfileType(std::string_view text);
const std::string &profileTypeText(GroupType type);
// Kinds that may carry the "src" and "no-resolve" options.
bool hasParams(RuleAction action);
const std::string &ruleKeyword(RuleAction action);
// ARGB colour of a log level in the log list; none keeps the text colour.
std::optional<std::uint32_t> logLevelColor(LogLevel level);
// The controller address the core is given ("" when closed).
const std::string &externalControllerValue(ExternalControllerStatus status);
// Physical keys (USB HID usage page 7 codes, page in the upper half) that
// count as the modifier; the first one names it in the hotkey list.
const std::vector<std::uint32_t> &physicalKeys(KeyboardModifier modifier);

} // namespace vantrel::model
