#pragma once
#include <cstdint>

struct Instance;
struct PlayerData;

// The player's interaction contacts, as the shell calls them until they
// exist: no contact is found, nothing is flagged.
void PLAYER_ScanContacts(Instance* player, PlayerData* data, int32_t mode);
void PLAYER_UpdateInteractionFlags();
void PLAYER_RefreshInteractionInstance();
void PLAYER_ClearInteractionFlags();
// The mask of valid reach slots holding the instance.
uint32_t PLAYER_FindContactsWithInstance(const Instance* instance);
// ORs bits into her event flags.
void PLAYER_SetFlags(uint32_t bits);
