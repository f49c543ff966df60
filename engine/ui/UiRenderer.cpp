#include "engine/ui/UiRenderer.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "engine/core/World.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderPipeline.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

namespace {

Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.XMax(), b.XMax()), y1 = std::min(a.YMax(), b.YMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

struct WalkState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    float postScale = 1;
    Vec2 postOffset{};
    bool hasClip = false;
    Rect clip;
    std::vector<Rect> hitMasks;
};

class Collector {
public:
    explicit Collector(float screenHeight) : _screenHeight(screenHeight) {}

    void Layer(Canvas& canvas, int order) {
        _order = order;
        SceneObject& root = canvas.GetSceneObject();
        auto effect = CanvasGroup::EffectOn(root);
        WalkState st;
        st.alpha = effect.alpha;
        st.interactable = effect.interactable;
        st.blocksRaycasts = effect.blocksRaycasts;
        Visit(root.GetTransform(), st, true);
    }

    std::vector<UiDrawItem> items;

private:
    void Visit(Transform& t, WalkState st, bool layerRoot) {
        SceneObject& obj = t.GetSceneObject();
        if (!obj.ActiveInHierarchy() || obj.IsDestroying()) return;
        if (!layerRoot) {
            if (Canvas* c = obj.GetComponent<Canvas>()) {
                if (!c->Enabled() || c->IsLayer()) return;  // hidden, or drawn as its own layer
            }
            for (CanvasGroup* g : obj.GetComponents<CanvasGroup>()) {
                if (!g->Enabled()) continue;
                if (g->IgnoreParentGroups()) {
                    st.alpha = g->Alpha();
                    st.interactable = g->Interactable();
                    st.blocksRaycasts = g->BlocksRaycasts();
                } else {
                    st.alpha *= g->Alpha();
                    st.interactable = st.interactable && g->Interactable();
                    st.blocksRaycasts = st.blocksRaycasts && g->BlocksRaycasts();
                }
            }
        }
        RectTransform* rt = obj.GetComponent<RectTransform>();
        if (rt) rt->Sync();
        if (Button* b = obj.GetComponent<Button>(); b && b->IsActiveAndEnabled()) {
            float s = b->VisualScale();
            if (s != 1.0f) {
                Vec3 pivot = t.Position();
                Vec2 c{pivot.x * st.postScale + st.postOffset.x, pivot.y * st.postScale + st.postOffset.y};
                st.postScale *= s;
                st.postOffset = st.postOffset * s + c * (1.0f - s);
            }
            if (!(b->Interactable() && st.interactable)) st.alpha *= b->DisabledAlpha();
        }
        Mask* mask = obj.GetComponent<Mask>();
        if (mask && !mask->Enabled()) mask = nullptr;
        for (Graphic* g : obj.GetComponents<Graphic>()) {
            if (!g->IsActiveAndEnabled()) continue;
            UiDrawItem item;
            item.graphic = g;
            item.alpha = st.alpha;
            item.postScale = st.postScale;
            item.postOffset = st.postOffset;
            item.visible = !mask || mask->ShowMaskGraphic();
            item.blocksRaycasts = st.blocksRaycasts;
            item.hasClip = st.hasClip && g->Maskable();
            item.clip = st.clip;
            if (g->Maskable()) item.hitMasks = st.hitMasks;
            item.sortingOrder = _order;
            item.depth = int(items.size());
            items.push_back(std::move(item));
        }
        if (mask && rt) {
            UiDrawContext ctx;
            ctx.screenHeight = _screenHeight;
            ctx.postScale = st.postScale;
            ctx.postOffset = st.postOffset;
            auto corners = rt->GetWorldCorners();
            float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
            for (auto& c : corners) {
                Vec2 p = ctx.ToPainter(c);
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
            Rect r{x0, y0, x1 - x0, y1 - y0};
            st.clip = st.hasClip ? Intersect(st.clip, r) : r;
            st.hasClip = true;
            st.hitMasks.push_back(rt->WorldRect());
        }
        // Copy: a child may be re-parented by code running later in the frame, never here.
        std::vector<Transform*> children = t.Children();
        for (Transform* child : children) Visit(*child, st, false);
    }

    float _screenHeight;
    int _order = 0;
};

// Sibling-index path from the root, the root keyed by its place among all objects.
std::vector<int> HierarchyKey(const Transform& t, const std::unordered_map<const SceneObject*, int>& rootIndex) {
    std::vector<int> key;
    const Transform* cur = &t;
    while (cur->Parent()) {
        key.push_back(cur->GetSiblingIndex());
        cur = cur->Parent();
    }
    auto it = rootIndex.find(&cur->GetSceneObject());
    key.push_back(it == rootIndex.end() ? 0 : it->second);
    std::reverse(key.begin(), key.end());
    return key;
}

// The whole UI is one canvas pass of the render pipeline, drawn before any other canvas pass;
// inside it the canvases keep their own order (sorting order, then hierarchy order), the same
// order the event system's raycasts read backwards.
const Subscription g_uiPass = RenderPipeline::Main().AddCanvasPass(
    [] { return std::numeric_limits<int>::min(); }, [](Painter& p) { UiRenderer::DrawAll(p); });

}  // namespace

