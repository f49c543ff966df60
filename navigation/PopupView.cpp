/*
 * Opening and restoring activate the content, hide the close button and start a scale tween, whose
 * completion callback calls OnOpened and shows the button again. Closing hides the button first
 * and plays the shrinking tween; ContentBase::Close and then OnClosed run only once that tween
 * completes. ClosePopupNow takes those last two steps at once, with no tween.
 */
#include "navigation/PopupView.h"

#include "engine/tween/Tween.h"
#include "navigation/Nav.h"

namespace ZorbetNavigation::Models {

void PopupView::Serialize(Engine::FieldVisitor& v) {
    ContentBase::Serialize(v);
    v.Field("CloseButton", CloseButton);
    v.Field("_closeButtonElements", _closeButtonElements);
}

void PopupView::Open(std::shared_ptr<PopupParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
}

bool PopupView::OpenPopup(std::shared_ptr<PopupParams> params) {
    Open(std::move(params));
    SetCloseButtonVisibility(false);
    OpeningAnimation();
    return true;
}

// Unlike Open, this skips Initialize and ignores its argument; an override can make use of it.
void PopupView::Restore(std::any) { InternalActivateContent(); }

bool PopupView::RestorePopup(std::any info) {
    Restore(std::move(info));
    SetCloseButtonVisibility(false);
    OpeningAnimation();
    return true;
}

void PopupView::Close() {
    SetCloseButtonVisibility(false);
    ClosingAnimation();
}

void PopupView::ClosePopup() { Close(); }

void PopupView::ClosePopupNow() {
    SetCloseButtonVisibility(false);
    ContentBase::Close();
    OnClosed();
}

void PopupView::CloseButtonClicked() {
    // A click counts only while the button object is active, and it goes to the popup manager
    // instead of this view's own Close. Without a manager nothing happens.
    if (CloseButton && CloseButton->GetSceneObject().ActiveSelf())
        if (auto* popups = ZorbetNavigation::Nav::Popup()) popups->Close();
}

void PopupView::SetCloseButtonVisibility(bool visible) {
    ShowCloseButton(CloseButton.Get(), _closeButtonElements, _closeButtonListener, visible, [this] { CloseButtonClicked(); });
}

void PopupView::OpeningAnimation() {
    Engine::Tweens::Scale(GetTransform(), Engine::Vec3{1, 1, 1}, 0.3f)
        .SetEase(Engine::Ease::OutBack)
        .OnComplete([this] {
            OnOpened();
            SetCloseButtonVisibility(true);
        });
}

void PopupView::ClosingAnimation() {
    Engine::Tweens::Scale(GetTransform(), Engine::Vec3{0.3f, 0.3f, 0.3f}, 0.2f)
        .SetEase(Engine::Ease::InBack)
        .OnComplete([this] {
            ContentBase::Close();
            OnClosed();
        });
}

}  // namespace ZorbetNavigation::Models
