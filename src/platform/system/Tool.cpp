#include "platform/system/Tool.h"

#include <QProcess>

#include <QCoroSignal>

#include <memory>

namespace vantrel::platform::system {

QCoro::Task<ToolResult> runTool(
    QString program, QStringList arguments, QProcessEnvironment environment, std::chrono::milliseconds limit)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, arguments, QIODevice::ReadOnly);
    // The start itself is over as soon as the program is loaded or refused;
    // awaiting it would miss a refusal, which emits no started signal.
    if (!process->waitForStarted(int(limit.count()))) {
        throw ToolError(
            QStringLiteral("%1 could not be started: %2").arg(program, process->errorString()).toStdString());
    }
    // The signal, not QCoro's compiled waitForFinished: a coroutine built into QCoro's library
    // does not mix with coroutines from another compiler (the sanitized build uses clang).
    bool finished = process->state() == QProcess::NotRunning;
    if (!finished) {
        auto finishing = qCoro(process.get(), &QProcess::finished, limit);
        finished = (co_await std::move(finishing)).has_value();
    }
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
