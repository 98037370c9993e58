/*
 * Loads the settings table into a cache when the store opens, answers reads from it, and writes
 * changed keys back in one transaction. Opening has three outcomes: a usable connection, a fresh
 * file after the old one was moved aside, or no connection, in which case the store works from the
 * cache alone. Pending keys carry no values; a flush looks each one up in the cache to choose
 * between writing and deleting. SQLite failures travel as optional error values, where an empty
 * one means success.
 */
#include "platform/store/SqliteStore.h"

#include <climits>
#include <fmt/format.h>
#include <optional>
#include <sqlite3.h>
#include <system_error>

#include "platform/runtime/Log.h"
#include "platform/store/DatabaseFile.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct SqliteError {
    int code = SQLITE_OK;
    std::string message;

    // Extended result codes keep the primary code in the low byte. SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, which is SQLITE_BUSY.
    bool IsLock() const {
        int primary = code & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }
};

// The text is copied at once because the next call on the connection may replace it. Without a
// connection the generic text for the code is used.
SqliteError ErrorOf(sqlite3* db, int code) {
    return SqliteError{code, fmt::format("{} (code {})", db ? sqlite3_errmsg(db) : sqlite3_errstr(code), code)};
}

// Runs a statement to its end. The first column of the first row, when there is one, goes to FIRST.
std::optional<SqliteError> Run(sqlite3* db, sqlite3_stmt* statement, std::string* first = nullptr) {
    bool firstRow = true;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (first && firstRow) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // SQLite's pointer is good only until the next step, hence the copy. A NULL column
            // becomes empty text, and with no row at all FIRST keeps its old value.
            first->assign(text ? reinterpret_cast<const char*>(text) : "");
        }
        firstRow = false;
    }
    // Read the error before reset: reset returns the same code but may clear the message.
    std::optional<SqliteError> error;
    if (rc != SQLITE_DONE) error = ErrorOf(db, rc);
    sqlite3_reset(statement);
    // Flush binds pointers to strings it does not own; clearing them keeps a reused statement from
    // holding on to memory that may be gone by then.
    sqlite3_clear_bindings(statement);
    return error;
}

std::optional<SqliteError> Prepare(sqlite3* db, const char* sql, Statement& out) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    // Ownership is taken before the code is checked; on failure SQLite sets the pointer to null,
    // so OUT ends up empty.
    out.reset(statement);
    if (rc != SQLITE_OK) return ErrorOf(db, rc);
    return std::nullopt;
}

std::optional<SqliteError> RunSql(sqlite3* db, const char* sql, std::string* first = nullptr) {
    Statement statement;
    if (auto error = Prepare(db, sql, statement)) return error;
    return Run(db, statement.get(), first);
}

}  // namespace

// One connection with the statements a flush reuses. It is built complete by Open or thrown away,
// so a store that holds one can rely on all six statements.
struct SqliteStore::Database {
    sqlite3* db = nullptr;
    Statement upsert, erase, clear, begin, commit, rollback;

    ~Database() {
        // Statements are finalized before the connection closes. sqlite3_close_v2 would otherwise
        // put off the real close until the last one is gone, and the file has to be released
        // before it can be renamed.
        upsert.reset();
        erase.reset();
        clear.reset();
        begin.reset();
        commit.reset();
        rollback.reset();
        if (db) sqlite3_close_v2(db);
    }

    std::optional<SqliteError> Open(const fs::path& file, Logger& logger, SettingsEntries& entries);
    std::optional<SqliteError> Load(const fs::path& file, Logger& logger, SettingsEntries& entries);
};

