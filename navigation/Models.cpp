/*
 * Implements the record functions that depend on the run-time class (name text, strict equality)
 * and the two ways of building an async popup record.
 */
#include "navigation/Models.h"

#include <typeinfo>

#include "foundation/SingletonBehaviour.h"

namespace ZorbetNavigation::Models {

std::string ContentParams::ToString() const { return ZorbetUtils::FullTypeName(typeid(*this)); }

bool PopupParams::Equals(const ContentParams* obj) const {
    if (!obj) return false;
    if (obj == this) return true;
    // typeid compares run-time classes, so an AsyncPopupParams and a PopupParams that both name
    // "SettingsPopup" differ here, though the other overload calls them equal.
    if (typeid(*obj) != typeid(*this)) return false;
    // The cast selects the PopupParams overload; without it this call would recurse into itself.
    return Equals(static_cast<const PopupParams*>(obj));
}

AsyncPopupParams::AsyncPopupParams(std::string contentType, std::int32_t waitTimeInSeconds, bool showLoadingOverlay,
                                   const char* loadingOverlayContentType, Models::NavigationType navigationType,
                                   CustomOpeningAnimation customOpeningAnimation, bool forceShow)
    : PopupParams(std::move(contentType), navigationType, forceShow),
      WaitTimeInSeconds(waitTimeInSeconds),
      ShowLoadingOverlay(showLoadingOverlay) {
    (void)customOpeningAnimation;
    // A null or empty name keeps the default, CommonContentTypes::LoadingOverlay.
    if (loadingOverlayContentType && *loadingOverlayContentType) LoadingOverlayContentType = loadingOverlayContentType;
}

AsyncPopupParams::AsyncPopupParams(const PopupParams& popupParams, std::int32_t waitTimeInSeconds)
    : PopupParams(popupParams.ContentType, popupParams.NavigationType, popupParams.ForceShow),
      WaitTimeInSeconds(waitTimeInSeconds) {}

}  // namespace ZorbetNavigation::Models
