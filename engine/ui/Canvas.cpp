/*
 * Works out how a canvas maps to the screen and which layer it draws in, and folds the canvas
 * groups above an object into one effect. Both walk up the transform parents on every call and
 * cache nothing, so changes in the hierarchy show at once. Changes to sorting or raycast blocking,
 * by setter or by reading a scene, are reported to UiRenderer as changed hit targets.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRenderer.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::Canvas);
TW_REGISTER_COMPONENT(Engine::CanvasGroup);

Vec2 Canvas::ScreenSize() { return Screen::Size(); }

void Canvas::Awake() {
    // A canvas always has a rectangle (the whole screen for a root canvas).
    auto* rt = GetComponent<RectTransform>();
    if (!rt) rt = GetSceneObject().AddComponent<RectTransform>();
    rt->Sync();
}

void Canvas::OnEnable() {
    if (auto* rt = GetComponent<RectTransform>()) rt->Sync();
}

void Canvas::Serialize(FieldVisitor& v) {
    v.Field("sortingOrder", _sortingOrder);
    v.Field("overrideSorting", _overrideSorting);
    EnumField(v, "scaleMode", _scaleMode, {"ConstantPixelSize", "ScaleWithScreenSize"});
    v.Field("referenceResolution", _referenceResolution);
    v.Field("matchWidthOrHeight", _matchWidthOrHeight);
    v.Field("scaleFactor", _scaleFactor);
    // Reading fills the fields without going through the setters, so the change is reported here.
    if (v.IsReading()) UiRenderer::HitTargetsChanged();
}

void Canvas::SetSortingOrder(int order) {
    _sortingOrder = order;
    UiRenderer::HitTargetsChanged();
}

void Canvas::SetOverrideSorting(bool o) {
    _overrideSorting = o;
    UiRenderer::HitTargetsChanged();
}

float Canvas::ScaleFactor() const {
    if (!IsRootCanvas()) {
        // A nested canvas takes its scale from the root it sits under.
        if (Canvas* parent = ParentCanvas()) return parent->ScaleFactor();
    }
    // A factor of zero or less falls back to 1, so CanvasSize never divides by it.
    if (_scaleMode == ScaleMode::ConstantPixelSize) return _scaleFactor > 0 ? _scaleFactor : 1.0f;
    Vec2 screen = ScreenSize();
    if (_referenceResolution.x <= 0 || _referenceResolution.y <= 0) return 1.0f;
    // Blending the logarithms makes doubling one side and halving the other cancel out at a match
    // of 0.5. For a 1080 x 1920 reference on a 2160 x 1920 screen, lw is 1 and lh is 0, so a match
    // of 0.5 gives 2^0.5, about 1.41.
    float lw = std::log2(screen.x / _referenceResolution.x);
    float lh = std::log2(screen.y / _referenceResolution.y);
    float m = Mathf::Clamp01(_matchWidthOrHeight);
    return std::pow(2.0f, lw + (lh - lw) * m);
}

Vec2 Canvas::CanvasSize() const {
    float s = ScaleFactor();
    return ScreenSize() / (s > 0 ? s : 1.0f);
}

Canvas* Canvas::ParentCanvas() const {
    Transform* parent = GetTransform().Parent();
    // The search starts at the parent object so that a canvas does not find itself.
    return parent ? parent->GetSceneObject().GetComponentInParent<Canvas>() : nullptr;
}

bool Canvas::IsRootCanvas() const { return ParentCanvas() == nullptr; }

Canvas* Canvas::RootCanvas() {
    Canvas* c = this;
    while (Canvas* p = c->ParentCanvas()) c = p;
    return c;
}

int Canvas::EffectiveSortingOrder() const {
    // The loop needs no null test: a canvas without a parent canvas is a root, which counts as a
    // layer and ends it.
    const Canvas* c = this;
    while (!c->IsLayer()) c = c->ParentCanvas();
    return c->_sortingOrder;
}

void CanvasGroup::Serialize(FieldVisitor& v) {
    v.Field("alpha", _alpha);
    v.Field("interactable", _interactable);
    v.Field("blocksRaycasts", _blocksRaycasts);
    v.Field("ignoreParentGroups", _ignoreParentGroups);
    if (v.IsReading()) UiRenderer::HitTargetsChanged();
}

void CanvasGroup::SetBlocksRaycasts(bool b) {
    _blocksRaycasts = b;
    UiRenderer::HitTargetsChanged();
}

void CanvasGroup::SetIgnoreParentGroups(bool i) {
    _ignoreParentGroups = i;
    UiRenderer::HitTargetsChanged();
}

CanvasGroup::Effect CanvasGroup::EffectOn(const SceneObject& obj) {
    Effect e;
    for (const Transform* t = &obj.GetTransform(); t; t = t->Parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->GetSceneObject().GetComponents<CanvasGroup>()) {
            if (!g->Enabled()) continue;
            // Alphas multiply: a group of 0.5 inside another of 0.5 gives 0.25. The two switches
            // hold only if each group applied allows them.
            e.alpha *= g->_alpha;
            e.interactable = e.interactable && g->_interactable;
            e.blocksRaycasts = e.blocksRaycasts && g->_blocksRaycasts;
            stop = stop || g->_ignoreParentGroups;
        }
        // Tested after the inner loop, so the group that ignores its parents, and others on the
        // same object, still count.
        if (stop) break;
    }
    return e;
}

}  // namespace Engine
