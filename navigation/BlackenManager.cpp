/*
 * Moves one dimming background between the popup root and the overlay root as content opens and
 * closes. Awake records the starting parents and alpha and subscribes to both managers; the
 * handlers then re-parent the elevated elements and place or hide the background. An active
 * overlay has priority: popup events do not move or hide the background until it closes.
 */
#include "navigation/BlackenManager.h"

#include <algorithm>
#include <cctype>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/PopupManager.h"

namespace ZorbetNavigation {

namespace {
// An empty string counts as blank, because all_of is true for an empty range. The unsigned char
// parameter keeps isspace defined for bytes above 127.
bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}
bool Holds(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
}  // namespace

void BlackenManager::Serialize(Engine::FieldVisitor& v) {
    v.Field("_popupRoot", _popupRoot);
    v.Field("_overlayRoot", _overlayRoot);
    v.Field("_backgroundObject", _backgroundObject);
    v.Field("_backgroundObjectImage", _backgroundObjectImage);
    v.Field("_nonBlockedObjects", _nonBlockedObjects);
}

void BlackenManager::Awake() {
    // Parents must be read before the first elevation; afterwards Parent() could return the
    // background itself.
    for (auto& info : _nonBlockedObjects)
        info.OriginalParent.Reset(info.Object ? info.Object->Parent() : nullptr);
    if (_backgroundObjectImage) _initialAlphaValue = _backgroundObjectImage->Alpha();
    if (auto* overlays = Nav::Overlay()) {
        _subscriptions.Add(overlays->Opening.Listen([this](std::string t) { OnOverlayOpening(t); }));
        _subscriptions.Add(overlays->Closed.Listen([this](std::string t) { OnOverlayClosed(t); }));
    }
    if (auto* popups = Nav::Popup()) {
        _subscriptions.Add(popups->Opening.Listen([this](std::string t) { OnPopupOpening(t); }));
        _subscriptions.Add(popups->Closed.Listen([this](std::string t) { OnPopupClosed(t); }));
        _subscriptions.Add(popups->AllPopupsClosed.Listen([this] { OnAllPopupsClosed(); }));
    }
}

// The handlers capture this, so they must not outlive the component.
void BlackenManager::OnDestroy() { _subscriptions.Clear(); }

void BlackenManager::SetAlpha(float alpha) {
    if (_backgroundObjectImage) _backgroundObjectImage->SetAlpha(alpha);
}

void BlackenManager::ShowBackgroundUnder(Engine::Transform* root) {
    Engine::Transform* bg = _backgroundObject.Get();
    if (!bg) return;
    if (!bg->GetSceneObject().ActiveSelf()) bg->GetSceneObject().SetActive(true);
    if (root && bg->Parent() != root) bg->SetParent(root, false);
    // Needed even when the parent is unchanged: ElementElevation, which the handlers call first,
    // may just have put a restored element in first place under the same root.
    bg->SetAsFirstSibling();
}

void BlackenManager::OnOverlayOpening(const std::string& contentType) {
    if (auto* bg = _backgroundObject.Get(); bg && !bg->GetSceneObject().ActiveSelf()) bg->GetSceneObject().SetActive(true);
    // ContentManagerBase::Initialize raises Opening before it sets ActiveView, so the new type has
    // to come from the event. The blank popup is looked up.
    ElementElevation({"", contentType});
    ShowBackgroundUnder(_overlayRoot.Get());
}

void BlackenManager::OnPopupOpening(const std::string& contentType) {
    auto* popups = Nav::Popup();
    if (popups && Holds(popups->PopupsWithTransparentBackground(), contentType)) SetAlpha(0);
    ElementElevation({contentType, ""});
    auto* overlays = Nav::Overlay();
    // The overlay keeps the background for now; OnOverlayClosed moves it under the popup root if a
    // popup is still active.
    if (overlays && overlays->ActiveView) return;
    ShowBackgroundUnder(_popupRoot.Get());
}

void BlackenManager::OnOverlayClosed(const std::string&) {
    ElementElevation({"", ""});
    auto* popups = Nav::Popup();
    if (popups && popups->ActiveView)
        ShowBackgroundUnder(_popupRoot.Get());
    else if (auto* bg = _backgroundObject.Get())
        bg->GetSceneObject().SetActive(false);
}

// Undoes the zero alpha set for a transparent popup. Hiding the background is left to
// OnAllPopupsClosed.
void BlackenManager::OnPopupClosed(const std::string&) {
    SetAlpha(_initialAlphaValue);
    ElementElevation({"", ""});
}

void BlackenManager::OnAllPopupsClosed() {
    auto* overlays = Nav::Overlay();
    if (overlays && overlays->ActiveView) return;
    if (auto* bg = _backgroundObject.Get()) bg->GetSceneObject().SetActive(false);
}

void BlackenManager::ElementElevation(const ViewState& state) {
    std::string overlay = state.Overlay;
    if (IsBlank(overlay)) {
        auto* overlays = Nav::Overlay();
        overlay = overlays && overlays->ActiveView ? overlays->ActiveView->ContentType : "";
    }
    std::string popup = state.Popup;
    if (IsBlank(popup)) {
        auto* popups = Nav::Popup();
        popup = popups && popups->ActiveView ? popups->ActiveView->ContentType : "";
    }
    Engine::Transform* bg = _backgroundObject.Get();
    for (auto& info : _nonBlockedObjects) {
        Engine::Transform* element = info.Object.Get();
        if (!element) continue;
        // An overlay outranks a popup: with popup A active under overlay B, a list naming only A
        // does not match, but one naming B does. A counts again once no overlay is active.
        if ((IsBlank(overlay) && Holds(info.ContentTypes, popup)) || Holds(info.ContentTypes, overlay)) {
            if (bg) element->SetParent(bg, true);
            return;
        }
        // The element comes back as the first child of its recorded parent; if that parent is
        // gone, it stays where it is.
        if (Engine::Transform* original = info.OriginalParent.Get()) {
            element->SetParent(original, true);
            element->SetAsFirstSibling();
        }
    }
}

}  // namespace ZorbetNavigation

TW_REGISTER_COMPONENT(ZorbetNavigation::BlackenManager);
