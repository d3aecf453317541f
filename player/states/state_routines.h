#pragma once
#include <cstdint>

struct Instance;

// Routines the player's states share, as far as the shell and the systems
// around her ask for them before the states exist.

// The instance she holds, while it is not dead, not light-weight and not
// standing for another; otherwise the hold is forgotten and null returned.
Instance* PLAYER_GetGrabbedObject();
// Whether the held object can be targeted; until her targets exist, what
// g_playerGrabbedTargetable says (tests set it).
extern bool g_playerGrabbedTargetable;
bool PLAYER_IsGrabbedObjectTargetable(const Instance* object);
// The test of the pole hang's animation graph: false until the pole states
// exist.
bool PLAYER_TestAnimCondition55();
// The weight the trail takes for a vocal counter (the tuning's curve); 0
// without a curve.
float PLAYER_GetTuningCurveValue(float counter);
// A knock-back from her current attack to the target; nothing without an
// attack record.
void PLAYER_PushAttackTarget(Instance* target, Instance* attacker, float heading, int32_t flag);
// A uniform random number in [0, 1) from the player's random stream (23
// bits of the shared additive generator).
float PLAYER_RandomUnit();
// A random integer from low to high (both included); low when high is below
// it.
int32_t PLAYER_RandomRange(int32_t low, int32_t high);
