#pragma once
// Fields of components and settings assets, read from (and written to) JSON. Each type lists
// its editor fields once, in a VisitFields(FieldVisitor&) member; defaults are its constructor's.
//
//   void VisitFields(FieldVisitor& v) {
//       v.Field("maxDistance", maxDistance, {.min = 0, .max = 1000});
//       v.Field("target", _target);          // Ref<T>: {"ref": "Root/Child"} in the same file
//       v.Field("settings", _settings);      // T* settings asset: "Folder/Name"
//       v.Field("points", _points, {.maxCount = 64});
//   }
//
// A type's JSON form comes from FieldCodec<T>; other libraries add codecs by specialising it.
// Every number read must be finite and fit a float (ReadFloat), whatever the field declares;
// a field's Limits narrow that to the values its type can live with.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/SettingsAsset.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Math.h"

namespace Engine {

using Json = nlohmann::ordered_json;

// A 32-bit set of layers. JSON: a number, or a list of layer names.
struct LayerMask {
    uint32_t value = 0;
    bool Contains(int layer) const { return (value >> (layer & 31)) & 1u; }
    bool operator==(const LayerMask&) const = default;
};

// A reference to an object template by asset path (e.g. "templates/Player"); its name is the
// last part of the path, which is how network creation addresses it.
struct TemplateRef {
    std::string path;
    bool IsSet() const { return !path.empty(); }
    std::string Name() const;
};

// What a field codec may ask of the file being read or written.
class AssetContext {
public:
    virtual ~AssetContext() = default;
    // Resolves an object path of this file once all its objects exist; `assign` returns false
    // when the object lacks what the field needs (the message tells what).
    virtual void DeferObjectRef(const std::string& path, std::function<bool(GameObject&)> assign,
                                const std::type_info& wanted) = 0;
    virtual SettingsAsset* LoadSettingsAsset(const std::string& path) = 0;
    virtual std::optional<int> LayerByName(const std::string& name) const = 0;
    virtual bool TemplateExists(const std::string& path) const = 0;
    // Writing: the path of an object of this tree, or empty when it lies outside.
    virtual std::string PathOf(const GameObject& object) const = 0;
};

template <class T, class Enable = void>
struct FieldCodec;  // Read(json, value, context, error) -> bool; Write(value, context) -> json

// The longest list a field takes unless it declares its own maxCount.
inline constexpr size_t DEFAULT_MAX_FIELD_COUNT = 10000;

// The sane values of one field, declared where its type visits it. `min` and `max` bound every
// number of the field: the value itself, each component of a vector or colour, each element of
// a list of numbers. `maxCount` bounds the length of a list. A value outside is refused with
// the file's one error line, so a broken file cannot make a component allocate without end or
// hand the physics engine a body it aborts on.
struct Limits {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    size_t maxCount = DEFAULT_MAX_FIELD_COUNT;
};

// Checks a value read into a field against its Limits; error says why it is refused. Types
// other than numbers, vectors, colours and lists of them carry no range (their codecs check
// their own numbers); libraries may specialise it for theirs.
template <class T, class Enable = void>
struct FieldLimits {
    static bool Check(const T&, const Limits&, std::string&) { return true; }
};

// Whether NUMBER lies in the range of LIMITS; error names it and the range. FloatWithin takes
// the range's ends as floats, as a float field reads them from its file.
bool NumberWithin(double number, const Limits& limits, std::string& error);
bool FloatWithin(float number, const Limits& limits, std::string& error);

class FieldVisitor {
public:
    // Reads fields from `fields` (a JSON object) into the visited members.
    FieldVisitor(const Json& fields, AssetContext& context) : m_in(&fields), m_context(&context) {}
    // Writes the visited members into `out`.
    FieldVisitor(Json& out, AssetContext& context, bool /*writing*/) : m_out(&out), m_context(&context) {}

    bool IsReading() const { return m_in != nullptr; }

    template <class T>
    void Field(const char* name, T& value, const Limits& limits = {}) {
        if (m_out) {
            (*m_out)[name] = FieldCodec<T>::Write(value, *m_context);
            return;
        }
        auto it = m_in->find(name);
        if (it == m_in->end()) return;
        m_used.insert(name);
        std::string error;
        bool ok = CountWithin(*it, limits, error) && FieldCodec<T>::Read(*it, value, *m_context, error) &&
                  FieldLimits<T>::Check(value, limits, error);
        if (!ok && m_error.empty()) m_error = std::string("field '") + name + "': " + error;
    }

    // Fields the JSON names that the type does not have.
    std::vector<std::string> UnknownFields() const;
    const std::string& Error() const { return m_error; }

private:
    // A list longer than the field allows is refused before anything of it is read.
    static bool CountWithin(const Json& j, const Limits& limits, std::string& error);

