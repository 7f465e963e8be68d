#include "platform/desktop/PlatformDesktop.h"

#ifdef Q_OS_WIN
#include "platform/desktop/RegistryLaunchEntry.h"
#include "platform/desktop/windows/WindowsRegistry.h"
#else
#include "platform/desktop/JsonFileRegistry.h"
#include "platform/desktop/XdgAutostartEntry.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vantrel::platform {

std::unique_ptr<Registry> makePlatformRegistry(const AppPath &paths)
{
#ifdef Q_OS_WIN
    Q_UNUSED(paths);
    return std::make_unique<WindowsRegistry>();
#else
    return std::make_unique<JsonFileRegistry>(
        QDir(paths.homeDirPath()).filePath(QStringLiteral("registry.json")));
#endif
}

std::unique_ptr<LaunchEntry> makePlatformLaunchEntry(Registry &registry)
{
#ifdef Q_OS_WIN
    return std::make_unique<RegistryLaunchEntry>(registry);
#else
    Q_UNUSED(registry);
    return std::make_unique<XdgAutostartEntry>(defaultAutostartDir());
#endif
}

QString runningExecutablePath()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return QDir::toNativeSeparators(resolved.isEmpty() ? path : resolved);
}

void unregisterLegacySchemes(Protocol &protocol)
{
    for (const QString &scheme :
        {QStringLiteral("clash"), QStringLiteral("clashmeta"), QStringLiteral("Drexo")}) {
        protocol.unregister(scheme);
    }
}

} // namespace vantrel::platform
