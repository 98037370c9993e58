#pragma once
// One SQLite database file as the game's stores keep one (the settings store, the analytics
// outbox): opened read-write with extended result codes and a busy timeout, checked before
// anything is written to it, then switched to WAL with synchronous=NORMAL, with statements
// prepared once that live as long as the connection. A file that fails to open or check is
// moved aside, never deleted, and a fresh one takes its place; the store that asked says so in
// its own words, from the outcome it gets back.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

class Logger;

class SqliteDatabase {
public:
    struct Error {
        int code = 0;
        std::string message;  // SQLite's text and its code
        // Another connection holds the file: the file itself may be sound.
        bool IsLock() const;
    };
    using Result = std::optional<Error>;  // nothing: it went well

    struct Options {
        const char* what = "Database";  // how warnings name the store ("Settings store")
        int busyTimeoutMs = 1000;       // how long an operation waits for another process's lock
        bool serialized = false;        // several threads share the connection
        // Runs once the file has passed its check, before anything is written to it (the
        // settings store reads its entries here).
        std::function<Result(SqliteDatabase&)> read;
        // Runs in WAL mode: create tables, prepare statements.
        std::function<Result(SqliteDatabase&)> setUp;
    };

    // What became of the file when a store opened it.
    struct Opening {
        enum class Kind {
            Opened,           // the file as it was, or a new one
            Replaced,         // the file was unusable: moved aside to `aside`, a fresh one made
            Locked,           // another process holds it; nothing was touched
            CannotCreate,     // there was no file and none could be made
            CannotMoveAside,  // unusable, and it could not be moved out of the way
            FreshFailed,      // moved aside, and the fresh file failed too
        };
        Kind kind = Kind::Opened;
        std::unique_ptr<SqliteDatabase> database;  // null unless Opened or Replaced
        Error error;                               // why the (first) file was refused
        std::filesystem::path aside;               // Replaced, FreshFailed: the old file's new name
        std::string failure;                       // CannotMoveAside: why the rename failed;
                                                   // FreshFailed: why the fresh file failed
    };

    // Opens FILE (":memory:" for a database in memory), moving an unusable file aside and
    // starting a fresh one. The options' hooks run at each attempt.
    static Opening OpenOrReplace(const std::filesystem::path& file, const Options& options, Logger& logger);
    // One attempt at FILE, nothing moved.
    static std::unique_ptr<SqliteDatabase> Open(const std::filesystem::path& file, const Options& options,
                                                Logger& logger, Error& error);

    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // A statement the connection keeps until it closes. Null when the SQL did not prepare.
    sqlite3_stmt* Prepare(const char* sql, Result& error);
    // Runs a prepared statement to its end, then resets it and clears its bindings. The first
    // column of the first row, when there is one, goes to FIRST.
    Result Run(sqlite3_stmt* statement, std::string* first = nullptr);
    // Prepares, runs and forgets one statement.
    Result Exec(const char* sql, std::string* first = nullptr);
    // Runs WRITE between BEGIN IMMEDIATE and COMMIT; a failure rolls back.
    Result Transaction(const std::function<Result()>& write);

    Error ErrorOf(int code) const;
    sqlite3* Handle() const { return m_db; }
    const std::filesystem::path& File() const { return m_file; }

private:
    SqliteDatabase() = default;
    Result Start(const Options& options, Logger& logger);

    sqlite3* m_db = nullptr;
    std::filesystem::path m_file;
    std::vector<sqlite3_stmt*> m_statements;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_rollback = nullptr;
};

}  // namespace Engine
