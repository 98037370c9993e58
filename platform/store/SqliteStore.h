#pragma once
// The settings store on disk: SQLite 3 in WAL mode, one file "settings.db" in the data directory.
// Every entry is cached in memory (reads never touch the database); writes go to the cache and
// a pending set, and Flush writes the pending set in one transaction. A database that cannot be
// read is moved aside (never deleted), logged as an error, and replaced by a fresh one.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/store/SettingsEntries.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/SettingsStore.h"

namespace Engine {

class Logger;

class SqliteStore final : public SettingsStore {
public:
    static constexpr const char* FILE_NAME = "settings.db";
    // How long an operation waits for another process's lock before giving up.
    static constexpr int BUSY_TIMEOUT_MS = 1000;

    // Opens (or creates) DIRECTORY/settings.db, creating the directory when missing. When no
    // database can be used at all, the store still works in memory and says so in the log.
    SqliteStore(std::filesystem::path directory, Logger& logger);
    ~SqliteStore() override;  // flushes what is pending
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0) override;
    void SetInt(std::string_view key, int value) override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    void Flush() override;

    // Flush that tells whether the changes reached the database. On failure they stay pending
    // for the next flush.
    bool TryFlush();

    bool IsPersistent() const { return m_db != nullptr; }
    const std::filesystem::path& FilePath() const { return m_file; }
    std::size_t PendingCount() const { return m_pending.size() + (m_clearPending ? 1 : 0); }

private:
    struct Statements;

    void Open();
    void MarkPending(std::string_view key);

    Logger& m_logger;
    std::filesystem::path m_directory;
    std::filesystem::path m_file;
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<Statements> m_statements;  // prepared on m_db
    SettingsEntries m_cache;
    std::unordered_set<std::string, SettingsKeyHash, std::equal_to<>> m_pending;
    bool m_clearPending = false;
};

}  // namespace Engine
