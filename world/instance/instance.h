#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CharacterProxy;
struct Intro;
struct ObjectData;

// Instance flags (flags).
constexpr uint32_t INSTANCE_FLAG_DEAD = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x400;  // the dead flag is cleared instead of removing it
constexpr uint32_t INSTANCE_FLAG_HIDDEN = 0x800;
// Instance flags (flags2).
constexpr uint32_t INSTANCE_FLAG2_ATTACHED = 0x8;
constexpr uint32_t INSTANCE_FLAG2_CARRIED = 0x10000;  // stays when its unit goes

// A live game object: the fields the stream units read and write. The
// instance pool gives the full record.
struct Instance {
    Instance* next;  // on the active list, newest first
    Instance* prev;
    Vector position;
    Vector previousPosition;
    Vector rotation;
    ObjectData* object;
    Intro* intro;  // the intro it was born from, or null
    uint32_t flags;
    uint32_t flags2;
    int16_t unitId;  // the unit it belongs to
    Instance* parent;  // while attached
    Instance* firstChild;
    Instance* nextSibling;
    CharacterProxy* characterProxy;
    void* introBlock;  // the intro's data block, or null
    int32_t unit;      // the unit id passed at birth
    int32_t introId;
    void* surfaceLinks[2];
};

// The active list, newest first.
extern Instance* g_instanceActiveList;

// Puts an instance at the head of the active list.
void INSTANCE_AddActive(Instance* instance);
// Takes an instance off the active list.
void INSTANCE_Remove(Instance* instance);
// Removes every dead instance (a persistent one loses its dead flag
// instead), after the effects bound to them have been ended.
void INSTANCE_RemoveDead(uint32_t introMask);
// Ends the effects bound to dead instances, then removes every one of them.
void INSTANCE_RemoveMarkedDead();
// Removes every instance attached below the instance.
void INSTANCE_RemoveChildren(Instance* instance);
// Moves the instance, and what hangs on it, into a unit.
void INSTANCE_SetUnit(Instance* instance, int32_t unitId);
// Delivers a message to the instance's message handler.
void INSTANCE_Post(Instance* instance, uint32_t message, uintptr_t payload);
void INSTANCE_SetPosition(Instance* instance, const Vector& position);
void INSTANCE_SetRotation(Instance* instance, const Vector& rotation);
// Clears the two surface links an instance keeps while standing on a unit.
void INSTANCE_ClearSurfaceLinks(Instance* instance);
// Whether an instance with this object is attached to the player.
bool INSTANCE_IsAttachedToPlayer(const Instance* instance);
