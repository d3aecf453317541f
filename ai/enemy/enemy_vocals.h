#pragma once

struct Instance;

// Chance-driven vocals the behaviour nodes play when newly entered.
void ENEMY_PlayVocalA(Instance* instance);
void ENEMY_PlayVocalB(Instance* instance);
void ENEMY_PlayVocalC(Instance* instance);
