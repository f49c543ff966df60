// RemoteVariable and its typed forms RemoteInt, RemoteBool, RemoteFloat and RemoteString: one
// named value the GM service can change, with a local default. The value is taken from the
// remote settings when the variable is made (if they have arrived) and again each time they
// arrive; a variable with an empty key stays local.
//
//   ZorbetGM::RemoteInt interval("idfaAuthorizationInterval", 3);
//   int n = interval;                      // the current value
//   interval.ValueUpdated().Subscribe([] { ... });
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Event.h"
#include "foundation/ZorLog.h"

namespace ZorbetGM {

class ZorRemoteSettingsProvider;

class RemoteVariable {
public:
    virtual ~RemoteVariable() = default;
    RemoteVariable(const RemoteVariable&) = delete;
    RemoteVariable& operator=(const RemoteVariable&) = delete;

    const std::string& RemoteKey() const { return _remoteKey; }
    // Set once a delivered value has been taken.
    bool IsUpdated() const { return _isUpdated; }
    // Raised after each update of the value.
    Engine::Event<>& ValueUpdated() { return _valueUpdated; }

    // The value as text.
    virtual std::string ConvertToString() const = 0;
    std::string ToString() const { return ConvertToString(); }
    explicit operator std::string() const { return ConvertToString(); }

protected:
    explicit RemoteVariable(std::string remoteKey);
    // Tries an update now and follows the provider's RemoteSettingsReceived. The typed forms
    // call it once their value holds the default.
    void Attach();
    // Reads the value from the provider (the key is known to be there).
    virtual void UpdateValue(ZorRemoteSettingsProvider& provider) = 0;

private:
    void TryUpdate();

    std::string _remoteKey;
    bool _isUpdated = false;
    Engine::Event<> _valueUpdated;
    Engine::Subscription _received;
    ZorbetLog::ZorLog _log;
};

class RemoteInt final : public RemoteVariable {
public:
    RemoteInt(std::string remoteKey, std::int32_t defaultValue);
    std::int32_t Value() const { return _value; }
    std::int32_t Default() const { return _default; }
    operator std::int32_t() const { return _value; }
    std::string ConvertToString() const override;

protected:
    void UpdateValue(ZorRemoteSettingsProvider& provider) override;

private:
    std::int32_t _default;
    std::int32_t _value;
};

class RemoteBool final : public RemoteVariable {
public:
    RemoteBool(std::string remoteKey, bool defaultValue);
    bool Value() const { return _value; }
    bool Default() const { return _default; }
    operator bool() const { return _value; }
    std::string ConvertToString() const override { return _value ? "True" : "False"; }

protected:
    void UpdateValue(ZorRemoteSettingsProvider& provider) override;

private:
    bool _default;
    bool _value;
};

class RemoteFloat final : public RemoteVariable {
public:
    RemoteFloat(std::string remoteKey, float defaultValue);
    float Value() const { return _value; }
    float Default() const { return _default; }
    operator float() const { return _value; }
    std::string ConvertToString() const override;

protected:
    void UpdateValue(ZorRemoteSettingsProvider& provider) override;

private:
    float _default;
    float _value;
};

class RemoteString final : public RemoteVariable {
public:
    RemoteString(std::string remoteKey, std::string defaultValue);
    const std::string& Value() const { return _value; }
    const std::string& Default() const { return _default; }
    operator const std::string&() const { return _value; }
    std::string ConvertToString() const override { return _value; }

protected:
    void UpdateValue(ZorRemoteSettingsProvider& provider) override;

private:
    std::string _default;
    std::string _value;
};

}  // namespace ZorbetGM
