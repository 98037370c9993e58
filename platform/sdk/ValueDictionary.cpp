#include "platform/sdk/ValueDictionary.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

namespace Engine {

void AnyValue::Assign(const AnyValue& other) {
    if (const auto* text = other.Get<std::string>()) {
        AssignText(*text);
        return;
    }
    m_value = other.m_value;
}

void AnyValue::AssignText(std::string_view text) {
    if (auto* mine = std::get_if<std::string>(&m_value))
        mine->assign(text);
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

std::ptrdiff_t ValueDictionary::IndexOf(std::string_view key) const {
    for (size_t i = 0; i < m_count; ++i) {
        const std::string& k = m_entries[i].key;
        if (k.size() == key.size() && k == key) return std::ptrdiff_t(i);
    }
    return -1;
}

ValueDictionary::Entry& ValueDictionary::NextSlot() {
    if (m_count == m_entries.size()) m_entries.emplace_back();
    return m_entries[m_count++];
}

bool ValueDictionary::Add(std::string_view key, const AnyValue& value) {
    if (IndexOf(key) >= 0) return false;
    Entry& slot = NextSlot();
    slot.key.assign(key);
    slot.value.Assign(value);
    return true;
}

bool ValueDictionary::Add(std::string_view key, std::string_view text) {
    if (IndexOf(key) >= 0) return false;
    Entry& slot = NextSlot();
    slot.key.assign(key);
    slot.value.AssignText(text);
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
    return true;
}

const AnyValue* ValueDictionary::Find(std::string_view key) const {
    std::ptrdiff_t i = IndexOf(key);
    return i < 0 ? nullptr : &m_entries[size_t(i)].value;
}

void ValueDictionary::CopyFrom(const ValueDictionary& other) {
    if (&other == this) return;
    Clear();
    for (const Entry& e : other) {
        Entry& slot = NextSlot();
        slot.key.assign(e.key);
        slot.value.Assign(e.value);
    }
}

bool ValueDictionary::operator==(const ValueDictionary& o) const {
    return m_count == o.m_count && std::equal(begin(), end(), o.begin(), [](const Entry& a, const Entry& b) {
               return a.key == b.key && a.value == b.value;
           });
}

}  // namespace Engine
