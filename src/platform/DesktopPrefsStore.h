#pragma once

#include "platform/AppPath.h"
#include "platform/SerialChain.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::platform {

class DiagnosticLogService;

// The key-value preference store, kept in memory and on disk as one compact
// JSON object in shared_preferences.json. The file is read once; every change
// rewrites it whole and atomically, one write at a time, in the order of the
// changes, each with the map as it stood when the change was made.
//
// Calls take effect one after another in the order they were made, however
// long the first load takes: a read answers the store as every earlier call
// left it, and no later one. So a clear that comes while the first load is
// under way empties what the load read (the old keys never come back), a
// read asked before the clear answers from the file and one asked after it
// finds nothing; and the clear writes only once the load is done with the
// file, so it never writes a file that is still being read or moved aside.
class DesktopPrefsStore final {
public:
    using Value = nlohmann::ordered_json;
    // Applied in this order; a null value removes its key.
    using Entries = std::vector<std::pair<QString, Value>>;

    // Moves an unreadable preference file aside and answers where it went,
    // or the empty text when it could not. Tests hand in one that fails.
    using MoveAside = std::function<QString(const QString &path)>;

    DesktopPrefsStore(AppPath &paths, DiagnosticLogService *log, MoveAside moveAside = {});
    DesktopPrefsStore(const DesktopPrefsStore &) = delete;
    DesktopPrefsStore &operator=(const DesktopPrefsStore &) = delete;

    // Absent keys and values of another type read as nothing. Throw PathError
    // when the data directory cannot be made during the first load.
    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<bool>> getBool(QString key);

    // Complete once their own write has ended; a write that fails is reported
    // and the change stays in memory for the next write.
    QCoro::Task<> setString(QString key, QString value);
    // Texts, booleans and integers are stored; reals, lists and maps skipped.
    QCoro::Task<> setMany(Entries entries);
    QCoro::Task<> remove(QString key);
    QCoro::Task<> removeMany(QStringList keys);
    // Empties the store without reading the file first.
    QCoro::Task<> clear();

    // The preference file; throws PathError.
    QString filePath() const { return m_paths.sharedPreferencesPath(); }

    // Where a preference file that could not be read was moved at load, so
    // that start-up can warn and keep its hands off what the lost file owned.
    // Empty when the load was clean.
    QString movedAsidePath() const { return m_movedAside; }
    // The preference file existed but could not be read, whether or not it
    // could be moved aside.
    bool loadFailed() const { return m_loadFailed; }

private:
    QCoro::Task<> ensureLoaded();
    QCoro::Task<> persist();
    QCoro::Task<> earlierWrites();
    void report(const QString &line) const;

    AppPath &m_paths;
    DiagnosticLogService *m_log;
    std::optional<Value> m_map;
    MoveAside m_moveAside;
    QString m_movedAside;
    bool m_loadFailed = false;
    // Set when an unreadable file could not be moved aside: writing would
    // destroy it, so the store then keeps its changes in memory only.
    bool m_writeBlocked = false;
    // Every call takes its turn here, in call order, for as long as it reads
    // or changes the map (the first load included), but not while its write
    // runs: reads never wait on the disk once the file has been read.
    SerialChain m_calls;
    // Shared with the write in flight, which may end after the store is gone (a save started
    // just before the exit): its turn must still find the chain, and it must not touch the store.
    std::shared_ptr<SerialChain> m_writes = std::make_shared<SerialChain>();
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace vantrel::platform
