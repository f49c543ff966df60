// Rich text: the markup a Text label understands. <b>…</b> bold, <i>…</i> (accepted, drawn
// upright), <color=#RRGGBB> or <color=#RRGGBBAA> or a colour name …</color>, <size=N> pixel
// size or <size=N%> …</size>, and <link="id">…</link> (also <link=id>) marking a clickable
// range with an id. Tags nest; a closing tag ends the innermost open tag of its kind. Anything
// that is not one of these tags, or is malformed, stays in the text as written.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

struct TextRun {
    std::string text;
    bool bold = false;
    bool hasColor = false;  // false: the label's colour
    Color color = Color::White();
    float sizeScale = 1;    // times the label's font size
    float size = 0;         // absolute pixel size when > 0 (wins over sizeScale)
    int link = -1;          // index into RichText::links, -1 outside links
    bool operator==(const TextRun&) const = default;
};

struct RichTextLink {
    std::string id;
    std::string text;  // visible text of the link
};

struct RichText {
    std::vector<TextRun> runs;
    std::vector<RichTextLink> links;
    // The text without markup.
    std::string PlainText() const;
};

// Parses markup; with `enabled` false the whole text is one plain run.
RichText ParseRichText(const std::string& text, bool baseBold, bool enabled = true);

}  // namespace Engine
