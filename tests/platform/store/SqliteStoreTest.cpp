// The SQLite store on disk: persistence across reopening, WAL mode, locks and unusable folders.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/runtime/Log.h"
#include "platform/store/SqliteStore.h"
#include "tests/platform/store/TempDirectory.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// A second, independent connection to the store's file, as another process would hold it.
class OtherConnection {
public:
    explicit OtherConnection(const fs::path& file) {
        // The open creates the file when it is missing, which lets some tests lay out a database
        // before a store sees it. A constructor cannot use gtest's ASSERT macros, because they
        // return.
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
    }
    // Closing also rolls back a transaction left open, so a lock does not outlive the object.
    ~OtherConnection() { sqlite3_close(m_db); }

    // Runs several statements separated by semicolons, stops at the first failure and returns its
    // code.
    int Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // Gives the first column of the first row as text, with numbers converted by SQLite. A failed
    // statement, no row and a NULL all give an empty string.
    std::string QueryText(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement, so it has to be copied before the finalize below.
            auto* text = sqlite3_column_text(statement, 0);
            result = text ? reinterpret_cast<const char*>(text) : "";
        }
        // Finalizing a null statement does nothing, so the failed-prepare path may come through
        // here too.
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

// Each test gets its own fixture, hence an empty folder and an empty log. Stores are locals of the
// tests, so they close before the folder is removed.
class SqliteStoreTest : public ::testing::Test {
protected:
    SqliteStoreTest() {
        m_logger.SetConsole(false);
        m_logger.SetCapture(true);
    }
    // Builds a new store over the same folder every time. A test that wants to read back from disk
    // must close the earlier store first, hence the inner blocks.
    std::unique_ptr<SqliteStore> Open() { return std::make_unique<SqliteStore>(m_dir.Path(), m_logger); }
    fs::path File() const { return m_dir.Path() / SqliteStore::FILE_NAME; }

    Testing::TempDirectory m_dir;
    Logger m_logger;
};

TEST_F(SqliteStoreTest, FlushedEntriesSurviveReopeningWithTheirKind) {
    {
        auto store = Open();
        ASSERT_TRUE(store->IsPersistent());
        store->SetInt("TOS_AND_PP_1_ACCEPTED", 1);
        store->SetString("AnalyticsModule_User_Data", "{\"storeKey\":\"AnalyticsModule_User_Data\"}");
        store->SetString("looks-like-a-number", "42");
        EXPECT_TRUE(store->TryFlush());
        EXPECT_EQ(store->PendingCount(), 0u);
    }
    auto store = Open();
    EXPECT_EQ(store->GetInt("TOS_AND_PP_1_ACCEPTED"), 1);
    // The kind is kept and not converted: an int read as a string gives the default, and so does
    // the text "42" read as an int below.
    EXPECT_EQ(store->GetString("TOS_AND_PP_1_ACCEPTED", "d"), "d");
    EXPECT_EQ(store->GetString("AnalyticsModule_User_Data"), "{\"storeKey\":\"AnalyticsModule_User_Data\"}");
    EXPECT_EQ(store->GetString("looks-like-a-number"), "42");
    EXPECT_EQ(store->GetInt("looks-like-a-number", -1), -1);
    // Both stores write to the same logger, so this covers the first session and the reopening.
    EXPECT_EQ(m_logger.Count(LogLevel::Error), 0);
    EXPECT_EQ(m_logger.Count(LogLevel::Warning), 0);
}

TEST_F(SqliteStoreTest, DeletionsReachTheFile) {
    {
        auto store = Open();
        store->SetInt("a", 1);
        store->SetInt("b", 2);
        store->SetInt("c", 3);
        // This flush puts the rows in the file. Without it the deletion would only cancel a
        // pending change and never have to remove a stored row.
        store->Flush();
        store->DeleteKey("a");
        store->SetInt("b", 20);
        store->Flush();
    }
    {
        auto store = Open();
        EXPECT_FALSE(store->HasKey("a"));
        EXPECT_EQ(store->GetInt("b"), 20);
        EXPECT_EQ(store->GetInt("c"), 3);
        // The order before the flush matters: the key set after DeleteAll must survive while the
        // older rows go.
        store->DeleteAll();
        store->SetString("fresh", "yes");
        store->Flush();
    }
    auto store = Open();
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_FALSE(store->HasKey("c"));
    EXPECT_EQ(store->GetString("fresh"), "yes");
}

TEST_F(SqliteStoreTest, ClosingFlushesPendingChanges) {
    {
        auto store = Open();
        // No flush is called, so the value can reach the file only as the store closes at the end
        // of the block.
        store->SetString("unflushed", "value");
        EXPECT_EQ(store->PendingCount(), 1u);
    }
    EXPECT_EQ(Open()->GetString("unflushed"), "value");
}

TEST_F(SqliteStoreTest, ManyChangesGoInOneFlush) {
    {
        auto store = Open();
        for (int i = 0; i < 2000; ++i) store->SetInt("key" + std::to_string(i), i);
        for (int i = 0; i < 2000; i += 2) store->DeleteKey("key" + std::to_string(i));
        // Pending changes are counted per key, not per call: 2000 sets and 1000 deletes of the
        // same keys leave 2000.
        EXPECT_EQ(store->PendingCount(), 2000u);
        EXPECT_TRUE(store->TryFlush());
    }
    auto store = Open();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(store->HasKey("key" + std::to_string(i)), i % 2 == 1) << i;
        if (i % 2) {
            ASSERT_EQ(store->GetInt("key" + std::to_string(i)), i);
        }
    }
}

