#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace vantrel::panel {

using Json = nlohmann::ordered_json;

class DatabaseError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement. Values are only ever bound, never spliced into the
// SQL text, so nothing a request carries can change what a statement does.
class Statement final {
public:
    Statement(sqlite3 *db, sqlite3_stmt *statement);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds the arguments to ?1, ?2, ... after resetting the statement.
    template <typename... Args> Statement &bind(const Args &...args)
    {
        reset();
        int index = 0;
        (bindOne(++index, args), ...);
        return *this;
    }
    // One row ahead; false once the statement is done.
    bool step();
    void reset();
    // Runs a statement that returns no rows.
    void run() { step(); }

    std::int64_t integer(int column) const;
    std::optional<std::int64_t> nullableInteger(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;
    // The current row as an object keyed by column names, each value in its
    // stored kind (null, integer, real or text).
    Json row() const;
    // Every remaining row, as `row` gives them.
    Json rows();
    Json value(int column) const;

private:
    void bindOne(int index, std::int64_t value);
    void bindOne(int index, int value) { bindOne(index, static_cast<std::int64_t>(value)); }
    void bindOne(int index, double value);
    void bindOne(int index, std::string_view value);
    void bindOne(int index, const std::string &value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, const char *value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, std::nullptr_t);
    template <typename T> void bindOne(int index, const std::optional<T> &value)
    {
        if (value) {
            bindOne(index, *value);
        } else {
            bindOne(index, nullptr);
        }
    }
    void fail(const char *what) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
};

class Database final {
public:
    explicit Database(const std::string &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void exec(std::string_view sql);
    // A statement prepared once and kept for the life of the database.
    Statement &query(const std::string &sql);
    // Ends every statement left part-way, so no read stays open between
    // requests and the log can be checkpointed.
    void resetAll();
    std::int64_t lastInsertId() const;
    int changes() const;

    // Everything inside one write is committed together or not at all.
    class Transaction final {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        Database &m_db;
        bool m_done = false;
    };

private:
    sqlite3 *m_db = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> m_statements;
};

} // namespace vantrel::panel
