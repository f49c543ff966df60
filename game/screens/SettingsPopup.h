// SettingsPopup: the settings window with the sound switch. ToggleVolume flips the stored sound
// flag, SetVolume sets it; either way the global audio volume follows (1 on, 0 off). On opening
// the switch is set, at once, to the stored flag. Scene calls: "ToggleVolume",
// "SetVolume(true)", "SetVolume(false)".
#pragma once

#include "engine/ui/UiCall.h"
#include "game/screens/SliderButton.h"
#include "navigation/PopupView.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

class SettingsPopup : public ZorbetNavigation::Models::PopupView, public Engine::IUiCallTarget {
public:
    std::string TypeName() const override { return "SettingsPopup"; }
    void Serialize(Engine::FieldVisitor& v) override;

    bool OpenPopup(std::shared_ptr<ZorbetNavigation::Models::PopupParams> params) override;
    void ClosePopup() override;

    void ToggleVolume();
    void SetVolume(bool volume);
    bool InvokeUiCall(std::string_view method) override;

    SliderButton* AudioSwitch() const { return _audioSwitch.Get(); }

    // The global volume for a sound flag.
    static float VolumeFor(bool soundEnabled) { return soundEnabled ? 1.0f : 0.0f; }

private:
    Engine::ObjectRef<SliderButton> _audioSwitch;
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views
