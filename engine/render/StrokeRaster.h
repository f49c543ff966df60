// StrokeRaster: anti-aliased coverage of thick polylines with round joins and caps, computed on
// the CPU in output pixels. A pixel's coverage follows its centre's distance d to the polyline:
// full up to half a pixel inside the stroke's edge, falling to none one pixel outside it. Since
// the coverage of one stroke is the largest over its segments, joins and caps come out round
// and no pixel of a translucent stroke is covered twice.
//
// The buffer spans a fixed area (the output) split into square tiles; a stroke touches only the
// tiles it passes through, and the caller reads those tiles (as rows of adjacent tiles) and then
// clears them for the next stroke. Coverage is 0..255.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

class StrokeRaster {
public:
    static constexpr int kTile = 16;  // pixels a side

    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
    };

    // The area strokes can cover: [0, width) x [0, height).
    void Resize(int width, int height);
    int Width() const { return _width; }
    int Height() const { return _height; }

    // Adds the stroke of half-width `halfWidth` (pixels from the centre line to its edge) along
    // `points`, limited to `clip`. Strokes added before Clear() merge (largest coverage wins).
    void Add(const std::vector<Vec2>& points, float halfWidth, bool closed, Box clip);

    bool Empty() const { return _touched.empty(); }
    // Rectangles of touched tiles, each a run of neighbouring tiles in one tile row, clipped to
    // the area; together they hold every covered pixel.
    const std::vector<Box>& Runs();
    // The smallest rectangle around every run.
    Box Bounds() const;
    const std::uint8_t* Row(int y) const { return _coverage.data() + static_cast<std::size_t>(y) * _width; }
    std::uint8_t At(int x, int y) const { return Row(y)[x]; }

    // Zeroes the touched tiles (and only those).
    void Clear();

private:
    void Segment(Vec2 a, Vec2 b, float outer, Box clip);

    int _width = 0, _height = 0, _tilesX = 0, _tilesY = 0;
    std::vector<std::uint8_t> _coverage;
    std::vector<std::uint8_t> _tileUsed;
    std::vector<int> _touched;  // tile indices, in the order first touched
    std::vector<Box> _runs;
    bool _runsValid = false;
};

}  // namespace Engine
