#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace vantrel::runtime {

// A rule line split so that its target can be read and replaced without touching anything
// else: options are only the trailing parts "src" and "no-resolve", and a line whose keyword
// this client does not know is never rewritten.
class RuleLine {
public:
    // Nothing for lines with fewer than two parts besides the trailing options.
    static std::optional<RuleLine> split(const QString &line);
    // The trimmed last part before the trailing options, without parsing the line: a cheap
    // first look over long rule lists. Empty when there is no such part.
    static std::string_view lastPart(std::string_view line);

    const QString &keyword() const { return m_parts.front(); }
    bool isMatch() const { return keyword() == QLatin1String("MATCH"); }
    // The target part, trimmed; nothing for unknown keywords and sub-rule lines.
    std::optional<QString> target() const;
    // The same line with only its target replaced; nothing when it has no target.
    std::optional<QString> withTarget(const QString &target) const;

private:
    QStringList m_parts;
    QStringList m_options;
    bool m_hasTarget = false;
};

} // namespace vantrel::runtime
