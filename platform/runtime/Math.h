/*
 * Gives the engine by-value arithmetic: operators return new values, compound assignments change
 * their left side, and the simple functions can run at compile time. Normalisation turns near-zero
 * vectors into zero instead of dividing by a tiny length. The longer rotation, colour and angle
 * functions are defined in Math.cpp. Blends of vectors and colours leave t unclamped, while
 * Mathf::Lerp and Slerp clamp it to 0..1.
 */
#pragma once
// Small value types for positions, rotations and colours: 2D/3D vectors, quaternions, colours.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Engine {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float DEG2RAD = PI / 180.0f;
inline constexpr float RAD2DEG = 180.0f / PI;

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // Callers must rule out s == 0 themselves, as Normalized does by testing the length first.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Compares components exactly, so two results that differ only by rounding are unequal.
    constexpr bool operator==(const Vec2&) const = default;

    float Length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when lengths are only compared; the limit must then be squared too,
    // for example 25 for a distance of 5.
    constexpr float SqrLength() const { return x * x + y * y; }
    // Unit vector in the same direction; zero for (near) zero vectors.
    Vec2 Normalized() const {
        float len = Length();
        return len > 1e-5f ? Vec2{x / len, y / len} : Vec2{};
    }
    static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
    // A t outside 0..1 extrapolates: from 0 to 10 with t = 1.5 a component becomes 15.
    static constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
    static constexpr Vec2 Zero() { return {0, 0}; }
    static constexpr Vec2 One() { return {1, 1}; }
    static constexpr Vec2 Up() { return {0, 1}; }
    static constexpr Vec2 Right() { return {1, 0}; }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    // z may be left out, so two floats make a point in the z = 0 plane.
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Lets a Vec2 be passed where a Vec3 is expected; XY() is the way back and drops z.
    constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}  // NOLINT: implicit like the engine's vectors

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;

    constexpr Vec2 XY() const { return {x, y}; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    Vec3 Normalized() const {
        float len = Length();
        // Vectors no longer than 1e-5 become zero, so a caller that needs a real direction has to
        // check for that.
        return len > 1e-5f ? Vec3{x / len, y / len, z / len} : Vec3{};
    }
    static constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Order matters, since swapping the arguments flips the sign: Cross(Right, Up) is (0, 0, 1),
    // which is Forward. Parallel inputs give zero.
    static constexpr Vec3 Cross(Vec3 a, Vec3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // Multiplies component by component and keeps a vector, unlike Dot, which sums the products.
    static constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
    static constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }

// Rotation as a unit quaternion. Euler angles are in degrees, applied Z, then X, then Y.
struct Quat {
    // w = 1 makes a default-constructed value the identity rotation, which Identity() relies on.
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quat Identity() { return {}; }
    static Quat AngleAxis(float degrees, Vec3 axis);
    static Quat Euler(float xDeg, float yDeg, float zDeg);
    static Quat Euler(Vec3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    static Quat Slerp(Quat a, Quat b, float t);
    static float Angle(Quat a, Quat b);  // degrees between two rotations

    Vec3 EulerAngles() const;  // each in [0, 360)
    // Negating the vector part equals the inverse only at unit length; normalise first if the
    // length may have drifted.
    Quat Inverse() const { return {-x, -y, -z, w}; }
    // Long chains of products gather rounding error; this restores the unit length that Inverse
    // and the rotation of vectors depend on.
    Quat Normalized() const;

    // Not commutative: (a * b) * v equals a * (b * v), so the right operand turns the vector
    // first.
    Quat operator*(Quat o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vec3 operator*(Vec3 v) const;
    // Component compare: q and -q are unequal here though they rotate alike. Use Angle to compare
    // rotations.
    bool operator==(const Quat&) const = default;
};

// A half-line from an origin along a unit direction (camera rays, ray tests).
struct Ray {
    Vec3 origin;
    Vec3 direction{0, 0, 1};

    constexpr Ray() = default;
    // With a unit direction, the distance in GetPoint is a true length. A zero direction stays
    // zero, and then GetPoint returns the origin for a finite distance. Code that assigns
    // direction later has to keep it normalised.
    Ray(Vec3 origin_, Vec3 direction_) : origin(origin_), direction(direction_.Normalized()) {}
    constexpr Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    // Scales alpha along with the colour channels, so dimming this way also changes the opacity.
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr bool operator==(const Color&) const = default;

    // The difference is built by hand because Color has no subtraction operator. t is not clamped.
    static constexpr Color Lerp(Color a, Color b, float t) { return a + (Color{b.r - a.r, b.g - a.g, b.b - a.b, b.a - a.a} * t); }
    static Color HSVToRGB(float h, float s, float v);
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
};

namespace Mathf {
// std::clamp requires lo <= hi; swapped bounds are undefined behaviour.
inline float Clamp(float v, float lo, float hi) { return std::clamp(v, lo, hi); }
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
// The tolerance grows with the larger magnitude: around 1000 it is about 0.001. The tiny floor is
// needed because the compare is strict; without it 0 and 0 would not match.
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-35f);
}
// Rounds halves to the nearest even integer, like the engine's rounding.
inline float Round(float v) { return std::nearbyint(v); }
// Halves to even as well; a value beyond int gives the nearest int limit and a non-finite one 0,
// instead of undefined behaviour.
inline int RoundToInt(float v) {
    if (!std::isfinite(v)) return 0;
    // A double holds the int maximum exactly. A float would round it up to 2147483648, which no
    // longer fits the cast.
    constexpr double LIMIT = double(std::numeric_limits<int>::max());
    return int(std::clamp(std::nearbyint(double(v)), -LIMIT, LIMIT));
}
float MoveTowards(float current, float target, float maxDelta);
float DeltaAngle(float current, float target);
// Needs a positive length, since the code divides by it and clamps to the range from 0 to length.
float Repeat(float t, float length);
}  // namespace Mathf

}  // namespace Engine
