/*
 * Keeps a typed local value in step with the remote settings. Each typed constructor stores its
 * default and then calls Attach, which tries an update at once and again on each arrival.
 * TryUpdate checks that the settings and the key are there, then lets the subclass read its value.
 */
#include "gm/RemoteVariable.h"

#include <sstream>

#include "gm/ZorGm.h"
#include "gm/ZorRemoteSettingsProvider.h"

namespace ZorbetGM {

RemoteVariable::RemoteVariable(std::string remoteKey)
    : _remoteKey(std::move(remoteKey)), _log("RemoteVariable", ZorbetLog::DebugLevels::Info) {}

// Must run from the typed constructor: in the base constructor the virtual UpdateValue would not
// reach the subclass.
void RemoteVariable::Attach() {
    if (_remoteKey.empty()) return;  // a purely local variable
    TryUpdate();
    _received = ZorGm::RemoteSettings()->RemoteSettingsReceived().Listen([this](bool) { TryUpdate(); });
}

void RemoteVariable::TryUpdate() {
    ZorRemoteSettingsProvider* provider = ZorGm::RemoteSettings();
    if (!provider->IsRemoteSettingsReceived()) return;
    if (!provider->HasKey(_remoteKey)) {
        // The current value stays and no event is raised.
        _log.Error("Key: '" + _remoteKey + "' does not exist in QenRemoteSettings.");
        return;
    }
    UpdateValue(*provider);
    // Set before the event, so subscribers see the new value and the flag together.
    _isUpdated = true;
    _valueUpdated.Raise();
}

RemoteInt::RemoteInt(std::string remoteKey, std::int32_t defaultValue)
    : RemoteVariable(std::move(remoteKey)), _default(defaultValue), _value(defaultValue) {
    Attach();
}
std::string RemoteInt::ConvertToString() const { return std::to_string(_value); }
void RemoteInt::UpdateValue(ZorRemoteSettingsProvider& p) { _value = p.GetInt(RemoteKey(), 0); }

RemoteBool::RemoteBool(std::string remoteKey, bool defaultValue)
    : RemoteVariable(std::move(remoteKey)), _default(defaultValue), _value(defaultValue) {
    Attach();
}
void RemoteBool::UpdateValue(ZorRemoteSettingsProvider& p) { _value = p.GetBool(RemoteKey(), false); }

RemoteFloat::RemoteFloat(std::string remoteKey, float defaultValue)
    : RemoteVariable(std::move(remoteKey)), _default(defaultValue), _value(defaultValue) {
    Attach();
}
std::string RemoteFloat::ConvertToString() const {
    std::ostringstream out;
    // Default stream format keeps six significant digits: 0.5 gives "0.5", 1234567 gives
    // "1.23457e+06".
    out << _value;
    return out.str();
}
void RemoteFloat::UpdateValue(ZorRemoteSettingsProvider& p) { _value = p.GetFloat(RemoteKey(), 0.0f); }

RemoteString::RemoteString(std::string remoteKey, std::string defaultValue)
    : RemoteVariable(std::move(remoteKey)), _default(defaultValue), _value(std::move(defaultValue)) {
    Attach();
}
void RemoteString::UpdateValue(ZorRemoteSettingsProvider& p) { _value = p.GetString(RemoteKey(), std::string()); }

}  // namespace ZorbetGM
