#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel::protect {
class DataProtector;
}

namespace vantrel::runtime {

using Json = nlohmann::ordered_json;

// An upstream proxy of the user's own that traffic reaches through the profile's proxies.
struct LandingProxyItem {
    QString id;
    QString name;
    QString scheme = QStringLiteral("socks5");
    QString host;
    qint64 port = 0;
    QString username;
    QString password;

    bool operator==(const LandingProxyItem &) const = default;

    QString displayName() const;
    // The core's proxy entry named `name`, reaching the landing proxy through `dialer`.
    Json toProxyMap(const QString &name, const std::optional<QString> &dialer) const;
    // Clear credentials: this form stays in memory and goes to the build worker.
    Json toJson() const;
    static LandingProxyItem fromJson(const Json &j);
};

struct LandingProxyStore {
    std::vector<LandingProxyItem> items;
    std::optional<QString> activeId;

    bool operator==(const LandingProxyStore &) const = default;

    Json toJson() const;
    static LandingProxyStore fromJson(const Json &j);
};

// Names of the entries that chaining adds to a configuration.
inline constexpr auto kLandingBasePrefix = "__vn_landing_base__";
inline constexpr auto kLandingTargetPrefix = "__vn_landing_target__";
QString targetProxyName(const QString &name);
bool isTargetProxyName(const QString &name);
bool isWrappedProxyName(const QString &name);
bool isBuiltinTarget(const QString &name);

// Drops invalid and repeated items; keeps the active id only when an item has it.
LandingProxyStore normalizeStore(const LandingProxyStore &store);

// The list of landing proxies in `landing_proxies.json`. User names and passwords are
// sealed with the per-user data protection in the file; a clear value from an older file is
// read as it is and sealed at the next save. Runs on the event loop; a write failure
// throws and leaves the cached store as it was.
class LandingProxyService final {
public:
    LandingProxyService(QString filePath, std::shared_ptr<protect::DataProtector> protector);

    LandingProxyStore loadStore(bool force = false);
    void saveStore(const LandingProxyStore &store);
    LandingProxyStore upsertItem(const LandingProxyItem &item);
    LandingProxyStore deleteItem(const QString &id);
    LandingProxyStore setActiveId(const std::optional<QString> &id);
    // From the cached store; load it first.
    std::optional<LandingProxyItem> getActiveItem() const;
    static QString createId();

private:
    QString m_filePath;
    std::shared_ptr<protect::DataProtector> m_protector;
    LandingProxyStore m_store;
    bool m_loaded = false;
};

// Chains every proxy of a supported kind, and every group, behind the landing item given
// in its JSON form. Names that already carry a landing prefix are left alone, so a second
// pass adds no second layer.
Json injectLandingProxyConfig(Json config, const Json &landingItem);
std::vector<QString> extractLandingProxyGroupNames(const Json &config);

} // namespace vantrel::runtime
