// SpriteRenderer: an image (SVG or PNG by asset path) standing in the world at the object's
// position, `_size` world units wide and high, turned with the object's roll and tinted by
// `_color`. SVG images are rasterized at the pixel size they show.
#pragma once

#include <string>

#include "engine/render/Painter.h"
#include "engine/render/WorldRenderer.h"

namespace Engine {

class SpriteRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "SpriteRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;

    const std::string& SpritePath() const { return _sprite; }
    void SetSpritePath(std::string assetPath);
    Vec2 Size() const { return _size; }
    void SetSize(Vec2 s) { _size = s; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }

private:
    std::string _sprite;
    Vec2 _size{1, 1};
    Color _color = Color::White();
    SpritePtr _loaded;
    int _rasterW = 0, _rasterH = 0;
};

}  // namespace Engine
