/*
 * Each function wraps one UI property in a getter and a setter lambda and hands the pair to the
 * tween library, which does the animating. The lambdas capture an ObjectRef instead of the
 * reference passed in, so once the component is gone they read a default value and write nothing.
 * Transform-related tweens pass the element's Transform as their target; the others pass the
 * component itself.
 */
#include "engine/ui/UiTweens.h"

#include "engine/core/SceneObject.h"

namespace Engine::Tweens {

namespace {
// Accessors that do nothing once the component is gone (the tween stops itself then anyway).
template <typename C>
ObjectRef<C> Ref(C& c) {
    return ObjectRef<C>(&c);
}
}  // namespace

Tween AnchorPos(RectTransform& rt, Vec2 to, float duration, bool snapping) {
    auto r = Ref(rt);
    // The pointer and lambda arguments select the library's accessor overload of the same name, so
    // this call does not recurse.
    return AnchorPos(&rt.GetTransform(), [r] { return r ? r->AnchoredPosition() : Vec2{}; },
                     [r](Vec2 v) { if (r) r->SetAnchoredPosition(v); }, to, duration, snapping);
}

Tween AnchorPosX(RectTransform& rt, float to, float duration, bool snapping) {
    auto r = Ref(rt);
    // The accessors carry the whole Vec2 although `to` is one number; choosing the axis is left to
    // the overload called here.
    return AnchorPosX(&rt.GetTransform(), [r] { return r ? r->AnchoredPosition() : Vec2{}; },
                      [r](Vec2 v) { if (r) r->SetAnchoredPosition(v); }, to, duration, snapping);
}

Tween AnchorPosY(RectTransform& rt, float to, float duration, bool snapping) {
    auto r = Ref(rt);
    return AnchorPosY(&rt.GetTransform(), [r] { return r ? r->AnchoredPosition() : Vec2{}; },
                      [r](Vec2 v) { if (r) r->SetAnchoredPosition(v); }, to, duration, snapping);
}

Tween SizeDelta(RectTransform& rt, Vec2 to, float duration, bool snapping) {
    auto r = Ref(rt);
    // The generic To takes no snapping argument, so it is set on the tween it returns.
    return To([r] { return r ? r->SizeDelta() : Vec2{}; }, [r](Vec2 v) { if (r) r->SetSizeDelta(v); }, to, duration,
              &rt.GetTransform())
        .SetSnapping(snapping);
}

Tween Color(Graphic& g, Engine::Color to, float duration) {
    auto r = Ref(g);
    return Color(&g, [r] { return r ? r->GetColor() : Engine::Color{}; },
                 [r](Engine::Color c) { if (r) r->SetColor(c); }, to, duration);
}

Tween Fade(Graphic& g, float toAlpha, float duration) {
    auto r = Ref(g);
    return Fade(&g, [r] { return r ? r->GetColor() : Engine::Color{}; },
                [r](Engine::Color c) { if (r) r->SetColor(c); }, toAlpha, duration);
}

Tween Fade(CanvasGroup& group, float toAlpha, float duration) {
    auto r = Ref(group);
    // A group's alpha is a plain float, so the generic To is enough and no colour is read or
    // written.
    return To([r] { return r ? r->Alpha() : 0.0f; }, [r](float a) { if (r) r->SetAlpha(a); }, toAlpha, duration,
              &group);
}

Tween Fill(Image& image, float to, float duration) {
    auto r = Ref(image);
    return Fill(&image, [r] { return r ? r->FillAmount() : 0.0f; }, [r](float f) { if (r) r->SetFillAmount(f); }, to,
                duration);
}

}  // namespace Engine::Tweens
