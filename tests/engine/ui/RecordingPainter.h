// A painter that records what it is asked to draw (no SDL), with text measured as 0.5 em per
// character and 1 em per line.
#pragma once

#include <string>
#include <vector>

#include "engine/render/Painter.h"

namespace TestSupport {

// Drawing overrides build a Call with M and append it with Add, so calls holds the draw order.
// Neither calls nor the load lists are emptied here; a test that wants one frame clears calls
// first.
class RecordingPainter : public Engine::Painter {
public:
    // Fields that a kind does not use keep their defaults. Corner radius, line width, rotation
    // pivot and triangle indices are dropped, so tests cannot check them.
    struct Call {
        std::string kind;  // FillRect, FillRoundedRect, DrawSprite, Geometry, DrawText, PushClip, PopClip, ...
        Engine::Rect rect;
        Engine::Color color;
        std::string text;  // text drawn, or sprite path
        float degrees = 0;
        Engine::TextStyle style;
        std::vector<Engine::Vertex> vertices;
        // PushClip's own entry already includes the new clip, and PopClip's no longer has the
        // removed one, because the stack changes before the call is added.
        std::vector<Engine::Rect> clipStack;  // clips in force when the call was made
    };

    explicit RecordingPainter(Engine::Vec2 size = {1080, 1920}) : _size(size) {}

    std::vector<Call> calls;
    std::vector<std::string> loaded;  // sprite paths asked for
    // Entry i belongs to loaded[i]; both grow together in LoadSprite.
    std::vector<int> loadedWidths;    // raster width asked with each of them
    // Recorded rectangles are not multiplied by it.
    float pixelScale = 1;             // output pixels per logical unit

    // Makes every sprite handed out so far read as not loaded (as when its painter has gone).
    void UnloadAll() {
        // Sprites are shared, so whoever still holds one sees its texture turn null. Sprites
        // loaded afterwards are unaffected.
        for (auto& s : _made) s->texture = nullptr;
    }

    // Returns copies, which stay valid after calls is cleared.
    std::vector<Call> Of(const std::string& kind) const {
        std::vector<Call> out;
        for (auto& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

    Engine::Vec2 ScreenSize() const override { return _size; }
    float PixelScale() const override { return pixelScale; }
    void Clear(Engine::Color c) override { Add(M("Clear", {}, c)); }
    void FillRect(const Engine::Rect& r, Engine::Color c) override { Add(M("FillRect", r, c)); }
    void FillRoundedRect(const Engine::Rect& r, float, Engine::Color c) override { Add(M("FillRoundedRect", r, c)); }
    void FillCircle(Engine::Vec2 centre, float radius, Engine::Color c) override {
        // Stored as the bounding square: centre (50, 50) with radius 10 gives {40, 40, 20, 20}.
        Add(M("FillCircle", {centre.x - radius, centre.y - radius, radius * 2, radius * 2}, c));
    }
    void StrokeCircle(Engine::Vec2 centre, float radius, float, Engine::Color c) override {
        Add(M("StrokeCircle", {centre.x - radius, centre.y - radius, radius * 2, radius * 2}, c));
    }
    void Polyline(const std::vector<Engine::Vec2>&, float, const std::vector<Engine::Color>& colors, bool) override {
        // The first colour stands for the whole line; an empty list gives the default colour.
        Add(M("Polyline", {}, colors.empty() ? Engine::Color{} : colors.front()));
    }
    void Geometry(const Engine::Sprite* sprite, const std::vector<Engine::Vertex>& v, const std::vector<int>&) override {
        // The first vertex's colour stands for the whole mesh.
        Call c = M("Geometry", {}, v.empty() ? Engine::Color{} : v.front().color);
        c.text = sprite ? sprite->path : "";
        c.vertices = v;
        Add(std::move(c));
    }
    void DrawSprite(const Engine::Sprite& s, const Engine::Rect& dst, Engine::Color tint, float degrees,
                    Engine::Vec2) override {
        Call c = M("DrawSprite", dst, tint, s.path);
        c.degrees = degrees;
        Add(std::move(c));
    }
    void DrawText(const std::string& utf8, Engine::Vec2 topLeft, const Engine::TextStyle& style) override {
        // The rectangle gets the measured size, so "12" at size 20 is recorded as 20 by 20.
        Engine::Vec2 size = MeasureText(utf8, style);
        Call c = M("DrawText", {topLeft.x, topLeft.y, size.x, size.y}, style.color, utf8);
        c.style = style;
        Add(std::move(c));
    }
    Engine::Vec2 MeasureText(const std::string& utf8, const Engine::TextStyle& style) override {
        // size() counts bytes, so a two-byte UTF-8 letter measures a full em.
        return {0.5f * style.size * float(utf8.size()), style.size};
    }
    void PushClip(const Engine::Rect& r) override {
        _clips.push_back(r);
        Add(M("PushClip", r, {}));
    }
    void PopClip() override {
        // A pop on an empty stack removes nothing but is still recorded, so unbalanced calls show
        // up.
        if (!_clips.empty()) _clips.pop_back();
        Add(M("PopClip", {}, {}));
    }
    Engine::SpritePtr LoadSprite(const std::string& path, int w, int h) override {
        loaded.push_back(path);
        loadedWidths.push_back(w);
        auto s = std::make_shared<Engine::Sprite>();
        s->path = path;
        // A size of zero or less falls back to 64.
        s->width = w > 0 ? w : 64;
        s->height = h > 0 ? h : 64;
        // Its address serves as a non-null texture marker.
        static int dummy;
        // A path containing "missing" acts as a failed load: a sprite comes back, but without a
        // texture.
        s->texture = path.find("missing") == std::string::npos ? &dummy : nullptr;
        // Kept so that UnloadAll can reach it, which also keeps it alive as long as the painter.
        _made.push_back(s);
        return s;
    }

private:
    static Call M(std::string kind, Engine::Rect r, Engine::Color c, std::string text = {}) {
        Call call;
        call.kind = std::move(kind);
        call.rect = r;
        call.color = c;
        call.text = std::move(text);
        return call;
    }
    void Add(Call c) {
        // The stack is copied, so later pushes and pops do not alter earlier calls.
        c.clipStack = _clips;
        calls.push_back(std::move(c));
    }
    Engine::Vec2 _size;
    std::vector<Engine::Rect> _clips;
    std::vector<std::shared_ptr<Engine::Sprite>> _made;
};

}  // namespace TestSupport
