// ActionExtensions: the scheduler's delayed actions with the action first (real time, no
// override).
#pragma once

#include "engine/time/Time.h"
#include "foundation/CoroutineController.h"

namespace ZorbetCoroutine {

// Forwards to CoroutineController with the action as the first argument, and both timed waits run
// in real time. A taken key is handled in two ways: DoAfterGivenTime passes false for the override
// and the new task is refused, while the other two reach controller methods that replace the task
// already there.
struct ActionExtensions {
    static void DoAfterFixedUpdate(CoroutineController::Action action, CoroutineController::Key key = std::nullopt) {
        CoroutineController::DoAfterFixedUpdate(std::move(action), std::move(key), true);
    }
    static void DoAfterCondition(CoroutineController::Action action, CoroutineController::Predicate predicate,
                                 CoroutineController::Key key = std::nullopt) {
        CoroutineController::DoAfterCondition(std::move(predicate), std::move(action), std::move(key));
    }
    static void DoAfterGivenTime(CoroutineController::Action action, float time,
                                 CoroutineController::Key key = std::nullopt) {
        CoroutineController::DoAfterGivenTime(time, std::move(action), std::move(key), false, true);
    }
};

}  // namespace ZorbetCoroutine
