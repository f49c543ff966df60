/*
 * Runs the drawing callback into a recording each frame, then either copies the painter's layer or
 * replays that recording.
 */
#include "engine/render/StaticLayerCache.h"

namespace Engine {

void StaticLayerCache::Draw(Painter& painter, const std::function<void(Painter&)>& draw) {
    _recording.Begin(painter);
    draw(_recording);
    if (_drawnFor == &painter && _recording.SameAs(_drawn) && painter.DrawLayer(_slot)) {
        ++_copies;
        return;
    }
    // Cleared first, so a failed redraw cannot leave `_drawn` vouching for the layer.
    _drawnFor = nullptr;
    if (painter.BeginLayer(_slot)) {
        _recording.Replay(painter);
        painter.EndLayer();
        if (painter.DrawLayer(_slot)) {
            _drawn.Swap(_recording);
            _drawnFor = &painter;
            ++_redraws;
            return;
        }
    }
    _recording.Replay(painter);
}

}  // namespace Engine
