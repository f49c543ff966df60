/*
 * Turns thick polylines into a byte of coverage per output pixel, working segment by segment and
 * row by row. Add limits the clip to the area, merges nearly straight runs of points into single
 * segments and hands them to Segment, which solves each pixel row for the span it crosses and
 * keeps the larger of old and new coverage. Segment also records the tiles it wrote, and that list
 * is what Runs, Bounds and Clear work from. Resize has to come first, since the buffer starts with
 * no area, and Clear belongs between strokes that must not merge.
 */
#include "engine/render/StrokeRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine {

namespace {
constexpr float kInside = 0.5f;  // coverage is full this far inside the edge...
constexpr float kOutside = 1.0f; // ...and reaches none this far outside it
}  // namespace

void StrokeRaster::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == _width && height == _height) return;
    _width = width;
    _height = height;
    // Rounded up so a partial tile still counts: a width of 100 gives (100 + 15) / 16 = 7 tiles,
    // the last one 4 pixels wide.
    _tilesX = (width + kTile - 1) / kTile;
    _tilesY = (height + kTile - 1) / kTile;
    _coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    _tileUsed.assign(static_cast<std::size_t>(_tilesX) * static_cast<std::size_t>(_tilesY), 0);
    _touched.clear();
    _runs.clear();
    _runsValid = false;
}

void StrokeRaster::Add(const std::vector<Vec2>& points, float halfWidth, bool closed, Box clip) {
    if (points.empty() || halfWidth <= 0) return;
    // The clip within the area.
    const int cx0 = std::max(clip.x, 0), cy0 = std::max(clip.y, 0);
    const int cx1 = std::min(clip.x + clip.w, _width), cy1 = std::min(clip.y + clip.h, _height);
    if (cx1 <= cx0 || cy1 <= cy0) return;
    const Box c{cx0, cy0, cx1 - cx0, cy1 - cy0};
    // The radius passed on includes the fade outside the edge: a half-width of 3 gives 4, from
    // which Segment works back to a full core of 2.5.
    const float outer = halfWidth + kOutside;
    _runsValid = false;
    if (points.size() == 1) {
        Segment(points[0], points[0], outer, c);
        return;
    }
    // Runs of points that stay within a fifth of a pixel of one chord are drawn as that chord:
    // smoothed curves come in many short pieces, and each piece costs its end caps' rows.
    constexpr float kTolerance = 0.2f;
    std::size_t from = 0;
    while (from + 1 < points.size()) {
        std::size_t to = from + 1;
        while (to + 1 < points.size()) {
            const Vec2 a = points[from], b = points[to + 1], ab = b - a;
            const float l2 = ab.x * ab.x + ab.y * ab.y;
            // Also keeps the division below from a zero length when the run returns to its start.
            bool straight = l2 > 1e-6f;
            for (std::size_t k = from + 1; straight && k <= to; ++k) {
                const Vec2 ap = points[k] - a;
                const float t = (ap.x * ab.x + ap.y * ab.y) / l2;
                const float cross = ap.x * ab.y - ap.y * ab.x;
                // `cross` squared over `l2` is the squared distance from the chord, compared here
                // without dividing. For a chord from (0, 0) to (10, 0) and a point (5, 0.1),
                // `cross` is -1, and 1 <= 0.04 * 100 lets it merge. The limits on `t` reject
                // points that double back past either end.
                straight = t >= 0 && t <= 1 && cross * cross <= kTolerance * kTolerance * l2;
            }
            if (!straight) break;
            ++to;
        }
        Segment(points[from], points[to], outer, c);
        from = to;
    }
    if (closed && points.size() > 2) Segment(points.back(), points.front(), outer, c);
}

