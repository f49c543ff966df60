// The level's solid shapes: SpikesRenderer (grey metal teeth on a base), BarrelRenderer (a red
// barrel with a bold mark), BlockRenderer (a soft rounded ground or wall block) and
// SkyGradientRenderer (a vertical two-colour sky behind everything). Sizes are world units in
// the object's local XY plane, so the shapes follow the transform's position, roll and scale.
#pragma once

#include <vector>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class SpikesRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "SpikesRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;

    float Width() const { return _width; }
    void SetWidth(float w) { _width = w; }
    int Count() const { return _count; }
    void SetCount(int n) { _count = std::max(1, n); }

private:
    float _width = 2;      // along local x
    float _height = 0.45f; // teeth point along local +y
    int _count = 5;
    float _baseHeight = 0.12f;
    Color _color{0.66f, 0.69f, 0.74f, 1};
};

class BarrelRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "BarrelRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }

private:
    Vec2 _size{0.9f, 1.15f};
    Color _color{0.90f, 0.18f, 0.16f, 1};
    Color _markColor{1, 0.93f, 0.35f, 1};
};

class BlockRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "BlockRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    Vec2 Size() const { return _size; }
    void SetSize(Vec2 s) { _size = s; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }

private:
    Vec2 _size{3, 0.6f};
    float _cornerRadius = 0.18f;
    Color _color{0.42f, 0.78f, 0.45f, 1};
};

class SkyGradientRenderer final : public WorldRenderer {
public:
    SkyGradientRenderer() { SetSortingOrder(-1000); }
    std::string TypeName() const override { return "SkyGradientRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    bool CoversScreen() const override { return _topColor.a >= 1 && _bottomColor.a >= 1; }
    Color TopColor() const { return _topColor; }
    Color BottomColor() const { return _bottomColor; }
    void SetColors(Color top, Color bottom) {
        _topColor = top;
        _bottomColor = bottom;
    }

private:
    Color _topColor{0.33f, 0.67f, 0.98f, 1};
    Color _bottomColor{0.87f, 0.95f, 1.0f, 1};
};

}  // namespace Engine
