#pragma once
#include <cstdint>

struct Instance;
struct PlayerData;
class SectionBounds;

// The player's interaction contacts and the surface she stands on. The
// contact scan itself still finds nothing: the shell calls it where the
// interaction input arrives.
void PLAYER_ScanContacts(Instance* player, PlayerData* data, int32_t mode);
void PLAYER_RefreshInteractionInstance();
// Keeps only the prompt bits other code owns (0x100, 0x200) and clears the
// per-frame situation flags.
void PLAYER_ClearInteractionFlags();
// The mask of valid reach slots holding the instance; 0 for none or null.
uint32_t PLAYER_FindContactsWithInstance(const Instance* instance);
// OR bits into her event flags and her second event word.
void PLAYER_SetFlags(uint32_t bits);
void PLAYER_SetFlags2(uint32_t bits);

// What her footsteps and hands sound on at the segment, kept in her data:
// the ground face's kind; in water, 9 for water of kind 9, 3 or 2 by depth
// where either kind is 10, else 2; while she holds a markup target of
// surface kinds, the kind under the hold point for her hands and the kind
// ahead of it for the rest. The first argument (the asking section) is not
// read.
uint8_t PLAYER_GetSurfaceKind(const void* section, int32_t segment);

// Her object's contact box (its corners and the raise and step height read
// with it) as it loads: finite, lowest corner not above the highest.
void PLAYER_CheckContactBox(const SectionBounds& bounds, const uint8_t* tuning);
