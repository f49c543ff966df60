/*
 * Keeps one list of enabled renderers and supplies the geometry and colour helpers they draw with.
 * Enabling appends a component to the list; disabling, destroying and the destructor take it out,
 * so no pointer to a dead renderer stays behind. Enabled() hands out that same list. The
 * RenderUtil helpers keep no state: they turn world or local points into painter points through
 * the camera, or build outlines and shades.
 */
#include "engine/render/WorldRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace Engine {

namespace {
std::vector<WorldRenderer*>& Renderers() {
    static std::vector<WorldRenderer*> renderers;
    return renderers;
}
// Does nothing when r is not listed, so the disable, destroy and destructor calls may overlap.
void Remove(WorldRenderer* r) {
    auto& all = Renderers();
    all.erase(std::remove(all.begin(), all.end(), r), all.end());
}
}  // namespace

WorldRenderer::~WorldRenderer() { Remove(this); }

void WorldRenderer::Serialize(FieldVisitor& v) { v.Field("_sortingOrder", _sortingOrder); }

void WorldRenderer::OnEnable() {
    auto& all = Renderers();
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}
void WorldRenderer::OnDisable() { Remove(this); }
void WorldRenderer::OnDestroy() { Remove(this); }

Vec3 WorldRenderer::SortPosition() const { return GetTransform().Position(); }

// This is the live list, not a copy: enabling or disabling a renderer while iterating over it can
// invalidate the iterators.
const std::vector<WorldRenderer*>& WorldRenderer::Enabled() { return Renderers(); }

namespace RenderUtil {

bool Project(const Camera& camera, const std::vector<Vec3>& world, std::vector<Vec2>& out) {
    out.clear();
    out.reserve(world.size());
    bool visible = true;
    for (const Vec3& p : world) {
        Vec3 s = camera.WorldToPainterPoint(p);
        // A point that is too near clears the flag but is still appended, so out matches world
        // index for index.
        if (s.z < camera.NearClipPlane()) visible = false;
        out.push_back({s.x, s.y});
    }
    return visible;
}

float PixelLength(const Camera& camera, Vec3 at, float worldLength) {
    float depth = camera.WorldToScreenPoint(at).z;
    return worldLength * camera.PixelsPerUnitAt(std::max(depth, camera.NearClipPlane()));
}

std::vector<Vec2> Smooth(const std::vector<Vec2>& p, int subdivisions) {
    if (p.size() < 3 || subdivisions <= 1) return p;
    std::vector<Vec2> out;
    out.reserve(p.size() * static_cast<std::size_t>(subdivisions));
    const std::size_t n = p.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // The end points stand in for their missing neighbours: p0 equals p1 in the first segment
        // and p3 equals p2 in the last.
        Vec2 p0 = p[i == 0 ? 0 : i - 1], p1 = p[i], p2 = p[i + 1], p3 = p[std::min(i + 2, n - 1)];
        for (int s = 0; s < subdivisions; ++s) {
            float t = static_cast<float>(s) / static_cast<float>(subdivisions);
            float t2 = t * t, t3 = t2 * t;
            Vec2 q = (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
                      (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
                     0.5f;
            out.push_back(q);
        }
    }
    // t stops short of 1 in each segment, so the final point is added here; 4 points with 5
    // subdivisions give 16.
    out.push_back(p.back());
    return out;
}

Color Darker(Color c, float amount) {
    float k = 1.0f - Mathf::Clamp01(amount);
    return {c.r * k, c.g * k, c.b * k, c.a};
}

std::vector<Vec3> RoundedRectLocal(Vec2 size, float radius, int cornerSteps) {
    std::vector<Vec3> pts;
    float hx = size.x * 0.5f, hy = size.y * 0.5f;
    radius = std::clamp(radius, 0.0f, std::min(hx, hy));
    const Vec2 centres[4] = {{hx - radius, hy - radius}, {-hx + radius, hy - radius},
                             {-hx + radius, -hy + radius}, {hx - radius, -hy + radius}};
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i <= cornerSteps; ++i) {
            // Each corner sweeps a quarter turn, counterclockwise: q = 1, i = 2 of 4 steps gives
            // 135 degrees. cornerSteps must be at least 1, or this divides zero by zero.
            float a = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(cornerSteps)) * 0.5f * Mathf::PI;
            pts.push_back({centres[q].x + std::cos(a) * radius, centres[q].y + std::sin(a) * radius, 0});
        }
    }
    return pts;
}

std::vector<Vec2> ToScreen(const Camera& camera, const Transform& t, const std::vector<Vec3>& local, bool& visible) {
    std::vector<Vec2> out;
    out.reserve(local.size());
    visible = true;
    for (const Vec3& p : local) {
        Vec3 s = camera.WorldToPainterPoint(t.TransformPoint(p));
        if (s.z < camera.NearClipPlane()) visible = false;
        out.push_back({s.x, s.y});
    }
    return out;
}

float Roll(const Transform& t) {
    float z = t.EulerAngles().z;
    // 350 becomes -10, while 180 stays 180.
    return z > 180 ? z - 360 : z;
}

Color Lighter(Color c, float amount) {
    float k = Mathf::Clamp01(amount);
    return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
}

}  // namespace RenderUtil

}  // namespace Engine
