#include "platform/sdk/AnalyticsOutbox.h"

#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <sqlite3.h>

#include "platform/runtime/Log.h"
#include "platform/store/SqliteDatabase.h"

namespace Engine {

namespace fs = std::filesystem;

using Result = SqliteDatabase::Result;

struct AnalyticsOutbox::Statements {
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* oldest = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_stmt* sizes = nullptr;
    sqlite3_stmt* dropUpTo = nullptr;
    int64_t count = 0;  // what the file held when it opened
    int64_t bytes = 0;

    Result Prepare(SqliteDatabase& database) {
        if (Result e = database.Exec("CREATE TABLE IF NOT EXISTS outbox ("
                                     "id INTEGER PRIMARY KEY AUTOINCREMENT, record TEXT NOT NULL) STRICT"))
            return e;
        std::string countText, bytesText;
        if (Result e = database.Exec("SELECT count(*) FROM outbox", &countText)) return e;
        if (Result e = database.Exec("SELECT total(length(CAST(record AS BLOB))) FROM outbox", &bytesText)) return e;
        count = std::stoll(countText);
        bytes = int64_t(std::stod(bytesText));
        Result error;
        insert = database.Prepare("INSERT INTO outbox (record) VALUES (?1)", error);
        if (!error) oldest = database.Prepare("SELECT id, record FROM outbox ORDER BY id LIMIT ?1", error);
        if (!error)
            erase = database.Prepare("DELETE FROM outbox WHERE id = ?1 RETURNING length(CAST(record AS BLOB))", error);
        if (!error) sizes = database.Prepare("SELECT id, length(CAST(record AS BLOB)) FROM outbox ORDER BY id", error);
        if (!error) dropUpTo = database.Prepare("DELETE FROM outbox WHERE id <= ?1", error);
        return error;
    }
};

AnalyticsOutbox::AnalyticsOutbox(fs::path file, Logger& log, int64_t maxRecords, int64_t maxBytes)
    : m_log(log), m_file(std::move(file)), m_maxRecords(std::max<int64_t>(1, maxRecords)),
      m_maxBytes(std::max<int64_t>(1, maxBytes)) {
    std::string failure;
    if (!m_file.empty()) {
        std::error_code ec;
        fs::create_directories(m_file.parent_path(), ec);
        m_persistent = OpenFile(m_file, failure);
        if (!m_persistent)
            m_log.Error(fmt::format("Analytics outbox: cannot use {} ({}); events wait in memory and will not survive "
                                    "the end of this run", m_file.string(), failure));
    }
    if (!m_persistent && !OpenFile(":memory:", failure))
        m_log.Error("Analytics outbox: no outbox at all (" + failure + "); events cannot be kept");
    std::lock_guard lock(m_mutex);
    if (m_db) {
        m_droppedAtOpen = TrimLocked();
    }
}

AnalyticsOutbox::~AnalyticsOutbox() = default;

bool AnalyticsOutbox::OpenFile(const fs::path& file, std::string& failure) {
    auto statements = std::make_unique<Statements>();
    SqliteDatabase::Options options;
    options.what = "Analytics outbox";
    options.serialized = true;  // the SDK's writer and uploader threads share it
    options.setUp = [&statements](SqliteDatabase& database) { return statements->Prepare(database); };
    SqliteDatabase::Opening opened = SqliteDatabase::OpenOrReplace(file, options, m_log);

    using Kind = SqliteDatabase::Opening::Kind;
    const std::string& why = opened.error.message;
    switch (opened.kind) {
        case Kind::Opened: break;
        case Kind::Replaced:
        case Kind::FreshFailed:
            m_log.Error(fmt::format("Analytics outbox: {} is unreadable ({}); moved it aside to {} and started a fresh "
                                    "outbox", file.string(), why, opened.aside.string()));
            break;
        case Kind::CannotMoveAside:
            m_log.Error(fmt::format("Analytics outbox: {} is unreadable ({}) and could not be moved aside ({})",
                                    file.string(), why, opened.failure));
            break;
        case Kind::Locked:
        case Kind::CannotCreate: break;
    }
    if (!opened.database) {
        failure = opened.kind == Kind::FreshFailed ? opened.failure : why;
        return false;
    }
    m_db = std::move(opened.database);
    m_statements = std::move(statements);
    m_count = m_statements->count;
    m_bytes = m_statements->bytes;
    return true;
}

int64_t AnalyticsOutbox::TrimLocked() {
    if (m_count <= m_maxRecords && m_bytes <= m_maxBytes) return 0;
    int64_t count = m_count, bytes = m_bytes, lastDropped = -1, dropped = 0;
    sqlite3_stmt* sizes = m_statements->sizes;
    while ((count > m_maxRecords || bytes > m_maxBytes) && sqlite3_step(sizes) == SQLITE_ROW) {
        lastDropped = sqlite3_column_int64(sizes, 0);
        bytes -= sqlite3_column_int64(sizes, 1);
        --count;
        ++dropped;
    }
    sqlite3_reset(sizes);
    if (lastDropped < 0) return 0;
    sqlite3_bind_int64(m_statements->dropUpTo, 1, lastDropped);
    if (Result error = m_db->Run(m_statements->dropUpTo)) {
        m_log.Error("Analytics outbox: could not drop the oldest records (" + error->message + ")");
        return 0;
    }
    m_count = count;
    m_bytes = bytes;
    return dropped;
}

bool AnalyticsOutbox::Append(const std::vector<std::string>& records, int64_t& dropped) {
    dropped = 0;
    std::lock_guard lock(m_mutex);
    if (!m_db) return false;
    int64_t count = m_count, bytes = m_bytes;
    auto write = [&]() -> Result {
        for (const std::string& record : records) {
            sqlite3_bind_text(m_statements->insert, 1, record.data(), int(record.size()), SQLITE_STATIC);
            if (Result error = m_db->Run(m_statements->insert)) return error;
            ++m_count;
            m_bytes += int64_t(record.size());
        }
        dropped = TrimLocked();
        return std::nullopt;
    };
    if (Result error = m_db->Transaction(write)) {
        m_count = count;
        m_bytes = bytes;
        dropped = 0;
        m_log.Error(fmt::format("Analytics outbox: could not store {} records ({}); trying again", records.size(),
                                error->message));
        return false;
    }
    return true;
}

std::vector<AnalyticsOutbox::Row> AnalyticsOutbox::Oldest(size_t count) {
    std::vector<Row> rows;
    std::lock_guard lock(m_mutex);
    if (!m_db) return rows;
    sqlite3_stmt* statement = m_statements->oldest;
    sqlite3_bind_int64(statement, 1, int64_t(count));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        row.id = sqlite3_column_int64(statement, 0);
        const unsigned char* text = sqlite3_column_text(statement, 1);
        row.record.assign(text ? reinterpret_cast<const char*>(text) : "", size_t(sqlite3_column_bytes(statement, 1)));
        rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rows;
}

bool AnalyticsOutbox::Delete(const std::vector<int64_t>& ids) {
    std::lock_guard lock(m_mutex);
    if (!m_db || ids.empty()) return m_db != nullptr;
    int64_t removed = 0, removedBytes = 0;
    auto write = [&]() -> Result {
        sqlite3_stmt* erase = m_statements->erase;
        for (int64_t id : ids) {
            sqlite3_bind_int64(erase, 1, id);
            int rc;
            while ((rc = sqlite3_step(erase)) == SQLITE_ROW) {
                ++removed;
                removedBytes += sqlite3_column_int64(erase, 0);
            }
            sqlite3_reset(erase);
            if (rc != SQLITE_DONE) return m_db->ErrorOf(rc);
        }
        return std::nullopt;
    };
    if (Result error = m_db->Transaction(write)) {
        m_log.Error(fmt::format("Analytics outbox: could not remove {} delivered records ({}); they may be sent again",
                                ids.size(), error->message));
        return false;
    }
    m_count -= removed;
    m_bytes -= removedBytes;
    return true;
}

int64_t AnalyticsOutbox::Count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

int64_t AnalyticsOutbox::Bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

}  // namespace Engine
