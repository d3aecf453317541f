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
