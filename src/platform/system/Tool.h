#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <stdexcept>

namespace vantrel::platform::system {

struct ToolResult {
    int exitCode = -1;
    QByteArray output;
};

// A system tool that could not be started or did not end in time.
class ToolError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs a program with its arguments (no shell, so nothing in them is read as a
// command) and waits on the event loop for it to end. A crash counts as a
// failed exit.
QCoro::Task<ToolResult> runTool(QString program, QStringList arguments,
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
    std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace vantrel::platform::system
