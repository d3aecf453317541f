#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CharacterProxy;
struct UnitPhysicsLink;

// The physics world's side of the stream units.

// The physics links of a loaded unit's geometry groups, in the row of its
// slot; removed again when the unit is dumped.
void PHYS_AddUnitLinks(int32_t slot, UnitPhysicsLink* const* links, int32_t count);
void PHYS_RemoveUnitLinks(int32_t slot);
// The links the slot's row holds.
int32_t PHYS_GetUnitLinkCount(int32_t slot);
// Moves the world's contents when the world origin moves.
void PHYS_ShiftWorld(const Vector& offset);
// Keeps an instance's character proxy with the instance when it is moved.
void PHYS_SetCharacterProxyBase(CharacterProxy* proxy, const Vector& point);
void PHYS_SyncCharacterProxy(CharacterProxy* proxy);
