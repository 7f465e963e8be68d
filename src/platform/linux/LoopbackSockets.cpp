#include "platform/linux/LoopbackSockets.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace vantrel::platform {

QByteArray loopbackEndpoint(quint16 port)
{
    return QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

std::optional<SocketRow> findSocketRow(
    const QByteArray &table, const QByteArray &local, const QByteArray &remote, int state)
{
    const QList<QByteArray> lines = table.split('\n');
    // The first line is the header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (columns.size() <= 9 || columns[1] != local || (!remote.isEmpty() && columns[2] != remote)) {
            continue;
        }
        bool stateRead = false;
        bool uidRead = false;
        SocketRow row {columns[1], columns[2], columns[3].toInt(&stateRead, 16),
            static_cast<uid_t>(columns[7].toUInt(&uidRead)), columns[9]};
        if (stateRead && uidRead && row.state == state) {
            return row;
        }
    }
    return std::nullopt;
}

QByteArray readSocketTable()
{
    // procfs gives no size, so the file is read to its end.
    QFile file(QStringLiteral("/proc/net/tcp"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<uid_t> loopbackListenerOwner(const QByteArray &table, quint16 port)
{
    const auto row = findSocketRow(table, loopbackEndpoint(port), {}, kSocketListening);
    return row ? std::optional(row->uid) : std::nullopt;
}

bool mayBeHelper(uid_t listenerOwner)
{
    return listenerOwner == 0 || listenerOwner == ::geteuid();
}

} // namespace vantrel::platform
