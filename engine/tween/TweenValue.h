// The values a tween drives (float, int, Vec2, Vec3, Color): a start value given to
// Tween::From, and the arithmetic and conversions the value kinds share.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/core/Math.h"

namespace Engine {

// A start value given to Tween::From; converted to the tween's own value type.
using TweenValue = std::variant<float, int, Vec2, Vec3, Color>;

namespace TweenDetail {

// Arithmetic of the value kinds a tween can drive.
inline float Mix(float a, float b, double t) { return static_cast<float>(a + (double(b) - a) * t); }
inline int Mix(int a, int b, double t) { return static_cast<int>(std::lround(a + (double(b) - a) * t)); }
inline Vec2 Mix(Vec2 a, Vec2 b, double t) { return {Mix(a.x, b.x, t), Mix(a.y, b.y, t)}; }
inline Vec3 Mix(Vec3 a, Vec3 b, double t) { return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)}; }
inline Color Mix(Color a, Color b, double t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}
inline float Add(float a, float b) { return a + b; }
inline int Add(int a, int b) { return a + b; }
inline Vec2 Add(Vec2 a, Vec2 b) { return a + b; }
inline Vec3 Add(Vec3 a, Vec3 b) { return a + b; }
inline Color Add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline float Snap(float v) { return std::round(v); }
inline int Snap(int v) { return v; }
inline Vec2 Snap(Vec2 v) { return {std::round(v.x), std::round(v.y)}; }
inline Vec3 Snap(Vec3 v) { return {std::round(v.x), std::round(v.y), std::round(v.z)}; }
inline Color Snap(Color v) { return v; }

template <typename T>
inline constexpr bool kSupported = std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, Vec2> ||
                                   std::is_same_v<T, Vec3> || std::is_same_v<T, Color>;

template <typename T>
const char* ValueTypeName() {
    if constexpr (std::is_same_v<T, float>) return "float";
    else if constexpr (std::is_same_v<T, int>) return "int";
    else if constexpr (std::is_same_v<T, Vec2>) return "Vec2";
    else if constexpr (std::is_same_v<T, Vec3>) return "Vec3";
    else return "Color";
}

// Converts a From value to T: numbers convert between float and int, a Vec2 widens to a Vec3
// with z = 0; anything else is a caller's mistake.
template <typename T>
T ConvertFrom(const TweenValue& v, const char* kind) {
    if (auto p = std::get_if<T>(&v)) return *p;
    if constexpr (std::is_same_v<T, float>) {
        if (auto i = std::get_if<int>(&v)) return static_cast<float>(*i);
    } else if constexpr (std::is_same_v<T, int>) {
        if (auto f = std::get_if<float>(&v)) return static_cast<int>(std::lround(*f));
    } else if constexpr (std::is_same_v<T, Vec3>) {
        if (auto v2 = std::get_if<Vec2>(&v)) return Vec3(*v2);
    }
    static const char* names[] = {"float", "int", "Vec2", "Vec3", "Color"};
    throw std::invalid_argument(std::string("Tween::From: a ") + names[v.index()] + " start value for a " + kind +
                                " of " + ValueTypeName<T>() + " values");
}

}  // namespace TweenDetail

}  // namespace Engine
