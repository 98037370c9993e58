/*
 * Walks a JSON object tree depth first, creating each game object, then applying its own keys, its
 * components and its children in that order. An object that names a template is handed to Assets
 * for instantiation instead, and only its own keys are applied on top. References between objects
 * are queued while component fields are read, since a target may come later in the file, so
 * ResolveReferences has to run after the building is done. Failures go through Fail, which keeps
 * the first message, and travel up as false or null; objects created before the fault are not
 * destroyed here.
 */
#include "platform/assets/TreeReader.h"

#include <cxxabi.h>

#include <set>

namespace Engine {

namespace {

// An object's place in its parent: far enough for any arena, near enough that the physics
// engine keeps its precision (and never sees a body it refuses).
constexpr Limits POSITION_LIMITS{.min = -1e6, .max = 1e6};
constexpr Limits ROTATION_LIMITS{.min = -1e6, .max = 1e6};  // degrees
// The range spans zero, so negative scales, which mirror an object, are within it.
constexpr Limits SCALE_LIMITS{.min = -1e4, .max = 1e4};

// Keys outside this set are an error, so a misspelt key is reported instead of being silently
// ignored.
const std::set<std::string> OBJECT_KEYS = {"name", "layer", "active", "position", "rotation",
                                           "scale", "components", "children", "template"};

// Names a node for error messages: the third entry of "objects" named Ball gives "objects[2]
// 'Ball'". It runs before the node is validated, so it has to cope with non-objects and with
// absent or non-text names.
std::string Describe(const Json& node, size_t index, const char* list) {
    std::string place = std::string(list) + "[" + std::to_string(index) + "]";
    if (node.is_object() && node.contains("name") && node["name"].is_string())
        place += " '" + node["name"].get<std::string>() + "'";
    return place;
}

// Gives the bare type name for messages, so Engine::AudioPlayer becomes "AudioPlayer". The
// demangled buffer comes from malloc and is released with free, which accepts the null left by a
// failed call; the raw name is used in that case.
std::string Demangle(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    if (auto colon = out.rfind("::"); colon != std::string::npos) out = out.substr(colon + 2);
    return out;
}

}  // namespace

TreeReader::TreeReader(Assets& assets, std::string file) : m_assets(assets), m_file(std::move(file)) {}

// Returns false so that callers can fail in one statement; those returning a pointer add ",
// nullptr". A later message never replaces the first one.
bool TreeReader::Fail(const std::string& place, const std::string& message) {
    if (m_error.empty()) m_error = m_file + ": " + (place.empty() ? "" : place + ": ") + message;
    return false;
}

bool TreeReader::BuildAll(const Json& nodes, Transform* parent, std::vector<GameObject*>& roots) {
    if (!nodes.is_array()) return Fail("", "'objects' must be a list");
    for (size_t i = 0; i < nodes.size(); ++i) {
        GameObject* object = BuildObject(nodes[i], parent, Describe(nodes[i], i, "objects"));
        if (!object) return false;
        // Recorded twice: m_roots is where reference paths start, while `roots` belongs to the
        // caller and is appended to, not cleared. After a fault it still holds the roots finished
        // before it.
        m_roots.push_back(object);
        roots.push_back(object);
    }
    return true;
}

GameObject* TreeReader::BuildOne(const Json& node, Transform* parent) {
    GameObject* object = BuildObject(node, parent, Describe(node, 0, "object"));
    if (object) m_roots.push_back(object);
    return object;
}

GameObject* TreeReader::BuildObject(const Json& node, Transform* parent, const std::string& place) {
    if (!node.is_object()) return Fail(place, "an object must be a JSON object"), nullptr;
    for (auto it = node.begin(); it != node.end(); ++it)
        if (!OBJECT_KEYS.count(it.key())) return Fail(place, "unknown key '" + it.key() + "'"), nullptr;
    // A template node branches off before the name check because its name is optional.
    if (node.contains("template")) return BuildTemplateInstance(node, parent, place);
    if (!node.contains("name") || !node["name"].is_string()) return Fail(place, "an object needs a \"name\""), nullptr;

    // Counted before creation, so the object that would exceed the limit is never made.
    if (!m_assets.CountLoadedObject())
        return Fail(place, "more objects than one load may create (" + std::to_string(Assets::MAX_OBJECTS_PER_LOAD) +
                               ", its templates' included)"),
               nullptr;
    GameObject& object = m_assets.m_runtime.CreateGameObject(node["name"].get<std::string>(), parent);
    if (!ApplyObjectKeys(node, object, place)) return nullptr;
    if (auto it = node.find("components"); it != node.end())
        if (!AddComponents(*it, object, place)) return nullptr;
    if (auto it = node.find("children"); it != node.end()) {
        if (!it->is_array()) return Fail(place, "'children' must be a list"), nullptr;
        for (size_t i = 0; i < it->size(); ++i)
            if (!BuildObject((*it)[i], &object.GetTransform(), place + " > " + Describe((*it)[i], i, "children")))
                return nullptr;
    }
    return &object;
}

GameObject* TreeReader::BuildTemplateInstance(const Json& node, Transform* parent, const std::string& place) {
    if (!node["template"].is_string()) return Fail(place, "'template' must be a template path"), nullptr;
    // The shared key check lets these two through, so they are refused here.
    if (node.contains("components") || node.contains("children"))
        return Fail(place, "a template instance takes no components or children of its own"), nullptr;
    std::string path = node["template"].get<std::string>();
    if (!m_assets.TemplateExists(path)) return Fail(place, "no template '" + path + "'"), nullptr;
    GameObject* object = m_assets.Instantiate(path, parent);
    if (!object) return Fail(place, "template '" + path + "' failed to load"), nullptr;
    if (node.contains("name")) {
        if (!node["name"].is_string()) return Fail(place, "'name' must be a text"), nullptr;
        // Replaces the name the template gave. FindByPath compares current names, so a reference
        // to a root instance has to use this one.
        object->SetName(node["name"].get<std::string>());
    }
    if (!ApplyObjectKeys(node, *object, place)) return nullptr;
    return object;
}

// Touches only the keys present, so an instance keeps its template's values for the rest. Keys
// take effect as they are read: a bad scale still leaves the position already set.
bool TreeReader::ApplyObjectKeys(const Json& node, GameObject& object, const std::string& place) {
    std::string error;
    if (auto it = node.find("layer"); it != node.end()) {
        int64_t number = 0;
        if (it->is_number_integer() && ReadInteger(*it, number, 0, 31, error)) {
            object.SetLayer(int(number));
        } else if (auto layer = it->is_string() ? LayerByName(it->get<std::string>()) : std::nullopt) {
            object.SetLayer(*layer);
        } else {
            return Fail(place, "unknown layer " + it->dump());
        }
    }
    if (auto it = node.find("active"); it != node.end()) {
        if (!it->is_boolean()) return Fail(place, "'active' must be true or false");
        object.SetActive(it->get<bool>());
    }
    Transform& t = object.GetTransform();
    if (auto it = node.find("position"); it != node.end()) {
        Vec3 p;
        if (!FieldCodec<Vec3>::Read(*it, p, *this, error) || !FieldLimits<Vec3>::Check(p, POSITION_LIMITS, error))
            return Fail(place, "position: " + error);
        t.SetLocalPosition(p);
    }
    if (auto it = node.find("rotation"); it != node.end()) {
        Vec3 euler;
        bool read = it->is_number() ? ReadFloat(*it, euler.z, error)  // a plain number turns about z, the 2D case
                                    : FieldCodec<Vec3>::Read(*it, euler, *this, error);
        if (!read || !FieldLimits<Vec3>::Check(euler, ROTATION_LIMITS, error)) return Fail(place, "rotation: " + error);
        t.SetLocalEulerAngles(euler);
    }
    if (auto it = node.find("scale"); it != node.end()) {
        Vec3 s{1, 1, 1};
        float uniform = 1;
        bool read = it->is_number() ? ReadFloat(*it, uniform, error) : FieldCodec<Vec3>::Read(*it, s, *this, error);
        // A single number scales all axes alike: 2 becomes (2, 2, 2).
        if (it->is_number()) s = Vec3{1, 1, 1} * uniform;
        // Two numbers are a 2D scale: [2, 3] gets z = 1, whatever the codec left there. A failed
        // read is still caught by the check below.
        if (it->is_array() && it->size() == 2) s.z = 1;
        if (!read || !FieldLimits<Vec3>::Check(s, SCALE_LIMITS, error)) return Fail(place, "scale: " + error);
        t.SetLocalScale(s);
    }
    return true;
}

bool TreeReader::AddComponents(const Json& list, GameObject& object, const std::string& place) {
    if (!list.is_array()) return Fail(place, "'components' must be a list");
    // Checked before the loop, so an overlong list attaches nothing.
    if (list.size() > Assets::MAX_COMPONENTS_PER_OBJECT)
        return Fail(place, "a list of " + std::to_string(list.size()) + " components is too long (at most " +
                               std::to_string(Assets::MAX_COMPONENTS_PER_OBJECT) + ")");
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        std::string where = place + " > components[" + std::to_string(i) + "]";
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
            return Fail(where, "a component needs a \"type\"");
        std::string typeName = entry["type"].get<std::string>();
        where += " '" + typeName + "'";
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (it.key() != "type" && it.key() != "fields" && it.key() != "enabled")
                return Fail(where, "unknown key '" + it.key() + "'");
        const auto* type = m_assets.Registry().FindComponent(typeName);
        if (!type) return Fail(where, "unknown component type '" + typeName + "'");
        Component& component = object.AttachComponent(type->create(), type->hooks, type->name.c_str());
        if (auto it = entry.find("enabled"); it != entry.end()) {
            if (!it->is_boolean()) return Fail(where, "'enabled' must be true or false");
            component.SetEnabled(it->get<bool>());
        }
        // Stands in for an absent "fields", so the component is visited either way and the
        // reference below binds without a copy.
        static const Json EMPTY = Json::object();
        auto fieldsIt = entry.find("fields");
        const Json& fields = fieldsIt != entry.end() ? *fieldsIt : EMPTY;
        if (!fields.is_object()) return Fail(where, "'fields' must be an object");
        // Must be set before the visit: DeferObjectRef, called back through the visitor's context,
        // stores it as the place to blame for a broken reference.
        m_currentPlace = where;
        FieldVisitor visitor(fields, *this);
        type->visit(component, visitor);
        // The visit returns nothing, so its errors are collected afterwards; a bad value is
        // reported ahead of an unknown field.
        if (!visitor.Error().empty()) return Fail(where, visitor.Error());
        auto unknown = visitor.UnknownFields();
        if (!unknown.empty()) return Fail(where, "unknown field '" + unknown.front() + "'");
    }
    return true;
}

