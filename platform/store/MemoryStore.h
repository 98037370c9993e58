#pragma once
// A settings store kept only in memory, for tests and tools. It remembers what was last
// flushed, so a test can drop the unflushed changes as a killed process would lose them.

#include "platform/store/SettingsEntries.h"
#include "platform/store/SettingsStore.h"

namespace Engine {

class MemoryStore final : public SettingsStore {
public:
    int GetInt(std::string_view key, int defaultValue = 0) override;
    void SetInt(std::string_view key, int value) override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    void Flush() override;

    int FlushCount() const { return m_flushCount; }
    // Returns the store to its state at the last flush, as a restart after a kill would see it.
    void DiscardUnflushed();

private:
    SettingsEntries m_entries;
    SettingsEntries m_flushed;
    int m_flushCount = 0;
};

}  // namespace Engine
