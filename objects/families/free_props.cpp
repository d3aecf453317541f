/*
 * Drives a prop whose motion comes from its rigid body, not from a process function. Init attaches
 * a record and, where the data and object permit, a body; from then on messages change flags,
 * placement or the body, and queries read the results back. Both paths start at the same record
 * lookup, which is null for another family, and then hand the message back or fall through to the
 * default answer. A separate check vets the body settings held in the data block.
 */
#include "objects/families/free_props.h"

#include <cmath>
#include <initializer_list>

#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/articulated/articulated.h"
#include "objects/physob_queries.h"
#include "physics/collision_geometry.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "world/instance/instance.h"
#include "world/instance/instance_motion.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kPropRange = 2048.0f;

const PropData* Data(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyFreeProp) ? reinterpret_cast<const PropData*>(instance->objectBlock)
                                                       : nullptr;
}

// The family test has to come before the cast: classData carries no type, and another family keeps
// a different record there. A non-null result also proves that Data is non-null, which
// PHYSOB_PropQuery relies on.
PropRecord* Record(const Instance* instance) {
    return Data(instance) ? static_cast<PropRecord*>(instance->classData) : nullptr;
}

// Asks for exactly sizeof(T) bytes of payload. The result can be null, so each caller tests it
// before reading.
template <class T>
const T* Payload(Instance* instance, const MessagePair* message) {
    return reinterpret_cast<const T*>(PHYSOB_Payload(instance, message->code, message->data, sizeof(T)));
}

// The one matrix query 12 answers with a body: the next call overwrites it,
// so callers copy it.
Matrix s_bodyMatrix;

}  // namespace

void PHYSOB_PropInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    const PropData* data = Data(instance);
    if (!data) return;
    auto* record = static_cast<PropRecord*>(MEM_Alloc(sizeof(PropRecord)));
    if (!record) return;
    // The allocation is raw memory and no constructor runs, so the header is reset as a whole
    // before its flags are set. The hit part is filled by PHYSOB_InitHitRecord below.
    record->header = PhysObHeader{};
    record->header.flags = kPhysObInitialFlags;
    instance->classData = record;
    PHYSOB_SetState(instance, PHYSOB_PropState, 0);
    PHYSOB_InitHitRecord(&record->hit);
    // Physics already held by the instance is released before a body is made, and also when none
    // follows.
    PHYS_FreeInstancePhysics(instance);
    // Both the data's settings and the object's flag are needed. A prop that fails either test
    // still has its record and takes messages; those that need a body then do nothing.
    if (data->body && instance->object && (instance->object->flags2 & kObjectMayBuildBody))
        PHYS_CreateInstanceBody(instance, 0, data->body.Get(), nullptr);
    PHYSOB_SetActivationRange(instance, kPropRange);
}

// Returns null for each message it takes, even when the payload was missing or there is no body,
// and returns the message itself for codes it does not know.
MessagePair* PHYSOB_PropState(Instance* instance, MessagePair* message) {
    PropRecord* record = Record(instance);
    if (!record) return message;
    RigidBody* body = instance->physicsBody;
    switch (message->code) {
        case kPhysObEnterState:
        case kPhysObLeaveState: return nullptr;
        case kMsgSetPosition:
            if (const Vector* v = Payload<Vector>(instance, message)) INSTANCE_SetPosition(instance, *v);
            return nullptr;
        case kMsgSetRotation:
            if (const Vector* v = Payload<Vector>(instance, message)) INSTANCE_SetRotation(instance, *v);
            return nullptr;
        case kMsgShowParts:
        case kMsgShowPartsAlso:
            if (const PartShowRecord* h = Payload<PartShowRecord>(instance, message)) PHYSOB_HideInstance(instance, h->hide != 0);
            return nullptr;
        case kMsgResume:
            record->header.flags &= ~kPhysObPaused;
            // This bit is kept in step with kPhysObPaused by the pause and resume cases; query 29
            // reads it and answers 0 while it is set, 100 otherwise.
            instance->flags2 &= ~0x2u;
            return nullptr;
        case kMsgPause:
            record->header.flags |= kPhysObPaused;
            instance->flags2 |= 0x2u;
            return nullptr;
        case kMsgPhysicsImpulse: PHYSOB_ApplyShove(instance, message->data); return nullptr;
        case kMsgMarkOn: instance->flags3 |= 0x2u; return nullptr;
        case kMsgMarkOff: instance->flags3 &= ~0x2u; return nullptr;
        case kMsgSetVelocity:
            if (const Vector* v = Payload<Vector>(instance, message); v && body) {
                // The payload is in units per second while the body wants units per step. A copy
                // is scaled so that the sender's vector stays as it was.
                Vector perStep = *v;
                perStep.Scale(kPerSecondToStep);
                PHYS_SetBodyLinearVel(body, perStep);
            }
            return nullptr;
        case kMsgWakeBody:
            if (!body) return nullptr;
            // The data word itself is the switch, not a payload: nonzero enables the body, zero
            // disables it.
            if (message->data)
                PHYS_EnableBody(body);
            else
                PHYS_DisableBody(body);
            return nullptr;
        case kMsgHit: PHYSOB_RecordHitMessage(instance, message->data, &record->hit); return nullptr;
        default: return message;
    }
}

uint64_t PHYSOB_PropQuery(Instance* instance, uint32_t code) {
    const PropData* data = Data(instance);
    PropRecord* record = Record(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    const RigidBody* body = instance->physicsBody;
    switch (code) {
        case 1: return 32;
        case 12:
            // Without a body there is no simulated pose to report, so the default answer stands
            // in.
            if (!body) return PHYSOB_DefaultQuery(instance, code);
            s_bodyMatrix.FromQuaternionTranslation(PHYS_GetBodyQuaternion(body), PHYS_GetBodyPosition(body));
            return MSG_Word(&s_bodyMatrix);
        case 29: return (instance->flags2 & 0x2u) ? 0 : 100;
        case 82:
        case 85: return 0;
        case 208: return data->body.Raw();
        case 211: return MSG_Word(MSG_PushVector(PHYSOB_AimSphereOffset(instance)));
        case 245:
        case 246:
        case 247:
        case 248: return PHYSOB_HitRecordQuery(&record->hit, code);
        // Answers 1 just for a body that exists and is disabled; a prop without a body answers 0,
        // the same as one that is awake.
        case 250: return body && PHYS_IsBodyDisabled(body) ? 1 : 0;
        default: return PHYSOB_DefaultQuery(instance, code);
    }
}

void PHYSOB_CheckPropData(const SectionBounds& bounds, const PropData* data) {
    // A null body is valid data and means the prop has none. Otherwise the whole block is
    // bounds-checked before its floats are read.
    if (!data->body) return;
    bounds.Unrecorded().Bytes(data->body.Get(), sizeof(BodySettings), 4, "prop body");
    const BodySettings* s = data->body.Get();
    for (float v : {s->bounce, s->friction, s->linearDamping, s->angularDamping, s->sleepSpeed, s->sleepSpin,
                    s->impactSpeed})
        if (!std::isfinite(v)) bounds.Fail("prop body", "holds a value that is not finite");
}
