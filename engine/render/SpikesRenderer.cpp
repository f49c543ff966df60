/*
 * Draws a row of equal triangular teeth and then the base strip under them, projecting each piece
 * from local space through the transform and camera. Drawing stops at the first tooth that reaches
 * past the near plane.
 */
#include "engine/render/SpikesRenderer.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::SpikesRenderer);

using RenderUtil::RoundedRectLocal;
using RenderUtil::Roll;
using RenderUtil::ToScreen;

void SpikesRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_width", _width);
    v.Field("_height", _height);
    v.Field("_count", _count);
    v.Field("_baseHeight", _baseHeight);
    v.Field("_color", _color);
}

void SpikesRenderer::Draw(Painter& painter, const Camera& camera) {
    const Transform& t = GetTransform();
    // A loaded count bypasses SetCount's clamp, so it is held to 1 here before dividing. With the
    // defaults a tooth is 2 / 5 = 0.4 wide, and the first spans -1 to -0.6 with its tip at -0.8.
    int n = std::max(1, _count);
    float tooth = _width / static_cast<float>(n);
    float x0 = -_width * 0.5f;
    Color light = RenderUtil::Lighter(_color, 0.35f), dark = RenderUtil::Darker(_color, 0.3f);
    bool visible = true;
    for (int i = 0; i < n; ++i) {
        float l = x0 + tooth * static_cast<float>(i), m = l + tooth * 0.5f, r = l + tooth;
        // Each tooth: a shaded whole with a lit left face on it.
        auto whole = ToScreen(camera, t, {{l, _baseHeight, 0}, {m, _baseHeight + _height, 0}, {r, _baseHeight, 0}}, visible);
        if (!visible) return;
        painter.FillConvex(whole, dark);
        // The lit face ends at the tooth's centre line and stays slightly short of the left edge
        // and the tip, so the dark triangle beneath remains visible as the right face and a thin
        // outline.
        auto lit = ToScreen(camera, t, {{l + tooth * 0.06f, _baseHeight, 0}, {m, _baseHeight + _height * 0.94f, 0},
                                        {m, _baseHeight, 0}}, visible);
        painter.Geometry(nullptr, {{lit[0], light, {}}, {lit[1], light, {}}, {lit[2], light, {}}}, {});
    }
    auto base = ToScreen(camera, t, {{x0, 0, 0}, {-x0, 0, 0}, {-x0, _baseHeight, 0}, {x0, _baseHeight, 0}}, visible);
    painter.FillConvex(base, RenderUtil::Darker(_color, 0.45f));
}

}  // namespace Engine
