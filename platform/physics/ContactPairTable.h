#pragma once
// Counts per pair of colliders (internal to platform/physics): the touching Box2D contacts of
// each pair, and, as a set, the ignore-pairs the contact filter looks up.
// A collider of several fixtures (capsules, edge lines, cut polygons) meets another through
// several contacts; callbacks must come once per pair: when the first begins and the last ends.
// Open addressing with linear probing and backward-shift deletion: no allocation once grown.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine {

class ContactPairTable {
public:
    ContactPairTable() { m_slots.resize(INITIAL_SLOTS); }

    static uint64_t Key(uint32_t a, uint32_t b) {
        return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
    }
    // Returns the count after adding one.
    int Increment(uint64_t key);
    // Returns the count after removing one (0 also when the key was unknown).
    int Decrement(uint64_t key);
    int Count(uint64_t key) const;
    size_t Size() const { return m_size; }
    void Clear();
    // Room for this many pairs without growing (growing allocates).
    void Reserve(size_t pairs);

private:
    static constexpr size_t INITIAL_SLOTS = 256;
    struct Slot {
        uint64_t key = 0;
        int count = 0;  // 0: empty
    };
    size_t Home(uint64_t key) const;
    void Grow();

    std::vector<Slot> m_slots;
    size_t m_size = 0;
};

}  // namespace Engine
