/*
 * Checks the product facts, screen values and persistent identifier that Device provides. Device
 * works on a settings store passed in by the caller: most tests use MemoryStore, and those about
 * separate runs or a killed process use SqliteStore in a temporary directory. DeviceIdentifier
 * reads the stored entry, or generates, stores and flushes a new one when no valid entry exists.
 * The fixture's logger captures warnings, so tests can tell a first run from the replacement of a
 * bad entry.
 */
#include <gtest/gtest.h>
#include <regex>
#include <set>

#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/store/MemoryStore.h"
#include "platform/store/SqliteStore.h"
#include "tests/platform/store/TempDirectory.h"
#include "tests/support/ChildProcess.h"

namespace Engine {
namespace {

// Narrower than Device::IsIdentifier: it also demands the version digit 4 and a variant digit of
// 8, 9, a or b, which the all-zero identifier accepted further down does not have.
const std::regex UUID_V4(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");

class DeviceTest : public ::testing::Test {
protected:
    DeviceTest() {
        m_logger.SetConsole(false);
        m_logger.SetCapture(true);
        Logger::SetCurrent(&m_logger);
    }
    // The current logger is a plain pointer to m_logger. This body runs before the members are
    // destroyed, so the pointer is cleared while its target still exists.
    ~DeviceTest() override { Logger::SetCurrent(nullptr); }

    Logger m_logger;
    MemoryStore m_store;
};

TEST_F(DeviceTest, NamesTheProductAndTheBuildVersion) {
    Device device(m_store);
    EXPECT_EQ(device.ProductName(), "Knockoff");
    EXPECT_EQ(device.Version(), EXPECTED_VERSION);
    // Three dotted numbers are required, and any suffix may follow them.
    EXPECT_TRUE(std::regex_match(device.Version(), std::regex(R"(\d+\.\d+\.\d+.*)"))) << device.Version();
}

TEST_F(DeviceTest, HeadlessScreenDefaultsUntilTheWindowReports) {
    Device device(m_store);
    EXPECT_EQ(device.ScreenWidth(), 1280);
    EXPECT_EQ(device.ScreenHeight(), 720);
    EXPECT_FLOAT_EQ(device.ScreenDpi(), 96.0f);
    device.SetScreen(2400, 1080, 420.0f);
    EXPECT_EQ(device.ScreenWidth(), 2400);
    EXPECT_EQ(device.ScreenHeight(), 1080);
    EXPECT_FLOAT_EQ(device.ScreenDpi(), 420.0f);
}

TEST_F(DeviceTest, NewIdentifiersAreRandomUuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string id = Device::NewIdentifier();
        ASSERT_TRUE(std::regex_match(id, UUID_V4)) << id;
        ASSERT_TRUE(Device::IsIdentifier(id)) << id;
        seen.insert(id);
    }
    // A set keeps one copy of equal strings, so a single repeat would bring the size below 1000.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST_F(DeviceTest, RecognisesIdentifierText) {
    const std::pair<const char*, bool> cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},  // only lowercase is ever written
        {"0f8fad5bd9cb469fa16570867728950e", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950ee", false},
        {"0f8fad5b-d9cb-469f-a165_70867728950e", false},
        {"0f8fad5b-d9cb-469f-a165-7086772895 e", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Device::IsIdentifier(text), expected) << text;
}

TEST_F(DeviceTest, IdentifierIsGeneratedOnceStoredAndFlushed) {
    std::string id;
    {
        Device device(m_store);
        id = device.DeviceIdentifier();
        EXPECT_TRUE(Device::IsIdentifier(id));
        EXPECT_EQ(device.DeviceIdentifier(), id);
        // DeviceIdentifier has been called twice by now, but just the call that generated the
        // identifier flushed the store.
        EXPECT_EQ(m_store.FlushCount(), 1);
    }
    // Drops whatever was set but not flushed, so the identifier survives only if the flush came
    // after the write.
    m_store.DiscardUnflushed();  // as after a kill
    EXPECT_EQ(m_store.GetString(Device::DEVICE_IDENTIFIER_KEY), id);
    Device later(m_store);
    EXPECT_EQ(later.DeviceIdentifier(), id);
    EXPECT_EQ(m_store.FlushCount(), 1);  // reading a stored identifier writes nothing
    // Generating an identifier for an empty store is normal and logs no warning, unlike replacing
    // a bad entry in the next test.
    EXPECT_EQ(m_logger.Count(LogLevel::Warning), 0);
}

// Covers an entry of the wrong type, an empty one, a blank one and arbitrary text. Each is
// overwritten with a fresh identifier and reported by exactly one warning.
TEST_F(DeviceTest, StoredEntryThatIsNoIdentifierIsReplaced) {
    const std::function<void(SettingsStore&)> cases[] = {
        [](SettingsStore& s) { s.SetInt(Device::DEVICE_IDENTIFIER_KEY, 5); },
        [](SettingsStore& s) { s.SetString(Device::DEVICE_IDENTIFIER_KEY, ""); },
        [](SettingsStore& s) { s.SetString(Device::DEVICE_IDENTIFIER_KEY, "   "); },
        [](SettingsStore& s) { s.SetString(Device::DEVICE_IDENTIFIER_KEY, "'; DROP TABLE settings; --"); },
    };
    for (const auto& store : cases) {
        MemoryStore memory;
        store(memory);
        // The logger is shared by all the cases while the store is new for each, so without this
        // the warning count would add up from case to case.
        m_logger.ClearCaptured();
        Device device(memory);
        std::string id = device.DeviceIdentifier();
        EXPECT_TRUE(Device::IsIdentifier(id)) << id;
        EXPECT_EQ(memory.GetString(Device::DEVICE_IDENTIFIER_KEY), id);
        EXPECT_EQ(m_logger.Count(LogLevel::Warning), 1);
    }
}

TEST_F(DeviceTest, IdentifierStaysTheSameAcrossRunsOnDisk) {
    Testing::TempDirectory dir;
    std::string first;
    {
        // The inner block closes this store before the same directory is opened again, as two
        // separate runs would.
        SqliteStore store(dir.Path(), m_logger);
        first = Device(store).DeviceIdentifier();
    }
    SqliteStore store(dir.Path(), m_logger);
    EXPECT_EQ(Device(store).DeviceIdentifier(), first);

    Testing::TempDirectory otherUser;
    SqliteStore otherStore(otherUser.Path(), m_logger);
    // A second directory stands for a second user, whose identifier must not match the first.
    EXPECT_NE(Device(otherStore).DeviceIdentifier(), first);
}

TEST_F(DeviceTest, GeneratedIdentifierSurvivesAKill) {
    Testing::TempDirectory dir;
    auto child = ::Testing::ForkAndKill(
        [&] {
            Logger quiet;
            quiet.SetConsole(false);
            // Allocated without a matching delete, so no destructor in the child gets a chance to
            // finish a write before the kill.
            auto* store = new SqliteStore(dir.Path(), quiet);
            auto* device = new Device(*store);
            ::Testing::Report(Device::IsIdentifier(device->DeviceIdentifier()) ? 1 : 0);
        },
        1);
    ASSERT_TRUE(child.killedBySignal) << child.transcript;
    ASSERT_EQ(child.reports, std::vector<int>{1});
    SqliteStore store(dir.Path(), m_logger);
    // The parent opens the database after the child has died. A valid entry here shows that the
    // identifier was on disk by the time DeviceIdentifier returned.
    EXPECT_TRUE(Device::IsIdentifier(store.GetString(Device::DEVICE_IDENTIFIER_KEY)));
}

}  // namespace
}  // namespace Engine
