/*
 * Turns JSON values into numbers, colours and layer masks and checks them against ranges.
 * FieldVisitor::Field drives a read in a fixed order: CountWithin on the raw JSON, then the
 * codec's Read, then the Limits check on the value read. Functions that can fail return false and
 * leave the reason in `error`; callers put an element, component or field name in front as it
 * passes outward.
 */
#include "platform/assets/FieldVisitor.h"

#include <cmath>

#include <fmt/format.h>

namespace Engine {

namespace {
// An infinite end is left out of the text: {.min = 0} reads "at least 0".
std::string RangeText(const Limits& limits) {
    bool low = std::isfinite(limits.min), high = std::isfinite(limits.max);
    if (low && high) return fmt::format("from {} to {}", limits.min, limits.max);
    if (low) return fmt::format("at least {}", limits.min);
    return fmt::format("at most {}", limits.max);
}
}  // namespace

bool NumberWithin(double number, const Limits& limits, std::string& error) {
    // NaN fails both comparisons, so it is refused even by unbounded limits.
    if (number >= limits.min && number <= limits.max) return true;
    error = fmt::format("{} is out of range (must be {})", number, RangeText(limits));
    return false;
}

// A float read from "0.1" lies a little above the double 0.1: the range's ends are taken as
// floats too, so a file may name them.
bool FloatWithin(float number, const Limits& limits, std::string& error) {
    if (number >= float(limits.min) && number <= float(limits.max)) return true;
    error = fmt::format("{} is out of range (must be {})", number, RangeText(limits));
    return false;
}

bool ComponentsWithin(std::initializer_list<std::pair<const char*, float>> components, const Limits& limits,
                      std::string& error) {
    // FloatWithin fills `error` first, then the name goes in front: "y 2.5 is out of range (must
    // be at most 1.5)".
    for (auto [name, value] : components)
        if (!FloatWithin(value, limits, error)) return error = std::string(name) + " " + error, false;
    return true;
}

bool FieldVisitor::CountWithin(const Json& j, const Limits& limits, std::string& error) {
    // Anything but a list passes here; the codec reports a wrong type itself.
    if (!j.is_array() || j.size() <= limits.maxCount) return true;
    error = fmt::format("a list of {} elements is too long (at most {})", j.size(), limits.maxCount);
    return false;
}

bool ReadInteger(const Json& j, int64_t& out, int64_t min, uint64_t max, std::string& error) {
    // 3.0 is refused too: the parser stores it as a floating-point number.
    if (!j.is_number_integer()) return error = "expected an integer", false;
    // Above the largest int64 only as an unsigned number: compared as such, never wrapped.
    bool tooLarge = j.is_number_unsigned() ? j.get<uint64_t>() > max : j.get<int64_t>() > 0 && uint64_t(j.get<int64_t>()) > max;
    // The sign test above keeps -1 from being cast to a huge unsigned number and reported as too
    // large; it is caught here instead.
    bool tooSmall = !j.is_number_unsigned() && j.get<int64_t>() < min;
    if (tooLarge || tooSmall) {
        error = j.is_number_unsigned() ? fmt::format("{} is out of range (must be from {} to {})", j.get<uint64_t>(), min, max)
                                       : fmt::format("{} is out of range (must be from {} to {})", j.get<int64_t>(), min, max);
        return false;
    }
    // A value above the largest int64 keeps its bits but turns negative: 2^64 - 1 becomes -1, and
    // the caller's cast back to uint64_t restores it.
    out = j.is_number_unsigned() ? int64_t(j.get<uint64_t>()) : j.get<int64_t>();
    return true;
}

bool ReadFloat(const Json& j, float& out, std::string& error) {
    if (!j.is_number()) return error = "expected a number", false;
    double d = j.get<double>();
    // Tested before the cast, since converting a double beyond float's range is undefined.
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return error = fmt::format("{} is out of range (beyond single precision)", d), false;
    out = float(d);
    return true;
}

std::vector<std::string> FieldVisitor::UnknownFields() const {
    std::vector<std::string> unknown;
    // A writing visitor has no input, hence no unknown names. When reading, call this after the
    // type's VisitFields: names count as used only once Field has asked for them.
    if (!m_in || !m_in->is_object()) return unknown;
    for (auto it = m_in->begin(); it != m_in->end(); ++it)
        if (!m_used.count(it.key())) unknown.push_back(it.key());
    return unknown;
}

// `out` needs room for maxCount floats. Entries past the list's end keep the caller's values,
// which is how a missing z stays 0 and a missing alpha 1. After a failure the earlier elements are
// already written, so callers pass a local array.
bool ReadFloats(const Json& j, float* out, size_t minCount, size_t maxCount, const char* shape, std::string& error) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return error = std::string("expected ") + shape, false;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return error = std::string("expected ") + shape, false;
        if (!ReadFloat(j[i], out[i], error)) return error = "element " + std::to_string(i) + ": " + error, false;
    }
    return true;
}

bool FieldCodec<Color>::Read(const Json& j, Color& v, AssetContext&, std::string& error) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        bool hex = s.size() == 7 || s.size() == 9;
        // Checking the digits first matters: std::stoi would throw on "GG" and accept "+1".
        for (size_t i = 1; hex && i < s.size(); ++i) hex = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
        if (!hex || s[0] != '#') return error = "expected \"#RRGGBB\" or \"#RRGGBBAA\"", false;
        // "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha 1.
        auto byte = [&](size_t at) { return float(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
        v = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
        return true;
    }
    float f[4] = {0, 0, 0, 1};
    if (!ReadFloats(j, f, 3, 4, "[r, g, b] or [r, g, b, a]", error)) return false;
    // Holds whatever Limits the field declares; those are checked afterwards and can only narrow
    // it.
    static constexpr Limits UNIT{.min = 0, .max = 1};
    static constexpr const char* NAMES[4] = {"r", "g", "b", "a"};
    for (size_t i = 0; i < 4; ++i)
        if (!FloatWithin(f[i], UNIT, error)) return error = std::string(NAMES[i]) + " " + error, false;
    v = {f[0], f[1], f[2], f[3]};
    return true;
}

bool FieldCodec<LayerMask>::Read(const Json& j, LayerMask& v, AssetContext& context, std::string& error) {
    if (j.is_number_integer()) {
        int64_t n = 0;
        if (!ReadInteger(j, n, 0, std::numeric_limits<uint32_t>::max(), error)) return false;
        v.value = uint32_t(n);
        return true;
    }
    if (!j.is_array()) return error = "expected a mask number or a list of layer names", false;
    // Built aside so that an unknown name leaves `v` unchanged. An empty list gives mask 0.
    LayerMask mask;
    for (auto& name : j) {
        auto layer = name.is_string() ? context.LayerByName(name.get<std::string>()) : std::nullopt;
        if (!layer) return error = "unknown layer " + name.dump(), false;
        // Layers 0 and 3 give 1 | 8 = 9; naming one twice changes nothing. The layer number must
        // be from 0 to 31 for the shift to be defined.
        mask.value |= 1u << *layer;
    }
    v = mask;
    return true;
}

}  // namespace Engine
