#pragma once
#include <cstdint>

struct Instance;
struct MarkupLink;
struct PlayerData;

// The player's markup slots and target notices, as the shell calls them
// until they exist: nothing is near, notices are noted.

// Once a frame: the markup and water volumes near the player.
void PLAYER_UpdateMarkupProximity();
// The water volume the proximity search found, or null.
Instance* PLAYER_GetProximityWater();
// A target notice (0x200001).
void PLAYER_HandleTargetNotice(const void* record, PlayerData* data);

// Hands the markup target she holds a weight (message 0x10002a).
void PLAYER_ApplyWeightToMarkupTarget(float weight);

// The rungs of a climbable link: its height from bottom to top over the
// climb step of her tuning, truncated (0 without a step).
int32_t PLAYER_CountVerticalSteps(const MarkupLink* link);

// An object's aim point: the point it answers to query 215 with the mode as
// the query's data word (for a mode of 0 or more), else its position plus
// its query 211 offset (when it answers one); zero for no instance.
// Answers out.
struct Vector;
const Vector* PLAYER_GetObjectTargetPoint(Vector* out, Instance* instance, int32_t mode);

// The markup the ground states let go of on entry, and what lies under her:
// no markup is held or found until the markup slots exist.
struct PlayerObject;
void PLAYER_ReleaseMarkupTarget(int32_t stateIndex);
void PLAYER_ReleasePathMarkup();
int32_t PLAYER_GetGroundMarkupKind(PlayerObject* owner);
