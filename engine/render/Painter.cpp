/*
 * Builds composite shapes from the back end's own primitives: gradients and convex fills become
 * untextured triangles for Geometry, outlined figures become two rounds of Polyline calls. It also
 * holds the current painter as a plain pointer, without owning it.
 */
#include "engine/render/Painter.h"

#include <vector>

namespace Engine {

namespace {
Painter* g_current = nullptr;
}

Painter* Painter::Current() { return g_current; }
void Painter::SetCurrent(Painter* painter) { g_current = painter; }

void Painter::FillVerticalGradient(const Rect& r, Color top, Color bottom) {
    std::vector<Vertex> v = {{{r.x, r.y}, top, {}},          {{r.XMax(), r.y}, top, {}},
                             {{r.XMax(), r.YMax()}, bottom, {}}, {{r.x, r.YMax()}, bottom, {}}};
    Geometry(nullptr, v, {0, 1, 2, 0, 2, 3});
}

void Painter::FillConvex(const std::vector<Vec2>& points, Color c) {
    if (points.size() < 3) return;
    std::vector<Vertex> v;
    std::vector<int> idx;
    for (Vec2 p : points) v.push_back({p, c, {}});
    // A fan around point 0 gives n - 2 triangles: five points make (0,1,2), (0,2,3) and (0,3,4).
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
    Geometry(nullptr, v, idx);
}

void Painter::OutlinedPolylines(const std::vector<std::vector<Vec2>>& lines, float thickness, Color fill, float outline,
                                Color outlineColor) {
    if (outline > 0) {
        const std::vector<Color> rim{outlineColor};
        // Thickness is the full width, so a 10 pixel line with an outline of 2 is stroked 14 wide.
        for (const auto& line : lines) Polyline(line, thickness + 2 * outline, rim);
    }
    const std::vector<Color> inside{fill};
    for (const auto& line : lines) Polyline(line, thickness, inside);
}

}  // namespace Engine
