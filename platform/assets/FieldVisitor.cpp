#include "platform/assets/FieldVisitor.h"

namespace Engine {

std::vector<std::string> FieldVisitor::UnknownFields() const {
    std::vector<std::string> unknown;
    if (!m_in || !m_in->is_object()) return unknown;
    for (auto it = m_in->begin(); it != m_in->end(); ++it)
        if (!m_used.count(it.key())) unknown.push_back(it.key());
    return unknown;
}

bool ReadFloats(const Json& j, float* out, size_t minCount, size_t maxCount) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return false;
        out[i] = j[i].get<float>();
    }
    return true;
}

bool FieldCodec<Color>::Read(const Json& j, Color& v, AssetContext&, std::string& error) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        bool hex = s.size() == 7 || s.size() == 9;
        for (size_t i = 1; hex && i < s.size(); ++i) hex = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
        if (!hex || s[0] != '#') return error = "expected \"#RRGGBB\" or \"#RRGGBBAA\"", false;
        auto byte = [&](size_t at) { return float(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
        v = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
        return true;
    }
    float f[4] = {0, 0, 0, 1};
    if (!ReadFloats(j, f, 3, 4)) return error = "expected [r, g, b] or [r, g, b, a]", false;
    v = {f[0], f[1], f[2], f[3]};
    return true;
}

bool FieldCodec<LayerMask>::Read(const Json& j, LayerMask& v, AssetContext& context, std::string& error) {
    if (j.is_number_integer()) {
        v.value = uint32_t(j.get<int64_t>());
        return true;
    }
    if (!j.is_array()) return error = "expected a mask number or a list of layer names", false;
    LayerMask mask;
    for (auto& name : j) {
        auto layer = name.is_string() ? context.LayerByName(name.get<std::string>()) : std::nullopt;
        if (!layer) return error = "unknown layer " + name.dump(), false;
        mask.value |= 1u << *layer;
    }
    v = mask;
    return true;
}

}  // namespace Engine
