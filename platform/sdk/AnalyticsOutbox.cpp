/*
 * Keeps text records in a SQLite table until the caller deletes them, capped by record count and
 * total bytes. The constructor opens the file, moves one it cannot open aside and retries, and
 * falls back to an in-memory database. Append adds a batch in one transaction and drops the oldest
 * rows beyond the caps; Oldest reads rows in id order without removing them, and Delete removes
 * them by id. m_count and m_bytes mirror the table and are guarded by m_mutex.
 */
#include "platform/sdk/AnalyticsOutbox.h"

#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <sqlite3.h>

#include "platform/runtime/Log.h"
#include "platform/store/DatabaseFile.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// sqlite3_errmsg describes the latest call on the connection, so this has to run before another
// one is made. With a null connection, only the generic text for the code is available.
std::string ErrorText(sqlite3* db, int code) {
    return fmt::format("{} (code {})", db ? sqlite3_errmsg(db) : sqlite3_errstr(code), code);
}

}  // namespace

struct AnalyticsOutbox::Database {
    sqlite3* db = nullptr;
    Statement insert, oldest, erase, sizes, dropUpTo, begin, commit, rollback;

    ~Database() {
        // Members are destroyed after this body, so without these resets the connection would be
        // closed while its statements still existed, and sqlite3_close_v2 would keep it alive
        // until the last one was finalized.
        insert.reset();
        oldest.reset();
        erase.reset();
        sizes.reset();
        dropUpTo.reset();
        begin.reset();
        commit.reset();
        rollback.reset();
        if (db) sqlite3_close_v2(db);
    }

    // Runs a statement to its end; the error text when it failed.
    std::optional<std::string> Run(sqlite3_stmt* statement) {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        std::optional<std::string> error;
        if (rc != SQLITE_DONE) error = ErrorText(db, rc);
        // The statement is shared by later calls, so it is made ready again after a failure too.
        // Clearing the bindings also drops the pointer Append binds without a copy.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return error;
    }
    // Runs one-off SQL and copies the first column of the first row to `first`, which the caller
    // passes in empty. A NULL becomes empty text.
    std::optional<std::string> Exec(const char* sql, std::string* first = nullptr) {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        Statement statement(raw);
        if (rc != SQLITE_OK) return ErrorText(db, rc);
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
            if (first && first->empty()) {
                const unsigned char* text = sqlite3_column_text(raw, 0);
                first->assign(text ? reinterpret_cast<const char*>(text) : "");
            }
        if (rc != SQLITE_DONE) return ErrorText(db, rc);
        return std::nullopt;
    }
    std::optional<std::string> Prepare(const char* sql, Statement& out) {
        sqlite3_stmt* raw = nullptr;
        // The persistent flag tells SQLite that the statement will be kept and reused for a long
        // time.
        int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        out.reset(raw);
        if (rc != SQLITE_OK) return ErrorText(db, rc);
        return std::nullopt;
    }

    std::optional<std::string> Open(const char* path, int64_t& count, int64_t& bytes) {
        // A failed open can still leave a connection in db; ~Database closes it.
        int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK) return ErrorText(db, rc);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 1000);
        std::string check;
        if (auto error = Exec("PRAGMA quick_check", &check)) return error;
        // quick_check answers with the single row "ok" for an intact database, otherwise with rows
        // describing the problems, the first of which ends up in the error.
        if (check != "ok") return "integrity check failed: " + check;
        std::string mode;
        // SQLite answers with the mode in force rather than an error when it cannot switch, so a
        // ":memory:" database stays in its own mode and still opens.
        if (auto error = Exec("PRAGMA journal_mode=WAL", &mode)) return error;
        // In WAL mode NORMAL keeps every commit once the process dies; only a power cut may lose
        // the last ones (FULL would add an fsync per commit).
        if (auto error = Exec("PRAGMA synchronous=NORMAL")) return error;
        // AUTOINCREMENT never hands out the id of a deleted row again, so an id the caller still
        // holds cannot match a newer record, and id order is insertion order.
        if (auto error = Exec("CREATE TABLE IF NOT EXISTS outbox ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, record TEXT NOT NULL) STRICT"))
            return error;
        std::string countText, bytesText;
        if (auto error = Exec("SELECT count(*) FROM outbox", &countText)) return error;
        // The cast makes length() count bytes instead of characters, matching the record.size()
        // that Append adds. total() yields a floating-point 0.0 for an empty table, where sum()
        // would yield NULL; hence the stod below.
        if (auto error = Exec("SELECT total(length(CAST(record AS BLOB))) FROM outbox", &bytesText)) return error;
        count = std::stoll(countText);
        bytes = int64_t(std::stod(bytesText));
        if (auto e = Prepare("INSERT INTO outbox (record) VALUES (?1)", insert)) return e;
        if (auto e = Prepare("SELECT id, record FROM outbox ORDER BY id LIMIT ?1", oldest)) return e;
        // RETURNING reports the size of each removed row, so Delete can correct m_bytes without a
        // separate query.
        if (auto e = Prepare("DELETE FROM outbox WHERE id = ?1 RETURNING length(CAST(record AS BLOB))", erase)) return e;
        if (auto e = Prepare("SELECT id, length(CAST(record AS BLOB)) FROM outbox ORDER BY id", sizes)) return e;
        if (auto e = Prepare("DELETE FROM outbox WHERE id <= ?1", dropUpTo)) return e;
        // IMMEDIATE takes the write lock at the start, so a busy database shows up before any row
        // is written.
        if (auto e = Prepare("BEGIN IMMEDIATE", begin)) return e;
        if (auto e = Prepare("COMMIT", commit)) return e;
        if (auto e = Prepare("ROLLBACK", rollback)) return e;
        return std::nullopt;
    }
};

