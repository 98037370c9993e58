/*
 * Builds, blends and reads back rotations as quaternions, converts hue-based colours to RGB, and
 * wraps or steps scalar values. Euler chains three AngleAxis turns and EulerAngles undoes that
 * chain, so the order y * x * z has to stay the same in both. Angles go in and come out in
 * degrees; radians appear only inside.
 */
#include "platform/runtime/Math.h"

namespace Engine {

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.Normalized();
    float half = degrees * DEG2RAD * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // Z first, then X, then Y: q = qy * qx * qz.
    return AngleAxis(yDeg, Vec3::Up()) * AngleAxis(xDeg, Vec3::Right()) * AngleAxis(zDeg, Vec3::Forward());
}

Quat Quat::Normalized() const {
    float len = std::sqrt(x * x + y * y + z * z + w * w);
    // A length this close to zero holds no usable direction, and dividing by it would blow up.
    if (len < 1e-9f) return Identity();
    return {x / len, y / len, z / len, w / len};
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
    t = Mathf::Clamp01(t);
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so flipping b makes the blend take the shorter way round.
    if (dot < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    // Near-equal rotations make sin(theta) tend to zero below, so they blend linearly and are
    // scaled back to unit length.
    if (dot > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}.Normalized();
    }
    float theta = std::acos(dot);
    float sa = std::sin((1 - t) * theta) / std::sin(theta);
    float sb = std::sin(t * theta) / std::sin(theta);
    return {a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb};
}

float Quat::Angle(Quat a, Quat b) {
    // The absolute value treats q and -q as equal, and the cap keeps rounding above 1 from making
    // acos return NaN.
    float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return std::acos(std::min(dot, 1.0f)) * 2.0f * RAD2DEG;
}

// Same result as q * v * q^-1 for a unit quaternion, with two cross products. For 90 degrees about
// z and v = (1, 0, 0), t * w is (0, 1, 0) and the last term (-1, 0, 0), giving (0, 1, 0).
Vec3 Quat::operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = Vec3::Cross(u, v) * 2.0f;
    return v + t * w + Vec3::Cross(u, t);
}

Vec3 Quat::EulerAngles() const {
    // Inverse of Euler(): rotation matrix of y * x * z, read back as angles.
    float sinX = 2.0f * (w * x - y * z);
    sinX = Mathf::Clamp(sinX, -1.0f, 1.0f);
    float ex, ey, ez;
    // At x = +-90 degrees the y and z turns share an axis, so z is set to 0 and y takes the whole
    // turn.
    if (std::fabs(sinX) > 0.99999f) {
        ex = std::copysign(90.0f, sinX);
        ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * RAD2DEG;
        ez = 0;
    } else {
        ex = std::asin(sinX) * RAD2DEG;
        ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) * RAD2DEG;
        ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) * RAD2DEG;
    }
    return {Mathf::Repeat(ex, 360.0f), Mathf::Repeat(ey, 360.0f), Mathf::Repeat(ez, 360.0f)};
}

Color Color::HSVToRGB(float h, float s, float v) {
    h = Mathf::Repeat(h, 1.0f) * 6.0f;
    // Repeat can return exactly 1 after rounding, which makes h 6; the modulo brings that back to
    // sector 0.
    int sector = int(std::floor(h)) % 6;
    float f = h - std::floor(h);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}

namespace Mathf {
float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + std::copysign(maxDelta, target - current);
}
float Repeat(float t, float length) {
    // Floor, unlike truncation, wraps negatives upwards: -30 over 360 gives 330. The clamp absorbs
    // rounding at the ends.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
// Shortest signed turn, in (-180, 180]: from 350 to 10 gives 20, from 10 to 350 gives -20.
float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    return delta > 180.0f ? delta - 360.0f : delta;
}
}  // namespace Mathf

}  // namespace Engine
