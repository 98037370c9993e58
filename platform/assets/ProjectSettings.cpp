/*
 * Turns the project JSON into layer names, a collision bit matrix and a physics step, and
 * translates layer names into indices and masks. Read fills a scratch object and copies it over
 * this one only after the checks have passed, so a failed read leaves the current settings as they
 * were. Layers are read before the ignored pairs, because the pairs are looked up by those names.
 */
#include "platform/assets/ProjectSettings.h"

namespace Engine {

namespace {
// Seconds of one physics step. Shorter ones would spend every frame's step budget and slow the
// game down; longer ones leave the physics too coarse to hold a figure together.
constexpr Limits FIXED_STEP_LIMITS{.min = 0.001, .max = 0.1};
}  // namespace

ProjectSettings::ProjectSettings() {
    layerNames[0] = "Default";
    // With all bits set, every layer collides with every layer, itself included, until Read clears
    // pairs.
    collisionMatrix.fill(0xFFFFFFFFu);
}

// Unused slots hold empty names, so an empty name is refused instead of matching the first free
// slot. With duplicate names the lowest index wins.
std::optional<int> ProjectSettings::NameToLayer(const std::string& name) const {
    for (size_t i = 0; i < layerNames.size(); ++i)
        if (!name.empty() && layerNames[i] == name) return int(i);
    return std::nullopt;
}

// Unknown names add no bit. Layers 0 and 3 contribute 1 and 8.
LayerMask ProjectSettings::GetMask(std::initializer_list<const char*> names) const {
    LayerMask mask;
    for (const char* n : names)
        if (auto layer = NameToLayer(n)) mask.value |= 1u << *layer;
    return mask;
}

// {"layers": ["Default", "TransparentFX", ...], "fixedDeltaTime": 0.02,
//  "ignoredCollisions": [["Pointer", "Default"], ...]}
bool ProjectSettings::Read(const Json& json, std::string& error) {
    ProjectSettings read;
    if (!json.is_object()) return error = "expected an object", false;
    if (auto it = json.find("layers"); it != json.end()) {
        if (!it->is_array() || it->size() > 32) return error = "'layers' must be a list of at most 32 names", false;
        for (size_t i = 0; i < it->size(); ++i) {
            if (!(*it)[i].is_string()) return error = "layer " + std::to_string(i) + " is not a name", false;
            read.layerNames[i] = (*it)[i].get<std::string>();
        }
        if (read.layerNames[0] != "Default") return error = "layer 0 must be \"Default\"", false;
    }
    if (auto it = json.find("fixedDeltaTime"); it != json.end()) {
        std::string why;
        if (!ReadFloat(*it, read.fixedDeltaTime, why) || !FloatWithin(read.fixedDeltaTime, FIXED_STEP_LIMITS, why))
            return error = "'fixedDeltaTime': " + why, false;
    }
    if (auto it = json.find("ignoredCollisions"); it != json.end()) {
        if (!it->is_array()) return error = "'ignoredCollisions' must be a list of layer pairs", false;
        for (auto& pair : *it) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return error = "each ignored collision is a pair of layer names", false;
            auto a = read.NameToLayer(pair[0].get<std::string>());
            auto b = read.NameToLayer(pair[1].get<std::string>());
            if (!a || !b) return error = "unknown layer in ignored collision " + pair.dump(), false;
            // Both rows are cleared so that LayersCollide answers the same in either order: for
            // layers 3 and 5, row 3 loses bit 5 and row 5 loses bit 3.
            read.collisionMatrix[size_t(*a)] &= ~(1u << *b);
            read.collisionMatrix[size_t(*b)] &= ~(1u << *a);
        }
    }
    *this = read;
    return true;
}

}  // namespace Engine
