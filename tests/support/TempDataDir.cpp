/*
 * Redirects APPDATA to a temporary directory for the object's lifetime, and gives tests short
 * reads and writes there and from the fixtures folder.
 */
#include "support/TempDataDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::test {

TempDataDir::TempDataDir()
    : m_previousAppData(qgetenv("APPDATA"))
    , m_hadAppData(qEnvironmentVariableIsSet("APPDATA"))
{
    qputenv("APPDATA", QFile::encodeName(m_dir.path()));
}

TempDataDir::~TempDataDir()
{
    // An unset and an empty variable both read as empty bytes, so the flag decides.
    if (m_hadAppData) {
        qputenv("APPDATA", m_previousAppData);
    } else {
        qunsetenv("APPDATA");
    }
}

bool TempDataDir::write(const QString &name, const QByteArray &content) const
{
    const QString path = filePath(name);
    // Lets a name carry folders, as in "a/b.json"; opening the file would not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(content) == content.size();
}

QByteArray TempDataDir::read(const QString &name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened reads the same as an empty one.
        return {};
    }
    return file.readAll();
}

QByteArray fixture(const QString &relativePath)
{
    QFile file(QStringLiteral(VANTREL_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace vantrel::test
