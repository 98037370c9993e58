#pragma once
// The persistent key-value settings store ("prefs") of one participant: integer and text entries
// with an explicit flush. Reading an entry as the other kind yields the default.
// Not thread-safe: the store lives on its runtime's main thread.

#include <string>
#include <string_view>

namespace Engine {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual int GetInt(std::string_view key, int defaultValue = 0) = 0;
    virtual void SetInt(std::string_view key, int value) = 0;
    virtual std::string GetString(std::string_view key, std::string_view defaultValue = {}) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual bool HasKey(std::string_view key) = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
    // Makes every change so far durable: it survives the process being killed afterwards.
    virtual void Flush() = 0;
};

}  // namespace Engine
