#pragma once
#include <cstdint>

struct Instance;

// The player's states never read the controller: once a frame her input
// actions become messages in her input-action queue, and her countdown
// timers turn elapsed time into messages.

// While 0 her input is ignored (level code switches it; 1 at start).
extern uint8_t g_playerInputEnabled;
// Level code's word that keeps bit 27 of her mask clear while non-zero.
extern int32_t g_playerMaskOverride;

constexpr int32_t kPlayerFirstAction = 1;
constexpr int32_t kPlayerLastAction = 235;

// For every action, while input is enabled: a tap (0x2) queues n; then a
// press (0x10) queues 0x80000000 | n, or else a release (0x20) queues
// 0x20000000 | n. A press and a release in one update give only the press.
void PLAYER_QueueInputActions();
// The countdown timers of her data, by the frame time.
void PLAYER_UpdateTimers(Instance* player);
void PLAYER_SetStateTimer(float frames);
// The state timer stops, and every expiry it posted (0x100015) leaves both
// message queues.
void PLAYER_CancelStateTimer();
// A random vocal sound of her tuning when the counter reaches the minimum
// of its parameter set (the second with `alternate`) and the cooldown has
// run out; never the same sound twice in a row.
void PLAYER_PlayRandomVocal(int32_t counter, bool alternate);
// Bit 27 of her mask word: clear while game variable 46 is positive or the
// override word is set, else set.
void PLAYER_UpdateMaskBit27();

// Input action n is held (bit 0x4 of its state) while her input is enabled.
bool PLAYER_IsActionDown(int32_t action);
