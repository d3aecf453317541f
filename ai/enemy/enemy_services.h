#pragma once
#include <cstdint>

struct Instance;

// Stamps the animation controller, the state machine and the tactical
// module's event clocks with the current AI time.
void ENEMY_ResetClocks(Instance* instance);
// Records the death in the saved game, so the enemy does not come back, and
// marks the instance removed.
void ENEMY_RemovePermanently(Instance* instance);
// Births an object of a loaded type at the enemy (or at one of its
// segments: negative numbers the segment of a world matrix); not exact: 110
// units higher with the enemy's rotation. Null when the type is not loaded
// or the birth fails.
Instance* ENEMY_SpawnObject(Instance* instance, int32_t objectType, int32_t segment, int32_t value, bool exact);
