/*
 * Implements the conversions that belong to single enumerations: group types to and from profile
 * names, rule kinds to keywords, log levels to colours and modifiers to keys. Several tables are
 * indexed by the enumerator's value, so reordering an enumeration means reordering its table here
 * as well.
 */
#include "model/Enums.h"

#include <array>

namespace vantrel::model {

bool isComputedSelected(GroupType type)
{
    return type == GroupType::URLTest || type == GroupType::Fallback;
}

QStringList groupTypeValueList()
{
    QStringList out;
    const EnumInfo &info = enumInfo<GroupType>();
    for (std::size_t i = 0; i < info.size(); ++i) {
        const QString &print = info.printForm(i);
        // "GroupType.URLTest" has its dot at index 9, so the text from index 10, "URLTest", is
        // kept.
        out.push_back(print.mid(print.lastIndexOf(u'.') + 1));
    }
    return out;
}

namespace {

// Must follow GroupType's order, since the position is cast to the enumerator: "url-test" at 1
// becomes URLTest. These names differ from the enumeration's stored texts, so enumFromText cannot
// read them.
const std::array<std::string, 5> &profileTypeTexts()
{
    static const std::array<std::string, 5> texts {"select", "url-test", "fallback", "load-balance", "relay"};
    return texts;
}

} // namespace

GroupType parseProfileType(std::string_view text)
{
    const auto &texts = profileTypeTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) {
            return GroupType(i);
        }
    }
    throw NotImplementedError("Unsupported group type `" + std::string(text) + "`");
}

const std::string &profileTypeText(GroupType type)
{
    return profileTypeTexts()[std::size_t(type)];
}

// A newly added rule kind falls into the default and has no parameters until it is listed here.
bool hasParams(RuleAction action)
{
    switch (action) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::SRC_IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
        return true;
    default:
        return false;
    }
}

const std::string &ruleKeyword(RuleAction action)
{
    return enumText(action);
}

std::optional<std::uint32_t> logLevelColor(LogLevel level)
{
    // Without a default branch the compiler can warn about a level that is not handled; the return
    // after the switch covers values outside the enumeration.
    switch (level) {
    case LogLevel::debug:
        return 0xFFBDBDBDu; // grey 400
    case LogLevel::info:
        return std::nullopt;
    case LogLevel::warning:
        return 0xFFFF950Du; // orange A200 (0xFFFFAB40) with its HSL lightness lowered by 0.10
    case LogLevel::error:
        return 0xFFFF5252u; // red A200
    case LogLevel::silent:
        return 0xFF616161u; // grey 700
    }
    return std::nullopt;
}

const std::string &externalControllerValue(ExternalControllerStatus status)
{
    return enumText(status);
}

const std::vector<std::uint32_t> &physicalKeys(KeyboardModifier modifier)
{
    // Rows follow KeyboardModifier's order. The table is static, so the returned reference stays
    // valid.
    static const std::array<std::vector<std::uint32_t>, 6> keys {{
        {0x000700e2, 0x000700e6}, // alt: left, right
        {0x00070039}, // caps lock
        {0x000700e0, 0x000700e4}, // control: left, right
        {0x00ff0003}, // fn: vendor page, as keyboards that report it use
        {0x000700e3, 0x000700e7}, // meta: left, right
        {0x000700e1, 0x000700e5}, // shift: left, right
    }};
    return keys[std::size_t(modifier)];
}

} // namespace vantrel::model
