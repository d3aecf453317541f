#pragma once

struct Instance;
struct PlayerData;

// The player record of each player object: made when a player instance
// initialises (the record the rest of the game reads becomes hers) and
// freed at its de-init, when the game's record is forgotten if it was hers.
PlayerData* PLAYER_CreateRecord(const Instance* instance);
void PLAYER_FreeRecord(const Instance* instance);
