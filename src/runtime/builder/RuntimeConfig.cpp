/*
 * Turns a profile's parsed configuration into the map the core runs with and writes it out as
 * YAML. The profile is read through the core; a worker then applies the override script, picks the
 * group for panel hosts, builds the host rules and lays the user's settings over the result. The
 * script comes first because the later steps read its output, and the landing proxy comes last
 * because it works on the finished map. The helpers edit one Json object in place, and the
 * coroutines move their inputs into worker jobs.
 */
#include "RuntimeConfig.h"

#include "FileWrite.h"
#include "JsonText.h"
#include "RuleLine.h"
#include "YamlWriter.h"

#include "async/RunOnWorker.h"
#include "corelink/CoreController.h"
#include "model/EnumInfo.h"
#include "model/FieldTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <map>
#include <set>
#include <stdexcept>

namespace vantrel::runtime {
namespace {

Json text(const QString &value)
{
    return value.toStdString();
}

Json textList(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &item : list) {
        out.push_back(text(item));
    }
    return out;
}

// Puts an empty object in place of a missing or non-object value. ordered_json keeps its members
// in a vector, so adding another key to config may move them: finish with the returned reference
// before writing the next new key.
Json &mapAt(Json &config, const char *key)
{
    Json &value = config[key];
    if (!value.is_object()) {
        value = Json::object();
    }
    return value;
}

// "a, b;c" -> a list of the parts when there are several, else the text itself.
Json splitAddresses(const QString &value)
{
    static const QRegularExpression separators(QStringLiteral("[,; ]+"));
    const QStringList parts = value.split(separators, Qt::SkipEmptyParts);
    return parts.size() > 1 ? textList(parts) : text(value);
}

bool isBuiltinMatchTarget(const QString &lower)
{
    return lower == QLatin1String("direct") || lower == QLatin1String("reject")
        || lower == QLatin1String("reject-drop");
}

// The listener address with its host set to loopback, so that DNS is not offered to the
// network unless LAN access is on.
QString loopbackListen(const QString &listen)
{
    const qsizetype colon = listen.lastIndexOf(u':');
    return colon < 0 ? listen : QStringLiteral("127.0.0.1") + listen.mid(colon);
}

// Replaces the path of each http provider that has a URL, whatever the profile named there. Other
// provider types keep their entries unchanged.
void setProviderPaths(Json &config, const char *key, const RuntimeInputs &inputs, const QString &kind)
{
    const auto providers = config.find(key);
    if (providers == config.end() || !providers->is_object()) {
        return;
    }
    for (auto &[name, provider] : providers->items()) {
        if (!provider.is_object() || textOf(provider.value("type", Json())) != QLatin1String("http")
            || !provider.contains("url")) {
            continue;
        }
        provider["path"]
            = text(providerFilePath(inputs.profilesDir, inputs.profileId, kind, textOf(provider.at("url"))));
    }
}

// The profile's DNS section stays only when its enable is the boolean true and no override is
// asked for; otherwise the settings replace it whole. The system resolver and listen steps at the
// end apply to whichever section won.
void overlayDns(Json &config, const model::ClashConfig &settings, bool overrideDns, bool appendSystemDns)
{
    Json &dns = mapAt(config, "dns");
    const bool enabled = dns.contains("enable") && dns.at("enable") == Json(true);
    if (!enabled || overrideDns) {
        model::Dns own = settings.dns;
        if (!enabled) {
            // Added only when the profile's own DNS was not switched on; a plain override keeps
            // the server list as the user set it.
            own.nameserver.push_back(QLatin1String(kSystemResolver));
        }
        dns = model::writeRecord(own);
        Json policy = Json::object();
        for (const auto &[name, servers] : own.nameserverPolicy) {
            policy[name.toStdString()] = splitAddresses(servers);
        }
        dns["nameserver-policy"] = std::move(policy);
    }
    if (appendSystemDns) {
        Json servers = dns.contains("nameserver") && dns.at("nameserver").is_array() ? dns.at("nameserver")
                                                                                     : Json::array();
        // The resolver may already be there, from the step above or from the profile, and must not
        // be listed twice.
        if (std::find(servers.begin(), servers.end(), Json(kSystemResolver)) == servers.end()) {
            servers.push_back(kSystemResolver);
            dns["nameserver"] = std::move(servers);
        }
    }
    if (!settings.allowLan && dns.contains("listen") && dns.at("listen").is_string()) {
        dns["listen"] = text(loopbackListen(textOf(dns.at("listen"))));
    }
}

// Panel host rules, added rules, campus rules, then the profile's rules, which are moved over
// as they are: a profile may hold tens of thousands.
Json assembleRules(Json &config, const std::vector<model::Rule> &addedRules, const QStringList &hostRules,
    const QStringList &campusRules)
{
    Json profileRules = Json::array();
    if (const auto it = config.find("rules"); it != config.end() && it->is_array()) {
        profileRules = std::move(*it);
    }
    config.erase("rules");
    QStringList added;
    bool anyMatch = false;
    for (const model::Rule &rule : addedRules) {
        // Unparseable added rules fail the build with the parser's message.
        const model::ParsedRule parsed = model::ParsedRule::parseString(rule.value);
        // MATCH as a target, not as the keyword, stands for the target of the profile's own MATCH
        // rule. Noting it here spares the search below when no added rule uses it.
        anyMatch = anyMatch || parsed.ruleTarget.value_or(QString()).toUpper() == QLatin1String("MATCH");
        added.push_back(rule.value);
    }
    if (anyMatch) {
        std::optional<QString> matchTarget;
        // Searches from the end and takes the last MATCH rule with a non-empty target. The prefix
        // test on the raw string avoids converting and splitting every line of a long list.
        for (auto it = profileRules.crbegin(); it != profileRules.crend() && !matchTarget; ++it) {
            if (!it->is_string() || !it->get_ref<const std::string &>().starts_with("MATCH,")) {
                continue;
            }
            const auto line = RuleLine::split(textOf(*it));
            if (line && line->isMatch()) {
                if (const auto target = line->target(); target && !target->isEmpty()) {
                    matchTarget = target;
                }
            }
        }
        if (matchTarget) {
            for (QString &rule : added) {
                const auto line = RuleLine::split(rule);
                const auto target = line ? line->target() : std::nullopt;
                if (target && target->toUpper() == QLatin1String("MATCH")) {
                    // With MATCH,Proxy in the profile, DOMAIN,a.com,MATCH becomes
                    // DOMAIN,a.com,Proxy; trailing options survive the change.
                    rule = line->withTarget(*matchTarget).value_or(rule);
                }
            }
        }
    }
    Json rules = Json::array();
    rules.get_ref<Json::array_t &>().reserve(
        static_cast<size_t>(hostRules.size() + added.size() + campusRules.size()) + profileRules.size());
    // The core tries rules from the top and the first hit decides, so panel hosts win over added
    // rules, and both win over campus and profile rules.
    for (const QStringList *list :
        std::initializer_list<const QStringList *> {&hostRules, &added, &campusRules}) {
        for (const QString &rule : *list) {
            rules.push_back(text(rule));
        }
    }
    for (Json &rule : profileRules) {
        rules.push_back(rule.is_string() ? std::move(rule) : text(textOf(rule)));
    }
    return rules;
}

} // namespace

