// Small vector, quaternion and colour types shared by every layer of the engine.
// Conventions: left-handed, Y up, angles in degrees at the API, Euler order Z, X, Y applied
// as in most component engines (roll, then pitch, then yaw).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Engine {

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// The gap between 1 and the next larger float, about 1.19e-7, not the smallest positive float.
inline constexpr float Epsilon = std::numeric_limits<float>::epsilon();
// The upper bound is applied last, so hi wins if lo is greater than hi. A NaN in v passes through.
inline float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Equal ends return 0 instead of dividing by zero. The ends may be in descending order: (10, 0,
// 2.5) gives -7.5 / -10 = 0.75.
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
// Returning target for the last partial step prevents overshoot: from 0 to 10 by 3 gives 3, 6, 9,
// 10. A negative maxDelta moves away from the target.
inline float MoveTowards(float cur, float target, float maxDelta) {
    if (std::fabs(target - cur) <= maxDelta) return target;
    return cur + (target > cur ? maxDelta : -maxDelta);
}
// The tolerance grows with the larger magnitude (about 0.001 at 1000), with a floor of about
// 9.5e-7 so that values near zero can still match.
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}
// Floor, unlike truncation, wraps negative input upwards: Repeat(-1, 3) is -1 + 3 = 2. The clamp
// absorbs rounding error, and length must be positive.
inline float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
// Folds a period of twice the length into a rise and a fall: for length 3, t = 4 gives 3 - |4 - 3|
// = 2.
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
}  // namespace Mathf

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Compares components exactly, without the tolerance of Mathf::Approximately.
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    constexpr float SqrLength() const { return x * x + y * y; }
    // Vectors no longer than 1e-5 become zero instead of being divided by a tiny length, so the
    // result is not always of unit length.
    Vec2 Normalized() const { float l = Length(); return l > 1e-5f ? *this / l : Vec2{}; }
    static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    // The z component of the 3D cross product; its sign tells the turn from a to b: (1, 0) to (0,
    // 1) gives +1, the reverse -1.
    static constexpr float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
    static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
    static Vec2 Lerp(Vec2 a, Vec2 b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }
    static constexpr Vec2 Scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
    constexpr Vec2 XY() const { return {x, y}; }
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    // Index 0 is x and 1 is y; any other index selects z.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    Vec3 Normalized() const { float l = Length(); return l > 1e-5f ? *this / l : Vec3{}; }
    static constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order of the operands sets the sign: Cross(Right(), Up()) is Forward(), and swapping
    // them gives Back().
    static constexpr Vec3 Cross(Vec3 a, Vec3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
    static Vec3 Lerp(Vec3 a, Vec3 b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }
    static constexpr Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
    static constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vec3 MoveTowards(Vec3 cur, Vec3 target, float maxDelta) {
        Vec3 d = target - cur;
        float len = d.Length();
        // The zero test matters when maxDelta is negative: the first test then fails even at the
        // target, and the step below would divide by zero.
        if (len <= maxDelta || len == 0.0f) return target;
        return cur + d / len * maxDelta;
    }
    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Down() { return {0, -1, 0}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
    static constexpr Vec3 Left() { return {-1, 0, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
    static constexpr Vec3 Back() { return {0, 0, -1}; }
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }

// A rotation held as a unit quaternion, identity by default. The constructor does not normalise,
// while Inverse, EulerAngles, Angle, Slerp and the rotation of a vector assume unit length; use
// Normalized after building or accumulating values by hand.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat Identity() { return {0, 0, 0, 1}; }
    constexpr bool operator==(const Quat&) const = default;

    // The axis may have any length above the Normalized threshold. The half angle is what a
    // quaternion stores: 90 degrees about Up gives (0, 0.707, 0, 0.707).
    static Quat AngleAxis(float degrees, Vec3 axis) {
        Vec3 n = axis.Normalized();
        float h = degrees * Mathf::Deg2Rad * 0.5f;
        float s = std::sin(h);
        return {n.x * s, n.y * s, n.z * s, std::cos(h)};
    }
    // Rotation by z degrees about Z, then x about X, then y about Y.
    static Quat Euler(float ex, float ey, float ez) {
        // In a product the rightmost factor acts on the vector first, so the Z, X, Y order is
        // written from right to left.
        return AngleAxis(ey, Vec3::Up()) * AngleAxis(ex, Vec3::Right()) * AngleAxis(ez, Vec3::Forward());
    }
    static Quat Euler(Vec3 e) { return Euler(e.x, e.y, e.z); }
    // Euler angles in [0, 360) matching Euler().
    Vec3 EulerAngles() const {
        // Rotation matrix elements for q (row-major m[r][c]).
        float xx = x * x, yy = y * y, zz = z * z;
        float xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
        // For the order used by Euler, this element equals minus the sine of the X angle. Rounding
        // can push it slightly past 1, where asin would return NaN, hence the clamp.
        float m12 = 2 * (yz - wx);
        float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
        float ax = std::asin(sx);
        float ay, az;
        // Within about 0.8 degrees of straight up or down, the arguments of both atan2 calls
        // approach zero and the Y and Z angles can no longer be told apart.
        if (std::fabs(sx) < 0.9999f) {
            ay = std::atan2(2 * (xz + wy), 1 - 2 * (xx + yy));
            az = std::atan2(2 * (xy + wz), 1 - 2 * (xx + zz));
        } else {
            // The combined turn is reported as Y with Z set to 0: Euler(90, 30, 10) reads back as
            // about (90, 20, 0), the same rotation in other angles.
            ay = std::atan2(-(2 * (xz - wy)), 1 - 2 * (yy + zz));
            az = 0;
        }
        // fmod keeps the sign, so negative angles need a full turn added: -30 becomes 330. As asin
        // covers only -90 to 90, X comes back near 0 to 90 or 270 to 360; Euler(120, 0, 0) reads
        // as (60, 180, 180).
        auto wrap = [](float r) {
            float d = r * Mathf::Rad2Deg;
            d = std::fmod(d, 360.0f);
            if (d < 0) d += 360.0f;
            return d;
        };
        return {wrap(ax), wrap(ay), wrap(az)};
    }
    // The product applies b first and then this rotation, so swapping the operands generally
    // changes the result.
    constexpr Quat operator*(Quat b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    // Rotates v with two cross products instead of building a matrix; the shortcut holds only for
    // unit length.
    constexpr Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = Vec3::Cross(u, v) * 2.0f;
        return v + t * w + Vec3::Cross(u, t);
    }
    // Negating the vector part inverts a unit quaternion only; there is no division by the squared
    // length.
    constexpr Quat Inverse() const { return {-x, -y, -z, w}; }
    Quat Normalized() const {
        float l = std::sqrt(x * x + y * y + z * z + w * w);
        return l > 0 ? Quat{x / l, y / l, z / l, w / l} : Identity();
    }
    static constexpr float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // A quaternion and its negation are the same rotation, so the absolute dot product gives the
    // smaller angle, 0 to 180 degrees. Differences below about 0.16 degrees read as 0.
    static float Angle(Quat a, Quat b) {
        float d = std::min(std::fabs(Dot(a, b)), 1.0f);
        return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
    }
    static Quat Slerp(Quat a, Quat b, float t) {
        t = Mathf::Clamp01(t);
        float d = Dot(a, b);
        // Flipping the sign of b keeps its rotation but makes the blend take the shorter arc.
        if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
        // For nearly equal rotations sin(th) approaches zero and the division below would lose
        // precision, so a normalised linear blend takes over.
        if (d > 0.9995f) {
            return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
                .Normalized();
        }
        float th = std::acos(d), s = std::sin(th);
        float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
        return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    }
    static Quat FromToRotation(Vec3 from, Vec3 to) {
        Vec3 a = from.Normalized(), b = to.Normalized();
        float d = Vec3::Dot(a, b);
        // For opposite directions both the cross product and 1 + d vanish, leaving no axis, so a
        // half turn about a perpendicular axis is used.
        if (d < -0.999999f) {
            Vec3 axis = Vec3::Cross(Vec3::Right(), a);
            // Crossing with Right gives nothing when a lies along the X axis; Up is then certain
            // to be perpendicular.
            if (axis.SqrLength() < 1e-6f) axis = Vec3::Cross(Vec3::Up(), a);
            return AngleAxis(180.0f, axis);
        }
        Vec3 c = Vec3::Cross(a, b);
        // The cross product has length sin(angle) and w is 1 + cos(angle); normalising turns these
        // into the half-angle sine and cosine without trigonometric calls. A zero input vector
        // yields identity.
        return Quat{c.x, c.y, c.z, 1 + d}.Normalized();
    }
};

// Channels are floats with 1 as full intensity, opaque white by default. Arithmetic does not clamp
// them; ToRGBA8 does.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
    static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    // From 0xRRGGBB or 0xRRGGBBAA text ("#ff8800", "#ff8800cc"); false when malformed.
    static bool FromHex(const char* text, Color& out);
    static Color Lerp(Color a, Color b, float t) {
        t = Mathf::Clamp01(t);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    // Red lands in the highest byte and alpha in the lowest: (1, 0.5, 0, 1) gives 0xFF8000FF, as
    // 127.5 rounds to 128. Values outside 0 to 1 are clamped first, so no channel spills into its
    // neighbour.
    std::uint32_t ToRGBA8() const {
        auto c = [](float v) { return static_cast<std::uint32_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
        return (c(r) << 24) | (c(g) << 16) | (c(b) << 8) | c(a);
    }
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr float XMax() const { return x + width; }
    constexpr float YMax() const { return y + height; }
    constexpr Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // The minimum edges are inside and the maximum edges outside, so a point on the border between
    // two adjoining rectangles belongs to one of them. A zero or negative size contains nothing.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace Engine
