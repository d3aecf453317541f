#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"

struct Instance;

// The enemy's animation controller at its least: its flags and clock; it
// plays nothing yet.
constexpr uint32_t kAnimNoRagdoll = 0x40;

struct EnemyAnimController {
    uint32_t flags = 0;
    AiClock clock{};

    void Update(Instance*) {}
    void ResetClock() { clock = AI_Clock; }
};

// The controller's work beyond its clock (sections, segment controllers,
// the death ragdoll) comes with the enemy's body code; these are the calls
// creation and teardown make, doing nothing until then.
bool ENEMY_InstallAnimControllers(Instance* instance);
void ENEMY_ReleaseAnimSections(Instance* instance);
void ENEMY_CancelAnimBlends(Instance* instance);
// Ends the death ragdoll, if any; final at teardown.
void ENEMY_Deactivate(EnemyAnimController* controller, Instance* instance, bool final);
