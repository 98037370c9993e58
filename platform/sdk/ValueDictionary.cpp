#include "platform/sdk/ValueDictionary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace Engine {

// Only text over text keeps the buffer; assigning another kind over a text destroys the string
// held.
void AnyValue::Assign(const AnyValue& other) {
    if (const auto* text = other.Get<std::string>()) {
        AssignText(*text);
        return;
    }
    m_value = other.m_value;
}

namespace {

// Equality of short texts without a library call (keys and values are mostly under 40 bytes).
inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    size_t i = 0;
    // Whole words first, then single bytes: 19 characters take two words and three bytes. memcpy
    // because the text need not be aligned for a uint64_t.
    for (; i + 8 <= a.size(); i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) return false;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Maps refilled per event mostly get the same texts again: comparing is cheaper than copying.
void AssignIfDifferent(std::string& to, std::string_view from) {
    if (!SameText(to, from)) to.assign(from);
}

}  // namespace

void AnyValue::AssignText(std::string_view text) {
    if (auto* mine = std::get_if<std::string>(&m_value))
        AssignIfDifferent(*mine, text);
    else
        m_value.emplace<std::string>(text);
}

void AnyValue::AppendText(std::string& out) const {
    auto sink = std::back_inserter(out);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::string>) {
                out += v;
            } else {
                fmt::format_to(sink, "{}", v);
            }
        },
        m_value);
}

std::string AnyValue::ToText() const {
    std::string out;
    AppendText(out);
    return out;
}

ValueDictionary::ValueDictionary(std::initializer_list<std::pair<std::string_view, AnyValue>> entries) {
    m_entries.reserve(entries.size());
    for (const auto& [key, value] : entries) Add(key, value);
}

// Long keys of equal length that differ only in the middle get the same hash, so a match must
// still be confirmed by comparing the texts. Keys under eight bytes are packed whole into head,
// and tail stays 0.
uint64_t ValueDictionary::Hash(std::string_view key) {
    // Length, first and last eight bytes: enough to tell property names apart, constant time.
    uint64_t head = 0, tail = 0;
    if (key.size() >= 8) {
        std::memcpy(&head, key.data(), 8);
        std::memcpy(&tail, key.data() + key.size() - 8, 8);
    } else {
        for (size_t i = 0; i < key.size(); ++i) head = (head << 8) | static_cast<unsigned char>(key[i]);
    }
    uint64_t h = uint64_t(key.size()) * 0x9E3779B97F4A7C15ull;
    h ^= head * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 31)) * 0xC4CEB9FE1A85EC53ull;
    h ^= tail * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// Returns the entry's position, or -1 with BUCKET at the free bucket where the key belongs; with
// no buckets yet, BUCKET is left untouched. Linear probing ends because Add keeps at least half of
// the buckets free.
std::ptrdiff_t ValueDictionary::Find(std::string_view key, uint64_t hash, size_t& bucket) const {
    if (m_buckets.empty()) return -1;
    size_t mask = m_buckets.size() - 1;
    for (bucket = size_t(hash) & mask;; bucket = (bucket + 1) & mask) {
        const Bucket& b = m_buckets[bucket];
        if (b.generation != m_generation) return -1;
        if (b.hash == hash && SameText(m_entries[b.entry].key, key)) return std::ptrdiff_t(b.entry);
    }
}

std::ptrdiff_t ValueDictionary::IndexOf(std::string_view key) const {
    size_t bucket = 0;
    return Find(key, Hash(key), bucket);
}

void ValueDictionary::Index(size_t entry, uint64_t hash, size_t bucket) {
    m_buckets[bucket] = Bucket{m_generation, uint32_t(entry), hash};
}

void ValueDictionary::ClearIndex() {
    // After 4294967295 the counter wraps to 0, the mark of a never-used bucket. All marks are then
    // reset and counting restarts at 1, so no stale bucket can seem in use.
    if (++m_generation == 0) {
        for (Bucket& b : m_buckets) b.generation = 0;
        m_generation = 1;
    }
}

