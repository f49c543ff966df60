/*
 * Runs an overlay's opening and closing, either with a scale tween or at once, as its record says.
 * With a tween, OnOpened and OnClosed are called when it completes; the close button is hidden
 * before either movement and shown again only after opening is done. A click goes to the overlay
 * manager, whose Close calls back into this view.
 */
#include "navigation/OverlayView.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/tween/Tween.h"
#include "navigation/Nav.h"

namespace ZorbetNavigation::Models {

void OverlayView::Serialize(Engine::FieldVisitor& v) {
    ContentBase::Serialize(v);
    v.Field("CloseButton", CloseButton);
    v.Field("_closeButtonElements", _closeButtonElements);
}

void OverlayView::Open(std::shared_ptr<Models::OverlayParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
}

void OverlayView::OpenOverlay(std::shared_ptr<Models::OverlayParams> params) {
    // Kept before the move below empties params; OpenOverlay and Close read the animation flag
    // from it.
    OverlayParams = params;
    Open(std::move(params));
    SetCloseButtonVisibility(false);
    Engine::Transform& t = GetTransform();
    // An animated close leaves the scale at 0.3, so an opening without animation needs it set back
    // to 1.
    t.SetLocalScale({1, 1, 1});
    // A missing record counts as animated.
    if (OverlayParams && !OverlayParams->AnimationEnabled) {
        OnOpened();
        SetCloseButtonVisibility(true);
        return;
    }
    t.SetLocalScale({0.3f, 0.3f, 0.3f});
    Engine::Tweens::Scale(t, Engine::Vec3{1, 1, 1}, 0.3f).SetEase(Engine::Ease::OutBack).OnComplete([this] {
        OnOpened();
        SetCloseButtonVisibility(true);
    });
}

void OverlayView::Close() {
    SetCloseButtonVisibility(false);
    if (OverlayParams && !OverlayParams->AnimationEnabled) {
        ContentBase::Close();
        OnClosed();
        return;
    }
    Engine::Tweens::Scale(GetTransform(), Engine::Vec3{0.3f, 0.3f, 0.3f}, 0.2f)
        .SetEase(Engine::Ease::InBack)
        .OnComplete([this] {
            ContentBase::Close();
            OnClosed();
        });
}

void OverlayView::CloseButtonClicked() {
    // Goes through the manager so that its own closing step runs too.
    if (CloseButton && CloseButton->GetSceneObject().ActiveSelf())
        if (auto* overlays = ZorbetNavigation::Nav::Overlay()) overlays->Close();
}

void OverlayView::SetCloseButtonVisibility(bool visible) {
    ShowCloseButton(CloseButton.Get(), _closeButtonElements, _closeButtonListener, visible, [this] { CloseButtonClicked(); });
}

}  // namespace ZorbetNavigation::Models

TW_REGISTER_COMPONENT(ZorbetNavigation::Models::OverlayView);
