#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;
struct Intro;
struct ObjectData;
struct StreamUnit;

// Light-weight instances: placed objects without class handlers (scenery,
// effect-owned objects, debris), in a pool of their own. A record is an
// Instance with `lite` set; it has a placement, segment matrices, a model,
// optional sounds and animation, can hang on a full instance, is never
// processed by a class, receives no messages and is not saved.

constexpr int kLitePoolSize = 160;
// Their serials start here, apart from those of full instances.
constexpr uint32_t kFirstLiteSerial = 0x40000000u;

// The active list, newest first, and its count.
extern Instance* g_liteActiveList;
extern int32_t g_liteLiveCount;

// Builds the pool (engine start and every level start).
void LITE_InitPool();
// The head of the free list, now first on the active list with the next
// serial; null, with a warning, when the pool is exhausted.
Instance* LITE_Alloc();
// The pointer when it is a record of the pool (not a pointer into one), else
// null.
Instance* LITE_Validate(const void* pointer);
// A record for an object placed by code; noMarkup keeps its model's markup
// out. Null when the pool is exhausted.
Instance* INSTANCE_BirthLite(int32_t unitId, const Vector& position, const Vector& rotation, ObjectData* object,
                             int32_t model, int32_t runEffects, int32_t noMarkup);
// A record for an intro of a light-weight object; null (the intro stays
// unborn) when its unit or object is not loaded or the pool is exhausted.
Instance* INSTANCE_BirthLiteFromIntro(Intro* intro, int32_t unitId);
void INSTANCE_RemoveLite(Instance* record);
// Ends its effects at once and marks it dead; the next update removes it.
void LITE_Kill(Instance* record);
// Removes every light-weight instance of the slot's unit.
void LITE_RemoveUnit(StreamUnit* slot);
// Moves every light-weight instance of the unit, matrices included.
void LITE_MoveUnit(const Vector& offset, int32_t unitId);
// The record in the first slot holding the intro id (dead or not); null
// for 0.
Instance* LITE_FindByIntroId(int32_t introId);
// The per-frame pass.
void LITE_UpdateAll();
// Whether a light-weight instance uses the object.
bool LITE_UsesObject(int32_t objectId);
// The intro id and unit id the pool keeps for a record (0 when free or born
// without an intro).
int16_t LITE_GetSlotIntroId(const Instance* record);
int16_t LITE_GetSlotUnitId(const Instance* record);

// Placement: a new position (the matrices rebuilt), matrices that follow a
// matrix, and the static matrices of a model (bind offsets carried by the
// placement; the first build fills both buffers, a rebuild flips them).
void LITE_SetPosition(Instance* record, const Vector& position);
void LITE_FollowMatrix(Instance* record, const Matrix& matrix);
void INSTANCE_BuildStaticMatrices(Instance* record, int32_t model);
void LITE_RebuildMatrices(Instance* record, int32_t model);

// Attachment: the record follows the parent in the update; nothing is
// linked into the parent, no scale changes, no message.
void LITE_AttachToSegment(Instance* record, Instance* parent, int32_t segment);
void LITE_AttachAtPoint(Instance* record, Instance* parent, int32_t pointId);
// False (nothing attached) when the parent's matrices hold no such segment.
bool LITE_AttachKeepPlacement(Instance* record, Instance* parent, int32_t segment);
void LITE_Detach(Instance* record);

// Model and animation.
void INSTANCE_SetLiteModel(Instance* record, int32_t model);
// Only for a record with matrices: one section on the model, its events to
// the record.
void LITE_CreateAnim(Instance* record, int32_t model);
// Animation n from frame 0, looped or once and held; n = 255 only makes the
// animation. 0 when the animation cannot be made.
int32_t INSTANCE_PlayAnimLooped(Instance* record, int32_t n);
int32_t INSTANCE_PlayAnimOnce(Instance* record, int32_t n);
