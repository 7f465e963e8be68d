/*
 * Takes rule lines apart and puts them together again, replaces rules in a list, and converts the
 * type of a proxy group to and from JSON. parseString and value are counterparts: the first sorts
 * the comma-separated parts into fields by the rule's kind, and the second must pick the same
 * fields for that kind to give the line back.
 */
#include "model/Rules.h"

#include "util/Utils.h"

namespace vantrel::model {

GroupType RecordTraits<ProxyGroup>::readType(const Json &j)
{
    if (!j.is_string()) {
        detail::failKind(j, "a text");
    }
    try {
        return parseProfileType(j.get_ref<const Json::string_t &>());
    } catch (const NotImplementedError &e) {
        // Turned into a ReadError so that the enclosing readers can put their keys in front of it.
        throw ReadError(e.what());
    }
}

Json RecordTraits<ProxyGroup>::writeType(const GroupType &t)
{
    return profileTypeText(t);
}

Rule Rule::fromLine(const QString &line)
{
    // Each call draws a new id, so two rules made from the same line are unequal and updateWith
    // treats them as different rules.
    return Rule {util::Utils::uuidV4(), line};
}

std::vector<Rule> updateWith(const std::vector<Rule> &rules, const Rule &rule)
{
    std::vector<Rule> copy = rules;
    for (auto &existing : copy) {
        if (existing.id == rule.id) {
            // The new rule takes the old one's position. The search stops here, so a later rule
            // with the same id would stay as it is.
            existing = rule;
            return copy;
        }
    }
    copy.insert(copy.begin(), rule);
    return copy;
}

ParsedRule ParsedRule::parseString(const QString &line)
{
    ParsedRule parsed;
    QStringList parts;
    // Options count only as whole parts: "no-resolve" inside a logical
    // expression such as AND,((IP-CIDR,1.1.1.1/32,no-resolve),(DST-PORT,53))
    // is one piece of that expression's text.
    for (const QString &part : line.split(u',')) {
        if (part == QLatin1String("src")) {
            parsed.src = true;
        } else if (part == QLatin1String("no-resolve")) {
            parsed.noResolve = true;
        } else {
            parts.push_back(part);
        }
    }
    // The options are already gone, so "MATCH,no-resolve" counts as one part and is refused, while
    // "MATCH,DIRECT" has the two it needs.
    if (parts.size() < 2) {
        throw RuleParseError("Invalid rule: " + line.toStdString());
    }
    const QString keyword = parts.front();
    if (const auto action = enumFromText<RuleAction>(keyword.toStdString())) {
        parsed.ruleAction = *action;
    } else {
        // For "FOO,a,DIRECT" the kind reads as DOMAIN and unknownKeyword holds "FOO", which
        // value() writes back.
        parsed.ruleAction = RuleAction::DOMAIN;
        parsed.unknownKeyword = keyword;
    }
    const QString last = parts.back();
    if (parsed.ruleAction == RuleAction::SUB_RULE) {
        parsed.subRule = last;
    } else {
        parsed.ruleTarget = last;
    }
    // Everything between the first and last part, with its commas restored, so a logical
    // expression split above becomes whole again. With two parts this is an empty text, not an
    // absent one.
    const QString middle = parts.mid(1, parts.size() - 2).join(u',');
    if (parsed.ruleAction == RuleAction::RULE_SET) {
        parsed.ruleProvider = middle;
    } else {
        parsed.content = middle;
    }
    return parsed;
}

QString ParsedRule::value() const
{
    // MATCH has no middle part; the general path would write "MATCH,,DIRECT".
    if (ruleAction == RuleAction::MATCH) {
        return ruleTarget ? QStringLiteral("MATCH,") + *ruleTarget : QStringLiteral("MATCH");
    }
    QStringList parts;
    // The kept keyword counts only while the kind is still DOMAIN. Once a caller sets another
    // kind, that kind's own keyword is written.
    parts.push_back(
        ruleAction == RuleAction::DOMAIN && unknownKeyword ? *unknownKeyword : enumQtText(ruleAction));
    const auto &middle = ruleAction == RuleAction::RULE_SET ? ruleProvider : content;
    parts.push_back(middle.value_or(QString()));
    const auto &end = ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget;
    parts.push_back(end.value_or(QString()));
    // Options set on a kind that takes none are left out of the line. The order is fixed, so
    // "no-resolve,src" comes back as "src,no-resolve".
    if (hasParams(ruleAction)) {
        if (src) {
            parts.push_back(QStringLiteral("src"));
        }
        if (noResolve) {
            parts.push_back(QStringLiteral("no-resolve"));
        }
    }
    return parts.join(u',');
}

QString ParsedRule::toString() const
{
    return QStringLiteral("ParsedRule(ruleAction: ") + enumPrint(ruleAction) + QStringLiteral(", content: ")
        + printValue(content) + QStringLiteral(", ruleTarget: ") + printValue(ruleTarget)
        + QStringLiteral(", ruleProvider: ") + printValue(ruleProvider) + QStringLiteral(", subRule: ")
        + printValue(subRule) + QStringLiteral(", noResolve: ") + printValue(noResolve)
        + QStringLiteral(", src: ") + printValue(src) + u')';
}

} // namespace vantrel::model