// BUCKETCOUNT must be a power of two, since the mask stands in for a modulo; Add starts at 16 and
// doubles. Keys are known to be distinct here, so each takes the first free bucket without a
// comparison.
void ValueDictionary::Rebuild(size_t bucketCount) {
    if (bucketCount != m_buckets.size()) m_buckets.assign(bucketCount, Bucket{});
    ClearIndex();
    size_t mask = bucketCount - 1;
    for (size_t i = 0; i < m_count; ++i) {
        uint64_t hash = Hash(m_entries[i].key);
        size_t bucket = size_t(hash) & mask;
        while (m_buckets[bucket].generation == m_generation) bucket = (bucket + 1) & mask;
        Index(i, hash, bucket);
    }
}

void ValueDictionary::Clear() {
    m_count = 0;
    ClearIndex();
}

// The slot may still hold an earlier key and value, so the caller must overwrite both.
ValueDictionary::Entry& ValueDictionary::NextSlot() {
    if (m_count == m_entries.size()) m_entries.emplace_back();
    return m_entries[m_count++];
}

bool ValueDictionary::Add(std::string_view key, const AnyValue& value) {
    // Keep the index at most half full; it only grows, so a warm map never reallocates it.
    if ((m_count + 1) * 2 > m_buckets.size()) Rebuild(std::max<size_t>(16, m_buckets.size() * 2));
    uint64_t hash = Hash(key);
    size_t bucket = 0;
    if (Find(key, hash, bucket) >= 0) return false;
    Entry& slot = NextSlot();
    AssignIfDifferent(slot.key, key);
    slot.value.Assign(value);
    Index(m_count - 1, hash, bucket);
    return true;
}

bool ValueDictionary::Add(std::string_view key, std::string_view text) {
    if ((m_count + 1) * 2 > m_buckets.size()) Rebuild(std::max<size_t>(16, m_buckets.size() * 2));
    uint64_t hash = Hash(key);
    size_t bucket = 0;
    if (Find(key, hash, bucket) >= 0) return false;
    Entry& slot = NextSlot();
    AssignIfDifferent(slot.key, key);
    slot.value.AssignText(text);
    Index(m_count - 1, hash, bucket);
    return true;
}

void ValueDictionary::Set(std::string_view key, const AnyValue& value) {
    std::ptrdiff_t i = IndexOf(key);
    if (i >= 0) {
        m_entries[size_t(i)].value.Assign(value);
        return;
    }
    Add(key, value);
}

bool ValueDictionary::Remove(std::string_view key) {
    std::ptrdiff_t i = IndexOf(key);
    if (i < 0) return false;
    // Rotate the removed slot behind the live ones so its buffers stay for reuse.
    std::rotate(m_entries.begin() + i, m_entries.begin() + i + 1, m_entries.begin() + std::ptrdiff_t(m_count));
    --m_count;
    // The entries behind the removed one have moved down, and emptying a single bucket could cut a
    // probe chain short, so the whole index is redone at its present size.
    Rebuild(m_buckets.size());
    return true;
}

const AnyValue* ValueDictionary::Find(std::string_view key) const {
    std::ptrdiff_t i = IndexOf(key);
    return i < 0 ? nullptr : &m_entries[size_t(i)].value;
}

void ValueDictionary::CopyFrom(const ValueDictionary& other) {
    // Clearing first would empty the source when a map is copied onto itself.
    if (&other == this) return;
    Clear();
    for (const Entry& e : other) Add(e.key, e.value);
}

// Order counts: the same entries added in another order compare unequal. So do values of different
// kinds, such as int32_t 1 and int64_t 1.
bool ValueDictionary::operator==(const ValueDictionary& o) const {
    return m_count == o.m_count && std::equal(begin(), end(), o.begin(), [](const Entry& a, const Entry& b) {
               return a.key == b.key && a.value == b.value;
           });
}

double FloatAsWritten(float value) {
    if (!std::isfinite(value)) return double(value);
    return std::strtod(fmt::format("{}", value).c_str(), nullptr);
}

}  // namespace Engine
