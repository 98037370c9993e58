/*
 * Counts per 64-bit key in a flat hash table with linear probing. Increment grows the table before
 * it passes half full, so a probe loop meets an empty slot and ends. Decrement removes a key whose
 * count reaches zero and closes the gap, which lets lookups stop at the first empty slot.
 */
#include "platform/physics/ContactPairTable.h"

namespace Engine {

size_t ContactPairTable::Home(uint64_t key) const {
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    // The mask works as a modulo because the size stays a power of two (256, doubled by Grow).
    return size_t(h >> 20) & (m_slots.size() - 1);
}

int ContactPairTable::Increment(uint64_t key) {
    if ((m_size + 1) * 2 > m_slots.size()) Grow();
    size_t mask = m_slots.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        Slot& s = m_slots[i];
        if (s.count == 0) {
            s = {key, 1};
            ++m_size;
            return 1;
        }
        if (s.key == key) return ++s.count;
    }
}

int ContactPairTable::Decrement(uint64_t key) {
    size_t mask = m_slots.size() - 1;
    size_t i = Home(key);
    for (;; i = (i + 1) & mask) {
        if (m_slots[i].count == 0) return 0;
        if (m_slots[i].key == key) break;
    }
    if (--m_slots[i].count > 0) return m_slots[i].count;
    // Backward-shift deletion keeps every probe chain unbroken.
    --m_size;
    size_t hole = i;
    for (size_t j = (i + 1) & mask; m_slots[j].count != 0; j = (j + 1) & mask) {
        size_t home = Home(m_slots[j].key);
        // An entry may fill the hole unless its home lies after the hole. With hole 5 and j 7,
        // home 4 moves and home 6 stays.
        bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = {};
    return 0;
}

int ContactPairTable::Count(uint64_t key) const {
    size_t mask = m_slots.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        if (m_slots[i].count == 0) return 0;
        if (m_slots[i].key == key) return m_slots[i].count;
    }
}

void ContactPairTable::Clear() {
    for (Slot& s : m_slots) s = {};
    m_size = 0;
}

void ContactPairTable::Reserve(size_t pairs) {
    while (pairs * 2 > m_slots.size()) Grow();
}

void ContactPairTable::Grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(old.size() * 2);
    m_size = 0;
    size_t mask = m_slots.size() - 1;
    for (const Slot& s : old) {
        if (s.count == 0) continue;
        // Homes depend on the table size, so entries are placed anew.
        size_t i = Home(s.key);
        while (m_slots[i].count != 0) i = (i + 1) & mask;
        m_slots[i] = s;
        ++m_size;
    }
}

}  // namespace Engine
