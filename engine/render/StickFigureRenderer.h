// StickFigureRenderer: a jointed stick figure. Each limb is a segment between two points of a
// bone transform (a ragdoll part, or this object), drawn thick with round caps and a darker rim;
// the head is a big disc with a face sprite (happy, nervous, scared, dead) on top.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Painter.h"
#include "engine/render/WorldRenderer.h"

namespace Engine {

class Transform;

class StickFigureRenderer final : public WorldRenderer {
public:
    struct Limb {
        ObjectRef<Transform> bone;  // none: the renderer's own transform
        Vec3 from;                  // in the bone's local space
        Vec3 to;
        void Serialize(FieldVisitor& v) {
            v.Field("bone", bone);
            v.Field("from", from);
            v.Field("to", to);
        }
    };

    std::string TypeName() const override { return "StickFigureRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    Vec3 SortPosition() const override;

    std::vector<Limb>& Limbs() { return _limbs; }
    void AddLimb(Transform* bone, Vec3 from, Vec3 to) { _limbs.push_back({bone, from, to}); }
    void SetHead(Transform* head, Vec3 offset = {}) {
        _head.Reset(head);
        _headOffset = offset;
    }
    float HeadRadius() const { return _headRadius; }
    void SetHeadRadius(float r) { _headRadius = r; }
    float LimbWidth() const { return _limbWidth; }
    void SetLimbWidth(float w) { _limbWidth = w; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    // The face sprite's asset path ("Sprites/FaceHappy"); empty draws no face. The face object,
    // when given, is the scene object that stands for the face: the sprite is drawn scaled by its
    // local scale (a face punched in scale is drawn punched).
    const std::string& Face() const { return _face; }
    void SetFace(std::string assetPath, Transform* faceObject = nullptr);
    Transform* FaceObject() const { return _faceObject.Get(); }

    // The world point at the centre of the head.
    Vec3 HeadCenter() const;

private:
    std::vector<Limb> _limbs;
    ObjectRef<Transform> _head;
    Vec3 _headOffset{};
    float _headRadius = 0.32f;
    float _limbWidth = 0.16f;
    Color _color{0.15f, 0.45f, 0.95f, 1};
    float _rim = 0.025f;  // darker rim around limbs and head, world units
    std::string _face = "Sprites/FaceHappy";
    ObjectRef<Transform> _faceObject;
    SpritePtr _faceSprite;
    int _faceRaster = 0;
    std::vector<Vec3> _world;
    std::vector<Vec2> _screen;
    std::vector<std::vector<Vec2>> _limbLines;  // per frame: each limb on screen
};

}  // namespace Engine
