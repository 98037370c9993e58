#pragma once
// The component and settings-asset types that scenes, templates and settings files may name:
// a factory and a field visitor per type. Built once by the program (each library adds its
// types) and shared by its runtimes.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"
#include "platform/runtime/Component.h"

namespace Engine {

class ComponentRegistry {
public:
    struct ComponentType {
        std::string name;
        std::function<std::unique_ptr<Component>()> create;
        std::function<void(Component&, FieldVisitor&)> visit;
        uint32_t hooks = HOOK_ALL_FRAME;
    };
    struct SettingsType {
        std::string name;
        std::function<std::unique_ptr<SettingsAsset>()> create;
        std::function<void(SettingsAsset&, FieldVisitor&)> visit;
    };

    template <class T>
    void Register(std::string name) {
        ComponentType type{name, [] { return std::make_unique<T>(); }, Visitor<T, Component>(), detail::HooksOf<T>()};
        m_names[std::type_index(typeid(T))] = name;
        m_components[std::move(name)] = std::move(type);
    }

    template <class T>
    void RegisterSettings(std::string name) {
        SettingsType type{name, [] { return std::make_unique<T>(); }, Visitor<T, SettingsAsset>()};
        m_names[std::type_index(typeid(T))] = name;
        m_settings[std::move(name)] = std::move(type);
    }

    const ComponentType* FindComponent(const std::string& name) const;
    const SettingsType* FindSettings(const std::string& name) const;
    // The registered name of a type, or empty.
    std::string NameOf(const std::type_info& type) const;
    // Every registered component or settings type name, in order (tools, content checks).
    std::vector<std::string> ComponentNames() const;
    std::vector<std::string> SettingsNames() const;

private:
    template <class T, class Base>
    static std::function<void(Base&, FieldVisitor&)> Visitor() {
        if constexpr (requires(T& t, FieldVisitor& v) { t.VisitFields(v); }) {
            return [](Base& b, FieldVisitor& v) { static_cast<T&>(b).VisitFields(v); };
        } else {
            return [](Base&, FieldVisitor&) {};
        }
    }

    std::map<std::string, ComponentType> m_components;
    std::map<std::string, SettingsType> m_settings;
    std::map<std::type_index, std::string> m_names;
};

}  // namespace Engine
