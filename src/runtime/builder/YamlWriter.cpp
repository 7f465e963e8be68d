#include "YamlWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <string_view>

namespace vantrel::runtime {
namespace {

using Json = nlohmann::ordered_json;

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

// Plain scalars that a YAML reader would turn into something other than text.
bool readsAsNonText(std::string_view text)
{
    static const std::regex special(
        R"(^(~|null|Null|NULL|true|True|TRUE|false|False|FALSE|)"
        R"(y|Y|yes|Yes|YES|n|N|no|No|NO|on|On|ON|off|Off|OFF|)"
        R"([-+]?(\.[0-9]+|[0-9][0-9_]*(\.[0-9_]*)?)([eE][-+]?[0-9]+)?|)"
        R"(0x[0-9a-fA-F_]+|0o[0-7_]+|0b[01_]+|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN)|)"
        R"([0-9]+(:[0-5]?[0-9])+(\.[0-9]*)?)$)");
    return std::regex_match(text.begin(), text.end(), special);
}

bool isWordScalar(std::string_view key)
{
    static constexpr std::array<std::string_view, 27> words {"null", "Null", "NULL", "true", "True", "TRUE",
        "false", "False", "FALSE", "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "on", "On",
        "ON", "off", "Off", "OFF", "~", ""};
    return std::find(words.begin(), words.end(), key) != words.end();
}

bool isPlainKey(std::string_view key)
{
    if (key.empty() || key.front() == '-' || key.front() == '.') {
        return false;
    }
    const bool startsWithLetter
        = (key.front() >= 'a' && key.front() <= 'z') || (key.front() >= 'A' && key.front() <= 'Z');
    // Only keys that begin with a digit or sign can read as numbers; the regex is kept for them.
    if (startsWithLetter ? isWordScalar(key) : readsAsNonText(key)) {
        return false;
    }
    for (const char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '/';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Characters that YAML forbids in a document (C1 controls, U+FFFE, U+FFFF) or that the
// libyaml family of readers takes as line breaks (U+0085, U+2028, U+2029). Gives the escape
// for the UTF-8 sequence at `at` and its length in bytes, or an empty escape. U+0085 is
// written "\x85", not "\N": yaml-cpp decodes "\N" to a lone byte that is not UTF-8.
std::string_view unsafeCodePoint(std::string_view text, size_t at, size_t &length)
{
    static constexpr std::array<std::string_view, 32> c1 {"\\x80", "\\x81", "\\x82", "\\x83", "\\x84",
        "\\x85", "\\x86", "\\x87", "\\x88", "\\x89", "\\x8a", "\\x8b", "\\x8c", "\\x8d", "\\x8e", "\\x8f",
        "\\x90", "\\x91", "\\x92", "\\x93", "\\x94", "\\x95", "\\x96", "\\x97", "\\x98", "\\x99", "\\x9a",
        "\\x9b", "\\x9c", "\\x9d", "\\x9e", "\\x9f"};
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
    const unsigned lead = byte(at);
    if (lead == 0xc2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9f) {
        length = 2;
        return c1[byte(at + 1) - 0x80];
    }
    if (lead == 0xe2 && byte(at + 1) == 0x80 && (byte(at + 2) == 0xa8 || byte(at + 2) == 0xa9)) {
        length = 3;
        return byte(at + 2) == 0xa8 ? "\\L" : "\\P";
    }
    if (lead == 0xef && byte(at + 1) == 0xbf && (byte(at + 2) == 0xbe || byte(at + 2) == 0xbf)) {
        length = 3;
        return byte(at + 2) == 0xbe ? "\\uFFFE" : "\\uFFFF";
    }
    return {};
}

std::string quotedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        size_t length = 0;
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (isControl(c) && ch != '\t') {
            // A raw control character is not allowed in a YAML document.
            std::array<char, 5> escaped {};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", c);
            out += escaped.data();
        } else if (const std::string_view escape = unsafeCodePoint(text, i, length); !escape.empty()) {
            out += escape;
            i += length - 1;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// A literal block keeps the text readable; it cannot carry carriage returns, other control
// characters or the code points above, which then go into an escaped double-quoted text.
bool fitsLiteralBlock(std::string_view text)
{
    // A leading space or line break would be read as indentation of the block, and libyaml
    // rejects a tab where it still looks for that indentation.
    if (text.find('\n') == std::string_view::npos || text.front() == ' ' || text.front() == '\n'
        || text.front() == '\t') {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        size_t length = 0;
        if ((isControl(c) && ch != '\n' && ch != '\t') || !unsafeCodePoint(text, i, length).empty()) {
            return false;
        }
    }
    return true;
}

class Writer {
public:
    std::string out;

    // Writes the value that follows "key:" or "-" on the current line; nested blocks go on
    // the following lines at `indent`.
    void writeValue(const Json &value, int indent, bool afterDash)
    {
        switch (value.type()) {
        case Json::value_t::object:
        case Json::value_t::array:
            writeCollection(value, indent, afterDash);
            return;
        case Json::value_t::string:
            writeText(value.get_ref<const std::string &>(), indent);
            return;
        case Json::value_t::null:
            out += " null\n";
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? " true\n" : " false\n";
            return;
        default:
            out += ' ';
            out += value.dump();
            out += '\n';
            return;
        }
    }

    // An empty collection in flow form; otherwise a block that starts on this line after a
    // dash, or on the next line after a key.
    void writeCollection(const Json &value, int indent, bool afterDash)
    {
        const bool isMap = value.is_object();
        if (value.empty()) {
            out += isMap ? " {}\n" : " []\n";
            return;
        }
        out += afterDash ? ' ' : '\n';
        if (isMap) {
            writeMapBody(value, indent, afterDash);
        } else {
            writeListBody(value, indent, afterDash);
        }
    }

    void writeText(const std::string &text, int indent)
    {
        if (!fitsLiteralBlock(text)) {
            out += ' ';
            out += quotedText(text);
            out += '\n';
            return;
        }
        size_t trailing = 0;
        while (trailing < text.size() && text[text.size() - 1 - trailing] == '\n') {
            ++trailing;
        }
        out += " |";
        out += trailing == 0 ? "-" : trailing == 1 ? "" : "+";
        out += '\n';
        const std::string pad(static_cast<size_t>(indent), ' ');
        size_t start = 0;
        const size_t end = text.size() - (trailing == 0 ? 0 : 1);
        while (start <= end) {
            size_t next = text.find('\n', start);
            if (next == std::string::npos || next > end) {
                next = end;
            }
            if (next > start) {
                out += pad;
                out.append(text, start, next - start);
            }
            out += '\n';
            if (next == end) {
                break;
            }
            start = next + 1;
        }
    }

    void writeKey(const std::string &key)
    {
        if (isPlainKey(key)) {
            out += key;
        } else {
            out += quotedText(key);
        }
        out += ':';
    }

    // `inlineFirst`: the first entry continues the current line (after "- ").
    void writeMapBody(const Json &map, int indent, bool inlineFirst)
    {
        const std::string pad(static_cast<size_t>(indent), ' ');
        bool first = true;
        for (const auto &[key, value] : map.get_ref<const Json::object_t &>()) {
            if (!(first && inlineFirst)) {
                out += pad;
            }
            first = false;
            writeKey(key);
            writeValue(value, indent + 2, false);
        }
    }

    void writeListBody(const Json &list, int indent, bool inlineFirst)
    {
        const std::string pad(static_cast<size_t>(indent), ' ');
        bool first = true;
        for (const Json &element : list) {
            if (!(first && inlineFirst)) {
                out += pad;
            }
            first = false;
            out += '-';
            writeValue(element, indent + 2, true);
        }
    }
};

} // namespace

std::string encodeYaml(const Json &map)
{
    Writer writer;
    if (!map.is_object() || map.empty()) {
        if (map.is_object()) {
            return "{}\n";
        }
        writer.writeValue(map, 0, true);
        return writer.out.substr(1);
    }
    writer.writeMapBody(map, 0, false);
    return writer.out;
}

} // namespace vantrel::runtime
