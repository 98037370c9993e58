/*
 * Turns linear progress into eased progress: the ends are pinned to 0 and 1, and a switch computes
 * the curve in between. Sine, power, exponential and circular curves depend on t alone. The
 * elastic ones read s as amplitude and also use the period, while the back ones read s as
 * overshoot; both families can leave the range 0 to 1 on the way.
 */
#include "platform/tween/Ease.h"

#include <cmath>

namespace Engine {

namespace {
constexpr float PI_F = 3.14159265358979323846f;
constexpr float HALF_PI = PI_F * 0.5f;
constexpr float TWO_PI = PI_F * 2.0f;

// Four parabolas of equal steepness, each shifted so that its low point is at 0, 0.75, 0.9375 or
// 0.984375. For t = 0.5 the second applies: t becomes about -0.04545, and the result is 0.015625 +
// 0.75 = 0.765625.
float OutBounce(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// The same curve turned by half a turn, so InBounce(0.5) is 1 - 0.765625 = 0.234375.
float InBounce(float t) { return 1 - OutBounce(1 - t); }

// Elastic phase shift for an amplitude (below 1 the curve cannot reach it; use 1).
void ElasticShape(float& amplitude, float period, float& shift) {
    if (amplitude < 1) {
        amplitude = 1;
        shift = period / 4;
    } else {
        // Chooses the shift where the sine equals 1 / amplitude, so the wave meets the end value.
        // Amplitude 2 gives period / 12; amplitude 1 would give period / 4, as above.
        shift = period / TWO_PI * std::asin(1 / amplitude);
    }
}
}  // namespace

float Evaluate(Ease ease, float t, float s, float period) {
    // Pinning the ends also hides that some formulas miss them: InExpo at 0 would give 2^-10,
    // about 0.001.
    if (t <= 0) return 0.0f;
    if (t >= 1) return 1.0f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * HALF_PI);
        case Ease::OutSine: return std::sin(t * HALF_PI);
        case Ease::InOutSine: return -0.5f * (std::cos(PI_F * t) - 1);
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return -t * (t - 2);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -0.5f * ((2 * t - 1) * (2 * t - 3) - 1);
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: { float u = t - 1; return u * u * u + 1; }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4 * t * t * t;
            // The second half uses u from -1 to 0, as do the quartic and quintic below. For t =
            // 0.75, u is -0.5 and the result is 0.5 * (-0.125 + 2) = 0.9375.
            float u = 2 * t - 2;
            return 0.5f * (u * u * u + 2);
        }
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: { float u = t - 1; return 1 - u * u * u * u; }
        case Ease::InOutQuart: {
            if (t < 0.5f) return 8 * t * t * t * t;
            float u = 2 * t - 2;
            // An even power loses the sign of u, so the term is subtracted here, where the odd
            // powers add it.
            return -0.5f * (u * u * u * u - 2);
        }
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: { float u = t - 1; return u * u * u * u * u + 1; }
        case Ease::InOutQuint: {
            if (t < 0.5f) return 16 * t * t * t * t * t;
            float u = 2 * t - 2;
            return 0.5f * (u * u * u * u * u + 2);
        }
        case Ease::InExpo: return std::pow(2.0f, 10 * (t - 1));
        case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? 0.5f * std::pow(2.0f, 10 * (2 * t - 1)) : 0.5f * (2 - std::pow(2.0f, -10 * (2 * t - 1)));
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: { float u = t - 1; return std::sqrt(1 - u * u); }
        case Ease::InOutCirc: {
            if (t < 0.5f) return -0.5f * (std::sqrt(1 - 4 * t * t) - 1);
            float u = 2 * t - 2;
            return 0.5f * (std::sqrt(1 - u * u) + 1);
        }
        case Ease::InElastic: {
            // A period of zero or less selects the default, which also keeps the division by p
            // valid.
            float p = period > 0 ? period : 0.3f, a = s, shift;
            ElasticShape(a, p, shift);
            float u = t - 1;
            return -(a * std::pow(2.0f, 10 * u) * std::sin((u - shift) * TWO_PI / p));
        }
        case Ease::OutElastic: {
            float p = period > 0 ? period : 0.3f, a = s, shift;
            ElasticShape(a, p, shift);
            return a * std::pow(2.0f, -10 * t) * std::sin((t - shift) * TWO_PI / p) + 1;
        }
        case Ease::InOutElastic: {
            float p = period > 0 ? period : 0.45f, a = s, shift;
            ElasticShape(a, p, shift);
            float u = 2 * t - 1;
            // The halves meet at u = 0: the sine is -1 / a there, so both expressions give 0.5.
            if (u < 0) return -0.5f * (a * std::pow(2.0f, 10 * u) * std::sin((u - shift) * TWO_PI / p));
            return a * std::pow(2.0f, -10 * u) * std::sin((u - shift) * TWO_PI / p) * 0.5f + 1;
        }
        // Dips below zero while t < s / (s + 1). With s = 1 and t = 0.25 it is 0.0625 * (0.5 - 1)
        // = -0.03125; with s = 0 it is the plain cubic.
        case Ease::InBack: return t * t * ((s + 1) * t - s);
        case Ease::OutBack: { float u = t - 1; return u * u * ((s + 1) * u + s) + 1; }
        case Ease::InOutBack: {
            float s2 = s * 1.525f;
            float u = 2 * t;
            if (u < 1) return 0.5f * (u * u * ((s2 + 1) * u - s2));
            u -= 2;
            return 0.5f * (u * u * ((s2 + 1) * u + s2) + 2);
        }
        case Ease::InBounce: return InBounce(t);
        case Ease::OutBounce: return OutBounce(t);
        // Each half is a full bounce at half height: t = 0.25 gives 0.234375 * 0.5, about 0.117.
        case Ease::InOutBounce: return t < 0.5f ? InBounce(2 * t) * 0.5f : OutBounce(2 * t - 1) * 0.5f + 0.5f;
    }
    // A value without a case above moves linearly.
    return t;
}

}  // namespace Engine
