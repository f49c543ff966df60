/*
 * Fills the painter's whole logical screen with a vertical gradient between two serialized
 * colours; the camera is ignored, so moving or zooming it leaves the sky unchanged.
 */
#include "engine/render/SkyGradientRenderer.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::SkyGradientRenderer);

using RenderUtil::RoundedRectLocal;
using RenderUtil::Roll;
using RenderUtil::ToScreen;

void SkyGradientRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    // An alpha below 1 read into either colour also makes CoversScreen false.
    v.Field("_topColor", _topColor);
    v.Field("_bottomColor", _bottomColor);
}

void SkyGradientRenderer::Draw(Painter& painter, const Camera&) {
    Vec2 s = painter.ScreenSize();
    painter.FillVerticalGradient({0, 0, s.x, s.y}, _topColor, _bottomColor);
}

}  // namespace Engine
