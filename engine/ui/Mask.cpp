/*
 * Registers Mask as a component; its one field is serialized inline in the header.
 */
#include "engine/ui/Mask.h"

#include "engine/assets/ComponentRegistry.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::Mask);

}  // namespace Engine
