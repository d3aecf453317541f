#pragma once

// The player core: the state of the player character that outlives her
// instance.

// Clears the word of the player core that a new game resets.
void PLAYER_ClearCoreWord();