namespace {

// The x interval of the row y = yc within distance r of the segment a-b (a capsule, so one
// interval): false when the row misses it.
bool CapsuleRow(Vec2 a, Vec2 b, Vec2 u, float len, float r, float yc, float& left, float& right) {
    float lo = 1e30f, hi = -1e30f;
    auto disc = [&](Vec2 c) {
        const float dy = yc - c.y;
        if (dy * dy >= r * r) return;
        const float w = std::sqrt(r * r - dy * dy);
        lo = std::min(lo, c.x - w);
        hi = std::max(hi, c.x + w);
    };
    // The capsule is the union of two discs and a rectangle; being convex, its row is the span
    // from the smallest left to the largest right.
    disc(a);
    disc(b);
    if (len > 0) {
        // The rectangle between the end caps: 0 <= (p - a).u <= len and |(p - a).n| <= r, with
        // n = (-u.y, u.x); along the row both are linear in x.
        float x0 = -1e30f, x1 = 1e30f;
        auto slab = [&](float slope, float at0, float from, float to) {
            // A row parallel to the slab's sides lies wholly inside or outside it, and dividing by
            // the slope would blow up.
            if (std::fabs(slope) < 1e-6f) {
                if (at0 < from || at0 > to) x0 = 1e30f, x1 = -1e30f;
                return;
            }
            float p = (from - at0) / slope, q = (to - at0) / slope;
            if (p > q) std::swap(p, q);
            x0 = std::max(x0, p);
            x1 = std::min(x1, q);
        };
        const float ry = yc - a.y;
        // (x - a.x) * u.x + ry * u.y, as slope * x + value at x = 0.
        slab(u.x, -a.x * u.x + ry * u.y, 0, len);
        slab(-u.y, a.x * u.y + ry * u.x, -r, r);
        if (x0 <= x1) {
            lo = std::min(lo, x0);
            hi = std::max(hi, x1);
        }
    }
    left = lo;
    right = hi;
    return lo <= hi;
}

}  // namespace

void StrokeRaster::Segment(Vec2 a, Vec2 b, float outer, Box clip) {
    const float inner = std::max(0.0f, outer - kOutside - kInside);
    // Coverage per pixel of distance: 255 / 1.5 = 170, so a centre exactly on the stroke's edge, 1
    // inside `outer`, gets 170.
    const float ramp = 255.0f / (kOutside + kInside);
    const float outer2 = outer * outer, inner2 = inner * inner;
    const Vec2 d = b - a;
    const float len2 = d.x * d.x + d.y * d.y;
    const float len = std::sqrt(len2);
    // Zero for a segment of almost no length, which pins `t` to 0 and measures distance from `a`.
    const float inv = len2 > 1e-8f ? 1.0f / len2 : 0.0f;
    const Vec2 u = len > 1e-4f ? d / len : Vec2{1, 0};
    const int y0 = std::max(clip.y, static_cast<int>(std::floor(std::min(a.y, b.y) - outer)));
    const int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(std::max(a.y, b.y) + outer)));
    const int cx0 = clip.x, cx1 = clip.x + clip.w;
    for (int y = y0; y < y1; ++y) {
        const float yc = static_cast<float>(y) + 0.5f;
        float ol = 0, orr = 0;
        if (!CapsuleRow(a, b, u, len, outer, yc, ol, orr)) continue;
        // Pixels whose centres lie in [ol, orr]; the ones within `inner` are fully covered.
        const int x0 = std::max(cx0, static_cast<int>(std::ceil(ol - 0.5f)));
        // One past the last centre: with `orr` at 7.9 the last pixel is floor(7.4) = 7, whose
        // centre is 7.5, and `x1` is 8.
        const int x1 = std::min(cx1, static_cast<int>(std::floor(orr - 0.5f)) + 1);
        if (x1 <= x0) continue;
        int f0 = x1, f1 = x1;  // the fully covered pixels [f0, f1)
        float il = 0, ir = 0;
        if (inner > 0 && CapsuleRow(a, b, u, len, inner, yc, il, ir)) {
            // Clamped so that x0 <= f0 <= f1 <= x1, which keeps the two edge passes and the fill
            // from overlapping or leaving the clip.
            f0 = std::clamp(static_cast<int>(std::ceil(il - 0.5f)), x0, x1);
            f1 = std::clamp(static_cast<int>(std::floor(ir - 0.5f)) + 1, f0, x1);
        }
        std::uint8_t* row = _coverage.data() + static_cast<std::size_t>(y) * _width;
        const float py = yc - a.y;
        int firstHit = f0 < f1 ? f0 : -1, lastHit = f0 < f1 ? f1 - 1 : -1;
        auto edge = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                const float px = static_cast<float>(x) + 0.5f - a.x;
                const float t = std::clamp((px * d.x + py * d.y) * inv, 0.0f, 1.0f);
                const float ex = px - d.x * t, ey = py - d.y * t;
                const float dist2 = ex * ex + ey * ey;
                if (dist2 >= outer2) continue;
                std::uint8_t cov = 255;
                if (dist2 > inner2) cov = static_cast<std::uint8_t>(std::min(255.0f, (outer - std::sqrt(dist2)) * ramp + 0.5f));
                if (cov == 0) continue;
                if (cov > row[x]) row[x] = cov;
                if (firstHit < 0 || x < firstHit) firstHit = x;
                if (x > lastHit) lastHit = x;
            }
        };
        edge(x0, f0);
        if (f0 < f1) std::memset(row + f0, 255, static_cast<std::size_t>(f1 - f0));
        edge(f1, x1);
        if (firstHit < 0) continue;
        const int ty = y / kTile;
        // Clear zeroes only listed tiles, so a tile with coverage must be listed, and `_tileUsed`
        // keeps it from being listed twice.
        for (int tx = firstHit / kTile; tx <= lastHit / kTile; ++tx) {
            const int index = ty * _tilesX + tx;
            if (_tileUsed[static_cast<std::size_t>(index)]) continue;
            _tileUsed[static_cast<std::size_t>(index)] = 1;
            _touched.push_back(index);
        }
    }
}

