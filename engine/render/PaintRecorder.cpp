/*
 * Stores painter calls as bytes and plays them back on another painter. Each recorded call appends
 * a one-byte Op and then its operands, and Replay reads them in that same order through a Reader,
 * so the two sides must change together. Nothing in the buffer marks where an operand starts, and
 * a mismatch in order or type would garble everything after it. Calls that need an answer or
 * manage sprites go straight to the target given to Begin.
 */
#include "engine/render/PaintRecorder.h"

#include <cassert>
#include <cstring>
#include <type_traits>

namespace Engine {

namespace {

enum class Op : std::uint8_t {
    Clear,
    FillRect,
    FillRoundedRect,
    FillCircle,
    FillVerticalGradient,
    FillConvex,
    StrokeCircle,
    Polyline,
    Geometry,
    DrawSprite,
    DrawText,
    Flush,
    PushClip,
    PopClip,
};

// Plain values with no padding, so that equal values are equal bytes.
template <typename T>
constexpr bool kPacked = std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>;
// Types made of floats fail the test above, since equal floats can have different bits, such as 0
// and -0. They are therefore listed by name, and a new one must be added here before it can be
// recorded.
template <typename T>
constexpr bool kFloats = std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0 &&
                         (std::is_same_v<T, float> || std::is_same_v<T, Vec2> || std::is_same_v<T, Color> ||
                          std::is_same_v<T, Rect> || std::is_same_v<T, Vertex>);

// Reads the recording from front to back. It refers to the buffer without copying, so the buffer
// must outlive the reader and stay unchanged while it runs.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : _bytes(bytes) {}
    bool More() const { return _at < _bytes.size(); }
    template <typename T>
    T Get() {
        T value;
        assert(_at + sizeof(T) <= _bytes.size());
        // Operands follow one-byte codes and so may be unaligned; copying the bytes avoids reading
        // a T through a misaligned pointer.
        std::memcpy(&value, _bytes.data() + _at, sizeof(T));
        _at += sizeof(T);
        return value;
    }
    template <typename T>
    std::vector<T> GetAll() {
        auto n = Get<std::uint32_t>();
        std::vector<T> out(n);
        // An empty array has only its count in the buffer, and its data pointer may be null, which
        // memcpy must not be given.
        if (n) std::memcpy(out.data(), _bytes.data() + _at, n * sizeof(T));
        _at += n * sizeof(T);
        return out;
    }
    std::string GetString() {
        auto n = Get<std::uint32_t>();
        std::string s(reinterpret_cast<const char*>(_bytes.data() + _at), n);
        _at += n;
        return s;
    }
    // Reads field by field, in the order DrawText writes them; a TextStyle copied whole could
    // carry padding bytes after its flag.
    TextStyle GetStyle() {
        TextStyle s;
        s.size = Get<float>();
        s.bold = Get<std::uint8_t>() != 0;
        s.color = Get<Color>();
        s.outline = Get<float>();
        s.outlineColor = Get<Color>();
        return s;
    }

private:
    const std::vector<std::uint8_t>& _bytes;
    std::size_t _at = 0;
};

}  // namespace

template <typename T>
void PaintRecorder::Put(const T& value) {
    // Padding bytes have no set value, so letting them in could make recordings of equal calls
    // differ.
    static_assert(kPacked<T> || kFloats<T>, "recorded values must have no padding");
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    _bytes.insert(_bytes.end(), p, p + sizeof(T));
}

template <typename T>
void PaintRecorder::PutAll(const std::vector<T>& values) {
    static_assert(kPacked<T> || kFloats<T>, "recorded values must have no padding");
    Put(static_cast<std::uint32_t>(values.size()));
    const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
    _bytes.insert(_bytes.end(), p, p + values.size() * sizeof(T));
}

void PaintRecorder::PutString(const std::string& s) {
    Put(static_cast<std::uint32_t>(s.size()));
    _bytes.insert(_bytes.end(), s.begin(), s.end());
}

void PaintRecorder::Begin(Painter& target) {
    // Kept as a plain pointer, so the target must live for as long as it is asked for sizes, text
    // or sprites.
    _target = &target;
    _bytes.clear();
}

Vec2 PaintRecorder::ScreenSize() const { return _target ? _target->ScreenSize() : Vec2{1080, 1920}; }
float PaintRecorder::PixelScale() const { return _target ? _target->PixelScale() : 1.0f; }

