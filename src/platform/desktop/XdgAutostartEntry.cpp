#include "platform/desktop/XdgAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace vantrel::platform {

namespace {

// Values of a desktop entry escape backslashes and control characters once
// more on top of the Exec quoting.
QString escapeValue(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\') {
            out += u"\\\\";
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\t') {
            out += u"\\t";
        } else if (c == u'\r') {
            out += u"\\r";
        } else {
            out += c;
        }
    }
    return out;
}

QString unescapeValue(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\\' || i + 1 == text.size()) {
            out += text.at(i);
            continue;
        }
        const QChar next = text.at(++i);
        if (next == u's') {
            out += u' ';
        } else if (next == u'n') {
            out += u'\n';
        } else if (next == u't') {
            out += u'\t';
        } else if (next == u'r') {
            out += u'\r';
        } else {
            out += next;
        }
    }
    return out;
}

bool isTrue(const QString &value)
{
    return value.trimmed() == u"true";
}

} // namespace

QString defaultAutostartDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

XdgAutostartEntry::XdgAutostartEntry(QString autostartDir, QString name)
    : m_dir(std::move(autostartDir))
    , m_name(std::move(name))
{
}

QString XdgAutostartEntry::filePath() const
{
    return QDir(m_dir).filePath(m_name + u".desktop");
}

LaunchState XdgAutostartEntry::read() const
{
    QFile file(filePath());
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw std::runtime_error("cannot read " + filePath().toStdString());
    }
    LaunchState state;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == u"Exec") {
            state.command = unescapeValue(value);
        } else if (key == u"Hidden" && isTrue(value)) {
            state.switchedOff = true;
        } else if (key == u"X-GNOME-Autostart-enabled" && !isTrue(value)) {
            state.switchedOff = true;
        }
    }
    return state;
}

void XdgAutostartEntry::write(const QString &executable)
{
    if (!QDir().mkpath(m_dir)) {
        throw std::runtime_error("cannot create " + m_dir.toStdString());
    }
    const QString text = u"[Desktop Entry]\nType=Application\nName=" + escapeValue(m_name) + u"\nExec="
        + escapeValue(quoted(executable)) + u"\nX-GNOME-Autostart-enabled=true\n";
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw std::runtime_error("cannot write " + filePath().toStdString());
    }
}

void XdgAutostartEntry::remove()
{
    QFile file(filePath());
    if (file.exists() && !file.remove()) {
        throw std::runtime_error("cannot remove " + filePath().toStdString());
    }
}

QString XdgAutostartEntry::quoted(const QString &executable) const
{
    // Inside quotes these four keep their meaning only when escaped; a
    // percent sign would be read as a field code.
    QString out = QStringLiteral("\"");
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            out += u'\\';
        } else if (c == u'%') {
            out += u'%';
        }
        out += c;
    }
    return out + u'"';
}

} // namespace vantrel::platform
