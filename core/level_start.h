#pragma once
#include <cstdint>

// One frame of the loading presentation, run by every loading wait; answers
// the platform tick's answer (0: the application must quit), which the
// waits stop on.
uint8_t GAMELOOP_LoadingTick();