AnalyticsOutbox::AnalyticsOutbox(fs::path file, Logger& log, int64_t maxRecords, int64_t maxBytes)
    : m_log(log), m_file(std::move(file)), m_maxRecords(std::max<int64_t>(1, maxRecords)),
      m_maxBytes(std::max<int64_t>(1, maxBytes)) {
    std::string failure;
    // An empty path goes straight to the in-memory outbox, with no error logged.
    if (!m_file.empty()) {
        std::error_code ec;
        // The result is not checked here: if the directory is missing, opening the file fails and
        // supplies the reason.
        fs::create_directories(m_file.parent_path(), ec);
        if (OpenFile(m_file, failure)) {
            m_persistent = true;
        } else if (DatabaseFile::Exists(m_file)) {
            fs::path aside;
            std::string moveFailure;
            if (DatabaseFile::MoveAside(m_file, aside, moveFailure)) {
                m_log.Error(fmt::format("Analytics outbox: {} is unreadable ({}); moved it aside to {} and started a "
                                        "fresh outbox", m_file.string(), failure, aside.string()));
                m_persistent = OpenFile(m_file, failure);
            } else {
                m_log.Error(fmt::format("Analytics outbox: {} is unreadable ({}) and could not be moved aside ({})",
                                        m_file.string(), failure, moveFailure));
            }
        }
        if (!m_persistent)
            m_log.Error(fmt::format("Analytics outbox: cannot use {} ({}); events wait in memory and will not survive "
                                    "the end of this run", m_file.string(), failure));
    }
    if (!m_persistent && !OpenFile(":memory:", failure))
        m_log.Error("Analytics outbox: no outbox at all (" + failure + "); events cannot be kept");
    std::lock_guard lock(m_mutex);
    if (m_db) {
        // An existing file may hold more than the caps given for this run.
        m_droppedAtOpen = TrimLocked();
    }
}

AnalyticsOutbox::~AnalyticsOutbox() = default;

bool AnalyticsOutbox::OpenFile(const fs::path& file, std::string& failure) {
    auto db = std::make_unique<Database>();
    int64_t count = 0, bytes = 0;
    if (auto error = db->Open(file.c_str(), count, bytes)) {
        failure = *error;
        return false;
    }
    // The members change only after a complete open. On failure the local Database closes its
    // connection on return, before the constructor tries to move the file.
    m_db = std::move(db);
    m_count = count;
    m_bytes = bytes;
    return true;
}

