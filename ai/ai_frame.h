#pragma once

// Initialises the AI systems once (engine start); sets both AI clocks to
// 1000 s (end of play).
void AI_Init();
void AI_ResetClocks();

// The enemy AI's passes in the frame: its frame start before the instances,
// the queue that runs after them, and after the physics step the remaining
// queues and the AI clocks.
void AI_BeginFrame();
void AI_RunPostInstanceQueue();
void AI_EndFrame();
