// ImGuiSdlRenderer: draws Dear ImGui's draw lists with SDL_RenderGeometryRaw on an SDL renderer
// (the debug console's render back end). It owns the font atlas texture, made from the current
// ImGui context's atlas when constructed; one renderer per SDL renderer and context.
//
// Render() leaves the SDL renderer's viewport, clip rectangle, scale and draw blend mode as it
// found them, so the game's painter can go on drawing after it.
#pragma once

#include <SDL2/SDL.h>

struct ImDrawData;

namespace Engine::Sdk {

class ImGuiSdlRenderer {
public:
    explicit ImGuiSdlRenderer(SDL_Renderer* renderer);
    ~ImGuiSdlRenderer();
    ImGuiSdlRenderer(const ImGuiSdlRenderer&) = delete;
    ImGuiSdlRenderer& operator=(const ImGuiSdlRenderer&) = delete;

    SDL_Renderer* Renderer() const { return _renderer; }
    // False when the font texture could not be made (nothing is drawn then).
    bool Ready() const { return _font != nullptr; }
    // Draws one frame's draw data in output pixels (display position = top-left of the output).
    void Render(const ImDrawData* data);
    // The SDL renderer is gone and took the texture with it: forget it without destroying it.
    void Abandon() { _font = nullptr; }

private:
    SDL_Renderer* _renderer;
    SDL_Texture* _font = nullptr;
};

}  // namespace Engine::Sdk
