/*
 * Forwards reads and writes to a live set of entries, while a second set holds the copy taken at
 * the last flush.
 */
#include "platform/store/MemoryStore.h"

namespace Engine {

int MemoryStore::GetInt(std::string_view key, int defaultValue) { return m_entries.GetInt(key, defaultValue); }
void MemoryStore::SetInt(std::string_view key, int value) { m_entries.SetInt(key, value); }
std::string MemoryStore::GetString(std::string_view key, std::string_view defaultValue) {
    return m_entries.GetString(key, defaultValue);
}
void MemoryStore::SetString(std::string_view key, std::string_view value) { m_entries.SetString(key, value); }
bool MemoryStore::HasKey(std::string_view key) { return m_entries.Has(key); }
void MemoryStore::DeleteKey(std::string_view key) { m_entries.Erase(key); }
void MemoryStore::DeleteAll() { m_entries.Clear(); }

void MemoryStore::Flush() {
    // Copying the whole set also carries deletions over.
    m_flushed = m_entries;
    ++m_flushCount;
}

// Before the first flush the copy is empty, so this drops everything; the flush count stays.
void MemoryStore::DiscardUnflushed() { m_entries = m_flushed; }

}  // namespace Engine
