// SlowmoToggler: switches the global time scale between slow motion (0.25) and normal speed;
// meant for a debug control (a button's click calls "SlowmoOn" or "SlowmoOff").
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UiCall.h"

namespace Game::Scripts::Ragdolls {

class SlowmoToggler final : public Engine::Component, public Engine::IUiCallTarget {
public:
    static constexpr float SlowTimeScale = 0.25f;

    std::string TypeName() const override { return "SlowmoToggler"; }
    void Slowmo(bool slowmo);
    bool InvokeUiCall(std::string_view method) override;
};

}  // namespace Game::Scripts::Ragdolls
