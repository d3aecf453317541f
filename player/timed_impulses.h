#pragma once

// The timed instance pushes of the player's machine: cleared when the
// machine is made, advanced once per step. Until pushes can be added there
// is nothing to advance.
void PLAYER_ClearTimedImpulses();
void PLAYER_UpdateTimedImpulses();
