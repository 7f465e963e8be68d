/*
 * Holds the rule changes a profile carries as plain value records, and lists the JSON keys of
 * those records in a RecordTraits specialization each. Overwrite keeps a standard part and a
 * script part side by side, next to a type. The records nest by value, so copying an outer one
 * copies its rules too, and the defaulted equality compares everything down to the last rule.
 */
#pragma once

#include "model/Enums.h"
#include "model/FieldTable.h"
#include "model/Rules.h"

#include <optional>
#include <vector>

namespace vantrel::model {

struct StandardOverwrite {
    std::vector<Rule> addedRules;
    QStringList disabledRuleIds;

    bool operator==(const StandardOverwrite &) const = default;
};

struct ScriptOverwrite {
    // No value and an empty text are different states here, and they compare unequal.
    std::optional<QString> scriptId;

    bool operator==(const ScriptOverwrite &) const = default;
};

// How a profile is changed before the core gets it.
struct Overwrite {
    // Both parts are kept whatever the type says. Changing the type leaves the other part's data
    // in place, and two overwrites of the same type still differ when an unselected part differs.
    OverwriteType type = OverwriteType::standard;
    StandardOverwrite standardOverwrite;
    ScriptOverwrite scriptOverwrite;

    bool operator==(const Overwrite &) const = default;
};

struct OverrideRule {
    OverrideRuleType type = OverrideRuleType::added;
    std::vector<Rule> overrideRules;
    std::vector<Rule> addedRules;

    bool operator==(const OverrideRule &) const = default;
};

// A second rule override that profiles store and carry; nothing applies it.
struct OverrideData {
    // Equality looks at the rule even when this is false, so two disabled overrides can be
    // unequal.
    bool enable = false;
    OverrideRule rule;

    bool operator==(const OverrideData &) const = default;
};

template <> struct RecordTraits<StandardOverwrite> {
    static constexpr std::string_view name = "StandardOverwrite";
    // A member without an entry has no JSON key. Profile's table shows how one is left out on
    // purpose, through unstoredMembers.
    static constexpr auto fields = std::make_tuple(field("addedRules", &StandardOverwrite::addedRules),
        field("disabledRuleIds", &StandardOverwrite::disabledRuleIds));
};

template <> struct RecordTraits<ScriptOverwrite> {
    static constexpr std::string_view name = "ScriptOverwrite";
    static constexpr auto fields = std::make_tuple(field("scriptId", &ScriptOverwrite::scriptId));
};

template <> struct RecordTraits<Overwrite> {
    static constexpr std::string_view name = "Overwrite";
    static constexpr auto fields = std::make_tuple(field("type", &Overwrite::type),
        field("standardOverwrite", &Overwrite::standardOverwrite),
        field("scriptOverwrite", &Overwrite::scriptOverwrite));
};

template <> struct RecordTraits<OverrideRule> {
    static constexpr std::string_view name = "OverrideRule";
    static constexpr auto fields = std::make_tuple(field("type", &OverrideRule::type),
        field("overrideRules", &OverrideRule::overrideRules), field("addedRules", &OverrideRule::addedRules));
};

template <> struct RecordTraits<OverrideData> {
    static constexpr std::string_view name = "OverrideData";
    static constexpr auto fields
        = std::make_tuple(field("enable", &OverrideData::enable), field("rule", &OverrideData::rule));
};

} // namespace vantrel::model
