// Mask: clips everything below its object to its rectangle (drawing and pointer hits alike).
// The graphic on the mask's own object is drawn unless showMaskGraphic is off; it still
// catches the pointer either way.
#pragma once

#include "engine/core/Component.h"

namespace Engine {

class Mask final : public Component {
public:
    std::string TypeName() const override { return "Mask"; }
    void Serialize(FieldVisitor& v) override { v.Field("showMaskGraphic", _showMaskGraphic); }

    bool ShowMaskGraphic() const { return _showMaskGraphic; }
    void SetShowMaskGraphic(bool s) { _showMaskGraphic = s; }

private:
    bool _showMaskGraphic = true;
};

}  // namespace Engine
