/*
 * Uploads the current ImGui context's font atlas as an SDL texture, then replays ImGui's draw
 * lists as clipped, indexed triangles. The texture pointer doubles as ImGui's texture id: the
 * constructor stores it in the atlas, and the draw commands hand it back when a frame is rendered.
 * An ImGui context must therefore be current at construction, before any frame that uses the font
 * is built. If the texture cannot be made, rendering does nothing.
 */
#include "engine/sdk/ImGuiSdlRenderer.h"

#include <imgui.h>

#include <cstddef>

#include "engine/platform/Log.h"

namespace Engine::Sdk {

ImGuiSdlRenderer::ImGuiSdlRenderer(SDL_Renderer* renderer) : _renderer(renderer) {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "tumblewick_sdl_geometry";
    // Every command carries its vertex offset, so lists beyond 64k vertices keep 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Builds the atlas if that has not happened yet. The pixels stay owned by the atlas and are
    // only copied from here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // ABGR8888 is R, G, B, A in memory order on little- and big-endian alike once packed as
    // bytes: the atlas' layout.
    _font = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!_font) {
        Log::Error(std::string("Debug console: cannot make the font texture: ") + SDL_GetError());
        return;
    }
    // The pitch is bytes per row: four for each pixel, with no padding.
    SDL_UpdateTexture(_font, nullptr, pixels, w * 4);
    SDL_SetTextureBlendMode(_font, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(_font, SDL_ScaleModeLinear);
    io.Fonts->SetTexID(static_cast<ImTextureID>(_font));
}

ImGuiSdlRenderer::~ImGuiSdlRenderer() {
    // The context may already be gone, or the atlas may hold another texture's id by now; the id
    // is cleared only while it still names this texture, so ImGui does not keep a dangling
    // pointer.
    if (ImGui::GetCurrentContext() && ImGui::GetIO().Fonts->TexID == static_cast<ImTextureID>(_font))
        ImGui::GetIO().Fonts->SetTexID(nullptr);
    if (_font) SDL_DestroyTexture(_font);
}

void ImGuiSdlRenderer::Render(const ImDrawData* data) {
    if (!data || !_font || data->CmdListsCount == 0) return;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(_renderer, &outW, &outH);
    if (outW <= 0 || outH <= 0) return;

    // What the game's painter set, restored at the end.
    SDL_Rect oldViewport;
    SDL_RenderGetViewport(_renderer, &oldViewport);
    // Kept apart from the rectangle because an empty rectangle alone does not tell whether
    // clipping was on; passing null at the end turns it off again.
    const bool hadClip = SDL_RenderIsClipEnabled(_renderer) == SDL_TRUE;
    SDL_Rect oldClip{};
    SDL_RenderGetClipRect(_renderer, &oldClip);
    float oldScaleX = 1, oldScaleY = 1;
    SDL_RenderGetScale(_renderer, &oldScaleX, &oldScaleY);
    SDL_BlendMode oldBlend;
    SDL_GetRenderDrawBlendMode(_renderer, &oldBlend);

    // With scale 1 and the viewport covering the whole output, one unit is one output pixel, so
    // vertex positions can go to SDL unchanged.
    SDL_RenderSetScale(_renderer, 1, 1);
    SDL_RenderSetViewport(_renderer, nullptr);
    // Governs commands without a texture; textured ones blend by their texture's own mode, which
    // the constructor sets for the font.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);

    const ImVec2 origin = data->DisplayPos;
    const ImVec2 scale = data->FramebufferScale;
    // Lists and their commands run back to front. There is no depth test, so this order decides
    // what covers what.
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list->CmdBuffer[c];
            if (cmd.UserCallback) {
                // ImDrawCallback_ResetRenderState asks for our state again; others are the
                // caller's own.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            // Clip rectangle in output pixels; commands entirely outside are skipped.
            float x0 = (cmd.ClipRect.x - origin.x) * scale.x, y0 = (cmd.ClipRect.y - origin.y) * scale.y;
            float x1 = (cmd.ClipRect.z - origin.x) * scale.x, y1 = (cmd.ClipRect.w - origin.y) * scale.y;
            // Trims the rectangle to the output: on an 800-pixel-wide output, x from -10 to 900
            // becomes 0 to 800. One lying wholly outside ends up with no width or height and is
            // skipped below.
            if (x0 < 0) x0 = 0;
            if (y0 < 0) y0 = 0;
            if (x1 > static_cast<float>(outW)) x1 = static_cast<float>(outW);
            if (y1 > static_cast<float>(outH)) y1 = static_cast<float>(outH);
            if (x1 <= x0 || y1 <= y0) continue;
            SDL_Rect clip{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
            SDL_RenderSetClipRect(_renderer, &clip);

            const ImDrawVert* v = vertices + cmd.VtxOffset;
            // Indices count from the command's vertex offset, so the vertices available are those
            // from there to the list's end: 70000 vertices with an offset of 65000 leave 5000.
            const int vertexCount = list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset);
            // ImDrawVert packs its colour as R, G, B, A bytes: the layout of SDL_Color.
            SDL_RenderGeometryRaw(_renderer, static_cast<SDL_Texture*>(cmd.GetTexID()),
                                  &v->pos.x, static_cast<int>(sizeof(ImDrawVert)),
                                  reinterpret_cast<const SDL_Color*>(reinterpret_cast<const unsigned char*>(v) +
                                                                     offsetof(ImDrawVert, col)),
                                  static_cast<int>(sizeof(ImDrawVert)), &v->uv.x, static_cast<int>(sizeof(ImDrawVert)),
                                  vertexCount, indices + cmd.IdxOffset, static_cast<int>(cmd.ElemCount),
                                  static_cast<int>(sizeof(ImDrawIdx)));
        }
    }

    SDL_RenderSetViewport(_renderer, &oldViewport);
    SDL_RenderSetClipRect(_renderer, hadClip ? &oldClip : nullptr);
    SDL_RenderSetScale(_renderer, oldScaleX, oldScaleY);
    SDL_SetRenderDrawBlendMode(_renderer, oldBlend);
}

}  // namespace Engine::Sdk