// The caller holds m_mutex and m_db is set. With a cap of 3 records and ids 1 to 5 stored, the
// loop reads ids 1 and 2, leaves count at 3, and one DELETE removes everything up to id 2. A
// record larger than m_maxBytes by itself is dropped too, along with all older ones.
int64_t AnalyticsOutbox::TrimLocked() {
    if (m_count <= m_maxRecords && m_bytes <= m_maxBytes) return 0;
    int64_t count = m_count, bytes = m_bytes, lastDropped = -1, dropped = 0;
    sqlite3_stmt* sizes = m_db->sizes.get();
    while ((count > m_maxRecords || bytes > m_maxBytes) && sqlite3_step(sizes) == SQLITE_ROW) {
        lastDropped = sqlite3_column_int64(sizes, 0);
        bytes -= sqlite3_column_int64(sizes, 1);
        --count;
        ++dropped;
    }
    // Ends the read before the DELETE changes the same table.
    sqlite3_reset(sizes);
    if (lastDropped < 0) return 0;
    sqlite3_bind_int64(m_db->dropUpTo.get(), 1, lastDropped);
    if (auto error = m_db->Run(m_db->dropUpTo.get())) {
        m_log.Error("Analytics outbox: could not drop the oldest records (" + *error + ")");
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
    // Kept to restore the totals if the transaction fails, since the lambda updates the members as
    // it goes.
    int64_t count = m_count, bytes = m_bytes;
    auto write = [&]() -> std::optional<std::string> {
        if (auto error = m_db->Run(m_db->begin.get())) return error;
        for (const std::string& record : records) {
            // SQLITE_STATIC makes SQLite use the caller's bytes without copying; they stay valid
            // because Run finishes with them before the loop moves on.
            sqlite3_bind_text(m_db->insert.get(), 1, record.data(), int(record.size()), SQLITE_STATIC);
            if (auto error = m_db->Run(m_db->insert.get())) return error;
            ++m_count;
            m_bytes += int64_t(record.size());
        }
        // Trimming inside the transaction means the new rows and the removal of old ones are
        // committed or undone together.
        dropped = TrimLocked();
        return m_db->Run(m_db->commit.get());
    };
    if (auto error = write()) {
        // Autocommit is on when no transaction is open: BEGIN failed, or SQLite already rolled
        // back by itself, as it can on a full disk. A ROLLBACK would then be an error.
        if (!sqlite3_get_autocommit(m_db->db)) m_db->Run(m_db->rollback.get());
        m_count = count;
        m_bytes = bytes;
        dropped = 0;
        m_log.Error(fmt::format("Analytics outbox: could not store {} records ({}); trying again", records.size(), *error));
        return false;
    }
    return true;
}

std::vector<AnalyticsOutbox::Row> AnalyticsOutbox::Oldest(size_t count) {
    std::vector<Row> rows;
    std::lock_guard lock(m_mutex);
    if (!m_db) return rows;
    sqlite3_stmt* statement = m_db->oldest.get();
    sqlite3_bind_int64(statement, 1, int64_t(count));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        row.id = sqlite3_column_int64(statement, 0);
        const unsigned char* text = sqlite3_column_text(statement, 1);
        // The length comes from SQLite rather than from a terminator, so a record containing a NUL
        // byte is read whole.
        row.record.assign(text ? reinterpret_cast<const char*>(text) : "", size_t(sqlite3_column_bytes(statement, 1)));
        rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rows;
}

bool AnalyticsOutbox::Delete(const std::vector<int64_t>& ids) {
    std::lock_guard lock(m_mutex);
    // An empty list counts as success as long as a database is open.
    if (!m_db || ids.empty()) return m_db != nullptr;
    int64_t removed = 0, removedBytes = 0;
    auto write = [&]() -> std::optional<std::string> {
        if (auto error = m_db->Run(m_db->begin.get())) return error;
        sqlite3_stmt* erase = m_db->erase.get();
        for (int64_t id : ids) {
            sqlite3_bind_int64(erase, 1, id);
            int rc;
            // An unknown or repeated id yields no row and still ends in SQLITE_DONE, so it is
            // neither an error nor counted twice.
            while ((rc = sqlite3_step(erase)) == SQLITE_ROW) {
                ++removed;
                removedBytes += sqlite3_column_int64(erase, 0);
            }
            sqlite3_reset(erase);
            if (rc != SQLITE_DONE) return ErrorText(m_db->db, rc);
        }
        return m_db->Run(m_db->commit.get());
    };
    if (auto error = write()) {
        if (!sqlite3_get_autocommit(m_db->db)) m_db->Run(m_db->rollback.get());
        m_log.Error(fmt::format("Analytics outbox: could not remove {} delivered records ({}); they may be sent again",
                                ids.size(), *error));
        return false;
    }
    // Subtracted only after the commit, so a failed transaction leaves the totals as they were.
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
