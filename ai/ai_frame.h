#pragma once

#include "ai/jobs/ai_clock.h"

// Initialises the AI systems once (engine start). AI_ResetClocks (level
// start) sets both AI clocks to their start.
void AI_Init();

// The enemy AI's passes in the frame: its frame start before the instances,
// the queue that runs after them, and after the physics step the remaining
// queues and the AI clocks.
void AI_BeginFrame();
void AI_RunPostInstanceQueue();
void AI_EndFrame();
