/*
 * Works out where the program's files lie. User data sits under one home folder, taken from
 * APPDATA or else from the platform's data location, while the companion executables are looked
 * for beside the running one. Asking for a data path is not a pure calculation: homeDirPath()
 * creates its folder on the way and throws PathError when it cannot.
 */
#include "platform/AppPath.h"

#include "model/Profile.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantrel::platform {

namespace {

const QString kDataFolder = QStringLiteral("Dorvik");

QString join(const QString &dir, const QString &name)
{
    return QDir(dir).filePath(name);
}

} // namespace

void ensureDir(const QString &path)
{
    // mkpath succeeds when the folder already exists, so two callers racing on
    // the same folder both succeed.
    if (!QDir().mkpath(path)) {
        throw PathError("cannot create directory " + QDir::toNativeSeparators(path).toStdString());
    }
}

AppPath::AppPath(QString appSupportDir, QString downloadDir)
    : m_appSupportDir(std::move(appSupportDir))
    , m_downloadDir(std::move(downloadDir))
{
    // An empty argument falls back to the platform's download folder and then to the temporary
    // folder. The support folder gets no such treatment here, because it is looked up only when
    // needed.
    if (m_downloadDir.isEmpty()) {
        m_downloadDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    if (m_downloadDir.isEmpty()) {
        m_downloadDir = QDir::tempPath();
    }
}

// The folder is looked up on first use and then kept. A failed lookup stores nothing, so the next
// call tries again.
QString AppPath::appSupportDir() const
{
    if (m_appSupportDir.isEmpty()) {
        m_appSupportDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (m_appSupportDir.isEmpty()) {
            throw PathError("the platform names no application-support folder");
        }
    }
    return m_appSupportDir;
}

QString AppPath::homeDirPath() const
{
    // Read at every call: tests and a relaunch with another APPDATA must never
    // see a stale folder.
    const QString appData = qEnvironmentVariable("APPDATA").trimmed();
    // A blank APPDATA counts as unset. Only then is appSupportDir() called, so its exception
    // cannot occur while the variable is set.
    const QString home = join(appData.isEmpty() ? appSupportDir() : appData, kDataFolder);
    ensureDir(home);
    return home;
}

QString AppPath::sharedPreferencesPath() const
{
    return join(homeDirPath(), QStringLiteral("shared_preferences.json"));
}

QString AppPath::configFilePath() const
{
    return join(homeDirPath(), QStringLiteral("config.yaml"));
}

QString AppPath::lockFilePath() const
{
    return join(homeDirPath(), QStringLiteral("Vantrel.lock"));
}

QString AppPath::userKeyPath() const
{
    return join(homeDirPath(), QStringLiteral("user.key"));
}

namespace {

// Returns the very reference it was given, so the result is valid only as long as the caller's
// string.
const QString &checkedProfileId(const QString &profileId)
{
    if (!model::Profile::isStorableId(profileId)) {
        throw PathError("profile id " + QString(profileId).toStdString() + " is not a number");
    }
    return profileId;
}

} // namespace

QString AppPath::profilesPath() const
{
    const QString profiles = join(homeDirPath(), QStringLiteral("profiles"));
    ensureDir(profiles);
    return profiles;
}

QString AppPath::getProfilePath(const QString &profileId) const
{
    // The id becomes part of a file name, so it is checked before profilesPath() creates any
    // folder.
    const QString &id = checkedProfileId(profileId);
    return join(profilesPath(), id + u".yaml");
}

// Only the profiles folder is created on this path; the providers folder itself is merely named.
QString AppPath::getProvidersRootPath() const
{
    return join(profilesPath(), QStringLiteral("providers"));
}

QString AppPath::getProvidersDirPath(const QString &profileId) const
{
    const QString &id = checkedProfileId(profileId);
    return join(getProvidersRootPath(), id);
}

// Each call asks for a new id, so a caller must keep the returned path to find its file again. The
// temp folder is not created here.
QString AppPath::validateFilePath() const
{
    return join(join(homeDirPath(), QStringLiteral("temp")), u"validate" + util::Utils::id() + u".yaml");
}

QString AppPath::downloadDirPath() const
{
    return m_downloadDir;
}

QString AppPath::executableDirPath()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // Symbolic links are resolved, so companions are looked for beside the real executable and not
    // beside a link to it. canonicalPath() is empty when the file cannot be found, and the plain
    // absolute folder is used then.
    const QString resolved = exe.canonicalPath();
    return resolved.isEmpty() ? exe.absolutePath() : resolved;
}

QString AppPath::executableExtension()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return {};
#endif
}

QString AppPath::corePath()
{
    return join(executableDirPath(), u"DorvikCore" + executableExtension());
}

QString AppPath::helperPath()
{
    return join(executableDirPath(), u"DorvikHelperService" + executableExtension());
}

} // namespace vantrel::platform
