// SuccessWordsElement: a praise word ("Great", "Excellent", ...) that pops in, stays a second and
// pops out. Nothing in the game's code shoots it; the scene's own bindings may.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiCall.h"

namespace Game::Scripts::UI {

class SuccessWordsElement : public Engine::Component, public Engine::IUiCallTarget {
public:
    std::string TypeName() const override { return "SuccessWordsElement"; }
    void Serialize(Engine::FieldVisitor& v) override { v.Field("_text", _text); }
    void Start() override;
    bool InvokeUiCall(std::string_view method) override;

    static const std::vector<std::string> Words;

    void ShootRandomWord(std::function<void()> onStartAction = nullptr, std::function<void()> onCompleteAction = nullptr);

private:
    Engine::Text* Label();
    Engine::ObjectRef<Engine::Text> _text;
};

}  // namespace Game::Scripts::UI
