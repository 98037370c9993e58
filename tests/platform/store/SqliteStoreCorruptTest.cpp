// A database file that cannot be used is moved aside with a time stamp, logged as an error,
// and replaced by a fresh store. Nothing is ever deleted.

#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sqlite3.h>

#include "platform/runtime/Log.h"
#include "platform/store/SqliteStore.h"
#include "tests/platform/store/TempDirectory.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// Goes to SQLite directly, so the files do not depend on the store under test. The handle is
// closed before returning because callers read or cut the file next.
void MakeDatabase(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A real settings database large enough to span many pages.
void MakeLargeSettingsDatabase(const fs::path& file) {
    // 300 rows with values of 1000 characters make at least 300,000 bytes, far more than the pages
    // damaged below. The page size is set before the first table because it shapes the new file,
    // and the damage offsets count in pages of 4096.
    MakeDatabase(file,
                 "PRAGMA page_size=4096;"
                 "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) STRICT, WITHOUT ROWID;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO settings SELECT 'key' || i, printf('%.1000c', 'v') FROM n;");
}

std::vector<fs::path> CorruptCopies(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) found.push_back(entry.path());
    // Directory order is unspecified. Sorting also puts a database copy ahead of its "-wal"
    // companion, whose name is the same with an ending added.
    std::sort(found.begin(), found.end());
    return found;
}

struct CorruptCase {
    const char* name;
    std::function<void(const fs::path& file)> damage;
};

// Test names show the damage, not the case's bytes.
void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }

const CorruptCase CORRUPT_CASES[] = {
    {"TextGarbage", [](const fs::path& file) { Testing::WriteFile(file, std::string(3000, 'x') + " not sqlite"); }},
    {"DamagedPages",
     [](const fs::path& file) {
         MakeLargeSettingsDatabase(file);
         std::string bytes = Testing::ReadFile(file);
         ASSERT_GT(bytes.size(), 8u * 4096);
         // Overwrites the third to sixth page and leaves the first two intact. The file header
         // therefore still looks valid, and the damage shows only when the content is read.
         for (size_t i = 2 * 4096; i < 6 * 4096; ++i) bytes[i] = char(0xA5 ^ (i * 31));
         Testing::WriteFile(file, bytes);
     }},
    {"Truncated",
     [](const fs::path& file) {
         MakeLargeSettingsDatabase(file);
         // The header still records the full page count while only three pages remain.
         fs::resize_file(file, 3 * 4096);
     }},
    {"ForeignTable",
     [](const fs::path& file) { MakeDatabase(file, "CREATE TABLE settings (a INTEGER, b INTEGER);"); }},
    {"DirectoryInItsPlace",
     [](const fs::path& file) {
         // The file inside shows later that the directory was moved whole, with its content.
         fs::create_directory(file);
         Testing::WriteFile(file / "inside", "kept");
     }},
};

class SqliteStoreCorruptFiles : public ::testing::Test {
protected:
    SqliteStoreCorruptFiles() {
        m_logger.SetConsole(false);
        m_logger.SetCapture(true);
    }
    fs::path File() const { return m_dir.Path() / SqliteStore::FILE_NAME; }

    Testing::TempDirectory m_dir;
    Logger m_logger;
};

// Adds the parameter to the plain fixture, so that the TEST_F cases below can use the same
// directory and logger without one.
class SqliteStoreCorrupt : public SqliteStoreCorruptFiles, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(SqliteStoreCorrupt, IsMovedAsideLoggedAndReplaced) {
    GetParam().damage(File());
    const bool wasDirectory = fs::is_directory(File());
    // Read before the store touches the file, for the byte comparison with the moved copy. A
    // directory has no bytes of its own to compare.
    const std::string original = wasDirectory ? "" : Testing::ReadFile(File());

    {
        SqliteStore store(m_dir.Path(), m_logger);
        EXPECT_TRUE(store.IsPersistent());
        // Exactly one error is expected: the move is reported once, and the fresh store opens
        // without another.
        EXPECT_EQ(m_logger.Count(LogLevel::Error), 1);
        EXPECT_TRUE(m_logger.Contains("moved it aside to"));
        // The large database did hold key1, so this shows that nothing is carried over from a
        // damaged file.
        EXPECT_FALSE(store.HasKey("key1"));
        store.SetString("after", "fresh");
        EXPECT_TRUE(store.TryFlush());
    }

    auto copies = CorruptCopies(m_dir.Path());
    ASSERT_EQ(copies.size(), 1u);
    // The whole name has to match, so a single copy carries the time stamp and no further ending.
    EXPECT_TRUE(std::regex_match(copies[0].filename().string(),
                                 std::regex(R"(settings\.db\.corrupt-\d{8}T\d{6})")))
        << copies[0];
    EXPECT_TRUE(m_logger.Contains(copies[0].string()));
    if (wasDirectory)
        EXPECT_EQ(Testing::ReadFile(copies[0] / "inside"), "kept");
    else
        EXPECT_TRUE(Testing::ReadFile(copies[0]) == original) << "the copy differs from the damaged file";

    // Clears the first error so that the count below covers the reopening alone.
    m_logger.ClearCaptured();
    SqliteStore reopened(m_dir.Path(), m_logger);
    EXPECT_EQ(reopened.GetString("after"), "fresh");
    EXPECT_EQ(m_logger.Count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Damage, SqliteStoreCorrupt, ::testing::ValuesIn(CORRUPT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// SQLite finds a write-ahead log by the name of its database, so one left behind would be paired
// with the fresh file. It has to move too, under the copy's name plus "-wal".
TEST_F(SqliteStoreCorruptFiles, StaleLogFilesMoveWithTheirDatabase) {
    Testing::WriteFile(File(), "garbage database");
    Testing::WriteFile(m_dir.Path() / "settings.db-wal", "old write-ahead log");
    {
        SqliteStore store(m_dir.Path(), m_logger);
        EXPECT_TRUE(store.IsPersistent());
        // There is no explicit flush here. The last check reads the value back, so closing the
        // store has to write it.
        store.SetInt("k", 1);
    }
    auto copies = CorruptCopies(m_dir.Path());
    // No exact count is asked for, because the moved log also has the corrupt mark in its name.
    ASSERT_FALSE(copies.empty());
    EXPECT_EQ(Testing::ReadFile(copies[0]), "garbage database");
    EXPECT_EQ(Testing::ReadFile(copies[0].string() + "-wal"), "old write-ahead log");
    EXPECT_EQ(SqliteStore(m_dir.Path(), m_logger).GetInt("k"), 1);
}

// Both openings can fall within the same second and so get the same time stamp, yet the second
// copy must not overwrite the first.
TEST_F(SqliteStoreCorruptFiles, ASecondCorruptionKeepsTheFirstCopy) {
    Testing::WriteFile(File(), "first garbage");
    { SqliteStore store(m_dir.Path(), m_logger); }
    Testing::WriteFile(File(), "second garbage");
    { SqliteStore store(m_dir.Path(), m_logger); }
    auto copies = CorruptCopies(m_dir.Path());
    ASSERT_EQ(copies.size(), 2u);
    // Compared as a set because the names need not sort in the order in which the copies were
    // made.
    std::set<std::string> contents{Testing::ReadFile(copies[0]), Testing::ReadFile(copies[1])};
    EXPECT_EQ(contents, (std::set<std::string>{"first garbage", "second garbage"}));
    EXPECT_EQ(m_logger.Count(LogLevel::Error), 2);
}

}  // namespace
}  // namespace Engine
