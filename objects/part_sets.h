#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "world/messages/message_records.h"

struct HitPayload;
struct Instance;
struct Matrix;
struct Vector;
class SectionBounds;
struct ObjectData;

// A part set: the loose or jointed pieces a physical object is made of.
// Each piece is a light-weight instance showing one model of the object's
// model list, with a body of its own, hit points, damage stages and a life
// cycle: hidden, attached, released, fading, removed.

// One damage stage (12 bytes): below threshold percent of its hit points a
// part shows another model and plays an animation.
struct DamageStage {
    float threshold;  // percent of the part's hit points
    int32_t model;
    uint8_t anim;
    uint8_t unread[3];
};
static_assert(sizeof(DamageStage) == 12);

// Which hits may damage a part.
struct DamageFilter {
    uint32_t flags;
    uint8_t unread[8];
    uint32_t kindCount;
    Ptr32<int32_t> kinds;
};
static_assert(sizeof(DamageFilter) == 20);
static_assert(offsetof(DamageFilter, kindCount) == 12);

// One part of the object data (28 bytes, in part order).
struct PartDescriptor {
    Ptr32<uint8_t> body;    // physics data of the part's body
    int16_t releaseDelay;   // frames from release to fading; 0: never fades on its own
    int16_t fadeFrames;     // <= 0: gone at once when it fades
    int16_t hitPoints;
    uint8_t model;          // in the object's model list
    uint8_t breakAnim;
    int32_t stageCount;
    Ptr32<DamageStage> stages;
    int32_t damageable;
    Ptr32<DamageFilter> filter;
};
static_assert(sizeof(PartDescriptor) == 28);
static_assert(offsetof(PartDescriptor, stageCount) == 12);
static_assert(offsetof(PartDescriptor, filter) == 24);

constexpr int32_t kPartSetCapacity = 28;

enum PartStateKind : int32_t {
    kPartHidden = 0,
    kPartAttached = 1,
    kPartReleased = 2,
    kPartFading = 3,
    kPartRemoved = 4,
};

struct PartState {
    int32_t state;
    uint32_t time;  // game milliseconds: the fade deadline when released, the fade start when fading; 0 none
    int16_t hitPoints;
};

// The part list the physics layer reads (query 318) starts the set.
struct PartSet {
    Ptr32<Instance> parts[kPartSetCapacity];  // null: removed
    PartState states[kPartSetCapacity];
    int32_t count;
};
static_assert(offsetof(PartSet, parts) == 0);

// Frames of 1/30 s against the game clock's milliseconds.
constexpr float kPartMsPerFrame = 33.333332f;

// Marker id of an object's handle.
constexpr int32_t kHandleMarkerId = 999;

// The break test of a breakaway object: flags and two speed limits.
struct PartBreakCondition {
    uint32_t flags;
    float limitA;
    float limitB;
};

// The owner's second flag word while it owns parts.
constexpr uint32_t kPartsOwnerFlag2 = 0x20000000;
// Births a light-weight instance of the object for each descriptor (up to
// the set's capacity, stopping at the first the pool refuses) at the
// owner's placement, showing the descriptor's model, owned by the instance
// and sharing its unit and intro; the owner's filter word becomes all ones.
void PARTSET_BirthParts(Instance* instance, PartSet* set, const PartDescriptor* descriptors, int32_t count);
// Frees every part's physics and removes it; the count becomes 0.
void PARTSET_FreeAll(PartSet* set);
// Hides or shows part `which` (-1: all) and its body's geometries.
void PARTSET_ShowParts(PartSet* set, int32_t which, bool hide);
void PARTSET_CreateBodies(PartSet* set, const Vector& velocity, bool solid, const PartDescriptor* descriptors,
                          int32_t state);
void PARTSET_ReleasePart(int32_t i, PartSet* set, const PartDescriptor* descriptors);
void PARTSET_ReleaseAll(PartSet* set, const PartDescriptor* descriptors);
void PARTSET_WakeAll(bool wake, PartSet* set);
void PARTSET_RemovePart(int32_t i, PartSet* set);
// The request's second word names the part.
void PARTSET_RemovePartRequest(const int32_t* request, PartSet* set);
void PARTSET_StartFade(Instance* part, PartState* state, const PartDescriptor& descriptor);
void PARTSET_BreakPart(Instance* instance, int32_t i, PartSet* set, const PartDescriptor* descriptors);
// request: {part or -1 for all, stage index}.
void PARTSET_SelectVariant(Instance* instance, const int32_t* request, PartSet* set,
                           const PartDescriptor* descriptors);
bool PARTSET_HasStageAnimations(const Instance* instance, const PartDescriptor* descriptors, int32_t count);
void PARTSET_GetPart(Instance* instance, GetPartRequest* request, PartSet* set, const PartDescriptor* descriptors);
void PARTSET_ApplyHit(const HitPayload* hit, PartSet* set, const PartDescriptor* descriptors);
bool PARTSET_HitPassesFilter(const DamageFilter* filter, const HitPayload* hit);
// event: the physics message's scratch record (0x800083).
bool PARTSET_HasFlaggedHit(const PartBreakCondition& condition, const uint8_t* event);
// Answers whether the part was removed.
bool PARTSET_UpdatePart(int32_t i, PartSet* set, const PartDescriptor* descriptors);
void PARTSET_Update(Instance* instance, PartSet* set, const PartDescriptor* descriptors, bool cull);
void PARTSET_CullFallen(Instance* instance, PartSet* set);
// The part holding marker id (on the instance's object, or its owner's
// when the instance is a part) and the marker's world matrix.
bool PARTSET_FindMarkerPart(Instance** part, Instance* instance, int32_t id, Matrix* out, bool previous);
void PARTSET_MarkerMatrix(const Instance* part, const uint8_t* marker, Matrix* out, bool previous);
void PARTSET_HandleProbe(Instance* instance, HandleProbe* probe, int32_t radius, float value);

// The part index of an instance in the set, -1 when it is none of them.
int32_t PARTSET_IndexOf(const PartSet* set, const Instance* part);
// Part i of a set another object answered with, when i lies in the set and
// the part is a live record of either pool (parts are light-weight
// instances, or full ones); else null.
Instance* PARTSET_PartAt(const PartSet* set, int32_t i);

// Checks count descriptors of loaded object data against their file: the
// array, each stage array and filter inside it, model indices within the
// object's models; a fault ends the load naming the object.
void PARTSET_CheckDescriptors(const SectionBounds& bounds, const ObjectData* object,
                              const PartDescriptor* descriptors, int32_t count);
