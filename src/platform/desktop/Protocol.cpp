#include "platform/desktop/Protocol.h"

#include <QDir>

namespace vantrel::platform {

namespace {

QString comparablePath(QString path)
{
    return QDir::cleanPath(path.replace(u'\\', u'/'));
}

bool samePath(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    constexpr auto sensitivity = Qt::CaseInsensitive;
#else
    constexpr auto sensitivity = Qt::CaseSensitive;
#endif
    return comparablePath(a).compare(comparablePath(b), sensitivity) == 0;
}

} // namespace

bool commandStartsExecutable(const QString &command, const QString &executable)
{
    const QString line = command.trimmed();
    if (executable.isEmpty() || line.isEmpty()) {
        return false;
    }
    if (line.startsWith(u'"')) {
        const qsizetype close = line.indexOf(u'"', 1);
        return close > 0 && samePath(line.mid(1, close - 1), executable);
    }
    const qsizetype length = executable.size();
    return line.size() >= length && samePath(line.left(length), executable)
        && (line.size() == length || line.at(length).isSpace());
}

Protocol::Protocol(Registry &registry, QString executablePath)
    : m_registry(registry)
    , m_executablePath(std::move(executablePath))
{
}

void Protocol::unregister(const QString &scheme)
{
    // An empty name or one with a separator would reach past the one scheme key.
    if (scheme.isEmpty() || scheme.contains(u'\\') || scheme.contains(u'/')) {
        return;
    }
    const QString key = u"Software\\Classes\\" + scheme;
    try {
        const auto command = stringValue(m_registry, key + u"\\shell\\open\\command", QString());
        if (command && commandStartsExecutable(*command, m_executablePath)) {
            m_registry.deleteTree(key);
        }
    } catch (const RegistryError &) {
        // Leftover registrations are harmless; start-up goes on.
    }
}

} // namespace vantrel::platform
