// WorldRenderer: base of the components that draw something of the world through the painter,
// after projecting it through the camera. Enabled renderers on active objects are drawn by the
// render pipeline's world pass.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Engine {

class Painter;
class Camera;
class Transform;

class WorldRenderer : public Component {
public:
    ~WorldRenderer() override;
    void Serialize(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    virtual void Draw(Painter& painter, const Camera& camera) = 0;
    // The world point whose depth orders this renderer among those of the same sorting order.
    virtual Vec3 SortPosition() const;
    // True when this renderer paints every pixel of the screen opaquely (a sky): drawn first,
    // it makes clearing the screen unnecessary.
    virtual bool CoversScreen() const { return false; }
    // True for scenery that rarely changes (sky, blocks, spikes): when such renderers come first
    // in the drawing order, the pipeline keeps their picture in a cached layer.
    virtual bool IsStatic() const { return false; }

    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }

    // Every renderer currently enabled on an active object, in the order they were enabled.
    static const std::vector<WorldRenderer*>& Enabled();

private:
    int _sortingOrder = 0;
};

// Helpers shared by the renderers.
namespace RenderUtil {
// Painter points of world points (depth dropped); false when any lies behind the near plane.
bool Project(const Camera& camera, const std::vector<Vec3>& world, std::vector<Vec2>& out);
// A world length at a world point, in logical pixels.
float PixelLength(const Camera& camera, Vec3 at, float worldLength);
// Centripetal-free uniform Catmull-Rom smoothing with `subdivisions` points per segment.
std::vector<Vec2> Smooth(const std::vector<Vec2>& points, int subdivisions);
Color Darker(Color c, float amount);
// Local points of a rounded rectangle centred on the origin, in the XY plane.
std::vector<Vec3> RoundedRectLocal(Vec2 size, float radius, int cornerSteps);
// Painter points of points local to `t`; `visible` false when any lies behind the near plane.
std::vector<Vec2> ToScreen(const Camera& camera, const Transform& t, const std::vector<Vec3>& local, bool& visible);
// Roll about z of a transform, in degrees within (-180, 180].
float Roll(const Transform& t);
Color Lighter(Color c, float amount);
}  // namespace RenderUtil

}  // namespace Engine