std::optional<QString> extractHostFromUrl(const QString &input)
{
    QString trimmed = input.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Without a scheme, example.com:8443 would be read as a scheme named example.com, so one is
    // put in front to make the host parse as a host.
    if (!trimmed.contains(QLatin1String("://"))) {
        trimmed.prepend(QLatin1String("https://"));
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    const QString host = url.host().trimmed().toLower();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    return host;
}

QStringList buildHostRoutingRules(const QStringList &hosts, const QString &target)
{
    QStringList domains;
    QStringList v4;
    QStringList v6;
    for (const QString &entry : hosts) {
        const auto host = extractHostFromUrl(entry);
        if (!host) {
            continue;
        }
        QHostAddress address;
        QStringList *bucket = &domains;
        if (address.setAddress(*host)) {
            bucket = address.protocol() == QAbstractSocket::IPv6Protocol ? &v6 : &v4;
        }
        if (!bucket->contains(*host)) {
            bucket->push_back(*host);
        }
    }
    QStringList rules;
    for (const QString &host : domains) {
        rules.push_back(QStringLiteral("DOMAIN-SUFFIX,%1,%2").arg(host, target));
    }
    for (const QString &host : v4) {
        rules.push_back(QStringLiteral("IP-CIDR,%1/32,%2,no-resolve").arg(host, target));
    }
    for (const QString &host : v6) {
        rules.push_back(QStringLiteral("IP-CIDR6,%1/128,%2,no-resolve").arg(host, target));
    }
    return rules;
}

// Finds the group that the last usable MATCH rule points to. Rules whose target is empty, built in
// or not among the groups are passed over, and the search goes on towards the top.
std::optional<QString> resolveMatchRuleTarget(const Json &config, const QStringList &groupNames)
{
    const auto rules = config.find("rules");
    if (rules == config.end() || !rules->is_array()) {
        return std::nullopt;
    }
    std::map<QString, QString> byLower;
    for (const QString &name : groupNames) {
        // Names are compared without regard to case, but the group's own spelling is returned:
        // MATCH,proxy finds the group Proxy. Of two names that differ only in case, the later one
        // wins.
        byLower[name.toLower()] = name;
    }
    for (auto it = rules->crbegin(); it != rules->crend(); ++it) {
        const QString rule = textOf(*it).trimmed();
        // Only a line that begins with the MATCH keyword can be a MATCH rule.
        const auto line = rule.startsWith(QLatin1String("MATCH,")) ? RuleLine::split(rule) : std::nullopt;
        if (!line || !line->isMatch()) {
            continue;
        }
        const QString target = line->target().value_or(QString());
        const QString lower = target.toLower();
        if (target.isEmpty() || isBuiltinMatchTarget(lower)) {
            continue;
        }
        if (const auto found = byLower.find(lower); found != byLower.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

// Tries the MATCH rule's group, then a group named proxy, then one named global, then the first
// named group. The fixed default is returned only when the configuration has no named group.
QString resolveApiProxyTargetGroup(const Json &config)
{
    const QString fallback = QLatin1String(kDefaultTargetGroup);
    const auto groups = config.find("proxy-groups");
    if (groups == config.end() || !groups->is_array()) {
        return fallback;
    }
    QStringList names;
    for (const Json &group : *groups) {
        if (group.is_object()) {
            const QString name = textOf(group.value("name", Json())).trimmed();
            if (!name.isEmpty()) {
                names.push_back(name);
            }
        }
    }
    if (names.isEmpty()) {
        return fallback;
    }
    if (const auto match = resolveMatchRuleTarget(config, names)) {
        return *match;
    }
    for (const char *preferred : {"proxy", "global"}) {
        for (const QString &name : names) {
            if (name.compare(QLatin1String(preferred), Qt::CaseInsensitive) == 0) {
                return name;
            }
        }
    }
    return names.front();
}

QString generateControllerSecret()
{
    // 64 symbols, so every draw is unbiased: 32 of them give 192 bits.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    static_assert(sizeof(kAlphabet) - 1 == 64);
    QRandomGenerator *random = QRandomGenerator::system();
    QString secret(kControllerSecretLength, Qt::Uninitialized);
    for (QChar &c : secret) {
        c = QLatin1Char(kAlphabet[random->bounded(64)]);
    }
    return secret;
}

// The path is profilesDir/providers/profileId/kind/digest. The MD5 only turns a URL of any length
// into a 32-digit file name, so the same URL maps to the same file at every build.
QString providerFilePath(
    const QString &profilesDir, const QString &profileId, const QString &kind, const QString &url)
{
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    return QDir(profilesDir)
        .filePath(QStringList {QStringLiteral("providers"), profileId, kind, digest}.join(u'/'));
}

Json overlayRuntimeConfig(
    Json config, const RuntimeInputs &inputs, const QStringList &hostRules, const QStringList &campusRules)
{
    using model::enumText;
    const model::ClashConfig &s = inputs.settings;
    const model::Tun tun = s.tun.getRealTun(inputs.routeMode);
    const bool controllerOpen = s.externalController == model::ExternalControllerStatus::open;
    // Written in both cases, so that an address from the profile itself does not get through when
    // the controller is closed.
    config["external-controller"] = controllerOpen ? "127.0.0.1:9090" : "";
    if (controllerOpen && !inputs.controllerSecret.isEmpty()) {
        config["secret"] = text(inputs.controllerSecret);
    }
    config["external-ui"] = "";
    config["interface-name"] = "";
    config["external-ui-url"] = "";
    config["tcp-concurrent"] = s.tcpConcurrent;
    config["unified-delay"] = s.unifiedDelay;
    config["ipv6"] = s.ipv6;
    config["log-level"] = enumText(s.logLevel);
    config["port"] = 0;
    config["socks-port"] = 0;
    config["keep-alive-interval"] = s.keepAliveInterval;
    config["mixed-port"] = s.mixedPort;
    config["port"] = s.port;
    config["socks-port"] = s.socksPort;
    config["redir-port"] = s.redirPort;
    config["tproxy-port"] = s.tproxyPort;
    config["find-process-mode"] = enumText(s.findProcessMode);
    config["allow-lan"] = s.allowLan;
    config["mode"] = enumText(s.mode);
    // Only the keys set here change; other tun keys of the profile remain. They are all written
    // before config gets another key, which could move the map that tunMap refers to.
    Json &tunMap = mapAt(config, "tun");
    tunMap["enable"] = tun.enable;
    tunMap["device"] = text(tun.device);
    tunMap["dns-hijack"] = textList(tun.dnsHijack);
    tunMap["stack"] = enumText(tun.stack);
    tunMap["route-address"] = textList(tun.routeAddress);
    tunMap["auto-route"] = tun.autoRoute;
    config["geodata-loader"] = enumText(s.geodataLoader);
    if (const auto sniffer = config.find("sniffer"); sniffer != config.end() && sniffer->is_object()) {
        if (const auto sniff = sniffer->find("sniff"); sniff != sniffer->end() && sniff->is_object()) {
            for (auto &[protocol, entry] : sniff->items()) {
                if (entry.is_object() && entry.contains("ports") && entry.at("ports").is_array()) {
                    Json ports = Json::array();
                    for (const Json &port : entry.at("ports")) {
                        // A port list may mix numbers and ranges, such as 443 and 8080-8880; each
                        // entry is written back as a string, so the list has one type.
                        ports.push_back(text(textOf(port)));
                    }
                    entry["ports"] = std::move(ports);
                }
            }
        }
    }
    // store-selected is set by key further down, which would throw on a text or a number. This
    // puts an object there and keeps the profile's other entries if it has one.
    mapAt(config, "profile");
    setProviderPaths(config, "proxy-providers", inputs, QStringLiteral("proxies"));
    setProviderPaths(config, "rule-providers", inputs, QStringLiteral("rules"));
    config["profile"]["store-selected"] = false;
    config["geox-url"] = model::writeRecord(s.geoXUrl);
    config["global-ua"] = text(s.globalUa.value_or(QLatin1String(kDefaultUserAgent)));
    Json &hosts = mapAt(config, "hosts");
    for (const auto &[name, addresses] : s.hosts) {
        hosts[name.toStdString()] = splitAddresses(addresses);
    }
    overlayDns(config, s, inputs.overrideDns, inputs.appendSystemDns);
    const std::vector<model::Rule> noRules;
    // The right side of an assignment is evaluated first, so assembleRules can take and erase the
    // old list before the new entry is created.
    config["rules"] = assembleRules(
        config, inputs.script.isEmpty() ? inputs.addedRules : noRules, hostRules, campusRules);
    if (inputs.landingItem) {
        config = injectLandingProxyConfig(std::move(config), *inputs.landingItem);
    }
    return config;
}

Json buildRuntimeConfig(Json profileConfig, const RuntimeInputs &inputs)
{
    if (!inputs.script.isEmpty()) {
        profileConfig = evaluateOverrideScript(inputs.script, std::move(profileConfig), inputs.scriptLimits);
    }
    // The group must be picked from the script's output, since a script may rename groups, and
    // before the overlay, which moves the rule list out of the map.
    const QString group = resolveApiProxyTargetGroup(profileConfig);
    const QStringList hostRules
        = inputs.forceApiProxy ? buildHostRoutingRules(inputs.apiHosts, group) : QStringList();
    const QStringList campusRules = inputs.routeMode == model::RouteMode::bypassPrivate
        ? buildHostRoutingRules(inputs.campusHosts, QStringLiteral("DIRECT"))
        : QStringList();
    return overlayRuntimeConfig(std::move(profileConfig), inputs, hostRules, campusRules);
}

QCoro::Task<Json> getProfileConfig(corelink::CoreController &core, QString profileId)
{
    auto request = core.getConfig(std::move(profileId));
    Json config = co_await request;
    // The core reports the list as "rule", while the builder reads "rules". A reply without it
    // leaves null there, which assembleRules treats as an empty list.
    Json rules = config.contains("rule") ? std::move(config.at("rule")) : Json();
    config.erase("rule");
    config["rules"] = std::move(rules);
    co_return config;
}

// The inputs are taken by value because the coroutine may outlive the caller's arguments once it
// suspends; core is only referred to and must live until the task ends.
QCoro::Task<Json> makeRealConfig(corelink::CoreController &core, RuntimeInputs inputs)
{
    if (inputs.profileId.isEmpty()) {
        co_return Json::object();
    }
    auto read = getProfileConfig(core, inputs.profileId);
    Json config = co_await read;
    auto build = async::runOnWorker(&buildRuntimeConfig, std::move(config), std::move(inputs));
    Json result = co_await build;
    co_return result;
}

QCoro::Task<void> buildAndWriteRuntimeConfig(Json profileConfig, RuntimeInputs inputs, QString path)
{
    auto job = async::runOnWorker(
        [](Json config, const RuntimeInputs &in, const QString &target) {
            if (!in.profileId.isEmpty()) {
                config = buildRuntimeConfig(std::move(config), in);
            } else {
                config = Json::object();
            }
            writeFileWhole(target, QByteArray::fromStdString(encodeYaml(config)));
        },
        std::move(profileConfig), std::move(inputs), std::move(path));
    co_await job;
}

QCoro::Task<void> writeRuntimeConfig(QString path, Json config)
{
    auto write = async::runOnWorker(
        [](const QString &target, const Json &map) {
            writeFileWhole(target, QByteArray::fromStdString(encodeYaml(map)));
        },
        std::move(path), std::move(config));
    co_await write;
}

QCoro::Task<void> genValidateFile(QString path, QString content)
{
    // Not a coroutine itself: the text becomes UTF-8 before this returns, and the caller awaits
    // the inner task.
    return genValidateFileFormBytes(std::move(path), content.toUtf8());
}

QCoro::Task<void> genValidateFileFormBytes(QString path, QByteArray bytes)
{
    auto write = async::runOnWorker(&writeFileWhole, std::move(path), std::move(bytes));
    co_await write;
}

} // namespace vantrel::runtime
