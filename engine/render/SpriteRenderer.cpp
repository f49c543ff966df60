/*
 * Draws one image centred on the object's position, holding on to the raster the painter loaded
 * until the path or the needed pixel size changes. Draw works out the size in logical units,
 * converts it to output pixels for loading, and converts the raster's real size back for drawing.
 */
#include "engine/render/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::SpriteRenderer);

void SpriteRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_sprite", _sprite);
    v.Field("_size", _size);
    v.Field("_color", _color);
    // The path may have just been replaced, so the held raster is dropped and the next Draw loads
    // again.
    if (v.IsReading()) _loaded.reset();
}

void SpriteRenderer::SetSpritePath(std::string assetPath) {
    if (assetPath == _sprite) return;
    _sprite = std::move(assetPath);
    _loaded.reset();
}

void SpriteRenderer::Draw(Painter& painter, const Camera& camera) {
    if (_sprite.empty() || _color.a <= 0) return;
    const Transform& t = GetTransform();
    Vec3 c = camera.WorldToPainterPoint(t.Position());
    if (!camera.DepthVisible(c.z)) return;
    Vec3 scale = t.LossyScale();
    float ppu = camera.PixelsPerUnitAt(c.z);
    float w = _size.x * scale.x * ppu, h = _size.y * scale.y * ppu;
    if (w <= 0 || h <= 0) return;
    // Rasterized at the output pixel size, in steps of 4 pixels to limit the variants.
    float px = std::max(painter.PixelScale(), 1e-3f);
    // A width of 100 at pixel scale 0.5 is 50 pixels; 12.5 steps round to 13, so 52 are requested.
    // Small zoom changes thus often reuse the held raster, and tiny sprites still ask for 4.
    int rw = std::max(4, static_cast<int>(std::lround(w * px / 4)) * 4);
    int rh = std::max(4, static_cast<int>(std::lround(h * px / 4)) * 4);
    if (!_loaded || rw != _rasterW || rh != _rasterH || !_loaded->Valid()) {
        _rasterW = rw;
        _rasterH = rh;
        _loaded = painter.LoadSprite(_sprite, rw, rh);
    }
    if (!_loaded || !_loaded->Valid()) return;
    // The image keeps its own proportions inside the size (SVGs rasterize with aspect kept).
    float dw = static_cast<float>(_loaded->width) / px, dh = static_cast<float>(_loaded->height) / px;
    float roll = t.EulerAngles().z;
    if (roll > 180) roll -= 360;
    // The painter's angle runs opposite to the transform's roll, hence the minus sign; a roll
    // under 0.05 degrees is drawn as exactly 0.
    painter.DrawSprite(*_loaded, {c.x - dw / 2, c.y - dh / 2, dw, dh}, _color, std::fabs(roll) < 0.05f ? 0.0f : -roll);
}

}  // namespace Engine
