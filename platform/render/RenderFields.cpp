#include "platform/render/RenderFields.h"

#include <cmath>

namespace Engine {

namespace {

constexpr std::pair<SpriteShape, const char*> SHAPE_NAMES[] = {
    {SpriteShape::Box, "box"}, {SpriteShape::Capsule, "capsule"},
    {SpriteShape::Circle, "circle"}, {SpriteShape::Polygon, "polygon"},
    {SpriteShape::Star, "star"}};

// Keys of a gradient: more than any colour ramp needs, few enough to sort and search each frame.
constexpr size_t MAX_GRADIENT_KEYS = 32;
constexpr Limits UNIT{.min = 0, .max = 1};
constexpr Limits BURST_SECONDS{.min = 0, .max = 1e4};

// A missing key counts as success and leaves out untouched, so the caller's default stands. The
// range check runs on out itself, which may therefore already hold the rejected number when this
// returns false.
bool ReadNumber(const Json& j, const char* name, float& out, const Limits& limits, std::string& error) {
    auto it = j.find(name);
    if (it == j.end()) return true;
    if (!it->is_number()) return error = std::string("'") + name + "' must be a number", false;
    if (!ReadFloat(*it, out, error) || !FloatWithin(out, limits, error))
        return error = std::string("'") + name + "': " + error, false;
    return true;
}

}  // namespace

bool FieldCodec<SpriteShape>::Read(const Json& j, SpriteShape& v, AssetContext&, std::string& error) {
    if (j.is_string()) {
        for (auto& [shape, name] : SHAPE_NAMES)
            if (j.get<std::string>() == name) return v = shape, true;
    }
    return error = "expected \"box\", \"capsule\", \"circle\" or \"polygon\"", false;
}

Json FieldCodec<SpriteShape>::Write(SpriteShape v, AssetContext&) {
    for (auto& [shape, name] : SHAPE_NAMES)
        if (shape == v) return name;
    // Reached only for a value that has no entry in SHAPE_NAMES.
    return "box";
}

// Merges into v: parameters the JSON does not mention keep their values, and those set before a
// bad entry stay set when the read fails.
bool FieldCodec<Material>::Read(const Json& j, Material& v, AssetContext&, std::string& error) {
    if (!j.is_object()) return error = "expected {\"parameter\": number, ...}", false;
    for (auto& [name, value] : j.items()) {
        float number = 0;
        if (!value.is_number()) return error = "material parameter '" + name + "' must be a number", false;
        if (!ReadFloat(value, number, error)) return error = "material parameter '" + name + "': " + error, false;
        // Setting by name stores the name with the entry, which Write needs to output it again.
        v.SetFloat(std::string_view(name), number);
    }
    return true;
}

Json FieldCodec<Material>::Write(const Material& v, AssetContext&) {
    Json out = Json::object();
    for (const Material::Property& p : v.Properties())
        if (!p.name.empty()) out[p.name] = p.value;  // parameters set by id alone have no name to write
    return out;
}

// Collects both lists locally and hands them over only once every key has passed, so a failed read
// leaves v as it was. A list missing from the JSON is passed on as empty, not kept from v.
bool FieldCodec<Gradient>::Read(const Json& j, Gradient& v, AssetContext& context, std::string& error) {
    if (!j.is_object()) return error = "expected {\"colorKeys\": [...], \"alphaKeys\": [...]}", false;
    std::vector<GradientColorKey> colors;
    std::vector<GradientAlphaKey> alphas;
    if (auto it = j.find("colorKeys"); it != j.end()) {
        if (!it->is_array() || it->size() > MAX_GRADIENT_KEYS)
            return error = "'colorKeys' must be a list of at most " + std::to_string(MAX_GRADIENT_KEYS) + " keys", false;
        for (const Json& key : *it) {
            if (!key.is_object() || !key.contains("color")) return error = "a colour key needs a 'color'", false;
            GradientColorKey k;
            if (!FieldCodec<Color>::Read(key["color"], k.color, context, error)) return false;
            // The time is optional and falls back to the key's own default, while the colour is
            // required.
            if (!ReadNumber(key, "time", k.time, UNIT, error)) return false;
            colors.push_back(k);
        }
    }
    if (auto it = j.find("alphaKeys"); it != j.end()) {
        if (!it->is_array() || it->size() > MAX_GRADIENT_KEYS)
            return error = "'alphaKeys' must be a list of at most " + std::to_string(MAX_GRADIENT_KEYS) + " keys", false;
        for (const Json& key : *it) {
            if (!key.is_object()) return error = "an alpha key must be an object", false;
            GradientAlphaKey k;
            if (!ReadNumber(key, "alpha", k.alpha, UNIT, error) || !ReadNumber(key, "time", k.time, UNIT, error)) return false;
            alphas.push_back(k);
        }
    }
    v.SetKeys(std::move(colors), std::move(alphas));
    return true;
}

Json FieldCodec<Gradient>::Write(const Gradient& v, AssetContext&) {
    Json colors = Json::array(), alphas = Json::array();
    // Only three colour components are written; transparency travels in the alpha keys.
    for (const auto& k : v.ColorKeys()) colors.push_back({{"color", {k.color.r, k.color.g, k.color.b}}, {"time", k.time}});
    for (const auto& k : v.AlphaKeys()) alphas.push_back({{"alpha", k.alpha}, {"time", k.time}});
    return {{"colorKeys", colors}, {"alphaKeys", alphas}};
}

// Reads straight into v, so absent keys keep their values and a failure can leave earlier fields
// changed.
bool FieldCodec<ParticleBurst>::Read(const Json& j, ParticleBurst& v, AssetContext&, std::string& error) {
    if (!j.is_object()) return error = "expected {\"time\", \"count\", \"cycles\", \"repeatInterval\"}", false;
    if (!ReadNumber(j, "time", v.time, BURST_SECONDS, error) ||
        !ReadNumber(j, "repeatInterval", v.repeatInterval, BURST_SECONDS, error))
        return false;
    // Pairing each name with a pointer to its field lets one check serve both integers.
    for (auto [name, target] : {std::pair{"count", &v.count}, std::pair{"cycles", &v.cycles}}) {
        auto it = j.find(name);
        if (it == j.end()) continue;
        // The type test must come first, and the range is compared in 64 bits before narrowing to
        // int, so 5000000000 is rejected instead of being cut down. A cycles value of 0 passes
        // here, and the particle system treats it as 1.
        if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 100000)
            return error = std::string("'") + name + "' must be a whole number from 0 to 100000", false;
        *target = it->get<int>();
    }
    return true;
}

Json FieldCodec<ParticleBurst>::Write(const ParticleBurst& v, AssetContext&) {
    return {{"time", v.time}, {"count", v.count}, {"cycles", v.cycles}, {"repeatInterval", v.repeatInterval}};
}

}  // namespace Engine
