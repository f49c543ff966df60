// A painter that records what is drawn (for renderer tests that need no SDL).
#pragma once

#include <string>
#include <vector>

#include "engine/render/Painter.h"

namespace RenderTest {

// What `points` holds depends on the kind: the two opposite corners for rectangles and sprites,
// the centre for circles, the top left for text, the vertex positions for geometry. A call without
// such data, like PushClip, leaves the defaults, so check the size before indexing.
struct DrawCall {
    std::string kind;              // "Polyline", "FillCircle", "Geometry", ...
    std::vector<Engine::Vec2> points;
    Engine::Color color;
    // Also the font size for DrawText; it stays 0 for kinds that have none of these.
    float size = 0;                // thickness or radius
    std::string text;
    DrawCall(std::string k, std::vector<Engine::Vec2> p = {}, Engine::Color c = {}, float s = 0, std::string t = {})
        : kind(std::move(k)), points(std::move(p)), color(c), size(s), text(std::move(t)) {}
};

class RecordingPainter final : public Engine::Painter {
public:
    // Kept in the order the calls came, which is how tests check what is drawn over what. Nothing
    // here empties it, so a painter used for two frames holds both.
    std::vector<DrawCall> calls;

    // Copies the matching calls in drawing order, so the result outlives a temporary painter. A
    // misspelt kind gives an empty list, which a test expecting no calls would accept.
    std::vector<DrawCall> Of(const std::string& kind) const {
        std::vector<DrawCall> out;
        for (auto& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

    Engine::Vec2 ScreenSize() const override { return {1080, 1920}; }
    void Clear(Engine::Color c) override { calls.push_back({"Clear", {}, c}); }
    void FillRect(const Engine::Rect& r, Engine::Color c) override {
        calls.push_back({"FillRect", {{r.x, r.y}, {r.XMax(), r.YMax()}}, c});
    }
    void FillRoundedRect(const Engine::Rect& r, float radius, Engine::Color c) override {
        calls.push_back({"FillRoundedRect", {{r.x, r.y}, {r.XMax(), r.YMax()}}, c, radius});
    }
    void FillCircle(Engine::Vec2 center, float radius, Engine::Color c) override {
        calls.push_back({"FillCircle", {center}, c, radius});
    }
    // Only the top colour is recorded; a wrong bottom colour goes unnoticed.
    void FillVerticalGradient(const Engine::Rect& r, Engine::Color top, Engine::Color) override {
        calls.push_back({"FillVerticalGradient", {{r.x, r.y}, {r.XMax(), r.YMax()}}, top});
    }
    void FillConvex(const std::vector<Engine::Vec2>& points, Engine::Color c) override {
        calls.push_back({"FillConvex", points, c});
    }
    // The radius takes `size`, so the thickness goes into `text` as a decimal string: 3 becomes
    // "3.000000".
    void StrokeCircle(Engine::Vec2 center, float radius, float thickness, Engine::Color c) override {
        calls.push_back({"StrokeCircle", {center}, c, radius, std::to_string(thickness)});
    }
    // Keeps the first colour only, white if there are none, and drops the trailing flag.
    void Polyline(const std::vector<Engine::Vec2>& points, float thickness, const std::vector<Engine::Color>& colors,
                  bool = false) override {
        calls.push_back({"Polyline", points, colors.empty() ? Engine::Color::White() : colors.front(), thickness});
    }
    // One call per mesh, with the first vertex's colour. The points follow vertex order, not
    // triangle order, since the indices are dropped.
    void Geometry(const Engine::Sprite*, const std::vector<Engine::Vertex>& vertices, const std::vector<int>&) override {
        DrawCall c{"Geometry", {}, vertices.empty() ? Engine::Color::White() : vertices.front().color};
        for (auto& v : vertices) c.points.push_back(v.position);
        calls.push_back(c);
    }
    void DrawSprite(const Engine::Sprite& sprite, const Engine::Rect& dst, Engine::Color tint, float = 0,
                    Engine::Vec2 = {0.5f, 0.5f}) override {
        calls.push_back({"DrawSprite", {{dst.x, dst.y}, {dst.XMax(), dst.YMax()}}, tint, 0, sprite.path});
    }
    void DrawText(const std::string& utf8, Engine::Vec2 topLeft, const Engine::TextStyle& style) override {
        calls.push_back({"DrawText", {topLeft}, style.color, style.size, utf8});
    }
    // Half the font size per byte: "abcd" at size 20 measures 40 by 20. A character of two UTF-8
    // bytes counts twice.
    Engine::Vec2 MeasureText(const std::string& utf8, const Engine::TextStyle& style) override {
        return {static_cast<float>(utf8.size()) * style.size * 0.5f, style.size};
    }
    void PushClip(const Engine::Rect&) override { calls.push_back({"PushClip"}); }
    void PopClip() override { calls.push_back({"PopClip"}); }
    // Succeeds for whatever path it is given and ignores the requested size. The path is kept
    // because DrawSprite records it as `text`, which is how tests tell images apart.
    Engine::SpritePtr LoadSprite(const std::string& assetPath, int, int) override {
        auto s = std::make_shared<Engine::Sprite>();
        s->path = assetPath;
        s->width = s->height = 64;
        s->texture = this;  // any non-null marks it loaded
        return s;
    }
};

}  // namespace RenderTest
