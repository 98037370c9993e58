// Behaviour every settings store shares, run against both the in-memory and the SQLite store.

#include <climits>
#include <functional>
#include <gtest/gtest.h>

#include <ostream>
#include <memory>

#include "platform/runtime/Log.h"
#include "platform/store/MemoryStore.h"
#include "platform/store/SqliteStore.h"
#include "tests/platform/store/TempDirectory.h"

namespace Engine {
namespace {

// Pairs a store with a factory, so that the tests below know only the SettingsStore interface.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<SettingsStore>(const std::filesystem::path&, Logger&)> create;
};

// Test names show the store, not the case's bytes.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

// A new row here puts another store through every test of the suite. Its name becomes part of the
// test names, so it must be unique and made of letters and digits.
const StoreKind STORE_KINDS[] = {
    {"Memory", [](const std::filesystem::path&, Logger&) { return std::make_unique<MemoryStore>(); }},
    {"Sqlite", [](const std::filesystem::path& dir, Logger& log) { return std::make_unique<SqliteStore>(dir, log); }},
};

// The store is declared last and therefore destroyed first, while the directory and the logger it
// was given still exist.
class SettingsStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    // Capture is switched on before the store is created, so an error logged while opening it is
    // counted too.
    void SetUp() override {
        m_logger.SetConsole(false);
        m_logger.SetCapture(true);
        m_store = GetParam().create(m_dir.Path(), m_logger);
    }
    // Runs while the store is still open, so it covers what the test body logged but not what
    // closing the store may log.
    void TearDown() override { EXPECT_EQ(m_logger.Count(LogLevel::Error), 0) << "unexpected error line"; }

    Testing::TempDirectory m_dir;
    Logger m_logger;
    std::unique_ptr<SettingsStore> m_store;
};

TEST_P(SettingsStoreContract, MissingKeyReadsAsTheDefault) {
    EXPECT_FALSE(m_store->HasKey("absent"));
    EXPECT_EQ(m_store->GetInt("absent"), 0);
    EXPECT_EQ(m_store->GetInt("absent", 7), 7);
    EXPECT_EQ(m_store->GetString("absent"), "");
    EXPECT_EQ(m_store->GetString("absent", "fallback"), "fallback");
}

// Reading never converts between kinds: the text "12" read as an integer gives the default -1, not
// 12. HasKey ignores the kind and still finds both entries.
TEST_P(SettingsStoreContract, EntryOfTheOtherKindReadsAsTheDefault) {
    m_store->SetInt("number", 5);
    m_store->SetString("text", "12");
    EXPECT_EQ(m_store->GetString("number", "d"), "d");
    EXPECT_EQ(m_store->GetInt("text", -1), -1);
    EXPECT_TRUE(m_store->HasKey("number"));
    EXPECT_TRUE(m_store->HasKey("text"));
}

// A key holds one entry whatever its kind, so the integer must displace the text and the other way
// round.
TEST_P(SettingsStoreContract, SettingAnotherKindReplacesTheEntry) {
    m_store->SetString("k", "text");
    m_store->SetInt("k", 3);
    EXPECT_EQ(m_store->GetInt("k"), 3);
    EXPECT_EQ(m_store->GetString("k", "none"), "none");
    m_store->SetString("k", "again");
    EXPECT_EQ(m_store->GetString("k"), "again");
    EXPECT_EQ(m_store->GetInt("k", 9), 9);
}

TEST_P(SettingsStoreContract, IntegersKeepTheirValue) {
    for (int value : {0, 1, -1, INT_MAX, INT_MIN}) {
        m_store->SetInt("n", value);
        // The default 42 is none of the stored values, so a lost entry cannot pass for a kept one.
        EXPECT_EQ(m_store->GetInt("n", 42), value);
    }
}

TEST_P(SettingsStoreContract, TextsAndKeysKeepEveryByte) {
    // Texts with zero bytes are given an explicit length, 10 and 5 here, because building a string
    // from the bare literal would stop at the first zero.
    const std::string cases[][2] = {
        {"plain", "hello"},
        {"empty", ""},
        {"quote'); DROP TABLE settings; --", "x' OR '1'='1"},
        {"CACHED ADVERTISING IDENTIFIER", "00000000-0000-0000-0000-000000000000"},
        {"unicode-ключ-鍵", "{\"name\":\"Ünïcødé ✓\"}"},
        {std::string("nul\0inside", 10), std::string("a\0b\0c", 5)},
        {"bytes", "\xff\xfe\x01 not utf-8"},
        {"", "empty key"},
        {"large", std::string(1 << 20, 'z')},
    };
    for (const auto& [key, value] : cases) m_store->SetString(key, value);
    m_store->Flush();
    // Reading starts only after everything was written, so a key cut short or altered on the way
    // in would be missed here.
    for (const auto& [key, value] : cases) {
        EXPECT_TRUE(m_store->HasKey(key)) << key;
        EXPECT_EQ(m_store->GetString(key, "default"), value) << key;
    }
}

TEST_P(SettingsStoreContract, EmptyTextIsAnEntryNotAbsence) {
    m_store->SetString("k", "");
    EXPECT_TRUE(m_store->HasKey("k"));
    // The default must differ from the stored text, or an absent entry would look the same as an
    // empty one.
    EXPECT_EQ(m_store->GetString("k", "default"), "");
}

TEST_P(SettingsStoreContract, DeleteKeyRemovesOnlyThatEntry) {
    m_store->SetInt("a", 1);
    m_store->SetString("b", "two");
    m_store->DeleteKey("a");
    // Deleting a key that was never set must pass without an error, which TearDown confirms.
    m_store->DeleteKey("never-set");
    EXPECT_FALSE(m_store->HasKey("a"));
    EXPECT_EQ(m_store->GetInt("a", -5), -5);
    EXPECT_EQ(m_store->GetString("b"), "two");
}

TEST_P(SettingsStoreContract, DeleteAllThenSetKeepsOnlyTheNewEntry) {
    m_store->SetInt("a", 1);
    m_store->SetString("b", "two");
    // This flush makes "a" and "b" stored entries, so DeleteAll has to remove more than pending
    // changes. The deletion and the later SetInt then share one flush and must apply in that
    // order.
    m_store->Flush();
    m_store->DeleteAll();
    m_store->SetInt("c", 3);
    m_store->Flush();
    EXPECT_FALSE(m_store->HasKey("a"));
    EXPECT_FALSE(m_store->HasKey("b"));
    EXPECT_EQ(m_store->GetInt("c"), 3);
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreContract, ::testing::ValuesIn(STORE_KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Engine
