/*
 * Subtracts the frame time before testing the predicate, so a wait that runs out skips it.
 */
#include "gm/WaitUntilWithTimeout.h"

#include "engine/time/Time.h"

namespace ZorbetGM {

bool WaitUntilWithTimeout::KeepWaiting() {
    _remaining -= Engine::Time::DeltaTime();
    if (_remaining <= 0.0f) return false;
    return !(_predicate && _predicate());
}

}  // namespace ZorbetGM
