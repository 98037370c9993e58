#pragma once
// Builds the object trees of one scene or template file inside a creation batch, then
// resolves the file's object references. The first fault stops the build with its place.

#include <functional>
#include <string>
#include <vector>

#include "platform/assets/Assets.h"

namespace Engine {

class TreeReader final : public AssetContext {
public:
    TreeReader(Assets& assets, std::string file);

    // Builds every object of `nodes` (a JSON list) under `parent`; the roots are returned.
    bool BuildAll(const Json& nodes, Transform* parent, std::vector<GameObject*>& roots);
    GameObject* BuildOne(const Json& node, Transform* parent);
    bool ResolveReferences();
    // The one error line: "<file>: <place>: <message>".
    const std::string& Error() const { return m_error; }

    void DeferObjectRef(const std::string& path, std::function<bool(GameObject&)> assign,
                        const std::type_info& wanted) override;
    SettingsAsset* LoadSettingsAsset(const std::string& path) override;
    std::optional<int> LayerByName(const std::string& name) const override;
    bool TemplateExists(const std::string& path) const override;
    std::string PathOf(const GameObject& object) const override;

private:
    struct Fixup {
        std::string path;
        std::function<bool(GameObject&)> assign;
        const std::type_info* wanted;
        std::string place;
    };

    GameObject* BuildObject(const Json& node, Transform* parent, const std::string& place);
    GameObject* BuildTemplateInstance(const Json& node, Transform* parent, const std::string& place);
    bool ApplyObjectKeys(const Json& node, GameObject& object, const std::string& place);
    bool AddComponents(const Json& list, GameObject& object, const std::string& place);
    bool Fail(const std::string& place, const std::string& message);
    GameObject* FindByPath(const std::string& path) const;

    Assets& m_assets;
    std::string m_file;
    std::vector<GameObject*> m_roots;
    std::vector<Fixup> m_fixups;
    std::string m_currentPlace;
    std::string m_error;
};

}  // namespace Engine