// The place is copied because the next component overwrites m_currentPlace. Keeping a pointer to
// the type is enough, as type_info objects live as long as the program.
void TreeReader::DeferObjectRef(const std::string& path, std::function<bool(GameObject&)> assign,
                                const std::type_info& wanted) {
    m_fixups.push_back({path, std::move(assign), &wanted, m_currentPlace});
}

// "Arena/Ball/Sprite" looks for a root called Arena and asks its transform for "Ball/Sprite". If
// that finds nothing, the search goes on, since several roots may share a name.
GameObject* TreeReader::FindByPath(const std::string& path) const {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (GameObject* root : m_roots) {
        if (root->Name() != head) continue;
        if (slash == std::string::npos) return root;
        if (Transform* t = root->GetTransform().Find(path.substr(slash + 1))) return &t->GetGameObject();
    }
    return nullptr;
}

// Stops at the first bad reference, leaving earlier ones assigned; the queue is emptied only when
// all succeed.
bool TreeReader::ResolveReferences() {
    for (auto& fixup : m_fixups) {
        GameObject* target = FindByPath(fixup.path);
        if (!target) return Fail(fixup.place, "broken reference '" + fixup.path + "'");
        if (!fixup.assign(*target)) {
            std::string wanted = m_assets.Registry().NameOf(*fixup.wanted);
            // A type the registry has no name for still needs a readable one in the message.
            if (wanted.empty()) wanted = Demangle(*fixup.wanted);
            return Fail(fixup.place, "reference '" + fixup.path + "' has no " + wanted);
        }
    }
    m_fixups.clear();
    return true;
}

SettingsAsset* TreeReader::LoadSettingsAsset(const std::string& path) { return m_assets.LoadSettings(path); }

std::optional<int> TreeReader::LayerByName(const std::string& name) const { return m_assets.Project().NameToLayer(name); }

bool TreeReader::TemplateExists(const std::string& path) const { return m_assets.TemplateExists(path); }

// Prepends each ancestor's name up to the topmost, giving the form FindByPath reads when the roots
// have no parent.
std::string TreeReader::PathOf(const GameObject& object) const {
    std::string path = object.Name();
    for (Transform* t = object.GetTransform().GetParent(); t; t = t->GetParent()) path = t->GetGameObject().Name() + "/" + path;
    return path;
}

}  // namespace Engine
