#pragma once
// The property maps handed to the outside analytics services: string keys in insertion order,
// each holding a value of one of a few plain kinds (or none). A map reuses its slots when it is
// cleared and refilled, so code that rebuilds one per event stops allocating once warm.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Engine {

// A value of a property: none (null), bool, 32- or 64-bit integer, float, double or text.
class AnyValue {
public:
    using Storage = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string>;

    AnyValue() = default;
    AnyValue(std::nullptr_t) {}                                    // NOLINT: null converts
    AnyValue(bool v) : m_value(v) {}                               // NOLINT: values convert
    AnyValue(int32_t v) : m_value(v) {}                            // NOLINT
    AnyValue(int64_t v) : m_value(v) {}                            // NOLINT
    AnyValue(float v) : m_value(v) {}                              // NOLINT
    AnyValue(double v) : m_value(v) {}                             // NOLINT
    AnyValue(std::string v) : m_value(std::move(v)) {}             // NOLINT
    AnyValue(std::string_view v) : m_value(std::string(v)) {}      // NOLINT
    AnyValue(const char* v) : m_value(std::string(v)) {}           // NOLINT

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <class T> bool Is() const { return std::holds_alternative<T>(m_value); }
    template <class T> const T* Get() const { return std::get_if<T>(&m_value); }
    const Storage& Raw() const { return m_value; }

    // Assigns in place: a text value reuses the buffer of a text already held.
    void Assign(const AnyValue& other);
    void AssignText(std::string_view text);

    // The value's ordinary text form: texts unchanged, numbers in shortest decimal form,
    // booleans as True or False, none as the empty text.
    std::string ToText() const;
    void AppendText(std::string& out) const;

    bool operator==(const AnyValue& o) const { return m_value == o.m_value; }

private:
    Storage m_value;
};

class ValueDictionary {
public:
    struct Entry {
        std::string key;
        AnyValue value;
    };
    using const_iterator = std::vector<Entry>::const_iterator;

    ValueDictionary() = default;
    explicit ValueDictionary(size_t capacity) { m_entries.reserve(capacity); }
    ValueDictionary(const ValueDictionary& other) { CopyFrom(other); }
    ValueDictionary& operator=(const ValueDictionary& other) {
        CopyFrom(other);
        return *this;
    }
    ValueDictionary(ValueDictionary&&) noexcept = default;
    ValueDictionary& operator=(ValueDictionary&&) noexcept = default;
    ValueDictionary(std::initializer_list<std::pair<std::string_view, AnyValue>> entries);

    size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.begin() + std::ptrdiff_t(m_count); }
    const Entry& At(size_t index) const { return m_entries[index]; }

    // Adds a new entry at the end; false (and nothing changes) when the key is present. Texts
    // are copied into the slot's own buffer (no temporary value is built).
    bool Add(std::string_view key, const AnyValue& value);
    bool Add(std::string_view key, std::string_view text);
    bool Add(std::string_view key, const std::string& text) { return Add(key, std::string_view(text)); }
    bool Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    bool Add(std::string_view key, bool v) { return Add(key, AnyValue(v)); }
    bool Add(std::string_view key, int32_t v) { return Add(key, AnyValue(v)); }
    bool Add(std::string_view key, int64_t v) { return Add(key, AnyValue(v)); }
    bool Add(std::string_view key, float v) { return Add(key, AnyValue(v)); }
    bool Add(std::string_view key, double v) { return Add(key, AnyValue(v)); }
    bool Add(std::string_view key, std::nullptr_t) { return Add(key, AnyValue()); }
    // Adds or replaces.
    void Set(std::string_view key, const AnyValue& value);
    // Removes an entry; the others keep their order.
    bool Remove(std::string_view key);
    const AnyValue* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    // Empties the map but keeps its slots (and their text buffers) for the next fill.
    void Clear();
    void Reserve(size_t capacity) { m_entries.reserve(capacity); }
    // Copies another map's entries over this one's, reusing slots.
    void CopyFrom(const ValueDictionary& other);

    bool operator==(const ValueDictionary& o) const;

private:
    // Keys are found through a small open-addressing index: maps of user properties hold a few
    // dozen keys and every Add checks for a repeat. A bucket is in use when its generation is
    // the map's, so clearing the index is one increment.
    struct Bucket {
        uint32_t generation = 0;
        uint32_t entry = 0;
        uint64_t hash = 0;
    };

    static uint64_t Hash(std::string_view key);
    Entry& NextSlot();
    std::ptrdiff_t IndexOf(std::string_view key) const;
    std::ptrdiff_t Find(std::string_view key, uint64_t hash, size_t& bucket) const;
    void Index(size_t entry, uint64_t hash, size_t bucket);
    void Rebuild(size_t bucketCount);
    void ClearIndex();

    std::vector<Entry> m_entries;  // [0, m_count) are live; the rest are spare slots
    size_t m_count = 0;
    std::vector<Bucket> m_buckets;
    uint32_t m_generation = 1;
};

// The double whose shortest text is the float's: 4.99f gives 4.99, not 4.989999771118164. For
// values measured as floats that go out as doubles.
double FloatAsWritten(float value);

}  // namespace Engine
