#pragma once
// Material parameters of one renderer. Every sprite owns its own instance, so setting a
// parameter on one sprite never changes another. Parameters are addressed by ids from
// Shader::PropertyToID; the drawing reads "_Amount" (1 = whole, 0 = gone) to fade a sprite.

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Shader {
public:
    // The id of a parameter name: the same for the same name in every runtime and run
    // (FNV-1a of the name, so no table is shared between runtimes).
    static constexpr int PropertyToID(std::string_view name) {
        unsigned hash = 2166136261u;
        for (char c : name) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
        return int(hash & 0x7fffffffu);
    }
};

class Material {
public:
    static constexpr std::string_view AMOUNT = "_Amount";

    void SetFloat(int id, float value);
    void SetFloat(std::string_view name, float value);
    // The parameter's value, or `fallback` when it was never set.
    float GetFloat(int id, float fallback = 0.0f) const;
    float GetFloat(std::string_view name, float fallback = 0.0f) const;
    bool HasProperty(int id) const;

    struct Property {
        int id;
        std::string name;  // empty when set by id only
        float value;
    };
    const std::vector<Property>& Properties() const { return m_properties; }

private:
    Property* Find(int id);
    const Property* Find(int id) const;
    std::vector<Property> m_properties;
};

}  // namespace Engine
