#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel::platform {

// Outcome of an export: the archive's bytes, or the error that stopped it.
struct ExportResult {
    QByteArray archive;
    QString error;
};

// Builds the diagnostic export: the log files and this run's entries, masked,
// plus a README, as one ZIP. Pure functions on plain copies, so the heavy part
// runs on a worker.
class DiagnosticArchive final {
public:
    struct File {
        QString name; // "app.log", "app.1.log" or "app.2.log"
        QString text;
    };

    struct Input {
        QString version;
        QList<File> files;
        QString sessionText;
        int sessionCount = 0;
        QString exportTime;
        QStringList maskValues;
    };

    // The log files of `dir` that exist and can be read.
    static QList<File> readLogFiles(const QString &dir);
    // Trimmed, longer than three characters, first occurrence kept: shorter
    // values would mask half of every line.
    static QStringList prepareMaskValues(const QStringList &values);
    static QString sanitize(QString text, const QStringList &maskValues);
    static QString readme(const Input &input);
    static ExportResult build(Input input);

    // UTC now as ISO 8601 with microseconds and a trailing "Z".
    static QString isoUtcNow();
};

} // namespace vantrel::platform
