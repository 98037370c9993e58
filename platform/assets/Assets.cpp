/*
 * Turns JSON content into live objects: scenes, templates and settings assets. Text comes from
 * files under the content root or from strings added in memory. Scenes and templates keep their
 * parsed trees in m_parsed, while settings keep the finished object in m_settings. A TreeReader
 * does the building, and a scene or template that fails is logged, abandoned and dropped from the
 * cache. Configure comes first, as it sets the root, the component registry and the scene builder.
 */
#include "platform/assets/Assets.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/assets/TreeReader.h"

namespace Engine {

namespace {
// Instantiate refuses to start once sixteen instantiations are already under way, which stops a
// template that includes itself.
constexpr int MAX_TEMPLATE_NESTING = 16;

// The parser's reason without its own prefix ("[json.exception.parse_error.101] parse error at
// line 1, column 2: "): the position is given as the file's, in front.
std::string ParseReason(const std::string& what) {
    auto colon = what.find(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}
}  // namespace

// For the text "{", newline, two spaces, "x" and byte 5, the index is 4: one newline lies before
// it, so the line rises by one and the column by two.
JsonTextPosition JsonPositionAt(const std::string& text, size_t byte) {
    // The parser counts bytes read from one; the character it stopped at is the last one read
    // (one past the end when the text ended too early).
    size_t index = std::min(byte > 0 ? byte - 1 : 0, text.size());
    JsonTextPosition position;
    size_t lineStart = 0;
    for (size_t i = 0; i < index; ++i)
        if (text[i] == '\n') {
            ++position.line;
            lineStart = i + 1;
        }
    // Columns count characters, not the bytes of their UTF-8 encoding.
    for (size_t i = lineStart; i < index; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position.column;
    return position;
}

// Accepts relative paths of up to 200 characters from a fixed set, which leaves out backslashes
// and colons. Any ".." is refused, even inside a name such as "a..b".
bool IsSafeAssetPath(const std::string& path) {
    if (path.empty() || path.size() > 200 || path.front() == '/' || path.front() == '.') return false;
    if (path.find("..") != std::string::npos || path.find("//") != std::string::npos) return false;
    for (char c : path) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == ' ' || c == '/' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string TemplateRef::Name() const {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Assets::Assets(Runtime& runtime) : m_runtime(runtime), m_registry(std::make_shared<ComponentRegistry>()) {}

Assets::~Assets() = default;

bool Assets::Configure(std::filesystem::path contentRoot, std::shared_ptr<const ComponentRegistry> registry) {
    m_root = std::move(contentRoot);
    m_registry = std::move(registry);
    // Trees parsed under the previous root must not answer for the new one. Settings already
    // loaded and texts added in memory stay.
    m_parsed.clear();
    // Installed before the project file is read, so the builder is in place even when this method
    // returns false. It captures this object.
    m_runtime.SetSceneBuilder([this](Runtime&, const std::string& name) { return BuildScene(name); });
    std::string error;
    auto project = ReadJson("project", error);
    if (!project) {
        m_runtime.Log().Error("project settings: " + error);
        return false;
    }
    if (!m_project.Read(*project, error)) {
        m_runtime.Log().Error((m_root / "project.json").string() + ": " + error);
        return false;
    }
    m_runtime.Time().fixedDeltaTime = m_project.fixedDeltaTime;
    return true;
}

void Assets::AddTextAsset(const std::string& assetPath, std::string jsonText) {
    m_memoryFiles[assetPath] = std::move(jsonText);
    // Dropping the parsed tree makes the next read see the new text. A settings asset that is
    // already loaded is not rebuilt.
    m_parsed.erase(assetPath);
}

// Failures are not cached, so a later call tries again. Callers share ownership of the tree, which
// keeps it alive for them even if its cache entry is erased meanwhile.
std::shared_ptr<const Json> Assets::ReadJsonCached(const std::string& assetPath, std::string& error) {
    if (auto it = m_parsed.find(assetPath); it != m_parsed.end()) return it->second;
    auto json = ReadJson(assetPath, error);
    if (!json) return nullptr;
    auto parsed = std::make_shared<const Json>(std::move(*json));
    m_parsed[assetPath] = parsed;
    return parsed;
}

std::optional<Json> Assets::ReadJson(const std::string& assetPath, std::string& error) const {
    if (!IsSafeAssetPath(assetPath)) {
        error = "'" + assetPath + "' is not a valid asset path";
        return std::nullopt;
    }
    std::string text;
    std::string label = assetPath + ".json";
    auto tooLarge = [&](uintmax_t size) {
        if (size <= MAX_ASSET_BYTES) return false;
        error = label + ": " + std::to_string(size) + " bytes are too many for a content file (at most " +
                std::to_string(MAX_ASSET_BYTES) + ")";
        return true;
    };
    // A text added in memory takes precedence over a file of the same path.
    if (auto it = m_memoryFiles.find(assetPath); it != m_memoryFiles.end()) {
        if (tooLarge(it->second.size())) return std::nullopt;
        text = it->second;
    } else {
        std::filesystem::path file = m_root / (assetPath + ".json");
        label = file.string();
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = label + ": no such asset";
            return std::nullopt;
        }
        std::error_code ec;
        // Measured before the read, so a file known to be too large is not pulled into memory.
        if (uintmax_t size = std::filesystem::file_size(file, ec); !ec && tooLarge(size)) return std::nullopt;
        std::stringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
    }
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        JsonTextPosition at = JsonPositionAt(text, e.byte);
        error = label + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": not valid JSON: " +
                ParseReason(e.what());
    } catch (const Json::exception& e) {
        error = label + ": not valid JSON: " + ParseReason(e.what());
    }
    return std::nullopt;
}

bool Assets::BuildScene(const std::string& name) {
    std::string path = "scenes/" + name;
    std::string error;
    auto json = ReadJsonCached(path, error);
    if (!json) {
        m_runtime.Log().Error(error);
        return false;
    }
    if (!json->is_object() || !json->contains("objects")) {
        m_runtime.Log().Error(path + ".json: a scene needs an \"objects\" list");
        // A rejected tree leaves the cache, so the next attempt reads the source again and can
        // pick up a corrected file.
        m_parsed.erase(path);
        return false;
    }
    LoadScope load(*this);
    Runtime::CreationBatch batch(m_runtime);
    TreeReader reader(*this, path + ".json");
    std::vector<GameObject*> roots;
    // References are resolved only after all objects are built, so one object can refer to another
    // that comes later in the list.
    if (!reader.BuildAll(json->at("objects"), nullptr, roots) || !reader.ResolveReferences()) {
        m_runtime.Log().Error(reader.Error());
        batch.Abandon();
        m_parsed.erase(path);
        return false;
    }
    return true;
}

// Tells only that an entry is present; whether it parses or holds an "object" shows up in
// Instantiate.
bool Assets::TemplateExists(const std::string& templatePath) const {
    if (!IsSafeAssetPath(templatePath)) return false;
    if (m_memoryFiles.count(templatePath) || m_parsed.count(templatePath)) return true;
    std::error_code ec;
    return std::filesystem::is_regular_file(m_root / (templatePath + ".json"), ec);
}

GameObject* Assets::Instantiate(const std::string& templatePath, Transform* parent, std::optional<Vec3> position,
                                std::optional<Quat> rotation) {
    if (m_instantiateDepth >= MAX_TEMPLATE_NESTING) {
        m_runtime.Log().Error(templatePath + ".json: templates nest too deeply (a template includes itself?)");
        return nullptr;
    }
    std::string error;
    auto json = ReadJsonCached(templatePath, error);
    if (!json) {
        m_runtime.Log().Error(error);
        return nullptr;
    }
    if (!json->is_object() || !json->contains("object")) {
        m_runtime.Log().Error(templatePath + ".json: a template needs an \"object\"");
        m_parsed.erase(templatePath);
        return nullptr;
    }
    ++m_instantiateDepth;
    LoadScope load(*this);
    Runtime::CreationBatch batch(m_runtime);
    TreeReader reader(*this, templatePath + ".json");
    GameObject* root = reader.BuildOne(json->at("object"), parent);
    bool ok = root && reader.ResolveReferences();
    // Lowered before the result is checked, so that success and failure both restore the depth.
    --m_instantiateDepth;
    if (!ok) {
        m_runtime.Log().Error(reader.Error());
        batch.Abandon();
        m_parsed.erase(templatePath);
        return nullptr;
    }
    // Applied after the build, so a given position or rotation overrides the template's; without
    // one the root keeps what the build gave it.
    if (position) root->GetTransform().SetPosition(*position);
    if (rotation) root->GetTransform().SetRotation(*rotation);
    return root;
}

SettingsAsset* Assets::LoadSettings(const std::string& path) {
    // Later requests get the same object, which the cache owns; callers hold a plain pointer.
    if (auto it = m_settings.find(path); it != m_settings.end()) return it->second.get();
    std::string assetPath = "settings/" + path;
    std::string error;
    // Read without the parsed-tree cache, since the finished asset is what gets kept.
    auto json = ReadJson(assetPath, error);
    if (!json) {
        m_runtime.Log().Error(error);
        return nullptr;
    }
    std::string file = assetPath + ".json";
    if (!json->is_object() || !json->contains("type") || !(*json)["type"].is_string()) {
        m_runtime.Log().Error(file + ": a settings asset needs a \"type\"");
        return nullptr;
    }
    std::string typeName = (*json)["type"].get<std::string>();
    const auto* type = m_registry->FindSettings(typeName);
    if (!type) {
        m_runtime.Log().Error(file + ": unknown settings type '" + typeName + "'");
        return nullptr;
    }
    auto asset = type->create();
    asset->m_path = path;
    // The name is the part after the last slash: "User Consent/Settings" gives "Settings", and a
    // path without a slash is used whole.
    asset->m_name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    SettingsAsset* raw = asset.get();
    // Cached before its fields are read, so assets that refer to each other load once.
    size_t firstLoaded = m_settingsOrder.size();
    m_settings[path] = std::move(asset);
    m_settingsOrder.push_back(path);
    // An asset without "fields" is visited as an empty object. It is static because the code below
    // holds it by reference.
    static const Json EMPTY = Json::object();
    const Json& fields = json->contains("fields") ? (*json)["fields"] : EMPTY;
    TreeReader reader(*this, file);
    FieldVisitor visitor(fields, reader);
    type->visit(*raw, visitor);
    // The visitor's own error is reported first, then the first unknown field, then a "fields"
    // value that is not an object.
    std::string problem = visitor.Error();
    if (problem.empty() && !visitor.UnknownFields().empty()) problem = "unknown field '" + visitor.UnknownFields().front() + "'";
    if (problem.empty() && !fields.is_object()) problem = "'fields' must be an object";
    if (!problem.empty()) {
        m_runtime.Log().Error(file + ": " + problem);
        // The assets loaded while this one was read may point at it: they go with it (and
        // load again, from their files, when next asked for).
        for (size_t i = firstLoaded; i < m_settingsOrder.size(); ++i) m_settings.erase(m_settingsOrder[i]);
        // Cuts the list back to its length before this load. With two assets loaded earlier,
        // firstLoaded is 2, so this asset at index 2 and one it pulled in at index 3 go, while 0
        // and 1 stay.
        m_settingsOrder.resize(firstLoaded);
        return nullptr;
    }
    return raw;
}

}  // namespace Engine
