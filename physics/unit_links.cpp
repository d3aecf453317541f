#include "physics/unit_links.h"

#include "core/trace/call_record.h"

namespace {

constexpr int32_t kRows = 10;
int32_t s_linkCounts[kRows];

}  // namespace

// Until the physics world exists a row only counts its links.
void PHYS_AddUnitLinks(int32_t slot, UnitPhysicsLink* const*, int32_t count) {
    if (slot >= 0 && slot < kRows) s_linkCounts[slot] = count;
}

void PHYS_RemoveUnitLinks(int32_t slot) {
    if (slot >= 0 && slot < kRows) s_linkCounts[slot] = 0;
}

int32_t PHYS_GetUnitLinkCount(int32_t slot) {
    return slot >= 0 && slot < kRows ? s_linkCounts[slot] : 0;
}

void PHYS_ShiftWorld(const Vector&) {}

void PHYS_SetCharacterProxyBase(CharacterProxy*, const Vector&) {
    TRACE_NoteCall("PHYS_SetCharacterProxyBase");
}

void PHYS_SyncCharacterProxy(CharacterProxy*) {}
