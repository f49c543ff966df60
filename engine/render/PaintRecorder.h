// PaintRecorder: a Painter that keeps the calls made to it, with their arguments, as a compact
// byte record, and plays them into another painter later. Two recordings are equal exactly when
// the same calls were made with the same arguments, so comparing this frame's recording of a part
// of the picture with the one a cached copy was drawn from tells whether the copy still holds.
// Sizes, pixel scale, sprites and text measures are asked of the painter it records for.
//
// Sprites are recorded by address: a recording is played while the sprites it names are alive
// (they live in the painter's cache for as long as the painter does).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Painter.h"

namespace Engine {

class PaintRecorder final : public Painter {
public:
    // Starts a new recording made for `target` (which answers sizes, sprites and measures).
    void Begin(Painter& target);
    // Plays the recording into `painter`.
    void Replay(Painter& painter) const;
    bool Empty() const { return _bytes.empty(); }
    const std::vector<std::uint8_t>& Bytes() const { return _bytes; }
    bool SameAs(const PaintRecorder& other) const { return _bytes == other._bytes; }
    void Swap(PaintRecorder& other) {
        _bytes.swap(other._bytes);
        std::swap(_target, other._target);
    }

    Vec2 ScreenSize() const override;
    float PixelScale() const override;
    void Clear(Color c) override;
    void FillRect(const Rect& r, Color c) override;
    void FillRoundedRect(const Rect& r, float radius, Color c) override;
    void FillCircle(Vec2 center, float radius, Color c) override;
    void FillVerticalGradient(const Rect& r, Color top, Color bottom) override;
    void FillConvex(const std::vector<Vec2>& points, Color c) override;
    void StrokeCircle(Vec2 center, float radius, float thickness, Color c) override;
    void Polyline(const std::vector<Vec2>& points, float thickness, const std::vector<Color>& colors,
                  bool closed = false) override;
    void Geometry(const Sprite* sprite, const std::vector<Vertex>& vertices, const std::vector<int>& indices) override;
    void DrawSprite(const Sprite& sprite, const Rect& dst, Color tint, float degrees = 0,
                    Vec2 pivot = {0.5f, 0.5f}) override;
    void DrawText(const std::string& utf8, Vec2 topLeft, const TextStyle& style) override;
    Vec2 MeasureText(const std::string& utf8, const TextStyle& style) override;
    void Flush() override;
    void PushClip(const Rect& r) override;
    void PopClip() override;
    SpritePtr LoadSprite(const std::string& assetPath, int rasterWidth = 0, int rasterHeight = 0) override;
    void ReleaseUnused() override;

private:
    template <typename T>
    void Put(const T& value);
    template <typename T>
    void PutAll(const std::vector<T>& values);
    void PutString(const std::string& s);

    Painter* _target = nullptr;
    std::vector<std::uint8_t> _bytes;
};

}  // namespace Engine
