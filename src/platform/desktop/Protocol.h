#pragma once

#include "platform/desktop/Registry.h"

#include <QString>

namespace vantrel::platform {

// Removes the current user's URL-scheme registrations that earlier versions
// of the client made and that it no longer wants to own.
class Protocol final {
public:
    // `executablePath` is the client's own program: only a scheme whose open
    // command starts it is removed.
    Protocol(Registry &registry, QString executablePath);

    // Deletes "Software\Classes\<scheme>" with its subkeys when its open
    // command names our executable. A scheme that another program handles
    // is left alone; a missing key or a failing store is ignored.
    void unregister(const QString &scheme);

private:
    Registry &m_registry;
    QString m_executablePath;
};

// Whether a shell command line starts `executable`: a quoted first word, or
// the unquoted path followed by the end or a blank (Windows accepts unquoted
// paths with spaces).
bool commandStartsExecutable(const QString &command, const QString &executable);

} // namespace vantrel::platform
