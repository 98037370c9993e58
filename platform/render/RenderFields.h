#pragma once
// How render data reads from and writes to scene JSON:
//   shape      "box" | "capsule" | "circle" | "polygon" | "star"
//   material   {"_Amount": 1}                        parameter name -> number
//   gradient   {"colorKeys": [{"color": [r, g, b], "time": 0}], "alphaKeys": [{"alpha": 1, "time": 0}]}
//   bursts     [{"time": 0, "count": 30, "cycles": 1, "repeatInterval": 0.01}]

#include "platform/assets/FieldVisitor.h"
#include "platform/render/Gradient.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"

namespace Engine {

template <>
struct FieldCodec<SpriteShape> {
    static bool Read(const Json& j, SpriteShape& v, AssetContext&, std::string& error);
    static Json Write(SpriteShape v, AssetContext&);
};

template <>
struct FieldCodec<Material> {
    static bool Read(const Json& j, Material& v, AssetContext&, std::string& error);
    static Json Write(const Material& v, AssetContext&);
};

template <>
struct FieldCodec<Gradient> {
    static bool Read(const Json& j, Gradient& v, AssetContext& context, std::string& error);
    static Json Write(const Gradient& v, AssetContext& context);
};

template <>
struct FieldCodec<ParticleBurst> {
    static bool Read(const Json& j, ParticleBurst& v, AssetContext& context, std::string& error);
    static Json Write(const ParticleBurst& v, AssetContext& context);
};

}  // namespace Engine
