#pragma once

#include "platform/desktop/Registry.h"

namespace vantrel::platform {

// The current user's hive of the system registry.
class WindowsRegistry final : public Registry {
public:
    std::optional<RegistryValue> value(const QString &key, const QString &name) const override;
    void setValue(const QString &key, const QString &name, const RegistryValue &value) override;
    bool deleteValue(const QString &key, const QString &name) override;
    bool deleteTree(const QString &key) override;
};

} // namespace vantrel::platform