// Checks and reads the file first, then switches the journal mode, creates the table and prepares
// the statements. An error at any step returns at once, and the destructor releases what was
// opened so far.
std::optional<SqliteError> SqliteStore::Database::Open(const fs::path& file, Logger& logger,
                                                       SettingsEntries& entries) {
    // SQLite usually hands back a connection even when opening fails; it is kept in db so that its
    // message can be read and the destructor closes it.
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return ErrorOf(db, rc);
    sqlite3_extended_result_codes(db, 1);
    // Set before the first query, so that the check below also waits for a lock.
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);

    // Until the file has proved sound, closing must neither checkpoint a write-ahead log into it
    // nor delete that log: a file that is moved aside is kept exactly as it was found.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // Reading checks first, so nothing is written to a file that turns out to be unusable.
    std::string check;
    if (auto error = RunSql(db, "PRAGMA quick_check", &check)) return error;
    // A sound file gives the single row "ok"; otherwise the first row describes a problem. It is
    // reported as SQLITE_CORRUPT, which is not a lock code, so the caller goes on to move the file
    // aside.
    if (check != "ok") return SqliteError{SQLITE_CORRUPT, "integrity check failed: " + check};
    std::string tables;
    if (auto error = RunSql(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'settings'", &tables))
        return error;
    // The count is "0" for a file just created, and then there is nothing to load.
    if (tables != "0") {
        if (auto error = Load(file, logger, entries)) return error;
    }

    std::string mode;
    if (auto error = RunSql(db, "PRAGMA journal_mode=WAL", &mode)) return error;
    if (mode != "wal")
        logger.Warning(fmt::format("Settings store: {} stays in journal mode \"{}\" instead of WAL", file.string(), mode));
    // In WAL mode NORMAL keeps every commit once the process dies (the log is written before
    // COMMIT returns); only a power cut may lose the last commits. FULL would add an fsync per flush.
    if (auto error = RunSql(db, "PRAGMA synchronous=NORMAL")) return error;

    // In a STRICT table an ANY column keeps each value as it was bound: the text "12" stays text.
    // Without STRICT it would be turned into the integer 12 and later read as the other kind.
    if (auto error = RunSql(db,
            "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) "
            "STRICT, WITHOUT ROWID"))
        return error;

    if (auto error = Prepare(db,
            "INSERT INTO settings (key, value) VALUES (?1, ?2) "
            "ON CONFLICT (key) DO UPDATE SET value = excluded.value", upsert))
        return error;
    if (auto error = Prepare(db, "DELETE FROM settings WHERE key = ?1", erase)) return error;
    if (auto error = Prepare(db, "DELETE FROM settings", clear)) return error;
    // IMMEDIATE takes the write lock at the start, so a flush waits for another writer before it
    // has changed anything rather than halfway through.
    if (auto error = Prepare(db, "BEGIN IMMEDIATE", begin)) return error;
    if (auto error = Prepare(db, "COMMIT", commit)) return error;
    if (auto error = Prepare(db, "ROLLBACK", rollback)) return error;

    // Reached only when every step worked, so a connection dropped after an earlier error closes
    // without touching the log.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return std::nullopt;
}

std::optional<SqliteError> SqliteStore::Database::Load(const fs::path& file, Logger& logger,
                                                       SettingsEntries& entries) {
    Statement select;
    if (auto error = Prepare(db, "SELECT key, value FROM settings", select)) return error;
    int skipped = 0;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        // The length is asked for after the text, so it counts the bytes of the UTF-8 form just
        // fetched. Passing it along keeps text that contains zero bytes whole.
        std::string_view key(keyText ? keyText : "", size_t(sqlite3_column_bytes(select.get(), 0)));
        switch (sqlite3_column_type(select.get(), 1)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 number = sqlite3_column_int64(select.get(), 1);
                // SQLite integers have 64 bits. A value such as 3000000000 is above INT_MAX
                // (2147483647) and is skipped rather than cut down to a different number.
                if (number < INT_MIN || number > INT_MAX) {
                    ++skipped;
                    break;
                }
                entries.SetInt(key, int(number));
                break;
            }
            case SQLITE_TEXT: {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
                entries.SetString(key, std::string_view(text ? text : "", size_t(sqlite3_column_bytes(select.get(), 1))));
                break;
            }
            default: ++skipped; break;
        }
    }
    if (rc != SQLITE_DONE) {
        // A read that broke off leaves no partial set of entries behind.
        entries.Clear();
        return ErrorOf(db, rc);
    }
    // Entries of another kind were written by something else; they are left in the file untouched.
    if (skipped > 0)
        logger.Warning(fmt::format("Settings store: ignored {} entries of {} that are neither an integer nor a text",
                                   skipped, file.string()));
    return std::nullopt;
}

// The logger is held by reference and used again by the flush in the destructor, so it must
// outlive the store.
SqliteStore::SqliteStore(fs::path directory, Logger& logger)
    : m_logger(logger), m_directory(std::move(directory)) {
    if (!m_directory.empty()) m_file = m_directory / FILE_NAME;
    Open();
}

// The members are still alive here, so the connection can be used. If this flush fails, the
// pending changes are lost with the object.
SqliteStore::~SqliteStore() { TryFlush(); }

