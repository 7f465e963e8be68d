#include "platform/system/Tool.h"

#include <QProcess>

#include <QCoroProcess>

#include <memory>

namespace vantrel::platform::system {

QCoro::Task<ToolResult> runTool(
    QString program, QStringList arguments, QProcessEnvironment environment, std::chrono::milliseconds limit)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, arguments, QIODevice::ReadOnly);
    const bool started = co_await qCoro(*process).waitForStarted(limit);
    if (!started) {
        throw ToolError(QStringLiteral("%1 could not be started: %2").arg(program, process->errorString()).toStdString());
    }
    const bool finished = co_await qCoro(*process).waitForFinished(limit);
    if (!finished) {
        process->kill();
        process->waitForFinished(1000);
        throw ToolError(QStringLiteral("%1 did not end in time").arg(program).toStdString());
    }
    ToolResult result;
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.output = process->readAllStandardOutput();
    co_return result;
}

} // namespace vantrel::platform::system
