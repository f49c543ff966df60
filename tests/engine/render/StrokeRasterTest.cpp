// The CPU stroke rasterizer: every pixel's coverage follows its distance to the polyline (full
// half a pixel inside the edge, none one pixel outside), so caps and joins are round, strokes
// stop at the clip, and the tiles it reports hold every covered pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/StrokeRaster.h"

using namespace Engine;

namespace {

// Projects p onto the line and clamps t to the segment, so past an end the distance is measured to
// the end point, which is what makes caps round. If a and b coincide, l2 is 0 and t stays 0,
// giving the distance to that point without dividing by zero.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a, ap = p - a;
    const float l2 = ab.x * ab.x + ab.y * ab.y;
    const float t = l2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / l2, 0.0f, 1.0f) : 0.0f;
    const Vec2 e = ap - ab * t;
    return std::sqrt(e.x * e.x + e.y * e.y);
}

// Coverage 0..255 of pixel (x, y) by the stroke, from the distance of its centre.
int Expected(const std::vector<Vec2>& pts, bool closed, float halfWidth, int x, int y) {
    const Vec2 c{x + 0.5f, y + 0.5f};
    float d = 1e9f;
    // A single point forms no segment for the loop below, so it is treated as a segment of no
    // length, a dot.
    if (pts.size() == 1) d = SegmentDistance(c, pts[0], pts[0]);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, SegmentDistance(c, pts[i], pts[i + 1]));
    if (closed) d = std::min(d, SegmentDistance(c, pts.back(), pts.front()));
    // A ramp 1.5 pixels wide around the edge. With half width 5, a distance of 4.5 gives 1, 5.25
    // gives 0.5 and 6 gives 0.
    const float cover = std::clamp((halfWidth + 1.0f - d) / 1.5f, 0.0f, 1.0f);
    return static_cast<int>(std::lround(cover * 255));
}

TEST(StrokeRasterTest, CoverageFollowsTheDistanceToThePolyline) {
    struct Case {
        const char* name;
        std::vector<Vec2> points;
        float halfWidth;
        bool closed;
    };
    const Case cases[] = {
        {"horizontal", {{20, 40}, {90, 40}}, 5, false},
        {"vertical, off the pixel grid", {{40.3f, 10.7f}, {40.3f, 80.2f}}, 3.5f, false},
        {"diagonal", {{10, 10}, {90, 70}}, 6, false},
        {"steep", {{50, 5}, {57, 95}}, 2.2f, false},
        {"a dot", {{50, 50}}, 7, false},
        {"thin, below a pixel", {{10, 30}, {90, 35}}, 0.4f, false},
        {"sharp turns", {{10, 90}, {50, 10}, {90, 90}, {60, 50}}, 4, false},
        {"closed triangle", {{20, 20}, {80, 30}, {40, 80}}, 3, true},
    };
    // One raster serves all cases, so pixels that Clear left behind would show up as errors in the
    // next case.
    StrokeRaster raster;
    raster.Resize(100, 100);
    for (const Case& c : cases) {
        raster.Add(c.points, c.halfWidth, c.closed, {0, 0, 100, 100});
        int worst = 0, covered = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const int want = Expected(c.points, c.closed, c.halfWidth, x, y);
                // Keeps the largest error and reports it once per case, instead of up to 10000
                // failures. Two steps of 255 are allowed for rounding.
                worst = std::max(worst, std::abs(raster.At(x, y) - want));
                covered += raster.At(x, y) > 0;
            }
        }
        EXPECT_LE(worst, 2) << c.name;
        EXPECT_GT(covered, 0) << c.name;
        raster.Clear();
    }
}

TEST(StrokeRasterTest, EndsAreRoundAndOverlapsAreNotCountedTwice) {
    StrokeRaster raster;
    raster.Resize(120, 80);
    const StrokeRaster::Box all{0, 0, 120, 80};
    raster.Add({{20, 40}, {60, 40}}, 5, false, all);
    EXPECT_EQ(raster.At(40, 39), 255);
    // The centre (64.5, 39.5) is about 4.53 from the end (60, 40), giving (6 - 4.53) / 1.5 = 0.98
    // of full coverage. The centre of (64, 44) is about 6.36 away, beyond the limit of 6, so it
    // stays 0.
    EXPECT_GT(raster.At(64, 39), 0) << "the cap reaches past the end";
    EXPECT_EQ(raster.At(64, 44), 0) << "a square cap would cover the corner";
    // A second stroke across the first: the crossing keeps the larger coverage, never more.
    raster.Add({{40, 10}, {40, 70}}, 5, false, all);
    EXPECT_EQ(raster.At(40, 40), 255);
    // This centre, (44.5, 44.5), is 4.5 from both strokes. Each alone gives 255, and together they
    // must still give 255, not a sum.
    EXPECT_EQ(raster.At(44, 44), Expected({{40, 10}, {40, 70}}, false, 5, 44, 44));
}

TEST(StrokeRasterTest, ClipHoldsBackAndTilesHoldEveryCoveredPixelUntilCleared) {
    StrokeRaster raster;
    raster.Resize(100, 70);  // not a whole number of tiles
    // Given as x, y, width, height: columns 10 to 69 and rows 5 to 44. Both strokes begin outside
    // it.
    const StrokeRaster::Box clip{10, 5, 60, 40};
    raster.Add({{0, 0}, {99, 69}}, 8, false, clip);
    raster.Add({{90, 10}, {20, 60}}, 3, false, clip);
    ASSERT_FALSE(raster.Empty());
    const auto& runs = raster.Runs();
    // The far edges are exclusive, so a box at x 0 with width 10 holds columns 0 to 9.
    auto inRun = [&](int x, int y) {
        return std::any_of(runs.begin(), runs.end(),
                           [&](const StrokeRaster::Box& r) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; });
    };
    const StrokeRaster::Box bounds = raster.Bounds();
    int covered = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (raster.At(x, y) == 0) continue;
            ++covered;
            EXPECT_TRUE(x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h) << x << "," << y;
            EXPECT_TRUE(inRun(x, y)) << x << "," << y;
            EXPECT_TRUE(x >= bounds.x && x < bounds.x + bounds.w && y >= bounds.y && y < bounds.y + bounds.h);
        }
    }
    // The checks above run only for covered pixels, so an empty raster would pass them all without
    // this.
    EXPECT_GT(covered, 500);
    // Boxes at the right and bottom edges must be cut to the raster, as its size is not a multiple
    // of the tile size.
    for (const auto& r : runs) EXPECT_TRUE(r.x + r.w <= 100 && r.y + r.h <= 70);
    raster.Clear();
    EXPECT_TRUE(raster.Empty());
    // Reads the pixels as well, since Empty() alone would not show coverage left in them.
    int left = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) left += raster.At(x, y) != 0;
    EXPECT_EQ(left, 0);
}

}  // namespace
