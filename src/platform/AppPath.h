#pragma once

#include <QString>

#include <stdexcept>

namespace vantrel::platform {

// A directory under the data directory could not be created, or a stored
// name would lead outside the folder it belongs in.
class PathError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one place that knows where the client keeps its files: the per-user data
// directory with everything in it, and the folder of the running executable.
// Every path is built anew at each call, so a data directory that was deleted
// while the client runs is simply created again by the next request.
class AppPath final {
public:
    // Empty arguments ask the platform; tests pass their own folders.
    explicit AppPath(QString appSupportDir = {}, QString downloadDir = {});

    // Getters that name a directory, or a file directly in the data directory,
    // create the directory (with missing parents) first and throw PathError
    // when that fails.
    QString homeDirPath() const;
    QString sharedPreferencesPath() const;
    QString configFilePath() const;
    QString lockFilePath() const;
    // The per-user data protection key, in the data directory like every
    // other file of the client.
    QString userKeyPath() const;
    QString profilesPath() const;
    // Profile ids come from the stored configuration; one that is not
    // decimal digits ("../x", "/abs", empty) throws PathError before any
    // folder is made.
    QString getProfilePath(const QString &profileId) const;
    // The providers folders belong to whoever writes provider files: only
    // "profiles" is created here.
    QString getProvidersRootPath() const;
    QString getProvidersDirPath(const QString &profileId) const;
    // A fresh name at each call; the writer of the file creates "temp".
    QString validateFilePath() const;
    QString downloadDirPath() const;

    static QString executableDirPath();
    static QString executableExtension();
    static QString corePath();
    static QString helperPath();

private:
    QString appSupportDir() const;

    mutable QString m_appSupportDir;
    QString m_downloadDir;
};

// Creates a directory with its missing parents; throws PathError on failure.
void ensureDir(const QString &path);

} // namespace vantrel::platform
