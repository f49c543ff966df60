// UTC time as the navigation framework reads it: the calendar time when first asked, moved on by
// the frame loop's clock. Under a test's manual clock it advances exactly with that clock.
#pragma once

#include "foundation/DateTimeExtensions.h"

namespace ZorbetNavigation {

class NavigationClock {
public:
    static ZorbetUtils::DateTime UtcNow();
};

}  // namespace ZorbetNavigation
