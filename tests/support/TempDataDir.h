#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vantrel::test {

// A fresh data directory for one test. APPDATA points at it while the object
// lives, so everything that resolves the client's data directory lands here;
// the previous value comes back afterwards.
class TempDataDir final {
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir &) = delete;
    TempDataDir &operator=(const TempDataDir &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Absolute path of a file inside the directory.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Small conveniences for fixtures.
    bool write(const QString &name, const QByteArray &content) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousAppData;
    bool m_hadAppData = false;
};

// Content of a file under tests/fixtures.
QByteArray fixture(const QString &relativePath);

} // namespace vantrel::test
