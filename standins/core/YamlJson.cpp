/*
 * Turns yaml-cpp nodes into JSON by walking the tree recursively, and gives positions and errors
 * with lines counted from 1. Scalars without quotes are typed from their spelling, and whatever
 * fits no type stays text. Merge keys are set aside while a mapping is read and applied once its
 * own keys are known.
 */
#include "YamlJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace vantrel::standin {

namespace {

bool oneOf(std::string_view text, std::initializer_list<std::string_view> options)
{
    for (const auto option : options) {
        if (text == option) {
            return true;
        }
    }
    return false;
}

Json plainScalar(const std::string &text)
{
    if (oneOf(text, {"", "~", "null", "Null", "NULL"})) {
        return nullptr;
    }
    if (oneOf(text, {"true", "True", "TRUE"})) {
        return true;
    }
    if (oneOf(text, {"false", "False", "FALSE"})) {
        return false;
    }
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // With 0x1F the digits become 1F in base 16, giving 31; 0o17 gives 15. A bare 0x is too short
    // for a prefix and ends up as text.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o')) {
        base = digits[1] == 'x' ? 16 : 8;
        digits.remove_prefix(2);
    }
    if (!digits.empty()) {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        // The number must use up the whole text, so 1.5 or 12ab does not pass as the integer 1 or
        // 12. Values too large for 64 bits also fail here and go on to the float branch.
        if (ec == std::errc() && end == digits.data() + digits.size()) {
            if (!negative) {
                return value;
            }
            // Negating a larger value would not fit a signed 64-bit integer; such numbers become
            // floats below.
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return -static_cast<std::int64_t>(value);
            }
        }
    }
    if (oneOf(text,
            {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF", ".nan", ".NaN",
                ".NAN"})) {
        return text; // JSON has no form for these; the text keeps the value visible.
    }
    // A float needs a digit and nothing but the characters of a decimal number.
    if (text.find_first_of("0123456789") != std::string::npos
        && text.find_first_not_of("0123456789+-.eE") == std::string::npos) {
        double value = 0;
        const auto [end, ec]
            = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), value);
        // Text such as 1.2.3 passes the character test, but parsing stops at 1.2, so it stays
        // text.
        if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(value)) {
            return value;
        }
    }
    return text;
}

void mergeInto(Json &target, const Json &source)
{
    if (!source.is_object()) {
        return;
    }
    for (const auto &[key, value] : source.items()) {
        // Keys already present are kept, so with a list of merged mappings the earlier one wins.
        if (!target.contains(key)) {
            target[key] = value;
        }
    }
}

} // namespace

Json yamlToJson(const YAML::Node &node)
{
    // A missing key yields an invalid node, which throws when asked its type.
    if (!node.IsDefined()) {
        return nullptr;
    }
    switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
        return nullptr;
    case YAML::NodeType::Scalar:
        // A quoted scalar carries the tag "!"; only plain ones are typed.
        if (node.Tag() == "!") {
            return node.Scalar();
        }
        return plainScalar(node.Scalar());
    case YAML::NodeType::Sequence: {
        Json list = Json::array();
        for (const auto &item : node) {
            list.push_back(yamlToJson(item));
        }
        return list;
    }
    case YAML::NodeType::Map: {
        Json object = Json::object();
        // Stays null without a merge key, and mergeInto then ignores it.
        Json merged;
        for (const auto &entry : node) {
            const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : YAML::Dump(entry.first);
            if (key == "<<" && entry.first.Tag() != "!") {
                merged = yamlToJson(entry.second);
                continue;
            }
            object[key] = yamlToJson(entry.second);
        }
        // Keys written in the mapping itself win over merged ones.
        if (merged.is_array()) {
            for (const auto &part : merged) {
                mergeInto(object, part);
            }
        } else {
            mergeInto(object, merged);
        }
        return object;
    }
    }
    return nullptr;
}

int lineOf(const YAML::Node &node)
{
    if (!node.IsDefined()) {
        return 0;
    }
    const auto mark = node.Mark();
    // yaml-cpp counts lines from 0 and uses a negative line for no position.
    return mark.line < 0 ? 0 : mark.line + 1;
}

std::string yamlError(const YAML::Exception &error)
{
    return (error.mark.line >= 0 ? "line " + std::to_string(error.mark.line + 1) + ": " : std::string())
        + error.msg;
}

} // namespace vantrel::standin
