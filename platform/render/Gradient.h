#pragma once
// A colour gradient over 0..1: colour keys (red, green, blue at a time) and alpha keys, each
// blended linearly between neighbouring keys and held beyond the first and last key.

#include <vector>

#include "platform/runtime/Math.h"

namespace Engine {

struct GradientColorKey {
    Color color = Color::White();  // alpha ignored
    float time = 0;
    bool operator==(const GradientColorKey&) const = default;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
    bool operator==(const GradientAlphaKey&) const = default;
};

class Gradient {
public:
    // White and opaque from end to end.
    Gradient();

    // Keys are kept sorted by time; an empty list means white, respectively opaque.
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& ColorKeys() const { return m_colorKeys; }
    const std::vector<GradientAlphaKey>& AlphaKeys() const { return m_alphaKeys; }

    Color Evaluate(float time) const;

    bool operator==(const Gradient&) const = default;

private:
    std::vector<GradientColorKey> m_colorKeys;
    std::vector<GradientAlphaKey> m_alphaKeys;
};

}  // namespace Engine
