#pragma once
#include <cstdint>

struct Instance;

// What level code asks of the player and tells her, and the large enemy
// whose companion part it moves.

// A bit (mask) of the player record's first and second state words.
bool EVENT_IsPlayerFlagSet(int32_t bit);
bool EVENT_IsPlayerFlag2Set(int32_t bit);
// True once for a mark point the player set within radius of the instance:
// the mark is then cleared.
bool EVENT_TouchPlayerMarkPoint(int32_t radius, Instance* instance);
// The player lies more than 10 units ahead of the instance along the heading
// (degrees).
bool EVENT_IsPlayerAhead(Instance* instance, int32_t headingDegrees);
// The player's base state, and the state pushed on it.
int32_t EVENT_GetPlayerStateId();
bool EVENT_IsPlayerPushedType16();
bool EVENT_IsPlayerState53();
// Asks the player for pushed global state 2 when she has a target or holds
// an object that can be targeted.
void EVENT_RequestPlayerGlobalState2();
void EVENT_PostPlayerRestoreState();
void EVENT_ReleaseWeaponTarget();
void EVENT_SetPlayerByte(int32_t value);

// Two enemies with type-10 data keep each other; false otherwise.
bool EVENT_PairEnemies(Instance* a, Instance* b);
// The companion part of the enemy's type-10 data moved (its body first), and
// its position truncated.
void EVENT_MoveEnemyPart(Instance* enemy, int32_t x, int32_t y, int32_t z);
void EVENT_GetEnemyPartPosition(Instance* enemy, int32_t* x, int32_t* y, int32_t* z);

// The part moved between two points by the share value / maximum: x and y
// ease in towards the end, z rises only past a quarter.
struct EnemyBlendRecord {
    int32_t value, maximum;
    int32_t x0, y0, z0;
    int32_t x1, y1, z1;
};
static_assert(sizeof(EnemyBlendRecord) == 32);
void EVENT_BlendEnemyPart(Instance* enemy, const EnemyBlendRecord* record);
