#pragma once
// The entries of a settings store in memory, with the store's reading rules (a missing entry or
// one of the other kind reads as the default). Shared by the in-memory store and the cache of
// the SQLite store so both behave alike.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace Engine {

using SettingsValue = std::variant<int, std::string>;

// Hash that lets string_view keys look up std::string keys without building a string.
struct SettingsKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

class SettingsEntries {
public:
    using Map = std::unordered_map<std::string, SettingsValue, SettingsKeyHash, std::equal_to<>>;

    const SettingsValue* Find(std::string_view key) const;
    int GetInt(std::string_view key, int defaultValue) const;
    std::string GetString(std::string_view key, std::string_view defaultValue) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }

    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string_view value);
    bool Erase(std::string_view key);
    void Clear() { m_map.clear(); }

    std::size_t Size() const { return m_map.size(); }
    const Map& All() const { return m_map; }

private:
    SettingsValue& Slot(std::string_view key);

    Map m_map;
};

}  // namespace Engine
