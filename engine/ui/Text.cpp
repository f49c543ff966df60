/*
 * Turns a label's string into styled segments in painter coordinates, then draws or hit-tests
 * them. The parsed runs are cut into tokens, measured, gathered into lines, given heights and
 * placed in the rectangle by alignment. Drawing goes through CachedLayout, which lays out again
 * only when its key of inputs differs, while link lookups call Layout afresh. The parsed markup is
 * cached on its own, and both paths share it, so segment link indices and the link list come from
 * the same parse.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::Text);

namespace {

// Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts once.
std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Size 20 and "abcd" give 0.55 * 20 * 4 = 44 wide and 1.2 * 20 = 24 high.
Vec2 EstimateMeasure(const std::string& s, const TextStyle& st) {
    return {0.55f * st.size * float(Utf8Length(s)), 1.2f * st.size};
}

// Splits into words, runs of spaces and newlines.
std::vector<std::string> Tokens(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    auto kind = [](char c) { return c == '\n' ? 2 : (c == ' ' || c == '\t') ? 1 : 0; };
    for (char c : s) {
        // A newline never joins another one, because BreakIntoLines compares a token with exactly
        // one "\n". "a  b\n\nc" gives "a", two spaces, "b", "\n", "\n", "c".
        if (!cur.empty() && (kind(c) != kind(cur.back()) || kind(c) == 2)) {
            out.push_back(std::move(cur));
            cur.clear();
        }
        cur += c;
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// One token placed on a line, and a line of them.
struct Piece {
    std::string text;
    TextStyle style;
    int link;
    Vec2 size;
    bool space;
};
struct Line {
    std::vector<Piece> pieces;
    float width = 0, height = 0;
};

// The runs as lines of measured pieces: a newline starts a line, and with `wrap` a word that
// would pass `width` starts one too (the broken line drops its trailing spaces, the new one
// starts without spaces).
std::vector<Line> BreakIntoLines(const RichText& rich, const std::function<TextStyle(const TextRun&)>& styleOf,
                                 const Text::Measure& measure, bool wrap, float width) {
    // Starts with one line so that lines.back() is valid from the first token on, and empty text
    // still yields one line.
    std::vector<Line> lines(1);
    for (const TextRun& run : rich.runs) {
        const TextStyle style = styleOf(run);
        for (std::string& tok : Tokens(run.text)) {
            if (tok == "\n") {
                lines.emplace_back();
                continue;
            }
            bool space = tok[0] == ' ' || tok[0] == '\t';
            Vec2 size = measure(tok, style);
            Line& line = lines.back();
            // The check for pieces keeps a word wider than the box on a line of its own instead of
            // leaving an empty line before it. The half pixel is slack: at width 100, a line of 60
            // takes a word of 40.4 but breaks before one of 40.6.
            if (wrap && !space && !line.pieces.empty() && line.width + size.x > width + 0.5f) {
                // Trailing spaces do not count on the line that breaks.
                while (!line.pieces.empty() && line.pieces.back().space) {
                    line.width -= line.pieces.back().size.x;
                    line.pieces.pop_back();
                }
                lines.emplace_back();
            }
            // Adding a line may have moved the vector's storage, so `line` can no longer be used
            // and the last line is looked up again.
            Line& target = lines.back();
            // The first line keeps its leading spaces as an indent. With wrapping on, later lines
            // drop theirs, including lines begun by an explicit newline.
            if (space && target.pieces.empty() && lines.size() > 1 && wrap) continue;  // no leading space after a wrap
            target.pieces.push_back({std::move(tok), style, run.link, size, space});
            target.width += size.x;
        }
    }
    return lines;
}

// Gives each line the height of its tallest piece (`fallback` when it has none) times
// `spacing`; returns the height of them all.
float SetLineHeights(std::vector<Line>& lines, float fallback, float spacing) {
    float total = 0;
    for (Line& l : lines) {
        l.height = 0;
        for (auto& p : l.pieces) l.height = std::max(l.height, p.size.y);
        // An empty line, such as the one between two newlines, still takes up room.
        if (l.height <= 0) l.height = fallback;
        l.height *= spacing;
        total += l.height;
    }
    return total;
}

// The lines placed in `box` by column `col` and row `row` of the alignment (0 left/top, 1
// centre, 2 right/bottom); neighbouring pieces of one style and link on one line merge into one
// segment.
std::vector<TextSegment> PlaceLines(const std::vector<Line>& lines, float total, Rect box, int col, int row,
                                    float spacing) {
    std::vector<TextSegment> out;
    // A block 40 high centred in a box 100 high starts 30 below the top. Text taller than the box
    // gives a negative offset and spills out on both sides equally.
    float y = box.y + (row == 0 ? 0 : row == 1 ? (box.height - total) * 0.5f : box.height - total);
    for (const Line& l : lines) {
        float x = box.x + (col == 0 ? 0 : col == 1 ? (box.width - l.width) * 0.5f : box.width - l.width);
        for (const auto& p : l.pieces) {
            // Each piece is centred by its own spaced height. With spacing 1.5, a line whose
            // tallest piece is 24 is 36 high: that piece starts at the line's top, and one 12 high
            // starts (36 - 18) / 2 = 9 lower.
            float top = y + (l.height - p.size.y * spacing) * 0.5f;
            // The outline is not compared because Layout gives every run the same one. The two
            // position checks make sure the piece continues the last segment on the same line.
            bool merge = !out.empty() && out.back().link == p.link && out.back().style.size == p.style.size &&
                         out.back().style.bold == p.style.bold && out.back().style.color == p.style.color &&
                         std::fabs(out.back().bounds.y - top) < 0.01f &&
                         std::fabs(out.back().bounds.XMax() - x) < 0.01f;
            if (merge) {
                out.back().text += p.text;
                out.back().bounds.width += p.size.x;
            } else {
                out.push_back({p.text, p.style, {x, top, p.size.x, p.size.y}, p.link});
            }
            x += p.size.x;
        }
        y += l.height;
    }
    return out;
}

}  // namespace

void Text::Serialize(FieldVisitor& v) {
    Graphic::Serialize(v);
    v.Field("text", _text);
    v.Field("fontSize", _fontSize);
    v.Field("bold", _bold);
    EnumField(v, "alignment", _alignment,
                {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight", "LowerLeft",
                 "LowerCenter", "LowerRight"});
    v.Field("richText", _richText);
    v.Field("wrap", _wrap);
    v.Field("lineSpacing", _lineSpacing);
    v.Field("outline", _outline);
    v.Field("outlineColor", _outlineColor);
    // Reading fills _text without going through SetText, so the parse has to be marked stale here.
    if (v.IsReading()) _parsedValid = false;
}

void Text::SetText(std::string text) {
    if (text == _text) return;
    _text = std::move(text);
    _parsedValid = false;
}

// SetBold and SetRichTextEnabled do not clear the valid flag, so the inputs of the last parse are
// compared as well. The returned reference shows new contents after the next parse.
const RichText& Text::Parsed() const {
    if (!_parsedValid || _parsedFor != _text || _parsedBold != _bold || _parsedRich != _richText) {
        _parsed = ParseRichText(_text, _bold, _richText);
        _parsedFor = _text;
        _parsedBold = _bold;
        _parsedRich = _richText;
        _parsedValid = true;
    }
    return _parsed;
}

std::vector<TextSegment> Text::Layout(const UiDrawContext& ctx, const Measure& measureIn) {
    Measure measure = measureIn ? measureIn : Measure(EstimateMeasure);
    RectTransform* rt = GetRectTransform();
    if (!rt) return {};
    rt->SyncChain();
    const Transform& t = GetTransform();
    Rect r = rt->GetRect();
    // The local rectangle has y up, so YMax is its top edge.
    Vec2 p0 = ctx.ToPainter(t.TransformPoint({r.x, r.YMax(), 0}));  // top-left
    Vec2 p1 = ctx.ToPainter(t.TransformPoint({r.XMax(), r.y, 0}));  // bottom-right
    Vec2 o = ctx.ToPainter(t.TransformPoint({0, 0, 0})), ux = ctx.ToPainter(t.TransformPoint({1, 0, 0}));
    // The painter length of one local unit along x. Font sizes and outlines are multiplied by it:
    // a font size of 48 at scale 0.5 is laid out at 24.
    float scale = (ux - o).Length();
    // Taking the minimum and the absolute difference keeps the box's size positive even when the
    // transform flips an axis.
    Rect box{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y)};

    const float baseSize = _fontSize * scale;
    auto styleOf = [&](const TextRun& run) {
        TextStyle style;
        // An absolute size follows the transform's scale just like the base size does; a run of
        // 50% in a 48 label at scale 1 gets 24.
        style.size = (run.size > 0 ? run.size * scale : baseSize * run.sizeScale);
        style.bold = run.bold;
        Color c = run.hasColor ? run.color : _color;
        // Without a run colour, c is already _color with its alpha, so the factor is 1 to avoid
        // applying that alpha twice. A run alpha of 0.8 in a label at 0.5 gives 0.4 before the
        // context's alpha.
        style.color = c.WithAlpha(c.a * (run.hasColor ? _color.a : 1.0f) * ctx.alpha);
        style.outline = _outline * scale;
        style.outlineColor = _outlineColor.WithAlpha(_outlineColor.a * _color.a * ctx.alpha);
        return style;
    };
    std::vector<Line> lines = BreakIntoLines(Parsed(), styleOf, measure, _wrap, box.width);
    const float total = SetLineHeights(lines, 1.2f * baseSize, _lineSpacing);
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, so column 2 and row 1.
    const int col = static_cast<int>(_alignment) % 3, row = static_cast<int>(_alignment) / 3;
    return PlaceLines(lines, total, box, col, row, _lineSpacing);
}

int Text::FindIntersectingLink(Vec2 screenPoint) {
    if (Parsed().links.empty()) return -1;
    UiDrawContext ctx;
    ctx.painter = Painter::Current();
    ctx.screenHeight = Canvas::ScreenSize().y;
    Measure m;
    // With no current painter the function stays empty, and Layout falls back to estimated sizes.
    if (ctx.painter) m = [p = ctx.painter](const std::string& s, const TextStyle& st) { return p->MeasureText(s, st); };
    // Flips y to match the segments: at screen height 1080, a point at y 1000 becomes 80.
    Vec2 pp{screenPoint.x, ctx.screenHeight - screenPoint.y};
    for (const TextSegment& seg : Layout(ctx, m))
        if (seg.link >= 0 && pp.x >= seg.bounds.x && pp.x <= seg.bounds.XMax() && pp.y >= seg.bounds.y &&
            pp.y <= seg.bounds.YMax())
            return seg.link;
    return -1;
}

std::string Text::LinkIdAt(Vec2 screenPoint) {
    int i = FindIntersectingLink(screenPoint);
    return i >= 0 ? Parsed().links[std::size_t(i)].id : std::string{};
}

// The key has to hold every input Layout reads; a new property that shapes the layout must be
// added to it, or the old segments are reused. The returned reference is overwritten by the next
// relayout.
const std::vector<TextSegment>& Text::CachedLayout(const UiDrawContext& ctx, Painter& painter) {
    LayoutKey key;
    if (RectTransform* rt = GetRectTransform()) {
        rt->SyncChain();
        const Transform& t = GetTransform();
        Rect r = rt->GetRect();
        Vec2 p0 = ctx.ToPainter(t.TransformPoint({r.x, r.YMax(), 0}));
        Vec2 p1 = ctx.ToPainter(t.TransformPoint({r.XMax(), r.y, 0}));
        // Holds the two corners rather than a position and size, which is enough since the key is
        // only compared.
        key.box = {p0.x, p0.y, p1.x, p1.y};
        Vec2 o = ctx.ToPainter(t.TransformPoint({0, 0, 0})), ux = ctx.ToPainter(t.TransformPoint({1, 0, 0}));
        key.scale = (ux - o).Length();
    }
    key.text = _text;
    key.alpha = ctx.alpha;
    key.fontSize = _fontSize;
    key.lineSpacing = _lineSpacing;
    key.outline = _outline;
    key.color = _color;
    key.outlineColor = _outlineColor;
    key.bold = _bold;
    key.rich = _richText;
    key.wrap = _wrap;
    key.alignment = _alignment;
    // Measurements come from the painter, so a different one calls for a new layout.
    key.painter = &painter;
    if (!_cacheValid || !(key == _cacheKey)) {
        Painter* p = &painter;
        _cache = Layout(ctx, [p](const std::string& s, const TextStyle& st) { return p->MeasureText(s, st); });
        _cacheKey = std::move(key);
        _cacheValid = true;
    }
    return _cache;
}

void Text::Draw(UiDrawContext& ctx) {
    // The label's alpha multiplies run colours and the outline too, so at zero nothing would show.
    if (!ctx.painter || _text.empty() || _color.a * ctx.alpha <= 0) return;
    Painter* p = ctx.painter;
    for (const TextSegment& seg : CachedLayout(ctx, *p)) {
        if (seg.style.color.a <= 0) continue;
        // Blank segments matter for spacing and link hits but have nothing to draw.
        bool blank = std::all_of(seg.text.begin(), seg.text.end(), [](char c) { return c == ' ' || c == '\t'; });
        if (!blank) p->DrawText(seg.text, {seg.bounds.x, seg.bounds.y}, seg.style);
    }
}

}  // namespace Engine
