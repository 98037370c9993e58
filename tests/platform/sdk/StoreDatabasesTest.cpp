// The two stores that keep an SQLite file (the settings store and the analytics outbox) open it
// the same way: a file that turns out unusable is moved aside exactly as it was found, write-ahead
// log included, and a file system that refuses WAL is named in a warning while the store goes on.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sqlite3.h>

#include "platform/runtime/Log.h"
#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/store/SqliteStore.h"
#include "tests/platform/store/TempDirectory.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

struct StoreCase {
    const char* name;
    const char* fileName;
    // A table of the store's name that the store cannot use, but that passes the integrity check.
    const char* foreignSchema;
    // Opens the store on DIRECTORY; whether it is backed by its file.
    std::function<bool(const fs::path& directory, Logger& logger)> open;
    // Opens it, keeps one record, and tells whether a second opening finds it again.
    std::function<bool(const fs::path& directory, Logger& logger)> keepsARecord;
};

// Test names show the case, not its bytes.
void PrintTo(const StoreCase& store, std::ostream* out) { *out << store.name; }

const StoreCase STORES[] = {
    {"SettingsStore", SqliteStore::FILE_NAME, "CREATE TABLE settings (a INTEGER, b INTEGER)",
     [](const fs::path& directory, Logger& logger) { return SqliteStore(directory, logger).IsPersistent(); },
     [](const fs::path& directory, Logger& logger) {
         {
             SqliteStore store(directory, logger);
             store.SetString("kept", "yes");
             if (!store.TryFlush()) return false;
         }
         return SqliteStore(directory, logger).GetString("kept") == "yes";
     }},
    {"AnalyticsOutbox", "analytics-outbox.db", "CREATE TABLE outbox (id INTEGER PRIMARY KEY, other TEXT)",
     [](const fs::path& directory, Logger& logger) {
         return AnalyticsOutbox(directory / "analytics-outbox.db", logger, 100, 1 << 20).IsPersistent();
     },
     [](const fs::path& directory, Logger& logger) {
         {
             AnalyticsOutbox outbox(directory / "analytics-outbox.db", logger, 100, 1 << 20);
             int64_t dropped = 0;
             if (!outbox.Append({R"({"kept":true})"}, dropped)) return false;
         }
         AnalyticsOutbox reopened(directory / "analytics-outbox.db", logger, 100, 1 << 20);
         auto rows = reopened.Oldest(10);
         return rows.size() == 1 && rows[0].record == R"({"kept":true})";
     }},
};

// FILE in WAL mode whose log holds commits not yet copied into it: written through a connection
// that never checkpoints, and copied while that connection still holds the log.
void MakeFileWithUncheckpointedLog(const fs::path& file, const char* schema) {
    Testing::TempDirectory scratch;
    fs::path live = scratch.Path() / "live.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
    std::string sql = std::string("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; ") + schema + ";";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_GT(fs::file_size(live.string() + "-wal"), 0u);
    fs::copy_file(live, file);
    fs::copy_file(live.string() + "-wal", file.string() + "-wal");
    sqlite3_close(db);
}

fs::path OnlyCopyAside(const fs::path& directory, const std::string& fileName) {
    fs::path found;
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(fileName + ".corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos) {
            found = entry.path();
            ++copies;
        }
    }
    EXPECT_EQ(copies, 1);
    return found;
}

std::string Lines(const Logger& logger) {
    std::string text;
    for (const LogEntry& entry : logger.Captured()) text += entry.text + "\n";
    return text;
}

class StoreDatabases : public ::testing::TestWithParam<StoreCase> {
protected:
    StoreDatabases() {
        m_logger.SetConsole(false);
        m_logger.SetCapture(true);
    }
    Testing::TempDirectory m_dir;
    Logger m_logger;
};

TEST_P(StoreDatabases, AnUnusableFileIsMovedAsideWithItsLogExactlyAsFound) {
    const StoreCase& store = GetParam();
    fs::path file = m_dir.Path() / store.fileName;
    MakeFileWithUncheckpointedLog(file, store.foreignSchema);
    const std::string database = Testing::ReadFile(file);
    const std::string log = Testing::ReadFile(file.string() + "-wal");

    EXPECT_TRUE(store.open(m_dir.Path(), m_logger));
    EXPECT_TRUE(m_logger.Contains("moved it aside to")) << Lines(m_logger);

    fs::path aside = OnlyCopyAside(m_dir.Path(), store.fileName);
    ASSERT_FALSE(aside.empty());
    // Closing the refused file must not have copied its log into it, nor deleted the log.
    EXPECT_TRUE(Testing::ReadFile(aside) == database) << "the database was changed before it was moved aside";
    EXPECT_TRUE(Testing::ReadFile(aside.string() + "-wal") == log) << "the write-ahead log did not move unchanged";
}

TEST_P(StoreDatabases, AFileSystemWithoutWalIsNamedInAWarningAndTheStoreKeepsWhatItIsGiven) {
    const StoreCase& store = GetParam();
    // A file system without shared memory: SQLite's VFS without locking cannot keep a WAL.
    sqlite3_vfs* ordinary = sqlite3_vfs_find(nullptr);
    ASSERT_EQ(sqlite3_vfs_register(sqlite3_vfs_find("unix-none"), 1), SQLITE_OK);
    bool kept = store.keepsARecord(m_dir.Path(), m_logger);
    sqlite3_vfs_register(ordinary, 1);

    EXPECT_TRUE(kept);
    std::string file = (m_dir.Path() / store.fileName).string();
    EXPECT_TRUE(m_logger.Contains(file + " stays in journal mode \"delete\" instead of WAL")) << Lines(m_logger);
    EXPECT_EQ(m_logger.Count(LogLevel::Error), 0) << Lines(m_logger);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreDatabases, ::testing::ValuesIn(STORES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Engine