    const Json* m_in = nullptr;
    Json* m_out = nullptr;
    AssetContext* m_context;
    std::set<std::string> m_used;
    std::string m_error;
};

// ---------------------------------------------------------------- codecs

template <>
struct FieldCodec<bool> {
    static bool Read(const Json& j, bool& v, AssetContext&, std::string& error) {
        if (!j.is_boolean()) return error = "expected true or false", false;
        v = j.get<bool>();
        return true;
    }
    static Json Write(bool v, AssetContext&) { return v; }
};

// Reads a whole number from min to max (of the field's type); `out` takes it, max included.
bool ReadInteger(const Json& j, int64_t& out, int64_t min, uint64_t max, std::string& error);

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool Read(const Json& j, T& v, AssetContext&, std::string& error) {
        int64_t n = 0;
        if (!ReadInteger(j, n, int64_t(std::numeric_limits<T>::min()), uint64_t(std::numeric_limits<T>::max()), error))
            return false;
        v = T(n);
        return true;
    }
    static Json Write(T v, AssetContext&) { return v; }
};

// Reads a number that is finite and fits a float; the one number check every codec shares.
bool ReadFloat(const Json& j, float& out, std::string& error);

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Read(const Json& j, T& v, AssetContext&, std::string& error) {
        float f = 0;
        if (!ReadFloat(j, f, error)) return false;
        v = std::is_same_v<T, float> ? T(f) : j.get<T>();  // a double keeps its own digits
        return true;
    }
    static Json Write(T v, AssetContext&) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static bool Read(const Json& j, T& v, AssetContext&, std::string& error) {
        using U = std::underlying_type_t<T>;
        int64_t n = 0;
        if (!j.is_number_integer()) return error = "expected an integer (enumeration value)", false;
        if (!ReadInteger(j, n, int64_t(std::numeric_limits<U>::min()), uint64_t(std::numeric_limits<U>::max()), error))
            return false;
        v = T(U(n));
        return true;
    }
    static Json Write(T v, AssetContext&) { return int64_t(v); }
};

template <>
struct FieldCodec<std::string> {
    static bool Read(const Json& j, std::string& v, AssetContext&, std::string& error) {
        if (j.is_null()) return v.clear(), true;
        if (!j.is_string()) return error = "expected a text", false;
        v = j.get<std::string>();
        return true;
    }
    static Json Write(const std::string& v, AssetContext&) { return v; }
};

// Reads a list of minCount to maxCount numbers (each as ReadFloat takes it); `shape` says
// what was expected ("[x, y]") when the list itself is wrong.
bool ReadFloats(const Json& j, float* out, size_t minCount, size_t maxCount, const char* shape, std::string& error);

template <>
struct FieldCodec<Vec2> {
    static bool Read(const Json& j, Vec2& v, AssetContext&, std::string& error) {
        float f[2] = {0, 0};
        if (!ReadFloats(j, f, 2, 2, "[x, y]", error)) return false;
        v = {f[0], f[1]};
        return true;
    }
    static Json Write(Vec2 v, AssetContext&) { return Json::array({v.x, v.y}); }
};

template <>
struct FieldCodec<Vec3> {
    static bool Read(const Json& j, Vec3& v, AssetContext&, std::string& error) {
        float f[3] = {0, 0, 0};
        if (!ReadFloats(j, f, 2, 3, "[x, y] or [x, y, z]", error)) return false;
        v = {f[0], f[1], f[2]};
        return true;
    }
    static Json Write(Vec3 v, AssetContext&) { return Json::array({v.x, v.y, v.z}); }
};

// Colours: [r, g, b] or [r, g, b, a], each from 0 to 1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldCodec<Color> {
    static bool Read(const Json& j, Color& v, AssetContext&, std::string& error);
    static Json Write(Color v, AssetContext&) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <>
struct FieldCodec<LayerMask> {
    static bool Read(const Json& j, LayerMask& v, AssetContext& context, std::string& error);
    static Json Write(LayerMask v, AssetContext&) { return v.value; }
};

template <>
struct FieldCodec<TemplateRef> {
    static bool Read(const Json& j, TemplateRef& v, AssetContext& context, std::string& error) {
        if (j.is_null()) return v.path.clear(), true;
        if (!j.is_string()) return error = "expected a template path", false;
        std::string path = j.get<std::string>();
        if (!context.TemplateExists(path)) return error = "no template '" + path + "'", false;
        v.path = path;
        return true;
    }
    static Json Write(const TemplateRef& v, AssetContext&) { return v.IsSet() ? Json(v.path) : Json(nullptr); }
};