void PaintRecorder::Clear(Color c) {
    Put(Op::Clear);
    Put(c);
}
void PaintRecorder::FillRect(const Rect& r, Color c) {
    Put(Op::FillRect);
    Put(r);
    Put(c);
}
void PaintRecorder::FillRoundedRect(const Rect& r, float radius, Color c) {
    Put(Op::FillRoundedRect);
    Put(r);
    Put(radius);
    Put(c);
}
void PaintRecorder::FillCircle(Vec2 center, float radius, Color c) {
    Put(Op::FillCircle);
    Put(center);
    Put(radius);
    Put(c);
}
void PaintRecorder::FillVerticalGradient(const Rect& r, Color top, Color bottom) {
    Put(Op::FillVerticalGradient);
    Put(r);
    Put(top);
    Put(bottom);
}
void PaintRecorder::FillConvex(const std::vector<Vec2>& points, Color c) {
    Put(Op::FillConvex);
    PutAll(points);
    Put(c);
}
void PaintRecorder::StrokeCircle(Vec2 center, float radius, float thickness, Color c) {
    Put(Op::StrokeCircle);
    Put(center);
    Put(radius);
    Put(thickness);
    Put(c);
}
void PaintRecorder::Polyline(const std::vector<Vec2>& points, float thickness, const std::vector<Color>& colors,
                             bool closed) {
    Put(Op::Polyline);
    PutAll(points);
    Put(thickness);
    PutAll(colors);
    Put(static_cast<std::uint8_t>(closed));
}
void PaintRecorder::Geometry(const Sprite* sprite, const std::vector<Vertex>& vertices, const std::vector<int>& indices) {
    Put(Op::Geometry);
    // The address is stored, not the sprite, and null is kept as it is. A sprite must still exist
    // at Replay.
    Put(sprite);
    PutAll(vertices);
    PutAll(indices);
}
void PaintRecorder::DrawSprite(const Sprite& sprite, const Rect& dst, Color tint, float degrees, Vec2 pivot) {
    Put(Op::DrawSprite);
    Put(&sprite);
    Put(dst);
    Put(tint);
    Put(degrees);
    Put(pivot);
}
void PaintRecorder::DrawText(const std::string& utf8, Vec2 topLeft, const TextStyle& style) {
    Put(Op::DrawText);
    PutString(utf8);
    Put(topLeft);
    Put(style.size);
    Put(static_cast<std::uint8_t>(style.bold));
    Put(style.color);
    Put(style.outline);
    Put(style.outlineColor);
}
// The caller needs the size now, so it is measured at once and leaves no trace in the recording.
Vec2 PaintRecorder::MeasureText(const std::string& utf8, const TextStyle& style) {
    return _target ? _target->MeasureText(utf8, style) : Vec2{};
}
void PaintRecorder::Flush() { Put(Op::Flush); }
void PaintRecorder::PushClip(const Rect& r) {
    Put(Op::PushClip);
    Put(r);
}
void PaintRecorder::PopClip() { Put(Op::PopClip); }
// Passed on at once rather than recorded, so a replay does not repeat it.
void PaintRecorder::ReleaseUnused() {
    if (_target) _target->ReleaseUnused();
}

// Without a target the caller gets a default Sprite instead of a null pointer.
SpritePtr PaintRecorder::LoadSprite(const std::string& assetPath, int rasterWidth, int rasterHeight) {
    return _target ? _target->LoadSprite(assetPath, rasterWidth, rasterHeight) : std::make_shared<Sprite>();
}

// Starts a fresh Reader at the front and leaves the bytes alone, so one recording can be replayed
// many times. p must not be this recorder, as its calls would add to the buffer being read.
void PaintRecorder::Replay(Painter& p) const {
    Reader in(_bytes);
    while (in.More()) {
        switch (in.Get<Op>()) {
            case Op::Clear: p.Clear(in.Get<Color>()); break;
            case Op::FillRect: {
                auto r = in.Get<Rect>();
                // Arguments of a call are evaluated in no fixed order, so at most one read stands
                // inside a painter call and the earlier operands go into locals first. A FillRect
                // takes 33 bytes: one for the Op and 16 each for the rectangle and the colour.
                p.FillRect(r, in.Get<Color>());
                break;
            }
            case Op::FillRoundedRect: {
                auto r = in.Get<Rect>();
                auto radius = in.Get<float>();
                p.FillRoundedRect(r, radius, in.Get<Color>());
                break;
            }
            case Op::FillCircle: {
                auto c = in.Get<Vec2>();
                auto radius = in.Get<float>();
                p.FillCircle(c, radius, in.Get<Color>());
                break;
            }
            case Op::FillVerticalGradient: {
                auto r = in.Get<Rect>();
                auto top = in.Get<Color>();
                p.FillVerticalGradient(r, top, in.Get<Color>());
                break;
            }
            case Op::FillConvex: {
                auto points = in.GetAll<Vec2>();
                p.FillConvex(points, in.Get<Color>());
                break;
            }
            case Op::StrokeCircle: {
                auto c = in.Get<Vec2>();
                auto radius = in.Get<float>();
                auto thickness = in.Get<float>();
                p.StrokeCircle(c, radius, thickness, in.Get<Color>());
                break;
            }
            case Op::Polyline: {
                auto points = in.GetAll<Vec2>();
                auto thickness = in.Get<float>();
                auto colors = in.GetAll<Color>();
                p.Polyline(points, thickness, colors, in.Get<std::uint8_t>() != 0);
                break;
            }
            case Op::Geometry: {
                auto sprite = in.Get<const Sprite*>();
                auto vertices = in.GetAll<Vertex>();
                p.Geometry(sprite, vertices, in.GetAll<int>());
                break;
            }
            case Op::DrawSprite: {
                auto sprite = in.Get<const Sprite*>();
                auto dst = in.Get<Rect>();
                auto tint = in.Get<Color>();
                auto degrees = in.Get<float>();
                // The stored address is followed here, so a sprite released since the recording
                // would be a dangling pointer.
                p.DrawSprite(*sprite, dst, tint, degrees, in.Get<Vec2>());
                break;
            }
            case Op::DrawText: {
                auto text = in.GetString();
                auto at = in.Get<Vec2>();
                p.DrawText(text, at, in.GetStyle());
                break;
            }
            case Op::Flush: p.Flush(); break;
            case Op::PushClip: p.PushClip(in.Get<Rect>()); break;
            case Op::PopClip: p.PopClip(); break;
        }
    }
}

}  // namespace Engine
