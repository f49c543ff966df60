/*
 * Carries one piece of UI content through opening and closing. Open stores the record and
 * activates the scene object; OnOpened and OnClosed tell the listeners first and the record's
 * callback second. Close only hides the object, so the end is reported when OnClosed is called.
 */
#include "navigation/ContentBase.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"

namespace ZorbetNavigation::Models {

void ContentBase::Serialize(Engine::FieldVisitor& v) {
    v.Field("ContentType", ContentType);
    v.Field("OpeningAudioClip", OpeningAudioClip);
    v.Field("ClosingAudioClip", ClosingAudioClip);
}

// A null record replaces the stored one, but the callbacks and ContentType from the last record
// stay.
void ContentBase::Initialize(std::shared_ptr<ContentParams> params) {
    _params = std::move(params);
    if (!_params) return;
    OpenCallback = _params->OpenCallback;
    CloseCallback = _params->CloseCallback;
    ContentType = _params->ContentType;
}

void ContentBase::InternalActivateContent() {
    GetSceneObject().SetActive(true);
    Opening.Raise();
}

void ContentBase::Open(std::shared_ptr<ContentParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
}

void ContentBase::Close() { GetSceneObject().SetActive(false); }

void ContentBase::OnOpening() { Opening.Raise(); }

void ContentBase::OnOpened() {
    Opened.Raise();
    // Calling a copy keeps the function alive if it replaces OpenCallback, for instance by
    // reopening this content.
    if (auto cb = OpenCallback) cb();
}

void ContentBase::OnClosed() {
    // Read once, so the callback gets the same result as the listeners even if one of them changes
    // IsSuccess.
    bool success = IsSuccess;
    Closed.Raise(success);
    if (auto cb = CloseCallback) cb(success);
}

void ContentBase::ShowCloseButton(Engine::Button* button, const std::vector<Engine::ObjectRef<Engine::SceneObject>>& elements,
                                  Engine::Subscription& listener, bool visible, std::function<void()> onClick) {
    // Without a button, the accompanying elements are left untouched too.
    if (!button) return;
    for (auto& element : elements)
        if (element) element->SetActive(visible);
    button->GetSceneObject().SetActive(visible);
    if (visible) {
        if (!listener.Active()) listener = button->OnClick().Listen(std::move(onClick));
    } else {
        listener.Reset();
    }
}

}  // namespace ZorbetNavigation::Models
