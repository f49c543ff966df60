/*
 * Connects the sound switch to the stored sound flag and the audio volume. Opening pushes the flag
 * into the switch; scene calls come back by name through InvokeUiCall and end in SetVolume, the
 * one place here that writes both flag and volume.
 */
#include "game/screens/SettingsPopup.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "game/stats/PlayerData.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

using Game::Scripts::Models::PlayerData;

void SettingsPopup::Serialize(Engine::FieldVisitor& v) {
    PopupView::Serialize(v);
    v.Field("_audioSwitch", _audioSwitch);
}

bool SettingsPopup::OpenPopup(std::shared_ptr<ZorbetNavigation::Models::PopupParams> params) {
    const bool opened = PopupView::OpenPopup(std::move(params));
    // The switch shows what is stored; its state events set the same value again.
    if (auto* sw = _audioSwitch.Get()) sw->Initialize(PlayerData::Instance().SoundEnabled());
    // The switch is set whatever the base answered; the caller still gets that answer.
    return opened;
}

void SettingsPopup::ClosePopup() { PopupView::ClosePopup(); }

void SettingsPopup::ToggleVolume() { SetVolume(!PlayerData::Instance().SoundEnabled()); }

void SettingsPopup::SetVolume(bool volume) {
    PlayerData::Instance().SetSoundEnabled(volume);
    Engine::Audio::SetVolume(VolumeFor(volume));
}

// Names are matched whole, argument included, as nothing is parsed; an unknown name returns false
// and changes nothing.
bool SettingsPopup::InvokeUiCall(std::string_view method) {
    if (method == "ToggleVolume") ToggleVolume();
    else if (method == "SetVolume(true)") SetVolume(true);
    else if (method == "SetVolume(false)") SetVolume(false);
    else return false;
    return true;
}

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Common::Scripts::Views::SettingsPopup);
