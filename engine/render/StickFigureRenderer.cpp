#include "engine/render/StickFigureRenderer.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::StickFigureRenderer);

void StickFigureRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_limbs", _limbs);
    v.Field("_head", _head);
    v.Field("_headOffset", _headOffset);
    v.Field("_headRadius", _headRadius);
    v.Field("_limbWidth", _limbWidth);
    v.Field("_color", _color);
    v.Field("_rim", _rim);
    v.Field("_face", _face);
    if (v.IsReading()) _faceSprite.reset();
}

void StickFigureRenderer::SetFace(std::string assetPath, Transform* faceObject) {
    _faceObject.Reset(faceObject);
    if (assetPath == _face) return;
    _face = std::move(assetPath);
    _faceSprite.reset();
}

Vec3 StickFigureRenderer::HeadCenter() const {
    const Transform* t = _head ? _head.Get() : &GetTransform();
    return t->TransformPoint(_headOffset);
}

Vec3 StickFigureRenderer::SortPosition() const { return HeadCenter(); }

void StickFigureRenderer::Draw(Painter& painter, const Camera& camera) {
    Vec3 head = HeadCenter();
    float ppu = camera.PixelsPerUnitAt(std::max(camera.WorldToScreenPoint(head).z, camera.NearClipPlane()));
    if (camera.WorldToScreenPoint(head).z < camera.NearClipPlane()) return;
    float limbPx = _limbWidth * ppu, rimPx = _rim * ppu;
    Color rimColor = RenderUtil::Darker(_color, 0.35f);
    // One call for every limb, so each limb's rim lies under every limb's fill.
    _limbLines.clear();
    for (const Limb& limb : _limbs) {
        const Transform* bone = limb.bone ? limb.bone.Get() : &GetTransform();
        _world = {bone->TransformPoint(limb.from), bone->TransformPoint(limb.to)};
        if (!RenderUtil::Project(camera, _world, _screen)) continue;
        _limbLines.push_back(_screen);
    }
    if (rimPx > 0.5f) {
        painter.OutlinedPolylines(_limbLines, limbPx, _color, rimPx, rimColor);
    } else {
        const std::vector<Color> fillCol{_color};
        for (const auto& line : _limbLines) painter.Polyline(line, limbPx, fillCol);
    }
    Vec3 hp = camera.WorldToPainterPoint(head);
    Vec2 c{hp.x, hp.y};
    float r = _headRadius * ppu;
    if (rimPx > 0.5f) painter.FillCircle(c, r + rimPx, rimColor);
    painter.FillCircle(c, r, _color);
    if (_face.empty()) return;
    // The face is rasterized at the pixel size it shows (in steps of 4 pixels to limit the
    // variants), so drawing it is a plain copy.
    float scale = std::max(painter.PixelScale(), 1e-3f);
    int want = std::max(8, static_cast<int>(std::lround(2 * r * 0.92f * scale / 4)) * 4);
    // (Reloaded too when the painter that made it has gone, e.g. after a resolution change.)
    if (!_faceSprite || want != _faceRaster || !_faceSprite->Valid()) {
        _faceRaster = want;
        _faceSprite = painter.LoadSprite(_face, want, want);
    }
    if (!_faceSprite || !_faceSprite->Valid()) return;
    const Transform* ht = _head ? _head.Get() : &GetTransform();
    float roll = ht->EulerAngles().z;
    if (roll > 180) roll -= 360;
    float size = static_cast<float>(want) / scale;
    // The face object's scale (a punch) is drawn from the same image; it settles back to 1.
    float w = size, h = size;
    if (const Transform* face = _faceObject.Get()) {
        Vec3 s = face->LocalScale();
        w *= std::fabs(s.x);
        h *= std::fabs(s.y);
        if (w <= 0 || h <= 0) return;
    }
    painter.DrawSprite(*_faceSprite, {c.x - w / 2, c.y - h / 2, w, h}, Color::White(),
                       std::fabs(roll) < 2.0f ? 0.0f : -roll);
}

}  // namespace Engine
