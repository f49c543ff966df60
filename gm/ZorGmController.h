// ZorGmController: the game's GM controller component (see ZorGmControllerBase).
#pragma once

#include "gm/ZorGmControllerBase.h"

namespace ZorbetGames {

// Adds no behaviour: each override passes its call on to the base. An override changed here must
// keep doing so, because the base builds the GM client, records the last activity and raises the
// events.
class ZorGmController final : public ZorbetGM::ZorGmControllerBase {
public:
    void OnApplicationPause(bool pauseStatus) override { ZorGmControllerBase::OnApplicationPause(pauseStatus); }
    void OnApplicationFocus(bool hasFocus) override { ZorGmControllerBase::OnApplicationFocus(hasFocus); }
    void OnQualitySettingsApplied(int qualitySetting) override {
        ZorGmControllerBase::OnQualitySettingsApplied(qualitySetting);
    }

protected:
    void OnAwake() override { ZorGmControllerBase::OnAwake(); }
};

}  // namespace ZorbetGames