const std::vector<StrokeRaster::Box>& StrokeRaster::Runs() {
    if (_runsValid) return _runs;
    _runs.clear();
    std::vector<int> tiles = _touched;
    std::sort(tiles.begin(), tiles.end());
    for (std::size_t i = 0; i < tiles.size();) {
        const int ty = tiles[i] / _tilesX, tx = tiles[i] % _tilesX;
        // The row test stops a run at the right border: with 7 tiles across, indices 6 and 7
        // follow each other but lie in different rows.
        std::size_t j = i + 1;
        while (j < tiles.size() && tiles[j] == tiles[j - 1] + 1 && tiles[j] / _tilesX == ty) ++j;
        const int count = static_cast<int>(j - i);
        Box r{tx * kTile, ty * kTile, count * kTile, kTile};
        r.w = std::min(r.w, _width - r.x);
        r.h = std::min(r.h, _height - r.y);
        _runs.push_back(r);
        i = j;
    }
    _runsValid = true;
    return _runs;
}

StrokeRaster::Box StrokeRaster::Bounds() const {
    if (_touched.empty()) return {};
    int tx0 = _tilesX, ty0 = _tilesY, tx1 = -1, ty1 = -1;
    for (int index : _touched) {
        const int tx = index % _tilesX, ty = index / _tilesX;
        tx0 = std::min(tx0, tx);
        tx1 = std::max(tx1, tx);
        ty0 = std::min(ty0, ty);
        ty1 = std::max(ty1, ty);
    }
    // `w` and `h` hold the right and bottom edges until the next two lines clip them and subtract
    // the origin.
    Box b{tx0 * kTile, ty0 * kTile, (tx1 + 1) * kTile, (ty1 + 1) * kTile};
    b.w = std::min(b.w, _width) - b.x;
    b.h = std::min(b.h, _height) - b.y;
    return b;
}

void StrokeRaster::Clear() {
    for (int index : _touched) {
        const int tx = index % _tilesX, ty = index / _tilesX;
        const int x0 = tx * kTile, y0 = ty * kTile;
        const int w = std::min(kTile, _width - x0), h = std::min(kTile, _height - y0);
        for (int y = y0; y < y0 + h; ++y) std::fill_n(_coverage.data() + static_cast<std::size_t>(y) * _width + x0, w, 0);
        _tileUsed[static_cast<std::size_t>(index)] = 0;
    }
    _touched.clear();
    _runs.clear();
    _runsValid = false;
}

}  // namespace Engine