std::vector<UiDrawItem> UiRenderer::Collect() {
    struct LayerEntry {
        Canvas* canvas;
        int order;
        std::vector<int> key;
    };
    std::unordered_map<const SceneObject*, int> rootIndex;
    int i = 0;
    for (auto& o : World::AllObjects())
        if (!o->GetTransform().Parent()) rootIndex[o.get()] = i++;
    std::vector<LayerEntry> layers;
    for (Canvas* c : World::FindObjectsOfType<Canvas>()) {
        if (!c->IsActiveAndEnabled() || !c->IsLayer()) continue;
        // A nested layer under a disabled canvas stays hidden with it.
        bool hidden = false;
        for (Canvas* p = c->ParentCanvas(); p && !hidden; p = p->ParentCanvas()) hidden = !p->Enabled();
        if (hidden) continue;
        layers.push_back({c, c->EffectiveSortingOrder(), HierarchyKey(c->GetTransform(), rootIndex)});
    }
    std::stable_sort(layers.begin(), layers.end(), [](const LayerEntry& a, const LayerEntry& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.key < b.key;
    });
    Collector col(Canvas::ScreenSize().y);
    for (auto& l : layers) col.Layer(*l.canvas, l.order);
    return std::move(col.items);
}

void UiRenderer::DrawAll(Painter& painter) {
    auto items = Collect();
    UiDrawContext ctx;
    ctx.painter = &painter;
    ctx.screenHeight = Canvas::ScreenSize().y;
    bool clipOn = false;
    Rect clip;
    for (auto& item : items) {
        if (!item.visible || item.alpha <= 0) continue;
        if (item.hasClip != clipOn || (item.hasClip && !(item.clip == clip))) {
            if (clipOn) painter.PopClip();
            clipOn = item.hasClip;
            clip = item.clip;
            if (clipOn) painter.PushClip(clip);
        }
        if (clipOn && (clip.width <= 0 || clip.height <= 0)) continue;
        ctx.alpha = item.alpha;
        ctx.postScale = item.postScale;
        ctx.postOffset = item.postOffset;
        item.graphic->Draw(ctx);
    }
    if (clipOn) painter.PopClip();
}

std::vector<RaycastResult> UiRenderer::RaycastAll(Vec2 screenPoint) { return RaycastImpl(screenPoint, false); }

std::vector<RaycastResult> UiRenderer::RaycastImpl(Vec2 screenPoint, bool firstOnly) {
    std::vector<RaycastResult> out;
    auto items = Collect();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->blocksRaycasts || !it->graphic->RaycastTarget()) continue;
        bool inside = std::all_of(it->hitMasks.begin(), it->hitMasks.end(), [&](const Rect& m) {
            return screenPoint.x >= m.x && screenPoint.x <= m.XMax() && screenPoint.y >= m.y &&
                   screenPoint.y <= m.YMax();
        });
        if (!inside || !it->graphic->Raycast(screenPoint)) continue;
        RaycastResult r;
        r.object.Reset(&it->graphic->GetSceneObject());
        r.screenPosition = screenPoint;
        r.sortingOrder = it->sortingOrder;
        r.depth = it->depth;
        out.push_back(std::move(r));
        if (firstOnly) break;
    }
    return out;
}

RaycastResult UiRenderer::Raycast(Vec2 screenPoint) {
    auto all = RaycastImpl(screenPoint, true);
    return all.empty() ? RaycastResult{} : all.front();
}

}  // namespace Engine
