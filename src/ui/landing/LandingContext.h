#pragma once

#include "runtime/builder/LandingProxy.h"

#include <QString>

#include <memory>
#include <optional>

namespace vantrel::app {
class GlobalState;
}

namespace vantrel::ui::landing {

// The store operations the landing screens use. The client's service is
// quick and synchronous and shares its cache with the configuration build,
// so every call is made on the interface thread; a test puts a failing one
// in its place.
class LandingProxyStoreAccess {
public:
    virtual ~LandingProxyStoreAccess() = default;

    virtual runtime::LandingProxyStore loadStore(bool force) = 0;
    virtual runtime::LandingProxyStore upsertItem(const runtime::LandingProxyItem &item) = 0;
    virtual runtime::LandingProxyStore deleteItem(const QString &id) = 0;
    virtual runtime::LandingProxyStore setActiveId(const std::optional<QString> &id) = 0;

protected:
    LandingProxyStoreAccess() = default;
    LandingProxyStoreAccess(const LandingProxyStoreAccess &) = default;
    LandingProxyStoreAccess &operator=(const LandingProxyStoreAccess &) = default;
};

// The access over the client's one service.
class ServiceStoreAccess final : public LandingProxyStoreAccess {
public:
    explicit ServiceStoreAccess(runtime::LandingProxyService &service)
        : m_service(service)
    {
    }

    runtime::LandingProxyStore loadStore(bool force) override { return m_service.loadStore(force); }
    runtime::LandingProxyStore upsertItem(const runtime::LandingProxyItem &item) override
    {
        return m_service.upsertItem(item);
    }
    runtime::LandingProxyStore deleteItem(const QString &id) override { return m_service.deleteItem(id); }
    runtime::LandingProxyStore setActiveId(const std::optional<QString> &id) override
    {
        return m_service.setActiveId(id);
    }

private:
    runtime::LandingProxyService &m_service;
};

// What the landing screens take from the running client.
struct LandingContext {
    app::GlobalState &globalState;
    // Null: the global state's own service.
    std::shared_ptr<LandingProxyStoreAccess> store;
};

// Makes the next profile apply carry the store as it is now: forgets the
// last set-up state and, when a profile is current and the controller is
// there, applies it again (debounced, without the loading indicator).
void applyLandingRuntimeConfig(app::GlobalState &globalState);

} // namespace vantrel::ui::landing
