/*
 * Maps two UI call names onto the global time scale; the returned flag tells the caller whether
 * the name was recognised, and an unknown name changes nothing.
 */
#include "game/ragdolls/SlowmoToggler.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/time/Time.h"

namespace Game::Scripts::Ragdolls {

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::SlowmoToggler);

void SlowmoToggler::Slowmo(bool slowmo) { Engine::Time::SetTimeScale(slowmo ? SlowTimeScale : 1.0f); }

bool SlowmoToggler::InvokeUiCall(std::string_view method) {
    if (method == "SlowmoOn") {
        Slowmo(true);
        return true;
    }
    if (method == "SlowmoOff") {
        Slowmo(false);
        return true;
    }
    return false;
}

}  // namespace Game::Scripts::Ragdolls
