/*
 * Walks the canvas layers in order and turns their hierarchies into a flat list of graphics, which
 * is drawn front to end or searched from the end for hits. Both uses share ForEachLayer and
 * Collector, so drawing and hit-testing agree on order. Drawing collects afresh on each call, with
 * alpha, press scaling and clips resolved per item. Hit-testing keeps its list in a static
 * HitList, rebuilt lazily when the hierarchy or settings version differs, and reads geometry at
 * the time of the query.
 */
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

// Rectangles that do not overlap give size zero, never a negative one: 0..10 and 20..30 give x 20
// and width 0. DrawAll skips items with such a clip.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.XMax(), b.XMax()), y1 = std::min(a.YMax(), b.YMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// What an element inherits from those above it. Visit takes it by value, so a change reaches the
// element's descendants but not its siblings.
struct WalkState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    float postScale = 1;
    Vec2 postOffset{};
    bool hasClip = false;
    Rect clip;
    // These stay in screen space for point tests, while `clip` is in painter coordinates and
    // already intersected.
    std::vector<Rect> hitMasks;
    std::vector<RectTransform*> maskTransforms;  // hit-test walk: the masks above, outermost first
};

// A graphic of the hit-test list: what the walk found; its geometry is read at each hit.
struct HitTarget {
    // The list outlives the walk, so graphics and masks are held by reference objects and checked
    // for null when a hit is tested.
    ObjectRef<Graphic> graphic;
    bool blocksRaycasts = true;
    // A half-open range: begin 6 and end 8 mean masks 6 and 7, and equal values mean no masks.
    int maskBegin = 0, maskEnd = 0;  // its masks' rectangles in HitList::masks
    int sortingOrder = 0;
    int depth = 0;
};

struct HitList {
    std::vector<HitTarget> targets;  // in draw order
    std::vector<ObjectRef<RectTransform>> masks;
    bool built = false;
    unsigned long hierarchyVersion = 0;
    unsigned long settingsVersion = 0;
};

unsigned long g_hitSettingsVersion = 0;
long g_hitListBuilds = 0;

HitList& Hits() {
    static HitList list;
    return list;
}

// Walks one layer at a time, depth first, with an element's own graphics before its children so
// that children end up on top. One instance serves all layers of a walk, which keeps depth
// counting on from one layer to the next.
class Collector {
public:
    // With `hitTargets`, the walk records what the hit-test list needs (no geometry, no draw
    // state) into it instead of draw items.
    explicit Collector(float screenHeight, HitList* hitTargets = nullptr)
        : _screenHeight(screenHeight), _hits(hitTargets) {}

