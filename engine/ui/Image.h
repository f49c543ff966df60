// Image: a sprite (or a flat colour when it has none) filling its rectangle, tinted by its
// colour; a filled image shows only part of itself (horizontal, vertical or radial fill).
// RawImage: a texture drawn with a chosen part of it (uv rectangle), tinted by its colour.
#pragma once

#include <string>

#include "engine/render/Painter.h"
#include "engine/ui/Graphic.h"

namespace Engine {

class Image final : public Graphic {
public:
    enum class ImageType { Simple = 0, Filled = 1 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 2 };
    // Fill origins: horizontal Left 0 / Right 1; vertical Bottom 0 / Top 1;
    // radial Bottom 0, Right 1, Top 2, Left 3.

    std::string TypeName() const override { return "Image"; }
    void Serialize(FieldVisitor& v) override;

    // The sprite by asset path ("UI/coin"); loaded through the painter when drawn, rasterized at
    // the width it covers in output pixels (so drawing it is a plain copy), and loaded again when
    // that width changes (canvas scale, resolution) or the painter that made it has gone.
    const std::string& SpritePath() const { return _spritePath; }
    void SetSpritePath(std::string path);
    // A sprite loaded elsewhere (its path is taken over); it is kept while it stays loaded.
    void SetSprite(SpritePtr sprite);
    SpritePtr GetSprite() const { return _sprite; }

    ImageType GetImageType() const { return _type; }
    void SetImageType(ImageType t) { _type = t; }
    FillMethod GetFillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod m) { _fillMethod = m; }
    float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float a) { _fillAmount = Mathf::Clamp01(a); }
    int FillOrigin() const { return _fillOrigin; }
    void SetFillOrigin(int o) { _fillOrigin = o; }
    bool FillClockwise() const { return _fillClockwise; }
    void SetFillClockwise(bool c) { _fillClockwise = c; }
    bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool p) { _preserveAspect = p; }
    // Rounded corners (canvas units) for an image without a sprite.
    float CornerRadius() const { return _cornerRadius; }
    void SetCornerRadius(float r) { _cornerRadius = r; }

    void Draw(UiDrawContext& ctx) override;

private:
    void EnsureSprite(Painter& painter);

    std::string _spritePath;
    SpritePtr _sprite;
    int _rasterWidth = -1;  // width asked of the painter; -1 for a sprite given by SetSprite
    ImageType _type = ImageType::Simple;
    FillMethod _fillMethod = FillMethod::Horizontal;
    float _fillAmount = 1;
    int _fillOrigin = 0;
    bool _fillClockwise = true;
    bool _preserveAspect = false;
    float _cornerRadius = 0;
};

class RawImage final : public Graphic {
public:
    std::string TypeName() const override { return "RawImage"; }
    void Serialize(FieldVisitor& v) override;

    const std::string& TexturePath() const { return _texturePath; }
    void SetTexturePath(std::string path);
    // Part of the texture shown, in 0..1 texture units (y up).
    Rect UvRect() const { return _uvRect; }
    void SetUvRect(Rect r) { _uvRect = r; }

    void Draw(UiDrawContext& ctx) override;

private:
    std::string _texturePath;
    SpritePtr _texture;
    Rect _uvRect{0, 0, 1, 1};
};

}  // namespace Engine
