#pragma once

#include "async/Clock.h"
#include "model/CommonRecords.h"
#include "platform/AppPath.h"
#include "platform/DiagnosticArchive.h"
#include "platform/SerialChain.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace vantrel::platform {

// The persistent record of what the client logs. Lines are buffered in memory
// and appended in batches to logs/app.log, which rotates above 1 MiB into
// app.1.log and app.2.log. Every file access (batch writes, rotation and the
// export's reads) runs on a worker, one at a time, in the order requested.
class DiagnosticLogService final {
public:
    static constexpr int kMaxPending = 2000;
    static constexpr int kPromptBacklog = 1000;
    static constexpr qint64 kRotateAbove = 1024 * 1024;

    DiagnosticLogService(AppPath &paths, async::Clock &clock);
    DiagnosticLogService(const DiagnosticLogService &) = delete;
    DiagnosticLogService &operator=(const DiagnosticLogService &) = delete;

    // Never touches the disk and never fails.
    void append(const model::Log &entry);
    // Writes every pending line now. Completes with an empty text once they
    // are on disk (or, with nothing pending, once the writes under way are
    // done), else with the error; the failed batch is dropped.
    QCoro::Task<QString> flush();
    // The "logs" folder, created when absent; throws PathError.
    QString logDirPath() const;

    // A ZIP of the log files and this run's entries with every secret masked.
    QCoro::Task<ExportResult> buildExportArchive(
        QString version, QStringList maskValues, QList<model::Log> sessionEntries);
    static QString exportFileName();
    bool openLogDir() const;

    int pendingCount() const { return static_cast<int>(m_pending.size()); }

private:
    void schedulePromptFlush();
    void onFlushTimer();
    QCoro::Task<QString> drainLocked();

    AppPath &m_paths;
    async::Clock &m_clock;
    QStringList m_pending;
    async::TimerHandle m_timer;
    bool m_promptArmed = false;
    bool m_headerWritten = false;
    QString m_logFile;
    SerialChain m_lock;
};

} // namespace vantrel::platform
