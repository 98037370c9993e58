#include "platform/store/SqliteDatabase.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "platform/runtime/Log.h"
#include "platform/store/DatabaseFile.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* IN_MEMORY = ":memory:";

}  // namespace

bool SqliteDatabase::Error::IsLock() const {
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

SqliteDatabase::Error SqliteDatabase::ErrorOf(int code) const {
    return Error{code, fmt::format("{} (code {})", m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code), code)};
}

SqliteDatabase::~SqliteDatabase() {
    for (sqlite3_stmt* statement : m_statements) sqlite3_finalize(statement);
    if (m_db) sqlite3_close_v2(m_db);
}

sqlite3_stmt* SqliteDatabase::Prepare(const char* sql, Result& error) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        error = ErrorOf(rc);
        return nullptr;
    }
    m_statements.push_back(statement);
    return statement;
}

SqliteDatabase::Result SqliteDatabase::Run(sqlite3_stmt* statement, std::string* first) {
    bool firstRow = true;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (first && firstRow) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            first->assign(text ? reinterpret_cast<const char*>(text) : "");
        }
        firstRow = false;
    }
    // Read the error before the reset: it returns the same code but may clear the message.
    Result error;
    if (rc != SQLITE_DONE) error = ErrorOf(rc);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return error;
}

SqliteDatabase::Result SqliteDatabase::Exec(const char* sql, std::string* first) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    if (rc != SQLITE_OK) return ErrorOf(rc);
    return Run(statement, first);
}

SqliteDatabase::Result SqliteDatabase::Transaction(const std::function<Result()>& write) {
    Result error = Run(m_begin);
    if (!error) error = write();
    if (!error) error = Run(m_commit);
    if (error && !sqlite3_get_autocommit(m_db)) Run(m_rollback);
    return error;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::Open(const fs::path& file, const Options& options, Logger& logger,
                                                     Error& error) {
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase());
    database->m_file = file;
    if (Result failed = database->Start(options, logger)) {
        error = *failed;
        return nullptr;
    }
    return database;
}

SqliteDatabase::Result SqliteDatabase::Start(const Options& options, Logger& logger) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (options.serialized ? SQLITE_OPEN_FULLMUTEX : 0);
    int rc = sqlite3_open_v2(m_file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) return ErrorOf(rc);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, options.busyTimeoutMs);

    // Until the file has proved sound, closing must neither checkpoint a write-ahead log into it
    // nor delete that log: a file that is moved aside is kept exactly as it was found.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // Reading checks first, so nothing is written to a file that turns out to be unusable.
    std::string check;
    if (Result error = Exec("PRAGMA quick_check", &check)) return error;
    if (check != "ok") return Error{SQLITE_CORRUPT, "integrity check failed: " + check};
    if (options.read)
        if (Result error = options.read(*this)) return error;

    std::string mode;
    if (Result error = Exec("PRAGMA journal_mode=WAL", &mode)) return error;
    if (mode != "wal" && m_file != IN_MEMORY)
        logger.Warning(fmt::format("{}: {} stays in journal mode \"{}\" instead of WAL", options.what, m_file.string(), mode));
    // In WAL mode NORMAL keeps every commit once the process dies (the log is written before
    // COMMIT returns); only a power cut may lose the last commits. FULL would add an fsync per commit.
    if (Result error = Exec("PRAGMA synchronous=NORMAL")) return error;

    Result error;
    m_begin = Prepare("BEGIN IMMEDIATE", error);
    if (!error) m_commit = Prepare("COMMIT", error);
    if (!error) m_rollback = Prepare("ROLLBACK", error);
    if (!error && options.setUp) error = options.setUp(*this);
    if (error) return error;

    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return std::nullopt;
}

SqliteDatabase::Opening SqliteDatabase::OpenOrReplace(const fs::path& file, const Options& options, Logger& logger) {
    Opening opening;
    opening.database = Open(file, options, logger, opening.error);
    if (opening.database) return opening;
    if (opening.error.IsLock()) {
        opening.kind = Opening::Kind::Locked;
        return opening;
    }
    if (file == IN_MEMORY || !DatabaseFile::Exists(file)) {
        opening.kind = Opening::Kind::CannotCreate;
        return opening;
    }
    if (!DatabaseFile::MoveAside(file, opening.aside, opening.failure)) {
        opening.kind = Opening::Kind::CannotMoveAside;
        return opening;
    }
    Error again;
    opening.database = Open(file, options, logger, again);
    if (opening.database) {
        opening.kind = Opening::Kind::Replaced;
    } else {
        opening.kind = Opening::Kind::FreshFailed;
        opening.failure = again.message;
    }
    return opening;
}

}  // namespace Engine
