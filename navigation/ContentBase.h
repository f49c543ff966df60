// ContentBase: the base of every screen of the UI (panel, popup, overlay). The component's
// scene object is the content's visual root; it sits inactive in the scene until a manager
// opens it. Opening activates it and raises Opening; Opened and Closed follow as each kind
// decides.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Event.h"
#include "navigation/Models.h"

namespace Engine {
class Button;
}

namespace ZorbetNavigation::Models {

class ContentBase : public Engine::Component {
public:
    void Serialize(Engine::FieldVisitor& v) override;

    // Set in the scene and overwritten by Initialize.
    std::string ContentType;
    // Configuration only (asset paths of sounds).
    std::string OpeningAudioClip;
    std::string ClosingAudioClip;
    ContentParams::CloseCallbackType CloseCallback;
    ContentParams::OpenCallbackType OpenCallback;

    const std::shared_ptr<ContentParams>& Params() const { return _params; }

    Engine::Event<> Opened;
    Engine::Event<bool> Closed;
    Engine::Event<> Opening;

    virtual void Open(std::shared_ptr<ContentParams> params);
    // Deactivates the scene object; nothing else.
    virtual void Close();
    // Raises Opened, then calls OpenCallback.
    virtual void OnOpened();
    // Raises Closed(IsSuccess), then calls CloseCallback(IsSuccess).
    virtual void OnClosed();

    void Initialize(std::shared_ptr<ContentParams> params);
    void InternalActivateContent();
    void OnOpening();

protected:
    ContentBase() = default;
    bool IsSuccess = false;

    // Shows or hides a close button with the elements that go with it. A shown button calls
    // `onClick` once per click: `listener` holds the one subscription while it is shown.
    static void ShowCloseButton(Engine::Button* button, const std::vector<Engine::ObjectRef<Engine::SceneObject>>& elements,
                                Engine::Subscription& listener, bool visible, std::function<void()> onClick);

private:
    std::shared_ptr<ContentParams> _params;
};

}  // namespace ZorbetNavigation::Models
