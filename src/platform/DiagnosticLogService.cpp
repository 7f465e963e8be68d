#include "platform/DiagnosticLogService.h"

#include "async/RunOnWorker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include <chrono>

namespace vantrel::platform {

using namespace std::chrono_literals;

namespace {

const QString kLogFile = QStringLiteral("app.log");

QString rotatedName(int index)
{
    return index == 0 ? kLogFile : u"app." + QString::number(index) + u".log";
}

QString operatingSystemName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QSysInfo::kernelType();
#endif
}

QString sessionHeader()
{
    return u"===== session Dorvik | " + operatingSystemName() + u' ' + QSysInfo::prettyProductName()
        + u" | pid=" + QString::number(QCoreApplication::applicationPid()) + u" | @ "
        + DiagnosticArchive::isoUtcNow() + u" =====";
}

// Shifts app.log → app.1.log → app.2.log, dropping the oldest first.
QString rotate(const QString &dir)
{
    const QDir folder(dir);
    for (int i = 2; i >= 1; --i) {
        const QString source = folder.filePath(rotatedName(i - 1));
        const QString target = folder.filePath(rotatedName(i));
        if (!QFile::exists(source)) {
            continue;
        }
        if (QFile::exists(target) && !QFile::remove(target)) {
            return u"cannot remove " + target;
        }
        if (!QFile::rename(source, target)) {
            return u"cannot rename " + source + u" to " + target;
        }
    }
    return {};
}

// Runs on a worker: one append, then the size check and rotation.
QString appendBatch(const QString &path, const QByteArray &text)
{
    const QString dir = QFileInfo(path).absolutePath();
    // The folder may have been deleted by the user since it was resolved.
    QDir().mkpath(dir);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return u"cannot open " + path + u": " + file.errorString();
    }
    if (file.write(text) != text.size() || !file.flush()) {
        return u"cannot write " + path + u": " + file.errorString();
    }
    const qint64 size = file.size();
    file.close();
    return size > DiagnosticLogService::kRotateAbove ? rotate(dir) : QString();
}

QString formatLine(const model::Log &entry)
{
    return u'[' + entry.dateTime + u"] [" + model::enumQtText(entry.logLevel) + u"] " + entry.payload;
}

} // namespace

DiagnosticLogService::DiagnosticLogService(AppPath &paths, async::Clock &clock)
    : m_paths(paths)
    , m_clock(clock)
{
}

void DiagnosticLogService::append(const model::Log &entry)
{
    m_pending.append(formatLine(entry));
    if (m_pending.size() > kMaxPending) {
        m_pending.remove(0, m_pending.size() - kMaxPending);
    }
    if (entry.logLevel == model::LogLevel::error || entry.logLevel == model::LogLevel::warning
        || m_pending.size() >= kPromptBacklog) {
        schedulePromptFlush();
    } else if (!m_timer.isActive()) {
        // An armed timer is not pushed back by later lines, so a steady stream
        // still reaches the disk about every 2 seconds.
        m_timer = m_clock.singleShot(2s, [this] { onFlushTimer(); });
    }
}

void DiagnosticLogService::schedulePromptFlush()
{
    if (m_promptArmed) {
        return;
    }
    m_promptArmed = true;
    m_timer = m_clock.singleShot(100ms, [this] { onFlushTimer(); });
}

void DiagnosticLogService::onFlushTimer()
{
    m_timer.cancel();
    m_promptArmed = false;
    // A timer's flush has nobody to report to: a failed batch is dropped.
    flush();
}

QCoro::Task<QString> DiagnosticLogService::flush()
{
    m_timer.cancel();
    m_promptArmed = false;
    auto turn = co_await m_lock.lock();
    co_return co_await drainLocked();
}

QCoro::Task<QString> DiagnosticLogService::drainLocked()
{
    if (m_pending.isEmpty()) {
        co_return QString();
    }
    // Taken before the write: lines appended meanwhile wait for the next
    // batch, and a failed batch is not retried forever.
    QStringList lines = std::exchange(m_pending, {});
    QByteArray text;
    if (!m_headerWritten) {
        m_headerWritten = true;
        text += sessionHeader().toUtf8() + '\n';
    }
    for (const QString &line : lines) {
        text += line.toUtf8() + '\n';
    }
    try {
        if (m_logFile.isEmpty()) {
            m_logFile = QDir(logDirPath()).filePath(kLogFile);
        }
    } catch (const PathError &error) {
        co_return QString::fromStdString(error.what());
    }
    co_return co_await async::runOnWorker(appendBatch, m_logFile, text);
}

QString DiagnosticLogService::logDirPath() const
{
    const QString dir = QDir(m_paths.homeDirPath()).filePath(QStringLiteral("logs"));
    ensureDir(dir);
    return dir;
}

QCoro::Task<ExportResult> DiagnosticLogService::buildExportArchive(
    QString version, QStringList maskValues, QList<model::Log> sessionEntries)
{
    QList<DiagnosticArchive::File> files;
    {
        auto turn = co_await m_lock.lock();
        if (QString error = co_await drainLocked(); !error.isEmpty()) {
            co_return ExportResult {{}, error};
        }
        QString dir;
        try {
            dir = logDirPath();
        } catch (const PathError &error) {
            co_return ExportResult {{}, QString::fromStdString(error.what())};
        }
        // Read under the lock so that no batch or rotation runs meanwhile.
        files = co_await async::runOnWorker(DiagnosticArchive::readLogFiles, dir);
    }
    DiagnosticArchive::Input input;
    input.version = std::move(version);
    input.files = std::move(files);
    input.sessionCount = static_cast<int>(sessionEntries.size());
    QStringList texts;
    for (const model::Log &entry : sessionEntries) {
        texts.append(model::printRecord(entry));
    }
    input.sessionText = texts.join(u'\n');
    input.exportTime = DiagnosticArchive::isoUtcNow();
    input.maskValues = DiagnosticArchive::prepareMaskValues(maskValues);
    co_return co_await async::runOnWorker(DiagnosticArchive::build, std::move(input));
}

QString DiagnosticLogService::exportFileName()
{
    QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate).left(19);
    stamp.replace(u':', u'-');
    return u"Dorvik_diagnostic_" + stamp + u".zip";
}

bool DiagnosticLogService::openLogDir() const
{
    QString dir;
    try {
        dir = logDirPath();
    } catch (const PathError &) {
        return false;
    }
#ifdef Q_OS_WIN
    const QString fileManager = QStringLiteral("explorer.exe");
#else
    const QString fileManager = QStringLiteral("xdg-open");
#endif
    return QProcess::startDetached(fileManager, {QDir::toNativeSeparators(dir)});
}

} // namespace vantrel::platform
