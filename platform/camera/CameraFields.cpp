#include "platform/camera/CameraFields.h"

namespace Engine {

bool FieldCodec<CameraTargetGroup::Target>::Read(const Json& j, CameraTargetGroup::Target& v, AssetContext& context,
                                                 std::string& error) {
    if (!j.is_object() || !j.contains("target"))
        return error = "expected {\"target\": {\"ref\": ...}, \"weight\", \"radius\"}", false;
    if (!FieldCodec<TransformRef>::Read(j["target"], v.target, context, error)) return false;
    for (auto [name, out] : {std::pair{"weight", &v.weight}, std::pair{"radius", &v.radius}}) {
        if (!j.contains(name)) continue;
        if (!FieldCodec<float>::Read(j[name], *out, context, error)) return error = std::string(name) + ": " + error, false;
    }
    return true;
}

Json FieldCodec<CameraTargetGroup::Target>::Write(const CameraTargetGroup::Target& v, AssetContext& context) {
    return {{"target", FieldCodec<TransformRef>::Write(v.target, context)}, {"weight", v.weight}, {"radius", v.radius}};
}

}  // namespace Engine
