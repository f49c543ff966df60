// DebugOptionContainer: a page of options for the debug console. C++ has no reflection, so a
// container declares its members one call each, in declaration order, with the annotations the
// console reads: the category it sits in, an optional display name (else the member name split
// into words: "SendOnlyStringParameter" -> "Send Only String Parameter"), an optional sort
// priority, and for number fields an increment and a range. The kind follows from the call:
//
//   ReadOnly(member, get, ...)        read-only text         -> a label
//   Integer(member, get, set, ...)    read/write integer     -> a number field (increment, range)
//   Text(member, get, set, ...)       read/write text        -> a text field
//   Action(member, invoke, ...)       public action          -> a button
//
//   container.Action("UpdateAbTest", [] { ... }, CategoryAttribute{"AbTest"},
//                    DisplayNameAttribute{"Update AbTest"}, SortAttribute{6});
//
// A container whose members change while the game runs (the navigation contents) sets a
// refresh function; the console calls it before it reads the members.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/sdk/DebugOptionAttributes.h"
#include "engine/sdk/NotifyPropertyChanged.h"

namespace Engine::Sdk {

enum class OptionKind { Label, IntegerField, TextField, Button };

struct OptionInfo {
    std::string Member;
    std::string Category;
    std::string DisplayName;
    std::optional<int> SortPriority;
    OptionKind Kind = OptionKind::Label;
    double Increment = 1;
    std::optional<NumberRangeAttribute> Range;
    int DeclarationIndex = 0;

    std::function<std::string()> GetText;              // Label, TextField
    std::function<void(const std::string&)> SetText;   // TextField
    std::function<std::int64_t()> GetInteger;         // IntegerField
    std::function<void(std::int64_t)> SetInteger;     // IntegerField
    std::function<void()> Invoke;                     // Button

    // The shown value: the text, or the integer in decimal; empty for a button.
    std::string ValueText() const;
    // Sets an integer field, clamped to its range; ignored for other kinds.
    void SetIntegerValue(std::int64_t value) const;
};

// "PlayerId" -> "Player Id", "ABTestId" -> "AB Test Id", "Level2Data" -> "Level2 Data".
std::string SplitMemberName(const std::string& member);

class DebugOptionContainer {
public:
    explicit DebugOptionContainer(std::string name) : _name(std::move(name)) {}

    const std::string& Name() const { return _name; }

    template <typename... A>
    DebugOptionContainer& ReadOnly(std::string member, std::function<std::string()> get, A&&... attributes) {
        OptionInfo& o = Declare(std::move(member), OptionKind::Label, std::forward<A>(attributes)...);
        o.GetText = std::move(get);
        return *this;
    }
    template <typename... A>
    DebugOptionContainer& Integer(std::string member, std::function<std::int64_t()> get,
                                  std::function<void(std::int64_t)> set, A&&... attributes) {
        OptionInfo& o = Declare(std::move(member), OptionKind::IntegerField, std::forward<A>(attributes)...);
        o.GetInteger = std::move(get);
        o.SetInteger = std::move(set);
        return *this;
    }
    template <typename... A>
    DebugOptionContainer& Text(std::string member, std::function<std::string()> get,
                               std::function<void(const std::string&)> set, A&&... attributes) {
        OptionInfo& o = Declare(std::move(member), OptionKind::TextField, std::forward<A>(attributes)...);
        o.GetText = std::move(get);
        o.SetText = std::move(set);
        return *this;
    }
    template <typename... A>
    DebugOptionContainer& Action(std::string member, std::function<void()> invoke, A&&... attributes) {
        OptionInfo& o = Declare(std::move(member), OptionKind::Button, std::forward<A>(attributes)...);
        o.Invoke = std::move(invoke);
        return *this;
    }

    // The members in declaration order (after the refresh, when there is one).
    const std::vector<OptionInfo>& Options();
    // Forgets every member (a refresh function declares them again).
    void Clear() { _options.clear(); }
    void SetRefresh(std::function<void(DebugOptionContainer&)> refresh) { _refresh = std::move(refresh); }

private:
    template <typename... A>
    OptionInfo& Declare(std::string member, OptionKind kind, A&&... attributes) {
        OptionInfo o;
        o.Member = std::move(member);
        o.Kind = kind;
        o.DeclarationIndex = static_cast<int>(_options.size());
        (Apply(o, std::forward<A>(attributes)), ...);
        if (o.DisplayName.empty()) o.DisplayName = SplitMemberName(o.Member);
        if (o.Category.empty()) o.Category = "Default";
        _options.push_back(std::move(o));
        return _options.back();
    }
    static void Apply(OptionInfo& o, const CategoryAttribute& a) { o.Category = a.Name; }
    static void Apply(OptionInfo& o, const DisplayNameAttribute& a) { o.DisplayName = a.Name; }
    static void Apply(OptionInfo& o, const SortAttribute& a) { o.SortPriority = a.Priority; }
    static void Apply(OptionInfo& o, const IncrementAttribute& a) { o.Increment = a.Step; }
    static void Apply(OptionInfo& o, const NumberRangeAttribute& a) { o.Range = a; }

    std::string _name;
    std::vector<OptionInfo> _options;
    std::function<void(DebugOptionContainer&)> _refresh;
};

}  // namespace Engine::Sdk
