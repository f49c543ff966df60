// PopupView: a modal window over the panel. Opens with a scale tween to (1, 1, 1) over 0.3 s
// (out-back) and closes with one to (0.3, 0.3, 0.3) over 0.2 s (in-back); its close button (and
// the elements shown with it) is hidden, with no click listener, from the start of opening until
// the opening animation ends, and again from the start of closing.
#pragma once

#include <any>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "navigation/ContentBase.h"

namespace ZorbetNavigation::Models {

class PopupView : public ContentBase {
public:
    void Serialize(Engine::FieldVisitor& v) override;

    // May be absent.
    Engine::ObjectRef<Engine::Button> CloseButton;

    virtual bool OpenPopup(std::shared_ptr<PopupParams> params);
    virtual bool RestorePopup(std::any info);
    virtual void Restore(std::any info);
    using ContentBase::Open;
    virtual void Open(std::shared_ptr<PopupParams> params);
    virtual void ClosePopup();
    virtual void ClosePopupNow();
    virtual void CloseButtonClicked();
    virtual void OpeningAnimation();
    virtual void ClosingAnimation();
    // Hides the close button, then plays the closing animation.
    void Close() override;

    void CleanCloseCallback() { CloseCallback = nullptr; }
    void SetCloseButtonVisibility(bool willBeOpened);

protected:
    PopupView() = default;
    std::vector<Engine::ObjectRef<Engine::SceneObject>> _closeButtonElements;

private:
    Engine::Subscription _closeButtonListener;
};

}  // namespace ZorbetNavigation::Models