TEST_F(SqliteStoreTest, DatabaseIsInWalMode) {
    auto store = Open();
    store->SetInt("x", 1);
    store->Flush();
    OtherConnection other(File());
    // WAL mode is recorded in the database file, so a second connection reports it as well.
    EXPECT_EQ(other.QueryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(other.QueryText("SELECT value FROM settings WHERE key = 'x'"), "1");
}

TEST_F(SqliteStoreTest, CreatesAMissingDataDirectory) {
    fs::path nested = m_dir.Path() / "xdg" / "knockoff";
    {
        SqliteStore store(nested, m_logger);
        EXPECT_TRUE(store.IsPersistent());
        EXPECT_EQ(store.FilePath(), nested / "settings.db");
        // Left unflushed on purpose: the end of the block writes it before the file is checked.
        store.SetInt("k", 4);
    }
    EXPECT_TRUE(fs::is_regular_file(nested / "settings.db"));
    EXPECT_EQ(SqliteStore(nested, m_logger).GetInt("k"), 4);
}

TEST_F(SqliteStoreTest, UnusableDataDirectoryLeavesAWorkingInMemoryStore) {
    // A regular file in the middle of the path makes creating the folder fail, whatever the user's
    // permissions.
    Testing::WriteFile(m_dir.Path() / "plain-file", "not a directory");
    SqliteStore store(m_dir.Path() / "plain-file" / "knockoff", m_logger);
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_EQ(m_logger.Count(LogLevel::Error), 1);
    EXPECT_TRUE(m_logger.Contains("cannot create the data directory"));
    store.SetString("k", "v");
    EXPECT_EQ(store.GetString("k"), "v");
    EXPECT_FALSE(store.TryFlush());  // not reported as saved
    EXPECT_EQ(Testing::ReadFile(m_dir.Path() / "plain-file"), "not a directory");
}

TEST_F(SqliteStoreTest, FlushBlockedByAnotherWriterKeepsChangesForTheNextFlush) {
    auto store = Open();
    store->SetInt("before", 1);
    // Empties the pending list, so the count of 2 below comes from the blocked flush alone.
    ASSERT_TRUE(store->TryFlush());

    OtherConnection other(File());
    // IMMEDIATE takes the write lock at once, without writing anything. SQLite allows one writer
    // at a time, even in WAL mode.
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    store->SetInt("during", 2);
    store->SetString("text", "t");
    EXPECT_FALSE(store->TryFlush());
    EXPECT_EQ(store->PendingCount(), 2u);
    EXPECT_TRUE(m_logger.Contains("they stay pending"));
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);

    EXPECT_TRUE(store->TryFlush());
    EXPECT_EQ(store->PendingCount(), 0u);
    // Closes the first store, so the values below are read from the file and not from its memory.
    store.reset();
    auto reopened = Open();
    EXPECT_EQ(reopened->GetInt("during"), 2);
    EXPECT_EQ(reopened->GetString("text"), "t");
}

TEST_F(SqliteStoreTest, LockedDatabaseIsNotTakenForCorrupt) {
    {
        OtherConnection setup(File());
        // Rollback-journal mode matters here: in it an exclusive transaction also shuts out
        // readers, which it would not do in WAL mode.
        ASSERT_EQ(setup.Exec("PRAGMA journal_mode=DELETE; CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, "
                             "value ANY NOT NULL) STRICT, WITHOUT ROWID; INSERT INTO settings VALUES ('kept', 5);"),
                  SQLITE_OK);
    }
    OtherConnection holder(File());
    ASSERT_EQ(holder.Exec("BEGIN EXCLUSIVE; INSERT INTO settings VALUES ('other', 1);"), SQLITE_OK);
    {
        auto store = Open();
        EXPECT_FALSE(store->IsPersistent());
        EXPECT_TRUE(m_logger.Contains("is locked by another process"));
    }
    // The locked file must not have been set aside under a name that marks it as corrupt.
    for (const auto& entry : fs::directory_iterator(m_dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();
    ASSERT_EQ(holder.Exec("ROLLBACK"), SQLITE_OK);
    // With the lock gone a new store reads the original row.
    EXPECT_EQ(Open()->GetInt("kept"), 5);
}

TEST_F(SqliteStoreTest, EntriesOfAnotherKindAreIgnoredAndLeftInPlace) {
    {
        OtherConnection setup(File());
        // ANY in a STRICT table stores each value with the type it was given. 9000000000 is an
        // integer, but lies above the 32-bit maximum of 2147483647.
        ASSERT_EQ(setup.Exec("CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) STRICT, "
                             "WITHOUT ROWID; INSERT INTO settings VALUES ('real', 1.5), ('blob', x'00ff'), "
                             "('huge', 9000000000), ('good', 'text');"),
                  SQLITE_OK);
    }
    {
        auto store = Open();
        EXPECT_TRUE(store->IsPersistent());
        EXPECT_FALSE(store->HasKey("real"));
        EXPECT_FALSE(store->HasKey("blob"));
        EXPECT_FALSE(store->HasKey("huge"));
        EXPECT_EQ(store->GetString("good"), "text");
        EXPECT_TRUE(m_logger.Contains("ignored 3 entries"));
        store->SetInt("new", 1);
    }
    OtherConnection after(File());
    // Four original rows plus the new one: the three ignored entries were neither deleted nor
    // overwritten.
    EXPECT_EQ(after.QueryText("SELECT count(*) FROM settings"), "5");
}

}  // namespace
}  // namespace Engine
