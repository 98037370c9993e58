/*
 * Keeps parameters in a flat list that is searched linearly by id, with names hashed to ids first.
 * Setting updates a matching entry or appends one, so an id occurs at most once.
 */
#include "platform/render/Material.h"

namespace Engine {

Material::Property* Material::Find(int id) {
    for (Property& p : m_properties)
        if (p.id == id) return &p;
    return nullptr;
}

const Material::Property* Material::Find(int id) const {
    for (const Property& p : m_properties)
        if (p.id == id) return &p;
    return nullptr;
}

void Material::SetFloat(int id, float value) {
    if (Property* p = Find(id)) p->value = value;
    else m_properties.push_back({id, {}, value});
}

void Material::SetFloat(std::string_view name, float value) {
    int id = Shader::PropertyToID(name);
    SetFloat(id, value);
    // The entry exists after SetFloat, so Find cannot return null; this also names an entry first
    // created by id.
    Find(id)->name = std::string(name);
}

float Material::GetFloat(int id, float fallback) const {
    const Property* p = Find(id);
    return p ? p->value : fallback;
}

float Material::GetFloat(std::string_view name, float fallback) const {
    return GetFloat(Shader::PropertyToID(name), fallback);
}

bool Material::HasProperty(int id) const { return Find(id) != nullptr; }

}  // namespace Engine
