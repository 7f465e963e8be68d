#pragma once

#include "platform/desktop/LaunchEntry.h"
#include "platform/desktop/Registry.h"

namespace vantrel::platform {

// The Run value the system starts at sign-in, with its approval flag (the
// switch the system's startup settings show).
class RegistryLaunchEntry final : public LaunchEntry {
public:
    explicit RegistryLaunchEntry(Registry &registry, QString valueName = QStringLiteral("Dorvik"));

    LaunchState read() const override;
    void write(const QString &executable) override;
    void remove() override;
    QString quoted(const QString &executable) const override;

    static const QString kRunKey;
    static const QString kApprovedKey;

private:
    Registry &m_registry;
    QString m_valueName;
};

} // namespace vantrel::platform
