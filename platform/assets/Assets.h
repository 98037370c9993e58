#pragma once
// The content of one runtime: project settings, scenes and templates (JSON object trees),
// and settings assets (loaded once, never destroyed). Files live under the content root:
//   scenes/<Name>.json      {"objects": [object...]}
//   templates/<Path>.json   {"object": object}
//   settings/<Path>.json    {"type": "TypeName", "fields": {...}}
//   project.json            layers, collision matrix, fixed step
// An object is {"name", "layer", "active", "position", "rotation", "scale", "components":
// [{"type", "enabled", "fields"}], "children": [object...]} or a template instance
// {"template": "templates/X", "name", "position", ...}.
//
// A file that names an unknown component or field, holds a broken reference or a value outside
// its field's Limits, or would create more than the limits below, fails to load as a whole:
// one error line names the file and the place, and nothing of it is created.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/assets/ProjectSettings.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

class Assets {
public:
    // The most objects one load may create, its templates' included, and the most components
    // one object may hold: beyond them a file is refused. Every collider of a heap of objects
    // touching every other costs the physics engine a pair, so counts past these make memory,
    // not a game.
    static constexpr size_t MAX_OBJECTS_PER_LOAD = 2000;
    static constexpr size_t MAX_COMPONENTS_PER_OBJECT = 32;
    // The largest content file read: its parsed form takes ten times its size in memory.
    static constexpr size_t MAX_ASSET_BYTES = size_t(4) << 20;

    explicit Assets(Runtime& runtime);
    ~Assets();

    // Points the runtime at its content and types: reads project.json (fixed step, layers)
    // and installs the scene builder. Returns false when project.json is unreadable (logged).
    bool Configure(std::filesystem::path contentRoot, std::shared_ptr<const ComponentRegistry> registry);
    // Adds a file held in memory (tests, tools); it hides a file of the same path on disk and
    // replaces what was read of that path before.
    void AddTextAsset(const std::string& assetPath, std::string jsonText);

    const ProjectSettings& Project() const { return m_project; }
    const ComponentRegistry& Registry() const { return *m_registry; }
    const std::filesystem::path& ContentRoot() const { return m_root; }

    // Builds content/scenes/<name>.json into the active scene.
    bool BuildScene(const std::string& name);

    bool TemplateExists(const std::string& templatePath) const;
    // Creates a template's object tree; position and rotation are world values.
    GameObject* Instantiate(const std::string& templatePath, Transform* parent = nullptr,
                            std::optional<Vec3> position = std::nullopt, std::optional<Quat> rotation = std::nullopt);
    GameObject* Instantiate(const TemplateRef& ref, Transform* parent = nullptr,
                            std::optional<Vec3> position = std::nullopt, std::optional<Quat> rotation = std::nullopt) {
        return Instantiate(ref.path, parent, position, rotation);
    }
    // The root's T of a new instance (destroyed again, with an error, when the root has none).
    template <class T>
    T* InstantiateAs(const TemplateRef& ref, Transform* parent = nullptr);

    // Settings assets by path under settings/ ("Analytics/Settings"), or by their type's
    // registered name. Null (logged once per call) when missing or broken.
    SettingsAsset* LoadSettings(const std::string& path);
    template <class T>
    T* LoadSettings(const std::string& path) { return dynamic_cast<T*>(LoadSettings(path)); }
    template <class T>
    T* LoadSettings() { return LoadSettings<T>(m_registry->NameOf(typeid(T))); }

    // Reads a JSON asset (memory first, then disk). Null with `error` set when missing or broken;
    // a syntax error names the file, line and column ("scenes/X.json:3:14: not valid JSON: ...").
    std::optional<Json> ReadJson(const std::string& assetPath, std::string& error) const;
    // The same, read and parsed once per path: later calls share the first parse (the file on
    // disk is not read again). Failures are not kept: a missing or broken file is read again
    // and fails with the same error every time, and a file that fails to build is dropped too.
    std::shared_ptr<const Json> ReadJsonCached(const std::string& assetPath, std::string& error);
    Runtime& GetRuntime() { return m_runtime; }

private:
    friend class TreeReader;

    // One scene build or instantiation, nested ones (a scene's templates) counted with the outermost.
    class LoadScope {
    public:
        explicit LoadScope(Assets& assets) : m_assets(assets) {
            if (m_assets.m_loadDepth++ == 0) m_assets.m_loadObjects = 0;
        }
        ~LoadScope() { --m_assets.m_loadDepth; }
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

    private:
        Assets& m_assets;
    };
    // Counts one more object of the current load; false once the load has made too many.
    bool CountLoadedObject() { return ++m_loadObjects <= MAX_OBJECTS_PER_LOAD; }

    Runtime& m_runtime;
    std::filesystem::path m_root;
    std::shared_ptr<const ComponentRegistry> m_registry;
    ProjectSettings m_project;
    std::map<std::string, std::string> m_memoryFiles;
    // Parsed scenes and templates by asset path: a figure's template is thousands of lines,
    // spawned again every round and on every participant.
    std::map<std::string, std::shared_ptr<const Json>> m_parsed;
    std::map<std::string, std::unique_ptr<SettingsAsset>> m_settings;
    std::vector<std::string> m_settingsOrder;  // the paths of m_settings in the order they were loaded
    int m_instantiateDepth = 0;
    int m_loadDepth = 0;
    size_t m_loadObjects = 0;
};

// Where a JSON syntax error stands in its text: line and column (characters), both from one.
struct JsonTextPosition {
    size_t line = 1;
    size_t column = 1;
};
// The position of the parser's byte count BYTE (a parse error's "byte": characters read, from one).
JsonTextPosition JsonPositionAt(const std::string& text, size_t byte);

// Whether an asset path is a plain relative path (letters, digits, "_- ./" without "..").
bool IsSafeAssetPath(const std::string& path);

template <class T>
T* Assets::InstantiateAs(const TemplateRef& ref, Transform* parent) {
    GameObject* root = Instantiate(ref, parent);
    if (!root) return nullptr;
    if (T* component = root->GetComponent<T>()) return component;
    m_runtime.Log().Error("template '" + ref.path + "' has no " + m_registry->NameOf(typeid(T)) + " on its root");
    m_runtime.Destroy(*root);
    return nullptr;
}

}  // namespace Engine