// Each early return leaves m_db null, which is how the other methods know that there is no
// database.
void SqliteStore::Open() {
    if (m_directory.empty()) {
        m_logger.Error("Settings store: no data directory (neither XDG_DATA_HOME nor a home directory is set); "
                       "settings will not be kept");
        return;
    }
    std::error_code ec;
    fs::create_directories(m_directory, ec);
    // The error code is tested, not the result, because create_directories also returns false when
    // the directory already exists.
    if (ec) {
        m_logger.Error(fmt::format("Settings store: cannot create the data directory {} ({}); settings will not be kept",
                                   m_directory.string(), ec.message()));
        return;
    }

    auto database = std::make_unique<Database>();
    auto error = database->Open(m_file, m_logger, m_cache);
    if (!error) {
        m_db = std::move(database);
        return;
    }
    // Closes the file before anything below may rename it.
    database.reset();
    m_cache.Clear();  // entries read before the failure belong to a file this store does not use
    // A lock says nothing about the content. Moving the file aside would pull it away from the
    // process that is using it.
    if (error->IsLock()) {
        m_logger.Error(fmt::format("Settings store: {} is locked by another process ({}); settings will not be kept "
                                   "this run", m_file.string(), error->message));
        return;
    }
    // With no file at the path, the failure was in creating it, and there is nothing to move
    // aside.
    if (!DatabaseFile::Exists(m_file)) {
        m_logger.Error(fmt::format("Settings store: cannot create {} ({}); settings will not be kept",
                                   m_file.string(), error->message));
        return;
    }

    fs::path aside;
    std::string failure;
    if (!DatabaseFile::MoveAside(m_file, aside, failure)) {
        m_logger.Error(fmt::format("Settings store: {} is unreadable or corrupt ({}) and could not be moved aside ({}); "
                                   "settings will not be kept this run", m_file.string(), error->message, failure));
        return;
    }
    m_logger.Error(fmt::format("Settings store: {} is unreadable or corrupt ({}); moved it aside to {} and started "
                               "a fresh store", m_file.string(), error->message, aside.string()));

    database = std::make_unique<Database>();
    // Tried once only: a failure on a fresh file points to the location rather than the old
    // content.
    if (auto again = database->Open(m_file, m_logger, m_cache)) {
        m_logger.Error(fmt::format("Settings store: cannot create a fresh {} ({}); settings will not be kept",
                                   m_file.string(), again->message));
        return;
    }
    m_db = std::move(database);
}

int SqliteStore::GetInt(std::string_view key, int defaultValue) { return m_cache.GetInt(key, defaultValue); }

std::string SqliteStore::GetString(std::string_view key, std::string_view defaultValue) {
    return m_cache.GetString(key, defaultValue);
}

bool SqliteStore::HasKey(std::string_view key) { return m_cache.Has(key); }

void SqliteStore::MarkPending(std::string_view key) {
    // Looking first avoids building a string for a key that is already pending.
    if (m_pending.find(key) == m_pending.end()) m_pending.emplace(key);
}

void SqliteStore::SetInt(std::string_view key, int value) {
    m_cache.SetInt(key, value);
    MarkPending(key);
}

void SqliteStore::SetString(std::string_view key, std::string_view value) {
    m_cache.SetString(key, value);
    MarkPending(key);
}

void SqliteStore::DeleteKey(std::string_view key) {
    // A key absent from the cache needs no delete. One that was set and deleted between two
    // flushes stays pending, and its delete simply matches no row.
    if (m_cache.Erase(key)) MarkPending(key);
}

void SqliteStore::DeleteAll() {
    m_cache.Clear();
    // Clearing the table covers the earlier changes. Keys set afterwards are pending again and are
    // written after the clear: DeleteAll, then SetInt("a", 1), leaves just "a".
    m_pending.clear();
    m_clearPending = true;
}

void SqliteStore::Flush() { TryFlush(); }

bool SqliteStore::TryFlush() {
    if (m_pending.empty() && !m_clearPending) return true;
    // The changes stay pending in memory for the life of the store, and nothing is logged on each
    // attempt.
    if (!m_db) return false;
    sqlite3* db = m_db->db;

    // Any failing step leaves the lambda with its error, so the rollback below is in one place.
    auto write = [&]() -> std::optional<SqliteError> {
        if (auto error = Run(db, m_db->begin.get())) return error;
        if (m_clearPending) {
            if (auto error = Run(db, m_db->clear.get())) return error;
        }
        for (const std::string& key : m_pending) {
            // The cache decides at flush time: three SetInt calls on one key make one upsert with
            // the last value, and a key no longer cached becomes a delete.
            const SettingsValue* value = m_cache.Find(key);
            sqlite3_stmt* statement = value ? m_db->upsert.get() : m_db->erase.get();
            // SQLITE_STATIC makes SQLite use the bytes without copying them. The key and the
            // cached text stay unchanged until Run has finished and cleared the bindings.
            sqlite3_bind_text(statement, 1, key.data(), int(key.size()), SQLITE_STATIC);
            if (value) {
                if (const int* number = std::get_if<int>(value))
                    sqlite3_bind_int(statement, 2, *number);
                else {
                    const std::string& text = std::get<std::string>(*value);
                    sqlite3_bind_text(statement, 2, text.data(), int(text.size()), SQLITE_STATIC);
                }
            }
            if (auto error = Run(db, statement)) return error;
        }
        return Run(db, m_db->commit.get());
    };

    if (auto error = write()) {
        // Autocommit is on when no transaction is open, because BEGIN failed or SQLite has already
        // rolled back; a ROLLBACK would then be an error itself.
        if (!sqlite3_get_autocommit(db)) Run(db, m_db->rollback.get());
        m_logger.Error(fmt::format("Settings store: could not write {} changes to {} ({}); they stay pending",
                                   PendingCount(), m_file.string(), error->message));
        return false;
    }
    // Forgotten only after COMMIT succeeded, so a failed flush can be repeated in full.
    m_pending.clear();
    m_clearPending = false;
    return true;
}

}  // namespace Engine
