// BlackenManager: dims everything behind the active popup or overlay with one shared background
// image. The background lives under the popup root (as its first child) while only popups are up
// and under the overlay root while an overlay is up; it is transparent for the popups the popup
// manager lists, and chosen UI elements are lifted above the dimming (made children of the
// background) while chosen popups or overlays are open.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Event.h"
#include "engine/core/Transform.h"
#include "engine/ui/Image.h"

namespace ZorbetNavigation {

struct NonBlockedObjectInfo {
    Engine::ObjectRef<Engine::Transform> Object;
    // Filled when the manager is created.
    Engine::ObjectRef<Engine::Transform> OriginalParent;
    std::vector<std::string> ContentTypes;
    void Serialize(Engine::FieldVisitor& v) {
        v.Field("Object", Object);
        v.Field("ContentTypes", ContentTypes);
    }
};

// The content types being activated; a blank member stands for the active content of that kind.
struct ViewState {
    std::string Popup;
    std::string Overlay;
};

class BlackenManager : public Engine::Component {
public:
    std::string TypeName() const override { return "BlackenManager"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

    Engine::Transform* BackgroundObject() const { return _backgroundObject.Get(); }
    float InitialAlphaValue() const { return _initialAlphaValue; }
    const std::vector<NonBlockedObjectInfo>& NonBlockedObjects() const { return _nonBlockedObjects; }

private:
    void OnOverlayOpening(const std::string& contentType);
    void OnPopupOpening(const std::string& contentType);
    void OnOverlayClosed(const std::string& contentType);
    void OnPopupClosed(const std::string& contentType);
    void OnAllPopupsClosed();
    void ElementElevation(const ViewState& state);
    void ShowBackgroundUnder(Engine::Transform* root);
    void SetAlpha(float alpha);

    Engine::ObjectRef<Engine::Transform> _popupRoot;
    Engine::ObjectRef<Engine::Transform> _overlayRoot;
    Engine::ObjectRef<Engine::Transform> _backgroundObject;
    Engine::ObjectRef<Engine::RawImage> _backgroundObjectImage;
    std::vector<NonBlockedObjectInfo> _nonBlockedObjects;
    float _initialAlphaValue = 0;

    Engine::SubscriptionSet _subscriptions;
};

}  // namespace ZorbetNavigation
