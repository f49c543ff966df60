/*
 * Converts points between the world and the logical screen by perspective, and keeps a list of
 * enabled cameras. WorldToScreenPoint and ScreenToWorldPoint undo each other through the shared
 * PixelsPerUnitAt; the viewport, ray and painter methods are built on them. OnEnable and OnDisable
 * maintain the list from which Main picks.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Screen.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::Camera);

namespace {
// The list holds plain pointers and owns no camera, so each one must leave it before it dies.
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

void Camera::Serialize(FieldVisitor& v) {
    v.Field("_fieldOfView", _fieldOfView);
    v.Field("_nearClipPlane", _nearClipPlane);
    v.Field("_farClipPlane", _farClipPlane);
    v.Field("_backgroundColor", _backgroundColor);
}

void Camera::OnEnable() {
    auto& all = Cameras();
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void Camera::OnDisable() {
    auto& all = Cameras();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// A camera destroyed while still listed would leave a dangling pointer behind; removing one that
// is already gone does nothing.
Camera::~Camera() { OnDisable(); }

const std::vector<Camera*>& Camera::AllCameras() { return Cameras(); }

Camera* Camera::Main() {
    Camera* first = nullptr;
    for (Camera* c : Cameras()) {
        if (c->IsDestroying() || !c->IsActiveAndEnabled()) continue;
        if (c->GetSceneObject().CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

float Camera::Aspect() const {
    return static_cast<float>(Screen::Width()) / static_cast<float>(std::max(1, Screen::Height()));
}

float Camera::PixelsPerUnitAt(float depth) const {
    float tanHalf = std::tan(_fieldOfView * 0.5f * Mathf::Deg2Rad);
    // Keeps a point in the camera's own plane from dividing by zero. Depths further behind stay
    // negative and mirror the point, so callers need the returned depth to tell.
    if (std::fabs(depth) < 1e-6f) depth = 1e-6f;
    // With 60 degrees, a height of 1920 and depth 10, the view is about 11.55 units high, so one
    // unit covers about 166 pixels.
    return static_cast<float>(Screen::Height()) / (2.0f * depth * tanHalf);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Transform& t = GetTransform();
    Vec3 local = t.Rotation().Inverse() * (world - t.Position());
    float ppu = PixelsPerUnitAt(local.z);
    return {Screen::Width() * 0.5f + local.x * ppu, Screen::Height() * 0.5f + local.y * ppu, local.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Transform& t = GetTransform();
    float ppu = PixelsPerUnitAt(screen.z);
    Vec3 local{(screen.x - Screen::Width() * 0.5f) / ppu, (screen.y - Screen::Height() * 0.5f) / ppu, screen.z};
    return t.Position() + t.Rotation() * local;
}

Ray Camera::ScreenPointToRay(Vec3 screen) const {
    Vec3 nearPoint = ScreenToWorldPoint({screen.x, screen.y, _nearClipPlane});
    // One unit deeper on the same pixel is enough for a direction, and the far plane plays no
    // part.
    Vec3 farPoint = ScreenToWorldPoint({screen.x, screen.y, _nearClipPlane + 1.0f});
    return Ray(nearPoint, farPoint - nearPoint);
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    Vec3 s = WorldToScreenPoint(world);
    return {s.x / static_cast<float>(Screen::Width()), s.y / static_cast<float>(Screen::Height()), s.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
    return ScreenToWorldPoint(
        {viewport.x * static_cast<float>(Screen::Width()), viewport.y * static_cast<float>(Screen::Height()), viewport.z});
}

Vec3 Camera::WorldToPainterPoint(Vec3 world) const {
    Vec3 s = WorldToScreenPoint(world);
    return {s.x, static_cast<float>(Screen::Height()) - s.y, s.z};
}

}  // namespace Engine
