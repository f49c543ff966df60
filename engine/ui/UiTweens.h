// Tweens of UI elements, on top of the tween library's accessor tweens:
//
//   Tweens::AnchorPosY(*topArea, 0, 0.35f).SetEase(Ease::InExpo);
//   Tweens::Fade(*crossfadeImage, 0, 0.5f).SetUpdate(true);
//   Tweens::Fill(*switchImage, 1, 0.58f);
//
// Rect-transform tweens have the element's Transform as their target (the same target as its
// scale and position tweens, so killing the transform's tweens stops them too); colour, alpha
// and fill tweens have the graphic, group fades the canvas group.
#pragma once

#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace Engine::Tweens {

Tween AnchorPos(RectTransform& rt, Vec2 to, float duration, bool snapping = false);
Tween AnchorPosX(RectTransform& rt, float to, float duration, bool snapping = false);
Tween AnchorPosY(RectTransform& rt, float to, float duration, bool snapping = false);
Tween SizeDelta(RectTransform& rt, Vec2 to, float duration, bool snapping = false);
Tween Color(Graphic& g, Engine::Color to, float duration);
Tween Fade(Graphic& g, float toAlpha, float duration);
Tween Fade(CanvasGroup& group, float toAlpha, float duration);
Tween Fill(Image& image, float to, float duration);

}  // namespace Engine::Tweens
