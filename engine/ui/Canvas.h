// Canvas: the root of a screen-space UI that is drawn over the world, in sorting order (higher
// on top), scaled from a reference resolution to the logical screen. A canvas below another
// canvas is a nested canvas: with override sorting it is drawn (and hit) as its own layer with
// its own sorting order, else it belongs to its parent's layer.
//
// CanvasGroup: alpha, interactability and raycast blocking for a whole subtree.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Engine {

class Canvas final : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

    std::string TypeName() const override { return "Canvas"; }
    void Serialize(FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;

    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order);
    bool OverrideSorting() const { return _overrideSorting; }
    void SetOverrideSorting(bool o);
    ScaleMode UiScaleMode() const { return _scaleMode; }
    void SetUiScaleMode(ScaleMode m) { _scaleMode = m; }
    Vec2 ReferenceResolution() const { return _referenceResolution; }
    void SetReferenceResolution(Vec2 r) { _referenceResolution = r; }
    // 0 matches the width, 1 the height, in between a blend (on a log scale).
    float MatchWidthOrHeight() const { return _matchWidthOrHeight; }
    void SetMatchWidthOrHeight(float m) { _matchWidthOrHeight = Mathf::Clamp01(m); }
    // The factor from canvas units to screen pixels (set directly in constant pixel size mode).
    float ScaleFactor() const;
    void SetScaleFactor(float f) { _scaleFactor = f; }

    // Size of the canvas in canvas units (the screen divided by the scale factor).
    Vec2 CanvasSize() const;
    bool IsRootCanvas() const;
    Canvas* RootCanvas();
    // The nearest canvas above this one (null for a root canvas).
    Canvas* ParentCanvas() const;
    // Sorting order of the layer this canvas draws in.
    int EffectiveSortingOrder() const;
    // Whether this canvas starts its own draw layer (root, or nested with override sorting).
    bool IsLayer() const { return IsRootCanvas() || _overrideSorting; }

    // The logical screen in pixels (Screen::Size()).
    static Vec2 ScreenSize();

private:
    int _sortingOrder = 0;
    bool _overrideSorting = false;
    ScaleMode _scaleMode = ScaleMode::ScaleWithScreenSize;
    Vec2 _referenceResolution{1080, 1920};
    float _matchWidthOrHeight = 0.5f;
    float _scaleFactor = 1.0f;
};

class CanvasGroup final : public Component {
public:
    std::string TypeName() const override { return "CanvasGroup"; }
    void Serialize(FieldVisitor& v) override;

    float Alpha() const { return _alpha; }
    void SetAlpha(float a) { _alpha = Mathf::Clamp01(a); }
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool i) { _interactable = i; }
    bool BlocksRaycasts() const { return _blocksRaycasts; }
    void SetBlocksRaycasts(bool b);
    // Groups above this one are not applied to its subtree.
    bool IgnoreParentGroups() const { return _ignoreParentGroups; }
    void SetIgnoreParentGroups(bool i);

    // What the enabled groups on `obj` and its parents add up to.
    struct Effect {
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    static Effect EffectOn(const SceneObject& obj);

private:
    float _alpha = 1;
    bool _interactable = true;
    bool _blocksRaycasts = true;
    bool _ignoreParentGroups = false;
};

}  // namespace Engine
