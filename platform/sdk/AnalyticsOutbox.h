#pragma once
// The product-analytics outbox: upload records waiting for the endpoint, oldest first, in an
// SQLite file of their own in the data directory (opened as the settings store opens its own:
// WAL, synchronous=NORMAL, so a commit survives the process being killed right after it). Records leave only when
// the endpoint has accepted them, or when the outbox is over its bound (the oldest go first).
// Thread-safe: the SDK's writer and uploader threads share it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/store/SqliteDatabase.h"

namespace Engine {

class Logger;

class AnalyticsOutbox {
public:
    struct Row {
        int64_t id = 0;
        std::string record;
    };

    // Opens (or creates) FILE. A file that cannot be read is moved aside, with an error in the
    // log, and a fresh one is made; with no usable file (or an empty path) the outbox lives in
    // memory. Records past the bound are dropped at once; DroppedAtOpen() tells how many.
    AnalyticsOutbox(std::filesystem::path file, Logger& log, int64_t maxRecords, int64_t maxBytes);
    ~AnalyticsOutbox();
    AnalyticsOutbox(const AnalyticsOutbox&) = delete;
    AnalyticsOutbox& operator=(const AnalyticsOutbox&) = delete;

    bool IsPersistent() const { return m_persistent; }
    int64_t DroppedAtOpen() const { return m_droppedAtOpen; }

    // Appends the records in one transaction, then drops the oldest past the bound (in the same
    // transaction). False when the transaction failed: then nothing was appended or dropped.
    bool Append(const std::vector<std::string>& records, int64_t& dropped);
    // Up to COUNT of the oldest records.
    std::vector<Row> Oldest(size_t count);
    // Removes these records (those already gone are skipped).
    bool Delete(const std::vector<int64_t>& ids);

    int64_t Count() const;
    int64_t Bytes() const;

private:
    struct Statements;

    // Opens FILE, moving an unreadable one aside (logged); false, with the reason, when it cannot be used.
    bool OpenFile(const std::filesystem::path& file, std::string& failure);
    int64_t TrimLocked();

    Logger& m_log;
    std::filesystem::path m_file;
    int64_t m_maxRecords;
    int64_t m_maxBytes;
    mutable std::mutex m_mutex;
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<Statements> m_statements;  // prepared on m_db
    bool m_persistent = false;
    int64_t m_count = 0;
    int64_t m_bytes = 0;
    int64_t m_droppedAtOpen = 0;
};

}  // namespace Engine
