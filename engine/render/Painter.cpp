#include "engine/render/Painter.h"

namespace Engine {

namespace {
Painter* g_current = nullptr;
}

Painter* Painter::Current() { return g_current; }
void Painter::SetCurrent(Painter* painter) { g_current = painter; }

}  // namespace Engine
