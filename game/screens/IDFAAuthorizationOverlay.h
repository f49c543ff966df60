// IDFAAuthorizationOverlay: the game's own tracking-permission screen, shown before the
// platform's dialog. It counts its openings (stored under "attOverlayTotalShowCountKey"), shows
// the header and description from remote strings (the header as rich text), lets a glow pulse,
// and offers Allow (asks the platform; the screen stays until the permission status changes) and
// Later (closes at once and ends the permission flow). Each decision is reported as the event
// "ATTCustomOverlay" once the GM client is initialized, to analytics (typed parameters) and to
// the attribution SDK (text values).
#pragma once

#include <memory>

#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "foundation/ZorLog.h"
#include "game/screens/IDFAAuthorizationOverlayParams.h"
#include "gm/IDFAAuthorizationStatus.h"
#include "gm/RemoteVariable.h"
#include "navigation/OverlayView.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

class IDFAAuthorizationOverlay : public ZorbetNavigation::Models::OverlayView, public Engine::IUiCallTarget {
public:
    std::string TypeName() const override { return "IDFAAuthorizationOverlay"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

    using OverlayView::Open;
    void Open(std::shared_ptr<ZorbetNavigation::Models::OverlayParams> params) override;
    void Close() override;

    void AllowClicked();
    void LaterClicked();
    // "AllowClicked", "LaterClicked".
    bool InvokeUiCall(std::string_view method) override;

    static constexpr const char* AttOverlayTotalShowCountKey = "attOverlayTotalShowCountKey";
    static constexpr const char* HeaderKey = "idfaAuthorizationHeader";
    static constexpr const char* HeaderDefault =
        "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!";
    static constexpr const char* DescriptionKey = "idfaAuthorizationDesc";
    static constexpr const char* DescriptionDefault = "97% of users want to see tailored ads.";
    static constexpr float GlowDuration = 0.6f;  ///< seconds per fade, repeated back and forth

    // The stored number of openings.
    static int TotalShowCount();
    const std::shared_ptr<Models::IDFAAuthorizationOverlayParams>& Params() const { return _params; }
    bool GlowRunning() const { return _glowTween.IsActive(); }

private:
    void ReportDecision(const std::string& decision);
    void ToggleDecisionButtonSet(bool isEnabled);
    void OnAuthorizationStatusChanged(ZorbetGM::Models::IDFAAuthorizationStatus status);
    void StopGlow();
    void MakeRemoteStrings();

    Engine::ObjectRef<Engine::Text> _headerText;
    Engine::ObjectRef<Engine::Text> _descriptionText;
    Engine::ObjectRef<Engine::Button> _laterButton;
    Engine::ObjectRef<Engine::Button> _allowButton;
    Engine::ObjectRef<Engine::Image> _glowImage;

    std::unique_ptr<ZorbetGM::RemoteString> _headerString;
    std::unique_ptr<ZorbetGM::RemoteString> _descriptionString;
    std::shared_ptr<Models::IDFAAuthorizationOverlayParams> _params;
    Engine::Tween _glowTween;
    Engine::Color _glowInitialColor = Engine::Color::White();
    bool _glowColorKept = false;
    Engine::Subscription _statusChanged;
    Engine::Subscription _laterClick;
    Engine::Subscription _allowClick;
    ZorbetLog::ZorLog _log{"IDFAAuthorizationOverlay", ZorbetLog::DebugLevels::Debug};
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views
