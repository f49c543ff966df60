// The settings of a tween that are choices: how its cycles follow each other, which clock moves
// it, and how a rotation reaches its end.
#pragma once

namespace Engine {

// How the cycles of a looping tween follow each other.
enum class LoopType {
    Restart,      // every cycle starts over from the start value
    Yoyo,         // every other cycle plays backwards
    Incremental,  // every cycle continues from where the previous one ended
};

// Which clock moves a tween.
enum class UpdateType {
    Scaled,    // game time: follows the global time scale and stops while it is 0
    Realtime,  // real time: ignores the time scale
};

// How a rotation tween reaches its end.
enum class RotateMode {
    Fast,           // the shortest way to the end orientation (never more than 180 degrees)
    FastBeyond360,  // the Euler angles move from start to end as numbers: 720 degrees is two turns
};

}  // namespace Engine
