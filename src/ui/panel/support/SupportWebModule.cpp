#include "ui/panel/support/SupportWebModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPluginLoader>

#include <memory>

namespace vantrel::ui::panel {

namespace {

// One loader per path for the whole process; never unloaded.
QHash<QString, QPluginLoader *> &loadersByPath()
{
    static QHash<QString, QPluginLoader *> loaders;
    return loaders;
}

} // namespace

QString supportWebErrorStatusName(SupportWebErrorStatus status)
{
    switch (status) {
    case SupportWebErrorStatus::unknown:
        return QStringLiteral("unknown");
    case SupportWebErrorStatus::certificateError:
        return QStringLiteral("certificateError");
    case SupportWebErrorStatus::serverUnreachable:
        return QStringLiteral("serverUnreachable");
    case SupportWebErrorStatus::timeout:
        return QStringLiteral("timeout");
    case SupportWebErrorStatus::connectionAborted:
        return QStringLiteral("connectionAborted");
    case SupportWebErrorStatus::connectionReset:
        return QStringLiteral("connectionReset");
    case SupportWebErrorStatus::disconnected:
        return QStringLiteral("disconnected");
    case SupportWebErrorStatus::cannotConnect:
        return QStringLiteral("cannotConnect");
    case SupportWebErrorStatus::hostNameNotResolved:
        return QStringLiteral("hostNameNotResolved");
    case SupportWebErrorStatus::operationCanceled:
        return QStringLiteral("operationCanceled");
    case SupportWebErrorStatus::redirectFailed:
        return QStringLiteral("redirectFailed");
    case SupportWebErrorStatus::unexpectedError:
        return QStringLiteral("unexpectedError");
    case SupportWebErrorStatus::httpError:
        return QStringLiteral("httpError");
    }
    return QStringLiteral("unknown");
}

QString defaultSupportWebModulePath()
{
    // The build's own file name for the module: ".so" here, ".dll" on Windows.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VANTREL_SUPPORT_MODULE_FILE));
}

SupportWebBackendSource supportWebModuleSource(QString path)
{
    return [path]() -> SupportWebBackend & {
        QPluginLoader *&loader = loadersByPath()[path];
        if (!loader) {
            loader = new QPluginLoader(path);
            loader->setLoadHints(QLibrary::PreventUnloadHint);
        }
        QObject *root = loader->instance();
        auto *backend = qobject_cast<SupportWebBackend *>(root);
        if (!backend) {
            const QString why
                = root ? QStringLiteral("not a support web module: ") + path : loader->errorString();
            delete loader;
            loader = nullptr;
            throw SupportPluginUnavailable(why);
        }
        return *backend;
    };
}

bool webEngineLibrariesMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return false;
    }
    return maps.readAll().contains("libQt6WebEngine");
}

} // namespace vantrel::ui::panel
