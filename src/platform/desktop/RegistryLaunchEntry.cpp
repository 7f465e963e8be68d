#include "platform/desktop/RegistryLaunchEntry.h"

namespace vantrel::platform {

const QString RegistryLaunchEntry::kRunKey
    = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString RegistryLaunchEntry::kApprovedKey
    = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");

RegistryLaunchEntry::RegistryLaunchEntry(Registry &registry, QString valueName)
    : m_registry(registry)
    , m_valueName(std::move(valueName))
{
}

LaunchState RegistryLaunchEntry::read() const
{
    LaunchState state;
    state.command = stringValue(m_registry, kRunKey, m_valueName);
    // An odd first byte is the system's "switched off by the user"; an empty
    // or missing flag means on.
    const auto approval = m_registry.value(kApprovedKey, m_valueName);
    if (approval && std::holds_alternative<QByteArray>(*approval)) {
        const QByteArray &flag = std::get<QByteArray>(*approval);
        state.switchedOff = !flag.isEmpty() && (static_cast<unsigned char>(flag.at(0)) & 1U) != 0;
    }
    return state;
}

void RegistryLaunchEntry::write(const QString &executable)
{
    m_registry.setValue(kRunKey, m_valueName, quoted(executable));
    QByteArray approved(12, '\0');
    approved[0] = 2;
    m_registry.setValue(kApprovedKey, m_valueName, approved);
}

void RegistryLaunchEntry::remove()
{
    m_registry.deleteValue(kRunKey, m_valueName);
    m_registry.deleteValue(kApprovedKey, m_valueName);
}

QString RegistryLaunchEntry::quoted(const QString &executable) const
{
    // Unquoted, a path with a space is read up to the space, and the system
    // may start a program of that shorter name instead.
    return u'"' + executable + u'"';
}

} // namespace vantrel::platform