    void Layer(Canvas& canvas, int order) {
        _order = order;
        SceneObject& root = canvas.GetSceneObject();
        // The starting values come from here, and Visit skips the group components of a layer's
        // root in turn.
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
        // Leaves out the whole subtree, not just this object.
        if (!obj.ActiveInHierarchy() || obj.IsDestroying()) return;
        if (!layerRoot) {
            if (Canvas* c = obj.GetComponent<Canvas>()) {
                // ForEachLayer visits a layer canvas by itself; descending into it here as well
                // would list its graphics twice.
                if (!c->Enabled() || c->IsLayer()) return;  // hidden, or drawn as its own layer
            }
            for (CanvasGroup* g : obj.GetComponents<CanvasGroup>()) {
                if (!g->Enabled()) continue;
                // Such a group replaces the inherited values instead of combining with them. Under
                // a parent at 0.5, a group at 0.8 gives 0.8 here and 0.4 otherwise.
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
        // The paths part only after the pruning and group rules, which both need. Synchronising
        // and press scaling are left to the draw path, since hits read geometry later.
        if (_hits) {
            VisitForHits(t, st, rt);
            return;
        }
        if (rt) rt->Sync();
        if (Button* b = obj.GetComponent<Button>(); b && b->IsActiveAndEnabled()) {
            float s = b->VisualScale();
            if (s != 1.0f) {
                Vec3 pivot = t.Position();
                // The pivot is first taken through the scaling inherited so far, so it must be
                // computed before postScale changes. Scaling by s about c maps a point p to p * s
                // + c * (1 - s): with s 0.9 and c 100, a point at 200 moves to 190.
                Vec2 c{pivot.x * st.postScale + st.postOffset.x, pivot.y * st.postScale + st.postOffset.y};
                st.postScale *= s;
                st.postOffset = st.postOffset * s + c * (1.0f - s);
            }
            // Fades the button's graphics and everything below it, whether the button itself or a
            // group above it turned interaction off.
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
            // A mask graphic that is not shown stays in the list, and DrawAll passes over it.
            item.visible = !mask || mask->ShowMaskGraphic();
            item.blocksRaycasts = st.blocksRaycasts;
            item.hasClip = st.hasClip && g->Maskable();
            item.clip = st.clip;
            if (g->Maskable()) item.hitMasks = st.hitMasks;
            item.sortingOrder = _order;
            item.depth = int(items.size());
            items.push_back(std::move(item));
        }
        // The mask is added after the object's own graphics were recorded, so it limits the
        // descendants and not the object itself.
        if (mask && rt) {
            UiDrawContext ctx;
            ctx.screenHeight = _screenHeight;
            ctx.postScale = st.postScale;
            ctx.postOffset = st.postOffset;
            auto corners = rt->GetWorldCorners();
            // The clip is the axis-aligned box around the four corners, so a rotated mask clips to
            // its bounding box.
            float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
            for (auto& c : corners) {
                Vec2 p = ctx.ToPainter(c);
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
            Rect r{x0, y0, x1 - x0, y1 - y0};
            // Nested masks narrow the clip: only the part inside all of them remains.
            st.clip = st.hasClip ? Intersect(st.clip, r) : r;
            st.hasClip = true;
            st.hitMasks.push_back(rt->WorldRect());
        }
        // Copy: a child may be re-parented by code running later in the frame, never here.
        std::vector<Transform*> children = t.Children();
        for (Transform* child : children) Visit(*child, st, false);
    }

    // `st` refers to the copy belonging to the calling Visit, so a mask added here is seen by this
    // subtree only. Visit calls back into this method for each child.
    void VisitForHits(Transform& t, WalkState& st, RectTransform* rt) {
        SceneObject& obj = t.GetSceneObject();
        Mask* mask = obj.GetComponent<Mask>();
        if (mask && !mask->Enabled()) mask = nullptr;
        for (Graphic* g : obj.GetComponents<Graphic>()) {
            if (!g->IsActiveAndEnabled()) continue;
            HitTarget target;
            target.graphic.Reset(g);
            target.blocksRaycasts = st.blocksRaycasts;
            // Every mask above is kept; whether the graphic is maskable is read at the hit.
            target.maskBegin = int(_hits->masks.size());
            // Each target gets its own run of entries in the shared array, so graphics under the
            // same mask repeat it.
            for (RectTransform* m : st.maskTransforms) _hits->masks.emplace_back(m);
            target.maskEnd = int(_hits->masks.size());
            target.sortingOrder = _order;
            target.depth = _depth++;
            _hits->targets.push_back(std::move(target));
        }
        if (mask && rt) st.maskTransforms.push_back(rt);
        std::vector<Transform*> children = t.Children();
        for (Transform* child : children) Visit(*child, st, false);
    }

    float _screenHeight;
    // Not null selects the hit-test walk; `items` then stays empty, which is why depth has its own
    // counter.
    HitList* _hits;
    int _order = 0;
    int _depth = 0;
};

// Sibling-index path from the root, the root keyed by its place among all objects.
std::vector<int> HierarchyKey(const Transform& t, const std::unordered_map<const SceneObject*, int>& rootIndex) {
    // Built from the object upwards and then reversed. The fourth child of the first child of root
    // 2 gets {2, 0, 3}, and since a prefix sorts first, a parent canvas comes before those nested
    // in it when their orders are equal.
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

namespace {

// Gathers and sorts all visible layers before calling `visitLayer`, lowest order first, so later
// layers are drawn over earlier ones.
template <typename F>
void ForEachLayer(F&& visitLayer) {
    struct LayerEntry {
        Canvas* canvas;
        int order;
        std::vector<int> key;
    };
    std::unordered_map<const SceneObject*, int> rootIndex;
    int i = 0;
    // Sibling indices start below the roots, so roots are numbered by their place in the world's
    // object list.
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
    for (auto& l : layers) visitLayer(*l.canvas, l.order);
}

const HitList& CurrentHitList() {
    HitList& hits = Hits();
    const unsigned long hierarchy = World::HierarchyVersion();
    if (hits.built && hits.hierarchyVersion == hierarchy && hits.settingsVersion == g_hitSettingsVersion)
        return hits;
    hits.targets.clear();
    // Has to be emptied together with the targets, whose ranges index into it.
    hits.masks.clear();
    Collector col(Canvas::ScreenSize().y, &hits);
    ForEachLayer([&](Canvas& canvas, int order) { col.Layer(canvas, order); });
    // The walk changes nothing the list depends on: the versions read before it describe it.
    hits.built = true;
    hits.hierarchyVersion = hierarchy;
    hits.settingsVersion = g_hitSettingsVersion;
    ++g_hitListBuilds;
    return hits;
}

}  // namespace

std::vector<UiDrawItem> UiRenderer::Collect() {
    Collector col(Canvas::ScreenSize().y);
    ForEachLayer([&](Canvas& canvas, int order) { col.Layer(canvas, order); });
    // `items` is a member and not a local variable, so without the move it would be copied.
    return std::move(col.items);
}

// Only marks the list as out of date; the next raycast rebuilds it, so many changes in between
// cost one walk.
void UiRenderer::HitTargetsChanged() { ++g_hitSettingsVersion; }

long UiRenderer::HitListBuilds() { return g_hitListBuilds; }

void UiRenderer::DrawAll(Painter& painter) {
    auto items = Collect();
    UiDrawContext ctx;
    ctx.painter = &painter;
    ctx.screenHeight = Canvas::ScreenSize().y;
    bool clipOn = false;
    Rect clip;
    for (auto& item : items) {
        if (!item.visible || item.alpha <= 0) continue;
        // At most one clip of this pass is on the painter at a time. Item clips are already
        // intersected with the masks above, so a new clip replaces the old one instead of nesting,
        // and neighbouring items with equal clips share one push.
        if (item.hasClip != clipOn || (item.hasClip && !(item.clip == clip))) {
            if (clipOn) painter.PopClip();
            clipOn = item.hasClip;
            clip = item.clip;
            if (clipOn) painter.PushClip(clip);
        }
        // Comes after the clip update so that clipOn and clip keep matching what was pushed.
        if (clipOn && (clip.width <= 0 || clip.height <= 0)) continue;
        ctx.alpha = item.alpha;
        ctx.postScale = item.postScale;
        ctx.postOffset = item.postOffset;
        item.graphic->Draw(ctx);
    }
    // Leaves the painter's clip stack as it was before the pass.
    if (clipOn) painter.PopClip();
}

std::vector<RaycastResult> UiRenderer::RaycastAll(Vec2 screenPoint) { return RaycastImpl(screenPoint, false); }

// Goes through the draw list backwards, so the first graphic that passes every test is the topmost
// one, and `firstOnly` can stop there.
std::vector<RaycastResult> UiRenderer::RaycastImpl(Vec2 screenPoint, bool firstOnly) {
    std::vector<RaycastResult> out;
    const HitList& hits = CurrentHitList();
    for (auto it = hits.targets.rbegin(); it != hits.targets.rend(); ++it) {
        Graphic* graphic = it->graphic.Get();
        if (!graphic || !it->blocksRaycasts || !graphic->RaycastTarget()) continue;
        bool inside = true;
        // A graphic that is not maskable can be hit outside its masks, just as it is drawn without
        // their clip.
        if (graphic->Maskable())
            for (int m = it->maskBegin; m < it->maskEnd && inside; ++m) {
                RectTransform* maskRect = hits.masks[std::size_t(m)].Get();
                // A mask whose transform is gone no longer limits the hit.
                if (!maskRect) continue;
                const Rect r = maskRect->WorldRect();
                // Points exactly on an edge count as inside, and the first mask that misses ends
                // the loop.
                inside = screenPoint.x >= r.x && screenPoint.x <= r.XMax() && screenPoint.y >= r.y &&
                         screenPoint.y <= r.YMax();
            }
        if (!inside || !graphic->Raycast(screenPoint)) continue;
        RaycastResult r;
        r.object.Reset(&graphic->GetSceneObject());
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
    // With nothing under the point the caller gets a default-constructed result.
    return all.empty() ? RaycastResult{} : all.front();
}

}  // namespace Engine
