// LayerMask: a set of the 32 object layers as a bit mask, plus the table of layer names.
// Layer masks are stored in asset files as one integer field.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/Serialization.h"

namespace Engine {

struct LayerMask {
    static constexpr int LayerCount = 32;
    static constexpr std::uint32_t Everything = 0xFFFFFFFFu;
    static constexpr std::uint32_t Nothing = 0u;
    // Built-in layers.
    static constexpr int Default = 0;
    static constexpr int IgnoreRaycast = 2;
    static constexpr std::uint32_t DefaultRaycastLayers = Everything & ~(1u << IgnoreRaycast);

    std::uint32_t value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(std::uint32_t bits) : value(bits) {}
    constexpr operator std::uint32_t() const { return value; }
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < LayerCount && (value & (1u << layer)) != 0;
    }
    static constexpr LayerMask Of(int layer) {
        return layer >= 0 && layer < LayerCount ? LayerMask(1u << layer) : LayerMask();
    }

    // Layer names ("Default", "TransparentFX", "Ignore Raycast", "Water", "UI" are built in;
    // the game names the others). NameToLayer returns -1 for an unknown name.
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);
    static void SetLayerName(int layer, std::string name);
    // Mask of the named layers; unknown names are skipped.
    static LayerMask GetMask(std::initializer_list<std::string_view> names);

    // Stored as a plain integer field.
    void VisitField(FieldVisitor& v, std::string_view name) {
        auto raw = static_cast<std::int32_t>(value);
        v.Value(name, raw);
        value = static_cast<std::uint32_t>(raw);
    }
};

}  // namespace Engine
