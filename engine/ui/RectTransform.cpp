#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::RectTransform);

void RectTransform::Awake() {
    // Placed at once (a root canvas on the screen, an element inside its parent), so that world
    // positions read or set from now on are screen positions.
    SyncChain();
}

void RectTransform::Serialize(FieldVisitor& v) {
    if (!v.IsReading()) Sync();
    v.Field("anchorMin", _anchorMin);
    v.Field("anchorMax", _anchorMax);
    v.Field("pivot", _pivot);
    v.Field("anchoredPosition", _anchoredPosition);
    v.Field("sizeDelta", _sizeDelta);
    // After reading, the anchored position wins over whatever local position the object has.
    if (v.IsReading()) _hasWritten = false;
}

void RectTransform::SetAnchorMin(Vec2 a) {
    Sync();
    _anchorMin = a;
    WriteLocal();
}
void RectTransform::SetAnchorMax(Vec2 a) {
    Sync();
    _anchorMax = a;
    WriteLocal();
}
void RectTransform::SetPivot(Vec2 p) {
    // Like moving the pivot handle: the anchored position now describes the new pivot point.
    Sync();
    _pivot = p;
    WriteLocal();
}
Vec2 RectTransform::AnchoredPosition() {
    Sync();
    return _anchoredPosition;
}
void RectTransform::SetAnchoredPosition(Vec2 p) {
    Sync();
    _anchoredPosition = p;
    WriteLocal();
}
void RectTransform::SetSizeDelta(Vec2 s) {
    Sync();
    _sizeDelta = s;
    WriteLocal();
}
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Rect p = ParentRect();
    Vec2 d = _sizeDelta;
    if (axis == Axis::Horizontal) d.x = size - (_anchorMax.x - _anchorMin.x) * p.width;
    else d.y = size - (_anchorMax.y - _anchorMin.y) * p.height;
    SetSizeDelta(d);
}

Rect RectTransform::ParentRect() const {
    Transform* parent = GetTransform().Parent();
    if (!parent) return {};
    if (auto* prt = parent->GetSceneObject().GetComponent<RectTransform>()) return prt->GetRect();
    return {};
}

Vec2 RectTransform::Size() const {
    if (auto* canvas = GetComponent<Canvas>(); canvas && canvas->IsRootCanvas()) return canvas->CanvasSize();
    Rect p = ParentRect();
    return {(_anchorMax.x - _anchorMin.x) * p.width + _sizeDelta.x,
            (_anchorMax.y - _anchorMin.y) * p.height + _sizeDelta.y};
}

Rect RectTransform::GetRect() const {
    Vec2 size = Size();
    Vec2 pivot = _pivot;
    if (auto* canvas = GetComponent<Canvas>(); canvas && canvas->IsRootCanvas()) pivot = {0.5f, 0.5f};
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vec2 RectTransform::AnchorReference() const {
    Rect p = ParentRect();
    Vec2 mn{p.x + _anchorMin.x * p.width, p.y + _anchorMin.y * p.height};
    Vec2 mx{p.x + _anchorMax.x * p.width, p.y + _anchorMax.y * p.height};
    return {mn.x + (mx.x - mn.x) * _pivot.x, mn.y + (mx.y - mn.y) * _pivot.y};
}

void RectTransform::WriteLocal() {
    Transform& t = GetTransform();
    if (auto* canvas = GetComponent<Canvas>(); canvas && canvas->IsRootCanvas()) {
        // A root canvas covers the screen: centred on it, scaled by the canvas scale factor.
        Vec2 screen = Canvas::ScreenSize();
        float s = canvas->ScaleFactor();
        Vec3 centre{screen.x * 0.5f, screen.y * 0.5f, 0};
        if (t.Parent()) {
            if ((t.Position() - centre).SqrLength() > 1e-8f) t.SetPosition(centre);
        } else if (!(t.LocalPosition() == centre)) {
            t.SetLocalPosition(centre);
        }
        Vec3 scale{s, s, s};
        if (!(t.LocalScale() == scale)) t.SetLocalScale(scale);
        _writtenLocal = t.LocalPosition().XY();
        _hasWritten = true;
        return;
    }
    Vec2 p = AnchorReference() + _anchoredPosition;
    Vec3 local = t.LocalPosition();
    if (local.x != p.x || local.y != p.y) t.SetLocalPosition({p.x, p.y, local.z});
    _writtenLocal = p;
    _hasWritten = true;
}

void RectTransform::Sync() {
    Vec2 local = GetTransform().LocalPosition().XY();
    bool isRootCanvas = false;
    if (auto* canvas = GetComponent<Canvas>(); canvas && canvas->IsRootCanvas()) isRootCanvas = true;
    if (_hasWritten && !isRootCanvas && !(local == _writtenLocal)) {
        // Moved from elsewhere: the local position is the truth.
        _anchoredPosition = local - AnchorReference();
    }
    WriteLocal();
}

void RectTransform::SyncChain() {
    // Ancestors first, so that world positions read below are current.
    std::vector<RectTransform*> chain;
    for (Transform* t = &GetTransform(); t; t = t->Parent())
        if (auto* rt = t->GetSceneObject().GetComponent<RectTransform>()) chain.push_back(rt);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Sync();
}

std::array<Vec3, 4> RectTransform::GetWorldCorners() {
    SyncChain();
    Rect r = GetRect();
    const Transform& t = GetTransform();
    return {t.TransformPoint({r.x, r.y, 0}), t.TransformPoint({r.x, r.YMax(), 0}),
            t.TransformPoint({r.XMax(), r.YMax(), 0}), t.TransformPoint({r.XMax(), r.y, 0})};
}

Rect RectTransform::WorldRect() {
    auto c = GetWorldCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) {
    SyncChain();
    const Transform& t = GetTransform();
    // Intersect the screen ray (along z) with the element's plane, then test in local space.
    Vec3 origin = t.TransformPoint({0, 0, 0});
    // A collapsed element (scale 0 on an axis) covers nothing.
    Vec3 ex = t.TransformPoint({1, 0, 0}) - origin, ey = t.TransformPoint({0, 1, 0}) - origin;
    if (Vec3::Cross(ex, ey).SqrLength() < 1e-12f) return false;
    Vec3 normal = t.TransformDirection({0, 0, 1});
    Vec3 p{screen.x, screen.y, origin.z};
    if (std::fabs(normal.z) > 1e-6f) {
        float z = origin.z - (normal.x * (screen.x - origin.x) + normal.y * (screen.y - origin.y)) / normal.z;
        p.z = z;
    } else {
        return false;  // seen edge-on
    }
    Vec3 local = t.InverseTransformPoint(p);
    Rect r = GetRect();
    return local.x >= r.x && local.x <= r.XMax() && local.y >= r.y && local.y <= r.YMax();
}

}  // namespace Engine
