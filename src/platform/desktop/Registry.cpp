#include "platform/desktop/Registry.h"

namespace vantrel::platform {

std::optional<QString> stringValue(const Registry &registry, const QString &key, const QString &name)
{
    const auto stored = registry.value(key, name);
    if (!stored || !std::holds_alternative<QString>(*stored)) {
        return std::nullopt;
    }
    return std::get<QString>(*stored);
}

} // namespace vantrel::platform
