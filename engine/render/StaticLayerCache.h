// StaticLayerCache: the bottom of the world picture (sky, ground, blocks, spikes: what rarely
// changes) drawn once into a painter layer and copied into later frames while it stays the same.
// Each frame the bottom is recorded (its renderers run, nothing is rasterized) and compared with
// the recording the layer was drawn from: equal, the layer is copied in; different (something
// moved, the camera or the screen changed), the layer is drawn again from the new recording. A
// painter without layers draws the recording directly. The picture is the same either way.
#pragma once

#include <functional>

#include "engine/render/PaintRecorder.h"

namespace Engine {

class StaticLayerCache {
public:
    explicit StaticLayerCache(int slot = 0) : _slot(slot) {}

    // Draws what `draw` paints through `painter`, from the layer when it still holds.
    void Draw(Painter& painter, const std::function<void(Painter&)>& draw);

    long Copies() const { return _copies; }    // frames drawn from the layer
    long Redraws() const { return _redraws; }  // frames that drew the layer again

private:
    int _slot;
    PaintRecorder _recording, _drawn;
    const Painter* _drawnFor = nullptr;  // the painter whose layer holds `_drawn`
    long _copies = 0, _redraws = 0;
};

}  // namespace Engine
