#include "platform/DesktopPrefsStore.h"

#include "async/CancellationToken.h"
#include "async/RunOnWorker.h"
#include "platform/DiagnosticLogService.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vantrel::platform {

namespace {

struct Loaded {
    DesktopPrefsStore::Value map = DesktopPrefsStore::Value::object();
    QString error;
    QString movedAside;
    bool moveFailed = false;
};

// Keeps a file the store could not read beside it, named with the time, so
// that the next write cannot destroy what it held.
QString moveAsideByRename(const QString &path)
{
    const QFileInfo info(path);
    const QString target = info.dir().filePath(info.completeBaseName() + u".unreadable-"
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + u'.'
        + info.suffix());
    return QFile::rename(path, target) ? target : QString();
}

// Runs on a worker.
Loaded loadFile(const QString &path, const DesktopPrefsStore::MoveAside &moveAside)
{
    Loaded loaded;
    QFile file(path);
    if (!file.exists()) {
        return loaded;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = file.errorString();
    } else {
        const QByteArray text = file.readAll();
        file.close();
        if (text.trimmed().isEmpty()) {
            return loaded;
        }
        try {
            auto value = DesktopPrefsStore::Value::parse(text.constBegin(), text.constEnd());
            if (value.is_object()) {
                loaded.map = std::move(value);
            }
            return loaded;
        } catch (const nlohmann::json::exception &error) {
            loaded.error = QString::fromUtf8(error.what());
        }
    }
    loaded.movedAside = moveAside(path);
    loaded.moveFailed = loaded.movedAside.isEmpty();
    return loaded;
}

// Runs on a worker: temporary file, flush, rename, so a crash at any point
// leaves either the old file or the new one.
QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(content) != content.size() || !file.commit()) {
        return file.errorString();
    }
    return {};
}

bool isStorable(const DesktopPrefsStore::Value &value)
{
    return value.is_string() || value.is_boolean() || value.is_number_integer();
}

std::string keyOf(const QString &key)
{
    return key.toStdString();
}

} // namespace

DesktopPrefsStore::DesktopPrefsStore(AppPath &paths, DiagnosticLogService *log, MoveAside moveAside)
    : m_paths(paths)
    , m_log(log)
    , m_moveAside(moveAside ? std::move(moveAside) : MoveAside(moveAsideByRename))
{
}

void DesktopPrefsStore::report(const QString &line) const
{
    qWarning().noquote() << line;
    if (m_log) {
        model::Log entry = model::Log::app(line);
        entry.logLevel = model::LogLevel::warning;
        m_log->append(entry);
    }
}

QCoro::Task<> DesktopPrefsStore::ensureLoaded()
{
    // Runs in its caller's turn, so everyone who arrives during the first load
    // waits for that same load, behind the call that started it.
    if (m_map) {
        co_return;
    }
    const QString path = filePath();
    const std::weak_ptr<const bool> alive = m_alive;
    Loaded loaded = co_await async::runOnWorker(loadFile, path, m_moveAside);
    if (alive.expired()) {
        // The store went while its file was read on the worker.
        throw async::Cancelled();
    }
    if (!loaded.error.isEmpty()) {
        m_loadFailed = true;
        m_movedAside = loaded.movedAside;
        m_writeBlocked = loaded.moveFailed;
        report(u"DesktopPrefsStore load failed: " + loaded.error
            + (loaded.moveFailed ? u"; the file could not be moved aside and is left untouched"_qs
                                 : u"; the file was kept as " + loaded.movedAside));
    }
    m_map = std::move(loaded.map);
}

QCoro::Task<> DesktopPrefsStore::persist()
{
    const QByteArray snapshot
        = QByteArray::fromStdString(m_map->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    const std::shared_ptr<SerialChain> writes = m_writes;
    const std::weak_ptr<const bool> alive = m_alive;
    auto turn = co_await writes->lock();
    if (alive.expired()) {
        co_return;
    }
    if (m_writeBlocked) {
        report(QStringLiteral("DesktopPrefsStore write failed: the unreadable preference file is kept"));
        co_return;
    }
    QString error;
    try {
        error = co_await async::runOnWorker(writeFile, filePath(), snapshot);
    } catch (const PathError &failure) {
        error = QString::fromStdString(failure.what());
    }
    if (!error.isEmpty() && !alive.expired()) {
        report(u"DesktopPrefsStore write failed: " + error);
    }
}

QCoro::Task<std::optional<QString>> DesktopPrefsStore::getString(QString key)
{
    const auto turn = co_await m_calls.lock();
    co_await ensureLoaded();
    const auto it = m_map->find(keyOf(key));
    if (it == m_map->end() || !it->is_string()) {
        co_return std::nullopt;
    }
    co_return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<std::optional<bool>> DesktopPrefsStore::getBool(QString key)
{
    const auto turn = co_await m_calls.lock();
    co_await ensureLoaded();
    const auto it = m_map->find(keyOf(key));
    if (it == m_map->end() || !it->is_boolean()) {
        co_return std::nullopt;
    }
    co_return it->get<bool>();
}

QCoro::Task<> DesktopPrefsStore::setString(QString key, QString value)
{
    Entries entries;
    entries.emplace_back(std::move(key), Value(value.toStdString()));
    co_await setMany(std::move(entries));
}

QCoro::Task<> DesktopPrefsStore::setMany(Entries entries)
{
    if (entries.empty()) {
        co_return;
    }
    bool changed = false;
    {
        const auto turn = co_await m_calls.lock();
        co_await ensureLoaded();
        for (auto &[key, value] : entries) {
            const std::string name = keyOf(key);
            const auto it = m_map->find(name);
            if (value.is_null()) {
                if (it != m_map->end()) {
                    m_map->erase(it);
                    changed = true;
                }
            } else if (isStorable(value) && (it == m_map->end() || *it != value)) {
                (*m_map)[name] = std::move(value);
                changed = true;
            }
        }
    }
    if (changed) {
        co_await persist();
    } else {
        co_await earlierWrites();
    }
}

QCoro::Task<> DesktopPrefsStore::remove(QString key)
{
    QStringList keys(std::move(key));
    co_await removeMany(std::move(keys));
}

QCoro::Task<> DesktopPrefsStore::removeMany(QStringList keys)
{
    if (keys.isEmpty()) {
        co_return;
    }
    bool changed = false;
    {
        const auto turn = co_await m_calls.lock();
        co_await ensureLoaded();
        for (const QString &key : keys) {
            changed = m_map->erase(keyOf(key)) > 0 || changed;
        }
    }
    if (changed) {
        co_await persist();
    } else {
        co_await earlierWrites();
    }
}

QCoro::Task<> DesktopPrefsStore::clear()
{
    bool changed = false;
    {
        // Starts no load of its own, but one under way is an earlier call's:
        // the clear comes after it.
        const auto turn = co_await m_calls.lock();
        changed = !m_map || !m_map->empty();
        m_map = Value::object();
    }
    if (changed) {
        co_await persist();
    } else {
        co_await earlierWrites();
    }
}

QCoro::Task<> DesktopPrefsStore::earlierWrites()
{
    // A change that changes nothing has no write of its own, but the value it asked for may be
    // in an earlier write that has not ended: its caller (the exit, say) counts on it being on
    // disk once it completes.
    const std::shared_ptr<SerialChain> writes = m_writes;
    const auto turn = co_await writes->lock();
}

} // namespace vantrel::platform
