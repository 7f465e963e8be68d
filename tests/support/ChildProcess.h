#pragma once

#include <QString>

#include <functional>

namespace vantrel::test {

// The pid of a child of this process whose program (the link /proc/<pid>/exe) `matches`; 0 when
// none does. For tests that end a core the client started, as a crash would.
qint64 childPid(const std::function<bool(const QString &program)> &matches);

} // namespace vantrel::test
