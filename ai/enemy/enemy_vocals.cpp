#include "ai/enemy/enemy_vocals.h"

void ENEMY_PlayVocalA(Instance*) {}
void ENEMY_PlayVocalB(Instance*) {}
void ENEMY_PlayVocalC(Instance*) {}
