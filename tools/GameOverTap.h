// Helpers of the autoplay bot and the solver for the game-over panel (kept apart from the rope
// headers, whose Models namespace would shadow the screens' one).
#pragma once

namespace Tools::GameOver {
// True while the game-over panel is the active, visible panel.
bool IsOpen();
// True while the panel is open and its claim button can be pressed.
bool ClaimReady();
// Taps the panel's claim button through scripted pointer input, as a player's finger would;
// false (and nothing queued) unless ClaimReady().
bool Claim();
}  // namespace Tools::GameOver
