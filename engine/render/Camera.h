// Camera: a perspective camera component. It looks along its transform's forward (+z) with y up;
// the vertical field of view spans the logical screen's height. Screen points are logical
// pixels with the origin at the bottom-left and z the distance in front of the camera.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Ray.h"

namespace Engine {

class Camera final : public Component {
public:
    ~Camera() override;
    std::string TypeName() const override { return "Camera"; }
    void Serialize(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    // The camera tagged "MainCamera", else the first enabled camera; null when none is enabled.
    static Camera* Main();
    static const std::vector<Camera*>& AllCameras();

    float FieldOfView() const { return _fieldOfView; }
    void SetFieldOfView(float degrees) { _fieldOfView = Mathf::Clamp(degrees, 1.0f, 179.0f); }
    float NearClipPlane() const { return _nearClipPlane; }
    void SetNearClipPlane(float d) { _nearClipPlane = d; }
    float FarClipPlane() const { return _farClipPlane; }
    void SetFarClipPlane(float d) { _farClipPlane = d; }
    Color BackgroundColor() const { return _backgroundColor; }
    void SetBackgroundColor(Color c) { _backgroundColor = c; }
    // Width over height of the logical screen.
    float Aspect() const;

    Vec3 WorldToScreenPoint(Vec3 world) const;
    // `screen.z` is the distance in front of the camera of the world point wanted.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    // The ray from the near plane through the screen point (z ignored).
    Ray ScreenPointToRay(Vec3 screen) const;
    // Viewport points: (0,0) bottom-left to (1,1) top-right, z the distance.
    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;

    // For renderers: painter coordinates (top-left origin, y down) and the depth.
    Vec3 WorldToPainterPoint(Vec3 world) const;
    // Logical pixels per world unit for something at this depth.
    float PixelsPerUnitAt(float depth) const;
    // Whether a depth lies between the clip planes.
    bool DepthVisible(float depth) const { return depth >= _nearClipPlane && depth <= _farClipPlane; }

private:
    float _fieldOfView = 60;
    float _nearClipPlane = 0.3f;
    float _farClipPlane = 1000;
    Color _backgroundColor{0.19f, 0.30f, 0.47f, 1};
};

}  // namespace Engine
