#pragma once
// Seedable randomness of one runtime: floats and ints in ranges, points in the unit disc, colours.

#include <cstdint>
#include <random>

#include "platform/runtime/Math.h"

namespace Engine {

class Random {
public:
    explicit Random(uint64_t seed = 0x6b6e6f636b6f6666ull) : m_engine(seed) {}

    void Seed(uint64_t seed) { m_engine.seed(seed); }
    float Value();                                // [0, 1]
    float Range(float minInclusive, float maxInclusive);
    int Range(int minInclusive, int maxExclusive);  // min when the range is empty
    Vec2 InsideUnitCircle();
    Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax,
                   float valueMin, float valueMax);

private:
    std::mt19937_64 m_engine;
};

}  // namespace Engine
