#pragma once
// A music track by name ("Menu", "Match": see MixerMusic for where names are looked up). In
// files a clip is its name as text, or null for none.

#include <string>

#include "platform/assets/FieldVisitor.h"

namespace Engine {

struct AudioClip {
    std::string name;
    bool IsSet() const { return !name.empty(); }
    bool operator==(const AudioClip&) const = default;
};

template <>
struct FieldCodec<AudioClip> {
    static bool Read(const Json& j, AudioClip& v, AssetContext&, std::string& error) {
        if (j.is_null()) return v.name.clear(), true;
        if (!j.is_string()) return error = "expected a track name or null", false;
        v.name = j.get<std::string>();
        return true;
    }
    static Json Write(const AudioClip& v, AssetContext&) { return v.IsSet() ? Json(v.name) : Json(nullptr); }
};

}  // namespace Engine
