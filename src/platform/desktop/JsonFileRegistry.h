#pragma once

#include "platform/desktop/Registry.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace vantrel::platform {

// The registry where the system has none: every key in one JSON file in the
// data directory. Each call reads the file afresh and each change replaces it
// whole, so a crash never leaves half a file and two processes see each
// other's changes. A file that cannot be parsed is an error, never silently
// replaced, so the values in it are not lost.
class JsonFileRegistry final : public Registry {
public:
    explicit JsonFileRegistry(QString filePath);

    std::optional<RegistryValue> value(const QString &key, const QString &name) const override;
    void setValue(const QString &key, const QString &name, const RegistryValue &value) override;
    bool deleteValue(const QString &key, const QString &name) override;
    bool deleteTree(const QString &key) override;

private:
    nlohmann::json load() const;
    void save(const nlohmann::json &keys) const;

    QString m_filePath;
};

} // namespace vantrel::platform
