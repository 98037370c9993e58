/*
 * Stores colour and alpha keys as two independent lists and samples each at a given time. SetKeys
 * sorts the lists, and Sample depends on that order to find the neighbouring keys; Evaluate joins
 * the two results into one colour.
 */
#include "platform/render/Gradient.h"

#include <algorithm>

namespace Engine {

Gradient::Gradient() : m_colorKeys{{Color::White(), 0}, {Color::White(), 1}}, m_alphaKeys{{1, 0}, {1, 1}} {}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
    // Stability keeps keys with equal times in the given order, so two of them make a hard step
    // from the first to the second.
    std::stable_sort(colorKeys.begin(), colorKeys.end(), byTime);
    std::stable_sort(alphaKeys.begin(), alphaKeys.end(), byTime);
    m_colorKeys = std::move(colorKeys);
    m_alphaKeys = std::move(alphaKeys);
}

namespace {

// The keys around `time` and the blend between them.
template <class Key, class Value, class Get>
Value Sample(const std::vector<Key>& keys, float time, Value fallback, Get get) {
    if (keys.empty()) return fallback;
    if (time <= keys.front().time) return get(keys.front());
    if (time >= keys.back().time) return get(keys.back());
    for (size_t i = 1; i < keys.size(); ++i) {
        if (time <= keys[i].time) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            float span = b.time - a.time;
            // Keys at 0.2 and 0.6 sampled at 0.3 give t = 0.25.
            float t = span > 0 ? (time - a.time) / span : 1.0f;
            return get(a) + (get(b) - get(a)) * t;
        }
    }
    // A NaN time fails every comparison above and ends here, with the last key.
    return get(keys.back());
}

// Gives Sample the arithmetic it needs on colours while leaving alpha out.
struct Rgb {
    float r, g, b;
    Rgb operator+(Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator-(Rgb o) const { return {r - o.r, g - o.g, b - o.b}; }
    Rgb operator*(float s) const { return {r * s, g * s, b * s}; }
};

}  // namespace

Color Gradient::Evaluate(float time) const {
    Rgb rgb = Sample(m_colorKeys, time, Rgb{1, 1, 1},
                     [](const GradientColorKey& k) { return Rgb{k.color.r, k.color.g, k.color.b}; });
    float alpha = Sample(m_alphaKeys, time, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; });
    return {rgb.r, rgb.g, rgb.b, alpha};
}

}  // namespace Engine
