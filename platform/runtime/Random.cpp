/*
 * Draws from one seeded generator, so the same seed and call sequence repeat the same results, and
 * an added draw shifts those after it.
 */
#include "platform/runtime/Random.h"

#include <cmath>

namespace Engine {

float Random::Value() {
    // The double stays below 1, but narrowing to float can round it up to 1.
    return float(std::uniform_real_distribution<double>(0.0, 1.0)(m_engine));
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

int Random::Range(int minInclusive, int maxExclusive) {
    // An empty range uses up no draw.
    if (maxExclusive <= minInclusive) return minInclusive;
    return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(m_engine);
}

Vec2 Random::InsideUnitCircle() {
    float angle = Range(0.0f, 2.0f * PI);
    // The root spreads points evenly by area: a quarter of them fall within radius 0.5.
    float radius = std::sqrt(Value());
    return {std::cos(angle) * radius, std::sin(angle) * radius};
}

Color Random::ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax,
                       float valueMin, float valueMax) {
    float h = Mathf::LerpUnclamped(hueMin, hueMax, Value());
    float s = Mathf::LerpUnclamped(saturationMin, saturationMax, Value());
    float v = Mathf::LerpUnclamped(valueMin, valueMax, Value());
    return Color::HSVToRGB(h, s, v);
}

}  // namespace Engine
