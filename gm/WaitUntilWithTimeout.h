// WaitUntilWithTimeout: a wait instruction that ends when its predicate holds or when its time
// (scaled game time, counted down by the frame time at each test) has run out.
//
//   co_yield Engine::WaitCustom(std::make_shared<WaitUntilWithTimeout>([&] { return ready; }, 5.0f));
#pragma once

#include <functional>

#include "engine/time/Routine.h"

namespace ZorbetGM {

class WaitUntilWithTimeout : public Engine::CustomYieldInstruction {
public:
    WaitUntilWithTimeout(std::function<bool()> predicate, float timeout)
        : _predicate(std::move(predicate)), _remaining(timeout) {}

    // Tested once per frame: subtracts the frame's scaled time; ends at 0 or below, else when
    // the predicate is true.
    bool KeepWaiting() override;
    float Remaining() const { return _remaining; }

private:
    std::function<bool()> _predicate;
    float _remaining;
};

}  // namespace ZorbetGM
