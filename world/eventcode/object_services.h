#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;
struct ModelEntry;
struct ObjectData;
struct StreamUnitData;

// Level code's work on the world's objects: it births objects, attaches
// instances to others found by intro id, sends them messages and queries,
// switches their filter and animation-layer bits, reads model entries, and
// moves them. Lookups by intro id or name that miss answer 0 or null and
// change nothing.

// The births' requests as level code lays them out.
struct BirthOffsetRequest {
    Ptr32<const char> name;
    int32_t ignored;
    int32_t dx, dy, dz;
};
static_assert(sizeof(BirthOffsetRequest) == 20);
struct BirthNearRequest {
    Ptr32<const char> name;
    int32_t point;  // an attachment point of the instance
    int32_t dx, dy;
};
static_assert(sizeof(BirthNearRequest) == 16);

// The common core: the named object, when loaded, born at the position in
// the unit, turned to the heading of the direction, with the birth record
// (null for none); outIntroId (when given) takes the new instance's intro id,
// 0 when nothing was born.
Instance* EVENT_BirthObjectAt(const char* name, int32_t unitId, const Vector& position, const Vector& direction,
                              void* birthRecord, int32_t* outIntroId);
// Above the instance by dz, in its unit.
void EVENT_BirthObjectAtOffset(Instance* instance, const BirthOffsetRequest* request, int32_t* outIntroId);
// At the instance's attachment point, in its unit, with a default enemy
// birth record; the instance adopts the new enemy.
Instance* EVENT_BirthObjectNear(Instance* instance, const BirthNearRequest* request, int32_t* outIntroId);
// At the marker, turned as it is, with a default enemy birth record; null
// when the marker is missing.
Instance* EVENT_BirthObjectAtMarker(const char* name, int32_t markerId, int32_t unitId, int32_t* outIntroId);
// The marker's world position; a missing marker gives zero and false.
bool EVENT_GetMarkerPosition(Vector* out, int32_t markerId, int32_t unitId);

// Attaches the child (a full or light-weight instance) to the instance born
// from the intro: at attachment point -point for a negative point, else at
// segment point. 1, or 0 without the parent.
int32_t EVENT_AttachToIntroInstance(Instance* child, int32_t parentIntroId, int32_t point);
// At a new point that keeps the child where it is; 0 without the parent or
// when either has no matrices.
int32_t EVENT_AttachKeepPlacement(Instance* child, int32_t parentIntroId, int32_t segment);
// The intro's live instance exists and its removal will be recorded.
bool EVENT_IsIntroRemovalRecorded(int32_t introId);

// Level code's messages, each passed on only as the message catalogue's
// guard allows for its receiver (world/messages/message_guard.h): to one
// instance, to every active instance but the sender whose kind meets the
// mask, and to every active character (the heroine and the enemies).
uint64_t EVENT_PostMessage(Instance* instance, int32_t code, int32_t payload);
void EVENT_BroadcastMessage(Instance* sender, int32_t kindMask, int32_t code, int32_t payload);
void EVENT_PostToPlayerObjects(int32_t code, int32_t payload);
// 0x800046 and 0x800048 with {sender, a, b} to the intro's instance; 1, or 0
// without it.
int32_t EVENT_PostToIntroA(Instance* sender, int32_t a, int32_t targetIntroId, int32_t b);
int32_t EVENT_PostToIntroB(Instance* sender, int32_t a, int32_t targetIntroId, int32_t b);
// 0x1000017 to the instance, or to the members of the unit's attack wave
// (remembered for members spawned later).
int32_t EVENT_PostHit(Instance* instance, int32_t payload);
int32_t EVENT_PostWaveHit(StreamUnitData* unit, int32_t waveId, int32_t payload);
// The query's data word through the guard, by the query's row.
uint64_t EVENT_QueryWithData(Instance* instance, int32_t code, int32_t data);
// A hit of amount and kind from the player to herself.
void EVENT_DamagePlayer(int32_t amount, int32_t kind);

// Bit (numbered from 1) of the filter mask: value 0 sets it, anything else
// clears it in the first mask and the second.
void EVENT_SetFilterBits(Instance* instance, int32_t bit, int32_t value);
void EVENT_ClearAnimLayerFlags(Instance* instance, int32_t layer, int32_t mask);
void EVENT_SetAnimLayerFlags(Instance* instance, int32_t layer, int32_t mask);
// For a player object its query 334 answers; otherwise the layer's mark.
bool EVENT_IsAnimLayerUnmarked(Instance* instance, int32_t layer);

// The layer questions and the mark, for full and light-weight instances:
// the layer's mode (0 held, 1 playing, 2 playing to its end), the last whole
// frame count of its animation; 0 without the layer.
int32_t EVENT_GetAnimLayerMode(Instance* instance, int32_t layer);
int32_t EVENT_GetAnimFrameCount(Instance* instance, int32_t layer);
void EVENT_ClearAnimLayerBit(Instance* instance, int32_t layer);

// Fades of full instances: the one level code asked for in `fadeTargetRaw`
// and `fadeFrames` starts, or the fade is set at once.
void EVENT_StartInstanceFade(Instance* instance);
void EVENT_SetInstanceFadeNow(Instance* instance, float value);

// The entry of the object's first model with that id, or null.
ModelEntry* EVENT_FindModelEntry(ObjectData* object, int32_t id);
// Its value, truncated.
int32_t EVENT_GetModelEntryValue(const ModelEntry* entry);

// The instance's body (when it has one) and then the instance moved.
void EVENT_PlaceInstance(Instance* instance, const Vector& position);
// The instance moved to whole units; its position truncated.
void EVENT_SetInstancePosition(Instance* instance, int32_t x, int32_t y, int32_t z);
void EVENT_GetInstancePosition(Instance* instance, int32_t* x, int32_t* y, int32_t* z);

// After a birth from an intro: every geometry group of the instance's home
// unit whose id is the instance's intro id rides on the instance.
void EVENT_LinkGeometryGroups(Instance* instance);
