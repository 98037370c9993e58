#pragma once
// content/project.json: layer names (layer 0 is "Default"), which layers collide, fixed step.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/assets/FieldVisitor.h"

namespace Engine {

class Logger;

struct ProjectSettings {
    std::array<std::string, 32> layerNames{};
    std::array<uint32_t, 32> collisionMatrix{};  // bit j of row i: layers i and j collide
    float fixedDeltaTime = 0.02f;

    ProjectSettings();

    std::optional<int> NameToLayer(const std::string& name) const;
    const std::string& LayerToName(int layer) const { return layerNames[size_t(layer & 31)]; }
    bool LayersCollide(int a, int b) const { return (collisionMatrix[size_t(a & 31)] >> (b & 31)) & 1u; }
    LayerMask GetMask(std::initializer_list<const char*> names) const;

    // Reads the project file's JSON. Returns false (and leaves defaults) with `error` set on bad input.
    bool Read(const Json& json, std::string& error);
};

}  // namespace Engine
