// OverlayView: the topmost layer (loading spinner, notices). Opens with a scale tween from
// (0.3, 0.3, 0.3) to (1, 1, 1) over 0.3 s (out-back) and closes with one to (0.3, 0.3, 0.3) over
// 0.2 s (in-back), or at once when its record turns animation off.
#pragma once

#include <vector>

#include "engine/core/Event.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "navigation/ContentBase.h"

namespace ZorbetNavigation::Models {

class OverlayView : public ContentBase {
public:
    void Serialize(Engine::FieldVisitor& v) override;

    // May be absent.
    Engine::ObjectRef<Engine::Button> CloseButton;

    using ContentBase::Open;
    virtual void Open(std::shared_ptr<Models::OverlayParams> params);
    virtual void CloseButtonClicked();
    virtual void SetCloseButtonVisibility(bool willBeOpened);
    void Close() override;

    void OpenOverlay(std::shared_ptr<Models::OverlayParams> params);
    void CloseOverlay() { Close(); }

protected:
    std::vector<Engine::ObjectRef<Engine::SceneObject>> _closeButtonElements;
    std::shared_ptr<Models::OverlayParams> OverlayParams;

private:
    Engine::Subscription _closeButtonListener;
};

}  // namespace ZorbetNavigation::Models
