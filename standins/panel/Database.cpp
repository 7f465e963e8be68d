/*
 * Runs SQL on one SQLite connection and reports failures as DatabaseError. query hands out a
 * cached statement for each SQL text; the caller binds values, steps to a row and reads its
 * columns before stepping on. Since the same text gives the same statement, a second bind ends a
 * read still running on it. Transaction groups writes and rolls them back if its scope ends before
 * commit.
 */
#include "Database.h"

#include <sqlite3.h>

namespace vantrel::panel {

Statement::Statement(sqlite3 *db, sqlite3_stmt *statement)
    : m_db(db)
    , m_statement(statement)
{
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::fail(const char *what) const
{
    throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(m_db));
}

// The reset comes first because SQLite refuses to bind on a statement in mid-run. It keeps old
// bindings, so they are cleared separately, or a parameter left unbound would reuse the last
// call's value.
void Statement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void Statement::bindOne(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        fail("bind");
    }
}

void Statement::bindOne(int index, double value)
{
    if (sqlite3_bind_double(m_statement, index, value) != SQLITE_OK) {
        fail("bind");
    }
}

void Statement::bindOne(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need only live for this call.
    if (sqlite3_bind_text64(m_statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK) {
        fail("bind");
    }
}

void Statement::bindOne(int index, std::nullptr_t)
{
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK) {
        fail("bind");
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The message is copied first, as later SQLite calls may replace it.
    const std::string message = sqlite3_errmsg(m_db);
    sqlite3_reset(m_statement);
    throw DatabaseError("step: " + message);
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::int64_t> Statement::nullableInteger(int column) const
{
    if (isNull(column)) {
        return std::nullopt;
    }
    return integer(column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::string Statement::text(int column) const
{
    // The text call comes before the byte count because it may convert the value, and the count
    // must match the converted form. NULL comes back as an empty string.
    const auto *data = sqlite3_column_text(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? std::string(reinterpret_cast<const char *>(data), static_cast<std::size_t>(size))
                : std::string();
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

Json Statement::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return integer(column);
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_NULL:
        return nullptr;
    default:
        return text(column);
    }
}

Json Statement::row() const
{
    Json object = Json::object();
    const int count = sqlite3_column_count(m_statement);
    for (int i = 0; i < count; ++i) {
        object[sqlite3_column_name(m_statement, i)] = value(i);
    }
    return object;
}

Json Statement::rows()
{
    Json all = Json::array();
    while (step()) {
        all.push_back(row());
    }
    return all;
}

Database::Database(const std::string &path)
{
    // NOMUTEX drops SQLite's own locking of the connection, so two threads must not use it at
    // once.
    if (sqlite3_open_v2(
            path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails; its message is copied before the
        // handle is closed.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    // The write-ahead log keeps every committed write across a killed process;
    // NORMAL syncing loses nothing to a process crash, only to a power cut.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    sqlite3_busy_timeout(m_db, 5000);
}

Database::~Database()
{
    // Statements must be finalized first, or sqlite3_close refuses and leaves the connection open.
    m_statements.clear();
    sqlite3_close(m_db);
}

void Database::exec(std::string_view sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

Statement &Database::query(const std::string &sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK) {
            throw DatabaseError(std::string("prepare: ") + sqlite3_errmsg(m_db) + " in " + sql);
        }
        // Held by pointer, statements stay in place when the map grows, so references given out
        // earlier remain valid.
        found = m_statements.emplace(sql, std::make_unique<Statement>(m_db, statement)).first;
    }
    return *found->second;
}

void Database::resetAll()
{
    for (auto &entry : m_statements) {
        entry.second->reset();
    }
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Database::Transaction::Transaction(Database &db)
    : m_db(db)
{
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at a
    // later write. BEGIN does not nest, so a second Transaction on the same database throws.
    m_db.exec("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const DatabaseError &) {
            // Nothing more can be done; the write is lost either way.
        }
    }
}

void Database::Transaction::commit()
{
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeds; if that throws, the destructor still tries to roll back.
    m_done = true;
}

} // namespace vantrel::panel
