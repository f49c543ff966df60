/*
 * Turns marked-up text into runs of uniform style plus a list of links. Parser scans the text once
 * from left to right and gathers plain characters in _pending. A recognised tag first flushes them
 * as a run in the style open so far, and only then changes the stacks in State. A tag that is not
 * understood stays in the text as typed.
 */
#include "engine/ui/RichText.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace Engine {

namespace {

// The match is exact and case-sensitive; without one, `out` is left untouched.
bool NamedColor(std::string_view name, Color& out) {
    struct Named {
        const char* name;
        Color color;
    };
    static const Named kNames[] = {
        {"white", Color::White()},   {"black", Color::Black()},    {"red", Color::Red()},
        {"green", {0, 0.5f, 0, 1}},  {"blue", Color::Blue()},      {"yellow", {1, 1, 0, 1}},
        {"orange", {1, 0.5f, 0, 1}}, {"purple", {0.63f, 0.13f, 0.94f, 1}}, {"grey", Color::Gray()},
        {"gray", Color::Gray()},
    };
    for (auto& n : kNames)
        if (name == n.name) {
            out = n.color;
            return true;
        }
    return false;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Bold needs only a depth, the others a stack, so that closing a tag brings back the enclosing
// value. Each kind is tracked separately, so tags of different kinds may overlap. `links` holds
// indices into _out.links.
struct State {
    int bold = 0;
    std::vector<Color> colors;
    std::vector<std::pair<float, float>> sizes;  // (scale, absolute)
    std::vector<int> links;
};

// One parse: the runs so far, the open tags and the text not yet made a run.
class Parser {
public:
    explicit Parser(bool baseBold) : _baseBold(baseBold) {}

    RichText Parse(const std::string& text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '<') {
                auto close = text.find('>', i + 1);
                auto nextOpen = text.find('<', i + 1);
                // With another '<' before the next '>', this one is plain text, so a lone
                // less-than sign does not swallow a real tag after it.
                if (close != std::string::npos && (nextOpen == std::string::npos || nextOpen > close)) {
                    std::string_view tag(text.data() + i + 1, close - i - 1);
                    if (Apply(tag)) {
                        i = close + 1;
                        continue;
                    }
                }
            }
            // Also reached by the '<' of a rejected tag; only that character is taken and the rest
            // is scanned as usual.
            _pending += text[i];
            ++i;
        }
        Flush();
        // Gives the result away, so a Parser serves for one Parse.
        return std::move(_out);
    }

private:
    // A run with the style of the tags open now.
    TextRun Current() const {
        TextRun r;
        r.bold = _baseBold || _st.bold > 0;
        if (!_st.colors.empty()) {
            r.hasColor = true;
            r.color = _st.colors.back();
        }
        if (!_st.sizes.empty()) {
            r.sizeScale = _st.sizes.back().first;
            r.size = _st.sizes.back().second;
        }
        r.link = _st.links.empty() ? -1 : _st.links.back();
        return r;
    }

    // The pending text as a run (joined to the last one when the style is the same).
    void Flush() {
        if (_pending.empty()) return;
        TextRun r = Current();
        r.text = std::move(_pending);
        _pending.clear();
        // Link text is gathered across runs, so a colour change inside a link does not cut it
        // short. With nested links only the innermost receives it.
        if (r.link >= 0) _out.links[std::size_t(r.link)].text += r.text;
        if (!_out.runs.empty()) {
            TextRun& last = _out.runs.back();
            // Given the same text, the two runs can differ only in style.
            TextRun probe = last;
            probe.text = r.text;
            if (probe == r) {
                last.text += r.text;
                return;
            }
        }
        _out.runs.push_back(std::move(r));
    }

    // Applies a tag; false when it is not one we understand.
    bool Apply(std::string_view tag) {
        std::string_view name = tag, value;
        bool closing = !tag.empty() && tag.front() == '/';
        if (closing) name = tag.substr(1);
        auto eq = name.find('=');
        if (eq != std::string_view::npos) {
            value = Unquote(name.substr(eq + 1));
            name = name.substr(0, eq);
        }
        if (closing && eq != std::string_view::npos) return false;
        if (name == "b" && value.empty()) return ApplyBold(closing);
        // Italic tags are dropped without any effect on the style, even a closing one with no
        // opening.
        if (name == "i" && value.empty()) return true;
        if (name == "color") return ApplyColor(closing, value);
        if (name == "size") return ApplySize(closing, value);
        if (name == "link") return ApplyLink(closing, value);
        return false;
    }

    // A closing tag ends the innermost open one of its kind; false when none is open.
    template <typename T>
    bool Close(std::vector<T>& open) {
        if (open.empty()) return false;
        Flush();
        open.pop_back();
        return true;
    }

    bool ApplyBold(bool closing) {
        if (closing) {
            if (_st.bold == 0) return false;
            Flush();
            --_st.bold;
        } else {
            Flush();
            ++_st.bold;
        }
        return true;
    }

    bool ApplyColor(bool closing, std::string_view value) {
        if (closing) return Close(_st.colors);
        Color c;
        std::string v(value);
        // Rejected before Flush, so a bad colour leaves the runs and stacks as they were.
        if (!(v.size() > 1 && v[0] == '#' && Color::FromHex(v.c_str(), c)) && !NamedColor(value, c)) return false;
        Flush();
        _st.colors.push_back(c);
        return true;
    }

    bool ApplySize(bool closing, std::string_view value) {
        if (closing) return Close(_st.sizes);
        if (value.empty()) return false;
        std::string v(value);
        bool percent = v.back() == '%';
        if (percent) v.pop_back();
        char* end = nullptr;
        float n = std::strtof(v.c_str(), &end);
        // The whole value must be a number: "24" gives {1, 24}, "150%" gives {1.5, 0}, and "24px"
        // is refused.
        if (end == v.c_str() || *end != '\0' || n <= 0) return false;
        Flush();
        _st.sizes.push_back(percent ? std::pair{n / 100.0f, 0.0f} : std::pair{1.0f, n});
        return true;
    }

    bool ApplyLink(bool closing, std::string_view value) {
        if (closing) return Close(_st.links);
        Flush();
        _out.links.push_back({std::string(value), {}});
        // Links are only ever appended, so the index stays good after the tag closes.
        _st.links.push_back(int(_out.links.size()) - 1);
        return true;
    }

    bool _baseBold;
    RichText _out;
    State _st;
    std::string _pending;
};

}  // namespace

std::string RichText::PlainText() const {
    std::string out;
    for (auto& r : runs) out += r.text;
    return out;
}

// When disabled, tags stay in the text as one run without links; empty text gives no run.
RichText ParseRichText(const std::string& text, bool baseBold, bool enabled) {
    if (!enabled) {
        RichText out;
        if (!text.empty()) out.runs.push_back({text, baseBold});
        return out;
    }
    return Parser(baseBold).Parse(text);
}

}  // namespace Engine
