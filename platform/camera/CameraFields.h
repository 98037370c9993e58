#pragma once
// Scene JSON of the camera rig: a target group member is {"target": {"ref": "Path"}, "weight": 1, "radius": 1}.

#include "platform/assets/FieldVisitor.h"
#include "platform/camera/CameraTargetGroup.h"

namespace Engine {

template <>
struct FieldCodec<CameraTargetGroup::Target> {
    static bool Read(const Json& j, CameraTargetGroup::Target& v, AssetContext& context, std::string& error);
    static Json Write(const CameraTargetGroup::Target& v, AssetContext& context);
};

}  // namespace Engine
