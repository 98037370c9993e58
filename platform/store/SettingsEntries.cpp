/*
 * Keeps typed values in one hash map. Reads go through a single lookup that yields null for a
 * missing key, and writes go through a slot that is created on demand.
 */
#include "platform/store/SettingsEntries.h"

namespace Engine {

// The pointer stays valid while other keys are added, but not once its entry is erased or the map
// cleared.
const SettingsValue* SettingsEntries::Find(std::string_view key) const {
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
}

int SettingsEntries::GetInt(std::string_view key, int defaultValue) const {
    const SettingsValue* value = Find(key);
    const int* number = value ? std::get_if<int>(value) : nullptr;
    return number ? *number : defaultValue;
}

std::string SettingsEntries::GetString(std::string_view key, std::string_view defaultValue) const {
    const SettingsValue* value = Find(key);
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string(defaultValue);
}

SettingsValue& SettingsEntries::Slot(std::string_view key) {
    auto it = m_map.find(key);
    // The key string is built only for a new entry, which holds the integer 0 until the caller
    // assigns it.
    if (it == m_map.end()) it = m_map.emplace(std::string(key), SettingsValue{}).first;
    return it->second;
}

// Assigning to the variant also changes the kind when the entry held text.
void SettingsEntries::SetInt(std::string_view key, int value) { Slot(key) = value; }

void SettingsEntries::SetString(std::string_view key, std::string_view value) {
    SettingsValue& slot = Slot(key);
    // Reuse the existing buffer when the entry already holds text.
    if (auto* text = std::get_if<std::string>(&slot))
        text->assign(value);
    else
        slot = std::string(value);
}

bool SettingsEntries::Erase(std::string_view key) {
    auto it = m_map.find(key);
    if (it == m_map.end()) return false;
    m_map.erase(it);
    return true;
}

}  // namespace Engine
