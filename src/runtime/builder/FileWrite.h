#pragma once

#include <QByteArray>
#include <QString>

namespace vantrel::runtime {

// Replaces the file's content in one step (its folders made when missing), so that a failed
// write never leaves half a file. Throws std::runtime_error with the reason.
void writeFileWhole(const QString &path, const QByteArray &bytes);

} // namespace vantrel::runtime
