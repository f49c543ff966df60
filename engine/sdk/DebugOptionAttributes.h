// The annotations a debug option container's member is declared with: the category it sits in,
// its display name, its sort priority, and for a number field the step of one press and its range.
#pragma once

#include <string>

namespace Engine::Sdk {

struct CategoryAttribute {
    std::string Name;
};
struct DisplayNameAttribute {
    std::string Name;
};
struct SortAttribute {
    int Priority = 0;  // lower first; members without one sort as 0
};
struct IncrementAttribute {
    double Step = 1;  // what one press of a number field's -/+ adds
};
struct NumberRangeAttribute {
    double Min = 0;
    double Max = 0;
};

}  // namespace Engine::Sdk
