/*
 * Turns yaml-cpp nodes into ordered JSON in two ways. The full conversion walks a node tree
 * recursively down to its scalars, while the outline loads a profile's text itself and keeps a few
 * keys of its proxies and groups. Both read typed scalars by the same rules, which depend on
 * whether the scalar was plain or quoted. Input past the depth or entry limit ends in a
 * YAML::Exception, so a caller gets a whole result or none.
 */
#include "runtime/YamlValues.h"

#include <QRegularExpression>
#include <QString>

#include <yaml-cpp/yaml.h>

namespace vantrel::runtime {

namespace {

// Nesting deeper than this is no configuration anyone writes, and it would only deepen the
// recursion below.
constexpr int kMaxDepth = 64;
// Far more proxies and group members than any profile lists; aliases could unfold a small file
// past it.
constexpr long kMaxOutlineEntries = 1'000'000;

// A scalar with an explicit tag such as !!int does not carry "?" either, so it is handled like a
// quoted one and stays text.
bool isPlain(const YAML::Node &node)
{
    // yaml-cpp tags a quoted scalar "!" and leaves "?" on a plain one.
    return node.Tag() == "?";
}

// Gives nothing for text that is no integer and also for one that does not fit 64 bits. "0o17"
// gives 15 and "0x1F" gives 31, and neither form takes a sign.
std::optional<qint64> parseInteger(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression octal(QStringLiteral("^0o[0-7]+$"));
    static const QRegularExpression hex(QStringLiteral("^0x[0-9a-fA-F]+$"));
    bool ok = false;
    qint64 value = 0;
    if (decimal.match(text).hasMatch()) {
        // The base is fixed at 10, so leading zeros do not mean octal: "010" is 10.
        value = text.toLongLong(&ok, 10);
    } else if (octal.match(text).hasMatch()) {
        value = text.mid(2).toLongLong(&ok, 8);
    } else if (hex.match(text).hasMatch()) {
        value = text.mid(2).toLongLong(&ok, 16);
    }
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The root has depth 0, so a node at depth 64 is still converted and one at depth 65 throws.
nlohmann::ordered_json toJson(const YAML::Node &node, int depth)
{
    if (depth > kMaxDepth) {
        throw YAML::Exception(node.Mark(), "nesting too deep");
    }
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        auto object = nlohmann::ordered_json::object();
        for (const auto &entry : node) {
            // JSON keys must be text, so a mapping or sequence used as a key is written out as
            // YAML. Keys with equal text, such as 1 and "1", share one entry, and the later value
            // wins.
            const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : YAML::Dump(entry.first);
            object[key] = toJson(entry.second, depth + 1);
        }
        return object;
    }
    case YAML::NodeType::Sequence: {
        auto array = nlohmann::ordered_json::array();
        for (const auto &item : node) {
            array.push_back(toJson(item, depth + 1));
        }
        return array;
    }
    case YAML::NodeType::Scalar:
        return yamlScalarValue(node);
    default:
        return nullptr;
    }
}

} // namespace

// A quoted number such as "8080" is text and gives nothing, as does a real number such as 1.5.
std::optional<qint64> yamlInteger(const YAML::Node &node)
{
    // A key that is absent gives an invalid node, which answers only IsDefined().
    if (!node.IsDefined() || !node.IsScalar() || !isPlain(node)) {
        return std::nullopt;
    }
    return parseInteger(QString::fromStdString(node.Scalar()));
}

