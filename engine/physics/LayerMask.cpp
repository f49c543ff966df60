/*
 * Keeps one process-wide table of layer names and turns names into layer numbers and masks. The
 * table is filled with the built-in names on first use.
 */
#include "engine/physics/LayerMask.h"

#include <array>

namespace Engine {

namespace {
std::array<std::string, LayerMask::LayerCount>& Names() {
    static std::array<std::string, LayerMask::LayerCount> names = [] {
        std::array<std::string, LayerMask::LayerCount> n{};
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    auto& names = Names();
    for (int i = 0; i < LayerCount; ++i)
        if (names[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= LayerCount) return {};
    return Names()[static_cast<std::size_t>(layer)];
}

// Duplicates are not refused; NameToLayer then finds the lowest layer of that name.
void LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= LayerCount) return;
    Names()[static_cast<std::size_t>(layer)] = std::move(name);
}

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    LayerMask mask;
    for (auto n : names) {
        int layer = NameToLayer(n);
        // Layer n sets bit n: "Default" and "Water" are layers 0 and 4, which gives 1 | 16 = 17.
        if (layer >= 0) mask.value |= 1u << layer;
    }
    return mask;
}

}  // namespace Engine
