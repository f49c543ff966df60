/*
 * Draws two kinds of stroke in screen space. A line projects its stored positions, measures the
 * distance along them in pixels, and places colours and dashes by that distance. A trail records
 * the object's position in LateUpdate, which also ages and drops points; its Draw turns what
 * remains into a strip of triangles whose width and colour follow each point's age.
 */
#include "engine/render/LineRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"
#include "engine/time/Time.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::LineRenderer);
TW_REGISTER_COMPONENT(Engine::TrailRenderer);

// ---- line ----

void LineRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_positions", _positions);
    v.Field("_useWorldSpace", _useWorldSpace);
    v.Field("_width", _width);
    v.Field("_startColor", _startColor);
    v.Field("_endColor", _endColor);
    v.Field("_dashLength", _dashLength);
    v.Field("_gapLength", _gapLength);
}

void LineRenderer::SetPosition(int index, Vec3 p) {
    if (index >= 0 && index < PositionCount()) _positions[static_cast<std::size_t>(index)] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < PositionCount() ? _positions[static_cast<std::size_t>(index)] : Vec3{};
}

Vec3 LineRenderer::SortPosition() const {
    if (_positions.empty()) return GetTransform().Position();
    return _useWorldSpace ? _positions.front() : GetTransform().TransformPoint(_positions.front());
}

void LineRenderer::Draw(Painter& painter, const Camera& camera) {
    if (_positions.size() < 2) return;
    std::vector<Vec3> world;
    world.reserve(_positions.size());
    for (const Vec3& p : _positions) world.push_back(_useWorldSpace ? p : GetTransform().TransformPoint(p));
    std::vector<Vec2> screen;
    if (!RenderUtil::Project(camera, world, screen)) return;
    // One width serves the entire line, taken at the first point's depth and never thinner than a
    // pixel.
    float px = std::max(1.0f, RenderUtil::PixelLength(camera, world.front(), _width));
    // Colour by distance along the line.
    std::vector<float> along(screen.size(), 0);
    for (std::size_t i = 1; i < screen.size(); ++i) along[i] = along[i - 1] + Vec2::Distance(screen[i - 1], screen[i]);
    // Keeps the divisions by total defined when all points land on the same pixel.
    float total = std::max(along.back(), 1e-3f);
    if (_dashLength <= 0) {
        std::vector<Color> colors;
        for (float a : along) colors.push_back(Color::Lerp(_startColor, _endColor, a / total));
        painter.Polyline(screen, px, colors);
        return;
    }
    // The dash length is above zero here and a negative gap counts as none, so the period is
    // positive and the loop below advances.
    float period = _dashLength + std::max(_gapLength, 0.0f);
    std::vector<Vec2> dash;
    // With dash 10, gap 5 and total 32 the dashes run 0 to 10, 15 to 25 and 30 to 32, the last cut
    // at the end.
    for (float s = 0; s < total; s += period) {
        float e = std::min(s + _dashLength, total);
        dash.clear();
        // Walk the line from s to e.
        for (std::size_t i = 1; i < screen.size(); ++i) {
            float a0 = along[i - 1], a1 = along[i];
            // Pieces outside the dash are skipped, and so are those of zero length, which would
            // divide by zero in at.
            if (a1 < s || a0 > e || a1 <= a0) continue;
            auto at = [&](float d) { return Vec2::Lerp(screen[i - 1], screen[i], (d - a0) / (a1 - a0)); };
            // Just the first piece adds a start point; later ones add their end, so a dash keeps
            // the bends it crosses.
            if (dash.empty()) dash.push_back(at(std::max(s, a0)));
            dash.push_back(at(std::min(e, a1)));
        }
        if (dash.size() >= 2) painter.Polyline(dash, px, {Color::Lerp(_startColor, _endColor, (s + e) * 0.5f / total)});
    }
}

// ---- trail ----

void TrailRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_time", _time);
    v.Field("_startWidth", _startWidth);
    v.Field("_endWidth", _endWidth);
    v.Field("_startColor", _startColor);
    v.Field("_endColor", _endColor);
    v.Field("_minVertexDistance", _minVertexDistance);
    v.Field("_emitting", _emitting);
}

void TrailRenderer::OnEnable() {
    WorldRenderer::OnEnable();
    _points.clear();
}

void TrailRenderer::LateUpdate() {
    float dt = Time::DeltaTime();
    for (Point& p : _points) p.age += dt;
    _points.erase(std::remove_if(_points.begin(), _points.end(), [&](const Point& p) { return p.age > _time; }),
                  _points.end());
    // Points already recorded keep ageing above, so a trail that stops emitting still fades out.
    if (!_emitting) return;
    // The last point is the live head; it becomes a recorded point once it is far enough from
    // the one before it.
    Vec3 here = GetTransform().Position();
    std::size_t n = _points.size();
    // With a distance of 0.05 and points at 0 and 0.03, moving to 0.04 shifts the head there,
    // while moving to 0.06 pushes a new head and 0.03 stays recorded.
    if (n >= 2 && Vec3::Distance(_points[n - 2].position, here) < _minVertexDistance)
        _points.back() = {here, 0};
    else if (n == 0 || _points.back().position != here)
        _points.push_back({here, 0});
    else
        _points.back().age = 0;
}

void TrailRenderer::Draw(Painter& painter, const Camera& camera) {
    if (_points.size() < 2 || _time <= 0) return;
    std::vector<Vertex> verts;
    std::vector<int> idx;
    verts.reserve(_points.size() * 2);
    std::vector<Vec2> screen;
    std::vector<float> widths;
    for (const Point& p : _points) {
        Vec3 s = camera.WorldToPainterPoint(p.position);
        // One point nearer than the near plane hides the whole trail for this camera.
        if (s.z < camera.NearClipPlane()) return;
        screen.push_back({s.x, s.y});
        float k = Mathf::Clamp01(p.age / _time);  // 0 newest .. 1 oldest
        widths.push_back(Mathf::LerpUnclamped(_startWidth, _endWidth, k) * camera.PixelsPerUnitAt(s.z) * 0.5f);
    }
    const std::size_t n = screen.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The direction runs from the previous point to the next, so both sides stay joined at
        // bends; the end points use their one neighbour.
        Vec2 d = (screen[std::min(i + 1, n - 1)] - screen[i == 0 ? 0 : i - 1]).Normalized();
        Vec2 nrm{-d.y, d.x};
        float k = Mathf::Clamp01(_points[i].age / _time);
        Color c = Color::Lerp(_startColor, _endColor, k);
        verts.push_back({screen[i] + nrm * widths[i], c, {}});
        verts.push_back({screen[i] - nrm * widths[i], c, {}});
        if (i + 1 < n) {
            int a = static_cast<int>(2 * i);
            // For i = 0 the triangles are 0, 1, 3 and 0, 3, 2, which share the edge from 0 to 3.
            idx.insert(idx.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
        }
    }
    painter.Geometry(nullptr, verts, idx);
}

}  // namespace Engine
