#include "world/save/saved_memory.h"

uint8_t* g_savedMemoryLive;
uint8_t* g_savedMemoryMirror;
uint8_t* g_profileData;
