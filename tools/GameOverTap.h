// Helpers of the autoplay bot for the game-over panel (kept apart from the rope headers, whose
// Models namespace would shadow the screens' one).
#pragma once

namespace Tools::GameOver {
// True while the game-over panel is the active, visible panel.
bool IsOpen();
// Taps the panel's claim button through scripted pointer input (or calls its claim handler when
// the button has no rect); false when no panel is open.
bool Claim();
}  // namespace Tools::GameOver
