// The navigation framework's model: the two enumerations, the framework's content-type
// constants and the parameter records callers pass when they open a content (the panel-animation
// interface and the wait list have headers of their own). Records are shared (std::shared_ptr):
// the manager and the opened content keep the caller's record while the content is active.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"

namespace ZorbetNavigation::Models {

enum class NavigationType : std::uint8_t { Queue = 0, Stack = 1 };
// Named after the four screen edges.
enum class LocationType : std::uint8_t { Bottom = 0, Left = 1, Top = 2, Right = 3 };

struct CommonContentTypes {
    static constexpr const char* MainMenuPanel = "MainMenuPanel";
    static constexpr const char* UpdateRequiredPopup = "UpdateRequiredPopup";
    static constexpr const char* LoadingOverlay = "LoadingOverlay";
    static constexpr const char* NoInternetOverlay = "NoInternetOverlay";
    static constexpr const char* IDFAAuthorizationOverlay = "IDFAAuthorizationOverlay";
};

class ContentParams {
public:
    using CloseCallbackType = std::function<void(bool isSuccess)>;
    using OpenCallbackType = std::function<void()>;

    ContentParams() = default;
    explicit ContentParams(std::string contentType) : ContentType(std::move(contentType)) {}
    virtual ~ContentParams() = default;

    std::string ContentType;
    CloseCallbackType CloseCallback;
    OpenCallbackType OpenCallback;

    // The record's text form: its full class name.
    std::string ToString() const;
};

class PanelParams : public ContentParams {
public:
    explicit PanelParams(std::string contentType) : ContentParams(std::move(contentType)) {}

    // A transition image for panels that want one; the framework does not read it.
    Engine::ObjectRef<Engine::Image> TransitionImage;

    // A member-wise copy that keeps the record's own class.
    std::shared_ptr<PanelParams> CreateShallowCopy() const { return CloneAsPanel(); }

protected:
    // Derived records override this to copy as themselves.
    virtual std::shared_ptr<PanelParams> CloneAsPanel() const { return std::make_shared<PanelParams>(*this); }
};

class PopupParams : public ContentParams {
public:
    explicit PopupParams(std::string contentType, Models::NavigationType navigationType = Models::NavigationType::Queue,
                         bool forceShow = false, bool showBackgroundImage = true)
        : ContentParams(std::move(contentType)), NavigationType(navigationType), ForceShow(forceShow) {
        (void)showBackgroundImage;
    }

    Models::NavigationType NavigationType;
    bool ForceShow = false;
    // Written by the popup manager before opening.
    std::int32_t SortingOrder = 0;

    // Same content type (ordinal); false for null.
    bool Equals(const PopupParams* other) const {
        if (!other) return false;
        if (other == this) return true;
        return ContentType == other->ContentType;
    }
    // As above, but records of different run-time classes are never equal.
    bool Equals(const ContentParams* obj) const;
    std::size_t GetHashCode() const { return std::hash<std::string>{}(ContentType); }
};

class AsyncPopupParams : public PopupParams {
public:
    using CustomOpeningAnimation = std::function<void(Engine::SceneObject*, std::function<void()>)>;

    explicit AsyncPopupParams(std::string contentType, std::int32_t waitTimeInSeconds = -1,
                              bool showLoadingOverlay = true, const char* loadingOverlayContentType = nullptr,
                              Models::NavigationType navigationType = Models::NavigationType::Queue,
                              CustomOpeningAnimation customOpeningAnimation = {}, bool forceShow = false);
    // Takes the content type, ForceShow and NavigationType of `popupParams`; no callbacks.
    explicit AsyncPopupParams(const PopupParams& popupParams, std::int32_t waitTimeInSeconds = -1);

    // -1: no time limit.
    std::int32_t WaitTimeInSeconds = -1;
    bool ShowLoadingOverlay = true;
    std::string LoadingOverlayContentType = CommonContentTypes::LoadingOverlay;
};

class OverlayParams : public ContentParams {
public:
    explicit OverlayParams(std::string contentType, bool ignoreCloseButton = false, bool showBackgroundImage = true,
                           bool animationEnabled = true)
        : ContentParams(std::move(contentType)),
          IgnoreCloseButton(ignoreCloseButton),
          ShowBackgroundImage(showBackgroundImage),
          AnimationEnabled(animationEnabled) {}

    bool IgnoreCloseButton = false;
    bool ShowBackgroundImage = true;
    bool AnimationEnabled = true;
};

class LoadingOverlayParams : public OverlayParams {
public:
    explicit LoadingOverlayParams(bool animationEnabled = true)
        : OverlayParams(CommonContentTypes::LoadingOverlay, false, true, animationEnabled) {}
};

}  // namespace ZorbetNavigation::Models
