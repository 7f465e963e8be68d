/*
 * Finds a direct child of the running process by walking /proc, and returns its pid, or 0 when no
 * child runs a program the caller accepts.
 */
#include "support/ChildProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

namespace vantrel::test {

qint64 childPid(const std::function<bool(const QString &program)> &matches)
{
    const QString self = QString::number(getpid());
    QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        const QString dir = proc.next();
        QFile stat(dir + QStringLiteral("/stat"));
        // A process may end between being listed and being read.
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid ...: the fields after the last ')'.
        const QString text = QString::fromUtf8(stat.readAll());
        // Skipping the last ")" and the space puts the state at index 0 and the parent's pid at
        // index 1: "12 (a) b) S 7" becomes "S", "7".
        const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() > 1 && fields[1] == self
            && matches(QFile::symLinkTarget(dir + QStringLiteral("/exe")))) {
            return QFileInfo(dir).fileName().toLongLong();
        }
    }
    return 0;
}

} // namespace vantrel::test
