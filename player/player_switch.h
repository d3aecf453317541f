#pragma once
#include <cstdint>

// Replacing the player's object (another costume) in the middle of play, as
// level code and the debug menu ask for it.

// The object after `current` in the general data's player-object list,
// wrapping to the first (also when `current` is not listed); 0 without a
// list.
int32_t PLAYER_NextCostume(int32_t current);

// Requests an object and waits, the platform tick running, until the file
// system has nothing pending; the tracker's entry, or null when the object
// did not load.
struct ObjectTrackerEntry;
ObjectTrackerEntry* PLAYER_RequestObjectAndWait(int32_t id);

// The old player and its children go and a new player of object `id` is
// born where it stood, in its unit and facing its way; the camera follows
// it and the tracker's player character becomes `id`. When the current unit
// is in the hub the game state is snapshotted first with `hubSnapshotArg`.
// The new object is loaded, and its birth known to succeed, before the old
// player goes: otherwise the old player stays, with a warning, so that the
// game is never left without a player; false then (and without a player).
bool PLAYER_ReplaceObject(int32_t id, int32_t hubSnapshotArg);

// The debug menu's "Switch Player Character": the tracker's requested
// character when one is set (the request is then cleared), else the next
// costume after the current player's object.
void PLAYER_DebugSwitchCharacter();
