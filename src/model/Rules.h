#pragma once

#include "model/Enums.h"
#include "model/FieldTable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::model {

// A proxy group in the form of the core's configuration file.
struct ProxyGroup {
    QString name;
    GroupType type = GroupType::Selector;
    std::optional<QStringList> proxies;
    std::optional<QStringList> use;
    std::optional<qint64> interval;
    std::optional<bool> lazy;
    std::optional<QString> url;
    std::optional<qint64> timeout;
    std::optional<qint64> maxFailedTimes;
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    std::optional<QString> excludeType;
    std::optional<AnyJson> expectedStatus;
    std::optional<bool> hidden;
    std::optional<QString> icon;

    bool operator==(const ProxyGroup &) const = default;
};

// A rule line the user added, with a stable id.
struct Rule {
    QString id;
    QString value;

    bool operator==(const Rule &) const = default;

    // A new rule with a fresh version-4 UUID.
    static Rule fromLine(const QString &line);
};

// Replaces the rule with the same id in a copy of the list, or puts it first.
std::vector<Rule> updateWith(const std::vector<Rule> &rules, const Rule &rule);

class RuleParseError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A rule line taken apart. No JSON form.
struct ParsedRule {
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<QString> content;
    std::optional<QString> ruleTarget;
    std::optional<QString> ruleProvider;
    std::optional<QString> subRule;
    bool noResolve = false;
    bool src = false;
    // The line's own first part when it names no known kind: the core may know
    // kinds this client does not, and a rewrite must not turn them into DOMAIN.
    std::optional<QString> unknownKeyword;

    bool operator==(const ParsedRule &) const = default;

    // Throws RuleParseError for fewer than two parts besides the options.
    static ParsedRule parseString(const QString &line);
    // The line again: keyword, content or provider, target or sub-rule, then
    // "src" and "no-resolve" for the kinds that take options.
    QString value() const;
    QString toString() const;
};

template <> struct RecordTraits<ProxyGroup> {
    static constexpr std::string_view name = "ProxyGroup";
    static GroupType readType(const Json &j);
    static Json writeType(const GroupType &t);
    static constexpr auto fields = std::make_tuple(field("name", &ProxyGroup::name, Absent::required),
        withWriter(withReader(field("type", &ProxyGroup::type, Absent::required), &readType), &writeType),
        field("proxies", &ProxyGroup::proxies), field("use", &ProxyGroup::use),
        field("interval", &ProxyGroup::interval), field("lazy", &ProxyGroup::lazy),
        field("url", &ProxyGroup::url), field("timeout", &ProxyGroup::timeout),
        field("max-failed-times", "maxFailedTimes", &ProxyGroup::maxFailedTimes),
        field("filter", &ProxyGroup::filter),
        // The stored key really is "expected-filter", in both directions.
        field("expected-filter", "excludeFilter", &ProxyGroup::excludeFilter),
        field("exclude-type", "excludeType", &ProxyGroup::excludeType),
        field("expected-status", "expectedStatus", &ProxyGroup::expectedStatus),
        field("hidden", &ProxyGroup::hidden), field("icon", &ProxyGroup::icon));
};

template <> struct RecordTraits<Rule> {
    static constexpr std::string_view name = "Rule";
    static constexpr auto fields = std::make_tuple(
        field("id", &Rule::id, Absent::required), field("value", &Rule::value, Absent::required));
};

} // namespace vantrel::model