nlohmann::ordered_json yamlScalarValue(const YAML::Node &scalar)
{
    const std::string &raw = scalar.Scalar();
    if (!isPlain(scalar)) {
        return raw;
    }
    const QString text = QString::fromStdString(raw);
    // The group is optional, so an empty plain scalar counts as null too.
    static const QRegularExpression nullForm(QStringLiteral("^(~|null|Null|NULL)?$"));
    static const QRegularExpression trueForm(QStringLiteral("^(true|True|TRUE)$"));
    static const QRegularExpression falseForm(QStringLiteral("^(false|False|FALSE)$"));
    static const QRegularExpression realForm(
        QStringLiteral("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"));
    if (nullForm.match(text).hasMatch()) {
        return nullptr;
    }
    if (trueForm.match(text).hasMatch()) {
        return true;
    }
    if (falseForm.match(text).hasMatch()) {
        return false;
    }
    // Integers must be tried before reals, because the real pattern matches "42" as well. An
    // integer too large for 64 bits, such as 9223372036854775808, fails here and becomes a double
    // below.
    if (auto integer = parseInteger(text)) {
        return *integer;
    }
    if (realForm.match(text).hasMatch()) {
        return text.toDouble();
    }
    // Infinities and NaN have no JSON form; like any other text they stay as written.
    return raw;
}

nlohmann::ordered_json yamlToJson(const YAML::Node &node)
{
    return toJson(node, 0);
}

nlohmann::ordered_json yamlProfileOutline(const std::string &text)
{
    const YAML::Node root = YAML::Load(text);
    auto outline = nlohmann::ordered_json::object();
    // Empty text loads as a null node. It is no error, and the result then has neither of the two
    // lists.
    if (root.IsNull()) {
        return outline;
    }
    if (!root.IsMap()) {
        throw YAML::Exception(root.Mark(), "the profile is not a mapping");
    }
    // One budget covers proxies, groups and members, and an aliased list costs its full length at
    // each use. A hundred groups sharing a list of 20,000 members cost 20,001 each, so the
    // fiftieth exceeds the limit.
    long budget = kMaxOutlineEntries;
    const auto spend = [&budget](const YAML::Node &node) {
        if (--budget < 0) {
            throw YAML::Exception(node.Mark(), "the profile unfolds into too many entries");
        }
    };
    // Copies the scalar's raw text without typing it, so a proxy named 123 keeps the name "123" as
    // a string. A value that is no scalar is left out.
    const auto copyText = [](const YAML::Node &from, const char *key, nlohmann::ordered_json &to) {
        const YAML::Node value = from[key];
        if (value.IsDefined() && value.IsScalar()) {
            to[key] = value.Scalar();
        }
    };
    auto proxies = nlohmann::ordered_json::array();
    if (const YAML::Node listed = root["proxies"]; listed.IsSequence()) {
        for (const YAML::Node &proxy : listed) {
            spend(proxy);
            if (proxy.IsMap()) {
                auto entry = nlohmann::ordered_json::object();
                copyText(proxy, "name", entry);
                copyText(proxy, "type", entry);
                proxies.push_back(std::move(entry));
            }
        }
    }
    auto groups = nlohmann::ordered_json::array();
    if (const YAML::Node listed = root["proxy-groups"]; listed.IsSequence()) {
        for (const YAML::Node &group : listed) {
            spend(group);
            if (!group.IsMap()) {
                continue;
            }
            auto entry = nlohmann::ordered_json::object();
            copyText(group, "name", entry);
            copyText(group, "type", entry);
            copyText(group, "icon", entry);
            if (const YAML::Node hidden = group["hidden"]; hidden.IsDefined() && hidden.IsScalar()) {
                // Only a plain true or false is kept; a quoted "true" is text and leaves the key
                // out.
                if (const auto value = yamlScalarValue(hidden); value.is_boolean()) {
                    entry["hidden"] = value;
                }
            }
            auto members = nlohmann::ordered_json::array();
            if (const YAML::Node listedMembers = group["proxies"]; listedMembers.IsSequence()) {
                for (const YAML::Node &member : listedMembers) {
                    spend(member);
                    if (member.IsScalar()) {
                        // Raw text again, so that a member matches the proxy or group name copied
                        // above.
                        members.push_back(member.Scalar());
                    }
                }
            }
            entry["proxies"] = std::move(members);
            groups.push_back(std::move(entry));
        }
    }
    outline["proxies"] = std::move(proxies);
    outline["proxy-groups"] = std::move(groups);
    return outline;
}

} // namespace vantrel::runtime
