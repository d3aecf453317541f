#pragma once
#include <cstdint>

struct Instance;

// The stick read for the player each frame: its deflection fed to the
// machine's stick processor and written to her data. The steering by her
// control mode comes with the control modes; until then the mode is only
// stored.

// 0x10000000 while the stick is deflected, else 0.
uint32_t PLAYER_ProcessStickByMode(Instance* player);
void PLAYER_SetControlMode(int32_t mode);

// The limit at which a timed turn of control mode 10 ends.
extern float g_playerTurnEndLimit;
void PLAYER_SetTurnEndLimit(float value);
