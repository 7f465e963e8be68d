#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace vantrel::panel {

// Reads proxy share links (vmess, vless, ss, ssr, trojan, hysteria, hysteria2/hy2, tuic) into
// proxy entries of the core configuration, keys in the core's order. Links come from outside:
// one that cannot be read is skipped, nothing throws, and the input is bounded.
class ProxyLinkParser final {
public:
    // Longer links are not read at all; real ones are a few hundred characters.
    static constexpr qsizetype kMaxLinkLength = 16 * 1024;
    // parseAll reads at most this many links.
    static constexpr qsizetype kMaxLinks = 4096;

    static std::optional<nlohmann::ordered_json> parse(const QString &link);
    // Entries in link order, with names made distinct: a name already taken gets "-2", "-3", …;
    // an entry without a name is called "fallback-" and its 1-based position.
    static std::vector<nlohmann::ordered_json> parseAll(const QStringList &links);
};

} // namespace vantrel::panel
