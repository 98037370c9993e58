#include "platform/store/SqliteStore.h"

#include <climits>
#include <fmt/format.h>
#include <sqlite3.h>
#include <system_error>

#include "platform/runtime/Log.h"
#include "platform/store/SqliteDatabase.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

using Result = SqliteDatabase::Result;

// The entries of an existing settings table.
Result LoadEntries(SqliteDatabase& database, const fs::path& file, Logger& logger, SettingsEntries& entries) {
    std::string tables;
    if (Result error = database.Exec(
            "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'settings'", &tables))
        return error;
    if (tables == "0") return std::nullopt;
    Result error;
    sqlite3_stmt* select = database.Prepare("SELECT key, value FROM settings", error);
    if (error) return error;
    int skipped = 0;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        std::string_view key(keyText ? keyText : "", size_t(sqlite3_column_bytes(select, 0)));
        switch (sqlite3_column_type(select, 1)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 number = sqlite3_column_int64(select, 1);
                if (number < INT_MIN || number > INT_MAX) {
                    ++skipped;
                    break;
                }
                entries.SetInt(key, int(number));
                break;
            }
            case SQLITE_TEXT: {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
                entries.SetString(key, std::string_view(text ? text : "", size_t(sqlite3_column_bytes(select, 1))));
                break;
            }
            default: ++skipped; break;
        }
    }
    if (rc != SQLITE_DONE) {
        entries.Clear();
        return database.ErrorOf(rc);
    }
    sqlite3_reset(select);
    // Entries of another kind were written by something else; they are left in the file untouched.
    if (skipped > 0)
        logger.Warning(fmt::format("Settings store: ignored {} entries of {} that are neither an integer nor a text",
                                   skipped, file.string()));
    return std::nullopt;
}

}  // namespace

struct SqliteStore::Statements {
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_stmt* clear = nullptr;

    Result Prepare(SqliteDatabase& database) {
        Result error;
        if (Result e = database.Exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, "
                                     "value ANY NOT NULL) STRICT, WITHOUT ROWID"))
            return e;
        upsert = database.Prepare("INSERT INTO settings (key, value) VALUES (?1, ?2) "
                                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value", error);
        if (!error) erase = database.Prepare("DELETE FROM settings WHERE key = ?1", error);
        if (!error) clear = database.Prepare("DELETE FROM settings", error);
        return error;
    }
};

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

void SqliteStore::Open() {
    if (m_directory.empty()) {
        m_logger.Error("Settings store: no data directory (neither XDG_DATA_HOME nor a home directory is set); "
                       "settings will not be kept");
        return;
    }
    std::error_code ec;
    fs::create_directories(m_directory, ec);
    if (ec) {
        m_logger.Error(fmt::format("Settings store: cannot create the data directory {} ({}); settings will not be kept",
                                   m_directory.string(), ec.message()));
        return;
    }

    SqliteDatabase::Options options;
    options.what = "Settings store";
    options.busyTimeoutMs = BUSY_TIMEOUT_MS;
    options.read = [this](SqliteDatabase& database) {
        Result error = LoadEntries(database, m_file, m_logger, m_cache);
        // Entries read before a failure belong to a file this store does not use.
        if (error) m_cache.Clear();
        return error;
    };
    auto statements = std::make_unique<Statements>();
    options.setUp = [&statements](SqliteDatabase& database) { return statements->Prepare(database); };

    using Kind = SqliteDatabase::Opening::Kind;
    SqliteDatabase::Opening opened = SqliteDatabase::OpenOrReplace(m_file, options, m_logger);
    const std::string& why = opened.error.message;
    switch (opened.kind) {
        case Kind::Opened: break;
        case Kind::Replaced:
        case Kind::FreshFailed:
            m_logger.Error(fmt::format("Settings store: {} is unreadable or corrupt ({}); moved it aside to {} and "
                                       "started a fresh store", m_file.string(), why, opened.aside.string()));
            if (opened.kind == Kind::FreshFailed)
                m_logger.Error(fmt::format("Settings store: cannot create a fresh {} ({}); settings will not be kept",
                                           m_file.string(), opened.failure));
            break;
        case Kind::Locked:
            m_logger.Error(fmt::format("Settings store: {} is locked by another process ({}); settings will not be "
                                       "kept this run", m_file.string(), why));
            break;
        case Kind::CannotCreate:
            m_logger.Error(fmt::format("Settings store: cannot create {} ({}); settings will not be kept",
                                       m_file.string(), why));
            break;
        case Kind::CannotMoveAside:
            m_logger.Error(fmt::format("Settings store: {} is unreadable or corrupt ({}) and could not be moved aside "
                                       "({}); settings will not be kept this run", m_file.string(), why, opened.failure));
            break;
    }
    if (!opened.database) return;
    m_db = std::move(opened.database);
    m_statements = std::move(statements);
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
    if (!m_db) return false;
    auto write = [&]() -> Result {
        if (m_clearPending)
            if (Result error = m_db->Run(m_statements->clear)) return error;
        for (const std::string& key : m_pending) {
            const SettingsValue* value = m_cache.Find(key);
            sqlite3_stmt* statement = value ? m_statements->upsert : m_statements->erase;
            sqlite3_bind_text(statement, 1, key.data(), int(key.size()), SQLITE_STATIC);
            if (value) {
                if (const int* number = std::get_if<int>(value))
                    sqlite3_bind_int(statement, 2, *number);
                else {
                    const std::string& text = std::get<std::string>(*value);
                    sqlite3_bind_text(statement, 2, text.data(), int(text.size()), SQLITE_STATIC);
                }
            }
            if (Result error = m_db->Run(statement)) return error;
        }
        return std::nullopt;
    };

    if (Result error = m_db->Transaction(write)) {
        m_logger.Error(fmt::format("Settings store: could not write {} changes to {} ({}); they stay pending",
                                   PendingCount(), m_file.string(), error->message));
        return false;
    }
    m_pending.clear();
    m_clearPending = false;
    return true;
}

}  // namespace Engine
