#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <variant>

namespace vantrel::platform {

// The store could not be read or written; nothing was changed.
class RegistryError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stored value: text or raw bytes, the only kinds the client writes.
using RegistryValue = std::variant<QString, QByteArray>;

// The current user's keys of the system registry: backslash-separated key
// paths ("Software\Classes\x"), compared without regard to case; an empty
// value name is the key's default value. Missing keys and values are answers,
// not errors; a store that cannot be read or written throws RegistryError.
class Registry {
public:
    virtual ~Registry() = default;

    virtual std::optional<RegistryValue> value(const QString &key, const QString &name) const = 0;
    // Creates the key with its missing parents.
    virtual void setValue(const QString &key, const QString &name, const RegistryValue &value) = 0;
    // Both answer whether there was anything to delete.
    virtual bool deleteValue(const QString &key, const QString &name) = 0;
    virtual bool deleteTree(const QString &key) = 0;
};

// The text of a value, or nothing when it is absent or binary.
std::optional<QString> stringValue(const Registry &registry, const QString &key, const QString &name);

} // namespace vantrel::platform
