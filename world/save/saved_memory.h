#pragma once
#include <cstdint>

// The saved game as byte images laid out as they are stored: the live image
// that game code writes, the mirror holding the last committed state, and the
// player's profile data. Null until start-up allocates them.
constexpr uint32_t kSavedMemorySize = 97280;
constexpr uint32_t kProfileDataSize = 844;

extern uint8_t* g_savedMemoryLive;
extern uint8_t* g_savedMemoryMirror;
extern uint8_t* g_profileData;

// Allocates the two images and the profile data, zeroed, once for the whole
// run; later calls keep what is there. The resets that fill them come with
// the saved games.
void SAVE_InitSavedMemory();
