// Text: a label in DejaVu Sans (bold or regular) inside its rectangle: font size, alignment,
// colour, word wrapping, and rich text (see RichText.h) with links that can be hit-tested.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/render/Painter.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"

namespace Engine {

enum class TextAnchor {
    UpperLeft = 0, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// One piece of laid-out text: a run of one style on one line, in painter coordinates.
struct TextSegment {
    std::string text;
    TextStyle style;
    Rect bounds;    // painter coordinates (y down)
    int link = -1;  // index into the label's links
};

class Text final : public Graphic {
public:
    using Measure = std::function<Vec2(const std::string&, const TextStyle&)>;

    std::string TypeName() const override { return "Text"; }
    void Serialize(FieldVisitor& v) override;

    const std::string& GetText() const { return _text; }
    void SetText(std::string text);
    float FontSize() const { return _fontSize; }
    void SetFontSize(float s) { _fontSize = s; }
    bool Bold() const { return _bold; }
    void SetBold(bool b) { _bold = b; }
    TextAnchor Alignment() const { return _alignment; }
    void SetAlignment(TextAnchor a) { _alignment = a; }
    bool RichTextEnabled() const { return _richText; }
    void SetRichTextEnabled(bool r) { _richText = r; }
    bool Wrap() const { return _wrap; }
    void SetWrap(bool w) { _wrap = w; }
    float LineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float s) { _lineSpacing = s; }
    float Outline() const { return _outline; }
    void SetOutline(float o) { _outline = o; }
    Color OutlineColor() const { return _outlineColor; }
    void SetOutlineColor(Color c) { _outlineColor = c; }

    // The parsed markup (runs and links) of the current text.
    const RichText& Parsed() const;
    const std::vector<RichTextLink>& Links() const { return Parsed().links; }
    // Index of the link under a screen point (y up), or -1.
    int FindIntersectingLink(Vec2 screenPoint);
    // Id of the link under a screen point, or empty.
    std::string LinkIdAt(Vec2 screenPoint);

    // Lays the text out in painter coordinates for a painter of this screen height; without a
    // painter, sizes are estimated (0.55 em per character, 1.2 em per line).
    std::vector<TextSegment> Layout(const UiDrawContext& ctx, const Measure& measure);
    // The same, reusing the previous result while nothing that shapes it has changed.
    const std::vector<TextSegment>& CachedLayout(const UiDrawContext& ctx, Painter& painter);

    void Draw(UiDrawContext& ctx) override;

private:
    std::string _text;
    float _fontSize = 48;
    bool _bold = true;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    bool _richText = true;
    bool _wrap = true;
    float _lineSpacing = 1;
    float _outline = 0;
    Color _outlineColor = Color::Black();
    struct LayoutKey {
        std::string text;
        Rect box;
        float scale = 0, alpha = 0, fontSize = 0, lineSpacing = 0, outline = 0;
        Color color, outlineColor;
        bool bold = false, rich = false, wrap = false;
        TextAnchor alignment = TextAnchor::UpperLeft;
        const Painter* painter = nullptr;
        bool operator==(const LayoutKey&) const = default;
    };
    LayoutKey _cacheKey;
    std::vector<TextSegment> _cache;
    bool _cacheValid = false;
    mutable RichText _parsed;
    mutable bool _parsedValid = false;
    mutable std::string _parsedFor;
    mutable bool _parsedBold = false, _parsedRich = true;
};

}  // namespace Engine
