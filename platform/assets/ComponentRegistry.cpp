/*
 * Looks up registered component and settings types by name, and a C++ type's registered name by
 * its type index. The pointers handed out point into the registry's own maps: they last as long as
 * the registry does, and registering further names does not move them.
 */
#include "platform/assets/ComponentRegistry.h"

namespace Engine {

const ComponentRegistry::ComponentType* ComponentRegistry::FindComponent(const std::string& name) const {
    auto it = m_components.find(name);
    return it == m_components.end() ? nullptr : &it->second;
}

const ComponentRegistry::SettingsType* ComponentRegistry::FindSettings(const std::string& name) const {
    auto it = m_settings.find(name);
    return it == m_settings.end() ? nullptr : &it->second;
}

std::string ComponentRegistry::NameOf(const std::type_info& type) const {
    auto it = m_names.find(std::type_index(type));
    return it == m_names.end() ? std::string() : it->second;
}

std::vector<std::string> ComponentRegistry::ComponentNames() const {
    std::vector<std::string> names;
    // Sorted by std::map's key order, not by order of registration.
    for (const auto& entry : m_components) names.push_back(entry.first);
    return names;
}

std::vector<std::string> ComponentRegistry::SettingsNames() const {
    std::vector<std::string> names;
    for (const auto& entry : m_settings) names.push_back(entry.first);
    return names;
}

}  // namespace Engine
