#include "platform/system/ProxyChannel.h"

#include "platform/system/Tool.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <exception>
#include <utility>
#include <vector>

namespace vantrel::platform::system {

bool isWindowsProxyEnabled(const QString &output)
{
    // The word boundary after 0x1 keeps a longer number such as 0x10 from counting as enabled.
    static const QRegularExpression enabled(
        QStringLiteral(R"(ProxyEnable\s+REG_DWORD\s+0x1\b)"), QRegularExpression::CaseInsensitiveOption);
    return enabled.match(output).hasMatch();
}

std::optional<QString> readWindowsRegistryValue(const QString &output, const QString &name)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    // The name is escaped so that it matches literally, and the whitespace required after it
    // rejects a longer name that merely begins the same way.
    const QRegularExpression valueLine(
        u'^' + QRegularExpression::escape(name) + QStringLiteral(R"(\s+REG_\w+\s+(.+)$)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &raw : output.split(lineBreaks)) {
        const QString line = raw.trimmed();
        if (!line.startsWith(name)) {
            continue;
        }
        const auto match = valueLine.match(line);
        if (match.hasMatch()) {
            return match.captured(1).trimmed();
        }
    }
    return std::nullopt;
}

// One matching entry is enough, whatever its scheme, and case is ignored.
bool matchWindowsProxyServer(const QString &value, const QString &expected)
{
    const QString wanted = expected.toLower();
    for (const QString &entry : value.toLower().split(u';')) {
        const qsizetype equals = entry.lastIndexOf(u'=');
        if (entry.mid(equals + 1).trimmed() == wanted) {
            return true;
        }
    }
    return false;
}

// Both the writing and the checking of the record build their text here, so the two cannot drift
// apart.
QString expectedProxyEntry(int port)
{
    return QString::fromLatin1(kProxyLoopbackHost) + u':' + QString::number(port);
}

namespace {

// GVariant's text form of a string: single-quoted, with backslash escapes.
QString variantText(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled first; the other way round, the backslash put before a quote would
    // be doubled too and the quote would end the string early.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

QString variantList(const QStringList &items)
{
    QStringList parts;
    for (const QString &item : items) {
        parts << variantText(item);
    }
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

} // namespace

ProgramProxyTool::ProgramProxyTool(QString program, QProcessEnvironment environment)
    : m_program(std::move(program))
    , m_environment(std::move(environment))
{
}

QCoro::Task<bool> ProgramProxyTool::run(QStringList arguments)
{
    auto running = runTool(m_program, std::move(arguments), m_environment);
    try {
        const ToolResult result = co_await std::move(running);
        co_return result.exitCode == 0;
    } catch (const std::exception &) {
        // A program that could not be run reads the same as one that exited with a non-zero code.
        co_return false;
    }
}

QCoro::Task<bool> GnomeProxyTool::set(QString schema, QString key, QString value)
{
    QStringList arguments {QStringLiteral("set"), std::move(schema), std::move(key), std::move(value)};
    auto running = run(std::move(arguments));
    const bool ok = co_await std::move(running);
    co_return ok;
}

QCoro::Task<bool> GnomeProxyTool::apply(int port, QStringList bypass)
{
    const QString base = QStringLiteral("org.gnome.system.proxy");
    // gsettings parses its value argument as GVariant text, hence the quotes inside the string;
    // the port is a number and goes bare.
    const QString host = variantText(QString::fromLatin1(kProxyLoopbackHost));
    const QString portText = QString::number(port);
    std::vector<QStringList> steps;
    // The mixed port speaks HTTP and SOCKS alike.
    for (const char *scheme : {"http", "https", "socks"}) {
        const QString schema = base + u'.' + QString::fromLatin1(scheme);
        steps.push_back({schema, QStringLiteral("host"), host});
        steps.push_back({schema, QStringLiteral("port"), portText});
    }
    steps.push_back({base, QStringLiteral("ignore-hosts"), variantList(bypass)});
    // Switched on last, so no program sees the proxy before it is complete.
    steps.push_back({base, QStringLiteral("mode"), QStringLiteral("'manual'")});
    bool ok = true;
    for (const QStringList &step : steps) {
        auto setting = set(step[0], step[1], step[2]);
        // The await stands left of the && so that it runs even when ok is already false; swapped,
        // the first failure would skip all later steps.
        ok = co_await std::move(setting) && ok;
    }
    co_return ok;
}

// Only the mode changes; the hosts, ports and ignored hosts stay stored but have no effect while
// it is 'none'.
QCoro::Task<bool> GnomeProxyTool::clear()
{
    auto setting
        = set(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"), QStringLiteral("'none'"));
    const bool ok = co_await std::move(setting);
    co_return ok;
}

QCoro::Task<bool> KdeProxyTool::write(QString key, QString value)
{
    QStringList arguments {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
        QStringLiteral("Proxy Settings"), QStringLiteral("--key"), std::move(key), std::move(value)};
    auto running = run(std::move(arguments));
    const bool ok = co_await std::move(running);
    co_return ok;
}

QCoro::Task<bool> KdeProxyTool::apply(int port, QStringList bypass)
{
    const QString hostPort = QString::fromLatin1(kProxyLoopbackHost) + u' ' + QString::number(port);
    const std::vector<std::pair<QString, QString>> steps {
        {QStringLiteral("httpProxy"), QStringLiteral("http://") + hostPort},
        {QStringLiteral("httpsProxy"), QStringLiteral("http://") + hostPort},
        {QStringLiteral("socksProxy"), QStringLiteral("socks://") + hostPort},
        {QStringLiteral("NoProxyFor"), bypass.join(u',')},
        // 1: a manually given proxy; written last, as above.
        {QStringLiteral("ProxyType"), QStringLiteral("1")},
    };
    bool ok = true;
    for (const auto &[key, value] : steps) {
        auto writing = write(key, value);
        ok = co_await std::move(writing) && ok;
    }
    co_return ok;
}

QCoro::Task<bool> KdeProxyTool::clear()
{
    auto writing = write(QStringLiteral("ProxyType"), QStringLiteral("0"));
    const bool ok = co_await std::move(writing);
    co_return ok;
}

std::vector<std::unique_ptr<DesktopProxyTool>> findDesktopProxyTools(
    const QProcessEnvironment &environment, const QStringList &searchPaths)
{
    std::vector<std::unique_ptr<DesktopProxyTool>> tools;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"), searchPaths);
    if (!gsettings.isEmpty()) {
        tools.push_back(std::make_unique<GnomeProxyTool>(gsettings, environment));
    }
    // Version 6 is preferred, and the loop ends at the first program found so that kioslaverc is
    // written by one tool only. A GNOME tool found above is kept beside it.
    for (const char *name : {"kwriteconfig6", "kwriteconfig5"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name), searchPaths);
        if (!program.isEmpty()) {
            tools.push_back(std::make_unique<KdeProxyTool>(program, environment));
            break;
        }
    }
    return tools;
}

// The registry is only referenced and must outlive the channel; the tools are owned by it.
RecordedProxyChannel::RecordedProxyChannel(
    Registry &registry, std::vector<std::unique_ptr<DesktopProxyTool>> tools)
    : m_registry(registry)
    , m_tools(std::move(tools))
{
}

QCoro::Task<std::optional<bool>> RecordedProxyChannel::startProxy(int port, QStringList bypass)
{
    const QString key = QString::fromLatin1(kInternetSettingsKey);
    try {
        m_registry.setValue(key, QStringLiteral("ProxyServer"), expectedProxyEntry(port));
        m_registry.setValue(key, QStringLiteral("ProxyOverride"), bypass.join(u';'));
        // Enabled last, so the record is never switched on before its server and bypass list are
        // in place.
        m_registry.setValue(key, QStringLiteral("ProxyEnable"), QStringLiteral("1"));
    } catch (const RegistryError &) {
        co_return false;
    }
    bool ok = true;
    for (const auto &tool : m_tools) {
        auto step = tool->apply(port, bypass);
        ok = co_await std::move(step) && ok;
    }
    co_return ok;
}

// The server and bypass list stay in the record; isProxyApplied looks at ProxyEnable first, so a
// leftover server does not count as applied.
QCoro::Task<std::optional<bool>> RecordedProxyChannel::stopProxy()
{
    try {
        m_registry.setValue(
            QString::fromLatin1(kInternetSettingsKey), QStringLiteral("ProxyEnable"), QStringLiteral("0"));
    } catch (const RegistryError &) {
        co_return false;
    }
    bool ok = true;
    for (const auto &tool : m_tools) {
        auto step = tool->clear();
        ok = co_await std::move(step) && ok;
    }
    co_return ok;
}

// Judges by the record alone and does not ask the desktop tools. A setting that is off, has no
// server or names another port is a plain false; only a registry error gives none.
QCoro::Task<std::optional<bool>> RecordedProxyChannel::isProxyApplied(int port)
{
    const QString key = QString::fromLatin1(kInternetSettingsKey);
    try {
        if (stringValue(m_registry, key, QStringLiteral("ProxyEnable")) != QStringLiteral("1")) {
            co_return false;
        }
        const auto server = stringValue(m_registry, key, QStringLiteral("ProxyServer"));
        if (!server || server->isEmpty()) {
            co_return false;
        }
        co_return matchWindowsProxyServer(*server, expectedProxyEntry(port));
    } catch (const RegistryError &) {
        co_return std::nullopt;
    }
}

} // namespace vantrel::platform::system
