#pragma once

#include <cstdint>

#include "core/math/vector.h"
#include "world/markers/marker_format.h"

struct Instance;
struct StreamUnit;
struct StreamUnitData;

// The attack waves of the loaded units: finding them, their state as level
// code and the AI read it, the messages their members get, the filter, the
// signal chains, and the zones, posts and routes the AI follows. The waves'
// per-frame update and End, Recall, Release and Hold are in
// attack_wave_update.h.

// Finding waves; null or -1 when the unit has none of that id or index.
int32_t ATTACKWAVE_IndexOf(const StreamUnitData* data, int32_t id);
AttackWave* ATTACKWAVE_Find(const StreamUnitData* data, int32_t id);
AttackWave* ATTACKWAVE_At(const StreamUnitData* data, int32_t index);
WaveDefinition* ATTACKWAVE_DefinitionAt(const StreamUnitData* data, int32_t index);
// The wave of level code: a missing one is fatal.
AttackWave* ATTACKWAVE_Require(const StreamUnitData* data, int32_t id);

// Active while state bits 5 to 7 are clear.
inline bool ATTACKWAVE_IsActive(const AttackWave* wave) {
    return (wave->state & kWaveInactiveBits) == 0;
}
// Member slots holding a live member, and pending spawns.
int32_t ATTACKWAVE_CountLive(const AttackWave* wave);
int32_t ATTACKWAVE_CountPending(const AttackWave* wave);
inline bool ATTACKWAVE_IsPendingSlot(int32_t member) {
    return member < 0 && member != kWaveSlotFree;
}

// Level code's questions and requests (unit data and wave id; a missing
// wave is fatal).
void ATTACKWAVE_Reset(const StreamUnitData* data, int32_t id);
bool ATTACKWAVE_IsExhausted(const StreamUnitData* data, int32_t id);
bool ATTACKWAVE_IsDefeated(const StreamUnitData* data, int32_t id);
bool ATTACKWAVE_IsRunning(const StreamUnitData* data, int32_t id);
bool ATTACKWAVE_EndedThisFrame(const StreamUnitData* data, int32_t id);
int32_t ATTACKWAVE_GetSpawnedCount(const StreamUnitData* data, int32_t id);
int32_t ATTACKWAVE_GetKilledCount(const StreamUnitData* data, int32_t id);

// Posts to every live member; with remember the pair is kept for members to
// come (a kept code takes the new data; at most six pairs).
void ATTACKWAVE_PostToMembers(AttackWave* wave, uint32_t code, uint32_t payload, int32_t remember);
// The same by id; 0 when the wave is missing.
int32_t ATTACKWAVE_PostById(const StreamUnitData* data, int32_t id, uint32_t code, uint32_t payload,
                            int32_t remember);
void ATTACKWAVE_ReplayMessages(const AttackWave* wave, Instance* member);
void ATTACKWAVE_ForgetMessages(const StreamUnitData* data, int32_t id);
bool ATTACKWAVE_AnyMemberAnswers(const StreamUnitData* data, int32_t id, uint32_t query);

// The filter value (saved-game header offset 560): a wave with filter values
// is excluded unless one of them is the filter value.
void ATTACKWAVE_SetFilterValue(int32_t value);
int32_t ATTACKWAVE_GetFilterValue();
void ATTACKWAVE_ApplyFilter(const MarkerTableHead* table);

// A unit that has loaded: the filter, then its waves onto the chains of the
// signals their definitions name (each chain runs in reverse table order).
void ATTACKWAVE_LinkUnit(StreamUnit* slot);
// The next wave of a signal's release, hold or recall chain.
AttackWave* ATTACKWAVE_NextInChain(const AttackWave* wave, int32_t chain);
// Moves the zones, posts and routes of the unit's waves with the unit.
void ATTACKWAVE_MoveUnit(StreamUnit* slot, const Vector& offset);
// The member slot of the instance in wave `index` of its home unit becomes
// free; answers the wave.
AttackWave* ATTACKWAVE_ReleaseMember(const Instance* instance, int32_t index);

// Zones, posts and routes from level code's records of 32-bit words; every
// position is a marker's. Nothing is added when a marker, the unit or the
// wave is missing, or the list is full.
void ATTACKWAVE_AddCircleZone(int32_t waveId, int32_t unitId, const int32_t* record);
void ATTACKWAVE_AddBoxZone(const int32_t* record);
void ATTACKWAVE_SetPlaneZone(int32_t waveId, int32_t unitId, const int32_t* record);
void ATTACKWAVE_ClearZones(int32_t waveId, int32_t unitId);
void ATTACKWAVE_AddPost(int32_t waveId, int32_t unitId, const int32_t* record);
void ATTACKWAVE_ClearPosts(int32_t waveId, int32_t unitId);
void ATTACKWAVE_AddRoute(int32_t waveId, int32_t unitId, const int32_t* record);
void ATTACKWAVE_ClearRoutes(int32_t waveId, int32_t unitId);
void ATTACKWAVE_SetRouteValue(int32_t waveId, int32_t unitId, int32_t value);

// The AI's readers, by wave index and unit id; false or 0 when the wave or
// the entry is missing.
int32_t ATTACKWAVE_GetPostCount(int32_t index, int32_t unitId);
int32_t ATTACKWAVE_GetPostA(int32_t index, int32_t unitId, int32_t post);
int32_t ATTACKWAVE_GetPostB(int32_t index, int32_t unitId, int32_t post);
int32_t MARKER_GetWaveMember(int32_t index, int32_t unitId, int32_t post);  // value C of the post
bool ATTACKWAVE_GetPostPosition(Vector* out, int32_t index, int32_t unitId, int32_t post);
int32_t MARKER_GetWaveValue(int32_t index, int32_t unitId);  // the route count
int32_t ATTACKWAVE_GetRouteValue(int32_t index, int32_t unitId);
bool ATTACKWAVE_GetRoute(int32_t index, int32_t unitId, int32_t route, Vector* first, Vector* second,
                         int32_t* hasSecond, int32_t* a, int32_t* b, int32_t* c);
// The marker ids of spawn type `type` of the wave's definition, and their
// count; null when there is no such type.
const uint16_t* ATTACKWAVE_GetSpawnMarkers(int32_t index, int32_t unitId, int32_t type, int32_t* count);
