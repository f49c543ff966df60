#include "engine/ui/RichText.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace Engine {

namespace {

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

struct State {
    int bold = 0;
    std::vector<Color> colors;
    std::vector<std::pair<float, float>> sizes;  // (scale, absolute)
    std::vector<int> links;
};

}  // namespace

std::string RichText::PlainText() const {
    std::string out;
    for (auto& r : runs) out += r.text;
    return out;
}

RichText ParseRichText(const std::string& text, bool baseBold, bool enabled) {
    RichText out;
    if (!enabled) {
        if (!text.empty()) out.runs.push_back({text, baseBold});
        return out;
    }
    State st;
    std::string pending;
    auto current = [&]() {
        TextRun r;
        r.bold = baseBold || st.bold > 0;
        if (!st.colors.empty()) {
            r.hasColor = true;
            r.color = st.colors.back();
        }
        if (!st.sizes.empty()) {
            r.sizeScale = st.sizes.back().first;
            r.size = st.sizes.back().second;
        }
        r.link = st.links.empty() ? -1 : st.links.back();
        return r;
    };
    auto flush = [&]() {
        if (pending.empty()) return;
        TextRun r = current();
        r.text = std::move(pending);
        pending.clear();
        if (r.link >= 0) out.links[std::size_t(r.link)].text += r.text;
        if (!out.runs.empty()) {
            TextRun& last = out.runs.back();
            TextRun probe = last;
            probe.text = r.text;
            if (probe == r) {
                last.text += r.text;
                return;
            }
        }
        out.runs.push_back(std::move(r));
    };
    // Applies a tag; false when it is not one we understand.
    auto apply = [&](std::string_view tag) -> bool {
        std::string_view name = tag, value;
        bool closing = !tag.empty() && tag.front() == '/';
        if (closing) name = tag.substr(1);
        auto eq = name.find('=');
        if (eq != std::string_view::npos) {
            value = Unquote(name.substr(eq + 1));
            name = name.substr(0, eq);
        }
        if (closing && eq != std::string_view::npos) return false;
        if (name == "b" && value.empty()) {
            if (closing) {
                if (st.bold == 0) return false;
                flush();
                --st.bold;
            } else {
                flush();
                ++st.bold;
            }
            return true;
        }
        if (name == "i" && value.empty()) return true;
        if (name == "color") {
            if (closing) {
                if (st.colors.empty()) return false;
                flush();
                st.colors.pop_back();
                return true;
            }
            Color c;
            std::string v(value);
            if (!(v.size() > 1 && v[0] == '#' && Color::FromHex(v.c_str(), c)) && !NamedColor(value, c)) return false;
            flush();
            st.colors.push_back(c);
            return true;
        }
        if (name == "size") {
            if (closing) {
                if (st.sizes.empty()) return false;
                flush();
                st.sizes.pop_back();
                return true;
            }
            if (value.empty()) return false;
            std::string v(value);
            bool percent = v.back() == '%';
            if (percent) v.pop_back();
            char* end = nullptr;
            float n = std::strtof(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || n <= 0) return false;
            flush();
            st.sizes.push_back(percent ? std::pair{n / 100.0f, 0.0f} : std::pair{1.0f, n});
            return true;
        }
        if (name == "link") {
            if (closing) {
                if (st.links.empty()) return false;
                flush();
                st.links.pop_back();
                return true;
            }
            flush();
            out.links.push_back({std::string(value), {}});
            st.links.push_back(int(out.links.size()) - 1);
            return true;
        }
        return false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            auto close = text.find('>', i + 1);
            auto nextOpen = text.find('<', i + 1);
            if (close != std::string::npos && (nextOpen == std::string::npos || nextOpen > close)) {
                std::string_view tag(text.data() + i + 1, close - i - 1);
                if (apply(tag)) {
                    i = close + 1;
                    continue;
                }
            }
        }
        pending += text[i];
        ++i;
    }
    flush();
    return out;
}

}  // namespace Engine
