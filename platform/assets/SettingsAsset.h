#pragma once
// A data object authored as a JSON file under content/settings/: loaded once, never destroyed.

#include <string>

#include "platform/runtime/Object.h"

namespace Engine {

class FieldVisitor;

class SettingsAsset : public Object {
public:
    std::string GetName() const override { return m_name; }
    const std::string& AssetPath() const { return m_path; }

private:
    friend class Assets;
    std::string m_name;
    std::string m_path;
};

}  // namespace Engine
