/*
 * Breaks a comma-separated rule into its parts, its trailing options and a flag that says whether
 * the last part is a target. split fills these once, target and withTarget only read them, and
 * lastPart works alone on raw text.
 */
#include "RuleLine.h"

#include "model/EnumInfo.h"
#include "model/Enums.h"

namespace vantrel::runtime {

std::optional<RuleLine> RuleLine::split(const QString &line)
{
    RuleLine rule;
    rule.m_parts = line.split(u',');
    while (!rule.m_parts.isEmpty()
        && (rule.m_parts.back() == QLatin1String("src")
            || rule.m_parts.back() == QLatin1String("no-resolve"))) {
        // Prepending while taking from the back keeps the options in their written order, so
        // withTarget can append them unchanged.
        rule.m_options.prepend(rule.m_parts.takeLast());
    }
    if (rule.m_parts.size() < 2) {
        return std::nullopt;
    }
    const auto action = model::enumFromText<model::RuleAction>(rule.keyword().toStdString());
    rule.m_hasTarget = action.has_value() && *action != model::RuleAction::SUB_RULE;
    return rule;
}

std::string_view RuleLine::lastPart(std::string_view line)
{
    for (;;) {
        const size_t comma = line.rfind(',');
        if (comma == std::string_view::npos) {
            // The first part is the keyword and is never returned: MATCH,src gives an empty view.
            return {};
        }
        const std::string_view part = line.substr(comma + 1);
        line = line.substr(0, comma);
        if (part == "src" || part == "no-resolve") {
            continue;
        }
        const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        size_t begin = 0;
        size_t end = part.size();
        while (begin < end && isSpace(part[begin])) {
            ++begin;
        }
        while (end > begin && isSpace(part[end - 1])) {
            --end;
        }
        // The view points into the caller's text and is valid only as long as that text.
        return part.substr(begin, end - begin);
    }
}

std::optional<QString> RuleLine::target() const
{
    if (!m_hasTarget) {
        return std::nullopt;
    }
    return m_parts.back().trimmed();
}

std::optional<QString> RuleLine::withTarget(const QString &target) const
{
    if (!m_hasTarget) {
        return std::nullopt;
    }
    QStringList parts = m_parts;
    parts.back() = target;
    parts += m_options;
    return parts.join(u',');
}

} // namespace vantrel::runtime
