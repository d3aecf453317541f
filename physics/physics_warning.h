#pragma once
#include <cstdint>

// Every warning of the physics engine: the text of the last one (cut to 511
// characters) and a counter that a new warning sets to 1 and the game's
// per-frame step ages. The text also goes to the debug output, except that a
// warning equal to the current one is not printed again while the counter
// runs, so a shortage met every step is seen once.
constexpr int32_t kPhysicsWarningSize = 512;
extern char g_physicsWarningText[kPhysicsWarningSize];
extern int32_t g_physicsWarningCounter;

void PHYS_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