// References to objects and components of the same file: {"ref": "Root/Child"} or null.
template <class T>
struct FieldCodec<Ref<T>> {
    static bool Read(const Json& j, Ref<T>& v, AssetContext& context, std::string& error) {
        if (j.is_null()) return v.Reset(), true;
        if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string())
            return error = "expected {\"ref\": \"object path\"} or null", false;
        context.DeferObjectRef(j["ref"].get<std::string>(), [&v](GameObject& g) {
            if constexpr (std::is_same_v<T, GameObject>) {
                v.Reset(&g);
                return true;
            } else {
                T* c = g.GetComponent<T>();
                v.Reset(c);
                return c != nullptr;
            }
        }, typeid(T));
        return true;
    }
    static Json Write(const Ref<T>& v, AssetContext& context) {
        T* target = v.Get();
        if (!target) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>) return Json{{"ref", context.PathOf(*target)}};
        else return Json{{"ref", context.PathOf(target->GetGameObject())}};
    }
};

template <>
struct FieldCodec<TransformRef> {
    static bool Read(const Json& j, TransformRef& v, AssetContext& context, std::string& error) {
        if (j.is_null()) return v = TransformRef(), true;
        if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string())
            return error = "expected {\"ref\": \"object path\"} or null", false;
        context.DeferObjectRef(j["ref"].get<std::string>(), [&v](GameObject& g) {
            v = TransformRef(&g.GetTransform());
            return true;
        }, typeid(Transform));
        return true;
    }
    static Json Write(const TransformRef& v, AssetContext& context) {
        return v ? Json{{"ref", context.PathOf(v->GetGameObject())}} : Json(nullptr);
    }
};

// Settings assets by asset path: "Analytics/Settings" (under content/settings/).
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<SettingsAsset, T>>> {
    static bool Read(const Json& j, T*& v, AssetContext& context, std::string& error) {
        if (j.is_null()) return v = nullptr, true;
        if (!j.is_string()) return error = "expected a settings asset path", false;
        std::string path = j.get<std::string>();
        SettingsAsset* asset = context.LoadSettingsAsset(path);
        if (!asset) return error = "cannot load settings asset '" + path + "'", false;
        v = dynamic_cast<T*>(asset);
        if (!v) return error = "settings asset '" + path + "' has the wrong type", false;
        return true;
    }
    static Json Write(T* v, AssetContext&) { return v ? Json(v->AssetPath()) : Json(nullptr); }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static bool Read(const Json& j, std::vector<T>& v, AssetContext& context, std::string& error) {
        if (!j.is_array()) return error = "expected a list", false;
        v.clear();
        v.resize(j.size());  // sized once: deferred references point into the elements
        for (size_t i = 0; i < j.size(); ++i) {
            if (!FieldCodec<T>::Read(j[i], v[i], context, error)) {
                error = "element " + std::to_string(i) + ": " + error;
                return false;
            }
        }
        return true;
    }
    static Json Write(const std::vector<T>& v, AssetContext& context) {
        Json out = Json::array();
        for (const T& e : v) out.push_back(FieldCodec<T>::Write(e, context));
        return out;
    }
};

// ---------------------------------------------------------------- limits

template <class T>
struct FieldLimits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static bool Check(T v, const Limits& limits, std::string& error) {
        if constexpr (std::is_same_v<T, float>) return FloatWithin(v, limits, error);
        else return NumberWithin(double(v), limits, error);
    }
};

template <class T>
struct FieldLimits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static bool Check(T v, const Limits& limits, std::string& error) {
        return NumberWithin(double(std::underlying_type_t<T>(v)), limits, error);
    }
};

// Each component of a vector or colour, named in the message.
bool ComponentsWithin(std::initializer_list<std::pair<const char*, float>> components, const Limits& limits,
                      std::string& error);

template <>
struct FieldLimits<Vec2> {
    static bool Check(Vec2 v, const Limits& limits, std::string& error) {
        return ComponentsWithin({{"x", v.x}, {"y", v.y}}, limits, error);
    }
};

template <>
struct FieldLimits<Vec3> {
    static bool Check(Vec3 v, const Limits& limits, std::string& error) {
        return ComponentsWithin({{"x", v.x}, {"y", v.y}, {"z", v.z}}, limits, error);
    }
};

template <>
struct FieldLimits<Color> {
    static bool Check(Color v, const Limits& limits, std::string& error) {
        return ComponentsWithin({{"r", v.r}, {"g", v.g}, {"b", v.b}, {"a", v.a}}, limits, error);
    }
};

template <class T>
struct FieldLimits<std::vector<T>> {
    static bool Check(const std::vector<T>& v, const Limits& limits, std::string& error) {
        for (size_t i = 0; i < v.size(); ++i)
            if (!FieldLimits<T>::Check(v[i], limits, error)) return error = "element " + std::to_string(i) + ": " + error, false;
        return true;
    }
};

}  // namespace Engine
