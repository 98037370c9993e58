/*
 * Converts one camera group member between its JSON object and a Target. Reading requires only the
 * target reference; weight and radius are optional and range-checked. A failed read may already
 * have changed part of the Target.
 */
#include "platform/camera/CameraFields.h"

#include <tuple>

namespace Engine {

bool FieldCodec<CameraTargetGroup::Target>::Read(const Json& j, CameraTargetGroup::Target& v, AssetContext& context,
                                                 std::string& error) {
    if (!j.is_object() || !j.contains("target"))
        return error = "expected {\"target\": {\"ref\": ...}, \"weight\", \"radius\"}", false;
    if (!FieldCodec<TransformRef>::Read(j["target"], v.target, context, error)) return false;
    static constexpr Limits WEIGHT{.min = 0, .max = 1e3};
    static constexpr Limits RADIUS{.min = 0, .max = 1e5};  // world units
    // Both numbers take the same path: an absent key keeps the value already in v, and a failure
    // puts the key's name in front of the inner error text.
    for (auto [name, out, limits] : {std::tuple{"weight", &v.weight, WEIGHT}, std::tuple{"radius", &v.radius, RADIUS}}) {
        if (!j.contains(name)) continue;
        if (!FieldCodec<float>::Read(j[name], *out, context, error) || !FloatWithin(*out, limits, error))
            return error = std::string(name) + ": " + error, false;
    }
    return true;
}

Json FieldCodec<CameraTargetGroup::Target>::Write(const CameraTargetGroup::Target& v, AssetContext& context) {
    return {{"target", FieldCodec<TransformRef>::Write(v.target, context)}, {"weight", v.weight}, {"radius", v.radius}};
}

}  // namespace Engine
