/*
 * Ties a part of one object to a part of another with a pulley joint over two fixed points, adds a
 * rope joint for each end that has a length, and draws a strip from each anchor to its fixed
 * point. Init allocates the record and tries to build at once. While an object is still missing
 * the pulley pointer stays null, and Process tries again on each call until the joint exists or
 * the pulley is marked broken. The world can drop a joint by itself, so release callbacks clear
 * the matching pointer in the record, and drawing stops once the pulley joint is gone.
 */
#include "objects/families/pulleys.h"

#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/part_sets.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "physics/game_world.h"
#include "physics/joint_rows.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kPulleyPaused = 0x2000;
// Kept in the record's own flags, while kPulleyPaused lives in the header's flags; the two words
// must not be mixed up.
constexpr uint32_t kPulleyBroken = 0x1;
constexpr uint8_t kPartZero = 255;

// Raw zeroed memory, no constructor runs: a null joint pointer means that joint does not exist at
// present.
struct PulleyRecord {
    PhysObHeader header;
    PhysicsJoint* pulley;
    PhysicsJoint* endRope[2];
    uint32_t flags;  // kPulleyBroken
    PhysObHitRecord hit;
    Vector fixed[2];  // the fixed points the strips run to
};

// Null for another family or an instance without a header. The joint callbacks receive only a void
// pointer and rely on this test before they write.
PulleyRecord* Record(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyPulley) && PHYSOB_Header(instance)
               ? static_cast<PulleyRecord*>(instance->classData)
               : nullptr;
}

// The block opens with a four-byte kind word, skipped here without being checked, so fixedIntroA
// at offset 28 of the placement is byte 32 of the block.
const PulleyPlacement* Placement(const Instance* instance) {
    const auto* block = static_cast<const uint8_t*>(instance->introBlock);
    return block ? reinterpret_cast<const PulleyPlacement*>(block + sizeof(uint32_t)) : nullptr;
}

// The pointer is cleared even when the world is already gone, so a second call does nothing.
void DestroyJoint(PhysicsJoint** joint) {
    if (*joint && g_gameWorld) PHYS_DestroyJoint(g_gameWorld, *joint);
    *joint = nullptr;
}

// Losing an end rope only empties its slot. The pulley is not marked broken, and the rope is not
// made again, since Process looks at the pulley joint alone.
void EndRopeARemoved(void* pulley, PhysicsJoint*) {
    if (PulleyRecord* record = Record(static_cast<Instance*>(pulley))) record->endRope[0] = nullptr;
}

void EndRopeBRemoved(void* pulley, PhysicsJoint*) {
    if (PulleyRecord* record = Record(static_cast<Instance*>(pulley))) record->endRope[1] = nullptr;
}

// One end: the part's body and where the anchor and the fixed point lie.
struct PulleyEnd {
    RigidBody* body;
    Vector anchor;
    Vector fixed;
};

enum class EndFound { kFound, kAwaited, kRefused };

// Fills the end only when it returns kFound. The part index is checked against the object's count
// before the part list is read: index 3 on an object with three parts gives no holder and is
// refused.
EndFound FindEnd(uint16_t objectIntro, uint8_t partIndex, uint8_t segment, uint16_t fixedIntro, PulleyEnd* end) {
    Instance* object = INSTANCE_FindByIntroId(objectIntro);
    if (!object) return EndFound::kAwaited;
    const int32_t part = partIndex == kPartZero ? 0 : partIndex;
    const int32_t count = int32_t(MSG_Query<kQueryPartCount>(object));
    const auto* parts = reinterpret_cast<const PartSet*>(uintptr_t(MSG_Query<kQueryPartList>(object)));
    Instance* holder = part < count ? PARTSET_PartAt(parts, part) : nullptr;
    if (!holder || !holder->physicsBody) return EndFound::kRefused;
    end->body = holder->physicsBody;
    end->anchor = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    INSTANCE_GetSegmentPosition(object, segment, &end->anchor);
    // With id 0, or a placement that no loaded unit holds, the fixed point is the world origin and
    // the end still counts as found.
    const Intro* intro = fixedIntro ? STREAM_FindIntroInLoadedUnits(fixedIntro, nullptr) : nullptr;
    end->fixed = intro ? Vector(intro->position.x, intro->position.y, intro->position.z) : Vector(0.0f, 0.0f, 0.0f);
    return EndFound::kFound;
}

// The null first body goes with the fixed point, the end's body with the anchor. A null result is
// stored as it is, and the pulley then runs without that end rope.
PhysicsJoint* EndRope(Instance* instance, const PulleyEnd& end, float length, bool active,
                      JointReleaseCallback removed) {
    PhysicsJoint* joint = PHYS_CreateJoint(g_gameWorld);
    if (!joint) return nullptr;
    PHYS_InitRopeJoint(joint, nullptr, end.body, end.fixed, end.anchor, length);
    if (active) PHYS_SetJointCollision(joint, true);
    PHYS_SetJointData(joint, instance);
    PHYS_SetJointReleaseCallback(joint, removed);
    return joint;
}

}  // namespace

void PHYSOB_PulleyInit(Instance* instance, GameTracker*) {
    // The same entry point tears down: with the deinit flag set it destroys the joints and must
    // not reach the allocation below.
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        PulleyRecord* record = Record(instance);
        if (!record) return;
        DestroyJoint(&record->pulley);
        DestroyJoint(&record->endRope[0]);
        DestroyJoint(&record->endRope[1]);
        return;
    }
    PHYSOB_SetActivationRange(instance, -1.0f);
    auto* record = static_cast<PulleyRecord*>(MEM_Alloc(sizeof(PulleyRecord)));
    if (!record) return;
    memset(static_cast<void*>(record), 0, sizeof(PulleyRecord));
    PHYSOB_InitHitRecord(&record->hit);
    record->header.flags = kPhysObInitialFlags;
    // Must come before the build, which finds the record again through classData.
    instance->classData = record;
    PHYSOB_SetState(instance, PHYSOB_PulleyState, 0);
    PHYSOB_PulleyBuildJoints(instance);
}

// Call it only while the pulley pointer is null: it does not test that itself and would overwrite
// a live joint's pointer. Both ends are resolved before the first joint is created, so a return on
// a missing end leaves nothing to undo.
void PHYSOB_PulleyBuildJoints(Instance* instance) {
    PulleyRecord* record = Record(instance);
    if (!record) return;
    const PulleyPlacement* placement = Placement(instance);
    if (!placement) {
        record->pulley = record->endRope[0] = record->endRope[1] = nullptr;
        return;
    }
    if (!g_gameWorld) return;
    PulleyEnd a{}, b{};
    const EndFound foundA =
        FindEnd(placement->objectIntroA, placement->partA, placement->segmentA, placement->fixedIntroA, &a);
    // Refused and awaited both return on the next line; only a refusal also kills the instance.
    if (foundA == EndFound::kRefused) INSTANCE_Kill(instance);
    if (foundA != EndFound::kFound) return;
    const EndFound foundB =
        FindEnd(placement->objectIntroB, placement->partB, placement->segmentB, placement->fixedIntroB, &b);
    if (foundB == EndFound::kRefused) INSTANCE_Kill(instance);
    if (foundB != EndFound::kFound) return;

    const bool active = placement->flags & kPulleyJointsActive;
    PhysicsJoint* joint = PHYS_CreateJoint(g_gameWorld);
    if (!joint) return;
    PHYS_InitPulleyJoint(joint, a.body, b.body, a.fixed, a.anchor, b.fixed, b.anchor, placement->ratio);
    if (active) PHYS_SetJointCollision(joint, true);
    PHYS_SetJointData(joint, instance);
    PHYS_SetJointReleaseCallback(joint, PHYSOB_PulleyJointRemoved);
    record->pulley = joint;
    // Kept for drawing, which then need not look the placements up again.
    record->fixed[0] = a.fixed;
    record->fixed[1] = b.fixed;
    // Zero or a negative length means no end rope: lengths 300 and 0 give end A a rope and end B
    // none.
    if (placement->endLengthA > 0.0f)
        record->endRope[0] = EndRope(instance, a, placement->endLengthA, active, EndRopeARemoved);
    if (placement->endLengthB > 0.0f)
        record->endRope[1] = EndRope(instance, b, placement->endLengthB, active, EndRopeBRemoved);
}

void PHYSOB_PulleyJointRemoved(void* pulley, PhysicsJoint*) {
    PulleyRecord* record = Record(static_cast<Instance*>(pulley));
    if (!record) return;
    record->pulley = nullptr;
    // Without this flag the null pointer would look like a pulley still waiting for its objects,
    // and Process would build it again.
    record->flags |= kPulleyBroken;
}

void PHYSOB_PulleyProcess(Instance* instance, GameTracker*) {
    PulleyRecord* record = Record(instance);
    if (record && !record->pulley && !(record->flags & kPulleyBroken)) PHYSOB_PulleyBuildJoints(instance);
}

uint64_t PHYSOB_QueryPulley(Instance* instance, uint32_t code) {
    PulleyRecord* record = Record(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    switch (code) {
        case 1: return 32;
        case 82: return 0;
        case 245:
        case 246:
        case 247:
        case 248: return PHYSOB_HitRecordQuery(&record->hit, code);
        default: return PHYSOB_DefaultQuery(instance, code);
    }
}

// Null tells the sender the message was used; an unhandled message is handed back. Pausing sets a
// bit in the header and one in flags2, and resuming has to clear both.
MessagePair* PHYSOB_PulleyState(Instance* instance, MessagePair* message) {
    PulleyRecord* record = Record(instance);
    if (!record) return message;
    switch (message->code) {
        case kMsgResume:
            record->header.flags &= ~kPulleyPaused;
            instance->flags2 &= ~0x2u;
            return nullptr;
        case kMsgPause:
            record->header.flags |= kPulleyPaused;
            instance->flags2 |= 0x2u;
            return nullptr;
        case kMsgHit: PHYSOB_RecordHitMessage(instance, message->data, &record->hit); return nullptr;
        default: return message;
    }
}

void PHYSOB_DrawPulley(Instance* instance) {
    PulleyRecord* record = Record(instance);
    const PulleyPlacement* placement = Placement(instance);
    if (!record || !record->pulley || !placement) return;
    const auto* data = reinterpret_cast<const PulleyData*>(PHYSOB_Data(instance));
    StripSettings settings, defaults;
    memcpy(&settings, &placement->strip, sizeof settings);
    memcpy(&defaults, &data->strip, sizeof defaults);
    // The anchors are read from the joint at each draw, so the strips follow the moving bodies
    // while their other ends stay at the points stored by the build.
    const Vector anchorA = PHYS_GetJointAnchor(record->pulley);
    const Vector anchorB = PHYS_GetJointAnchor2(record->pulley);
    FX_DrawTexturedStrip(&settings, defaults, instance->object, nullptr, &anchorA, &record->fixed[0]);
    FX_DrawTexturedStrip(&settings, defaults, instance->object, nullptr, &anchorB, &record->fixed[1]);
}

void PHYSOB_CheckPulleyPlacement(const SectionBounds& bounds, const uint8_t* payload) {
    bounds.Array(payload, kPulleyPlacementSize, "pulley placement");
    const auto* p = reinterpret_cast<const PulleyPlacement*>(payload);
    float values[3];
    // Reads three floats in a row, endLengthA, endLengthB and ratio at offsets 40, 44 and 48, so
    // these fields must stay adjacent and in this order. The payload here starts at the placement
    // itself, without the kind word.
    memcpy(values, &p->endLengthA, sizeof values);
    for (float v : values)
        if (!std::isfinite(v)) bounds.Fail("pulley placement", "holds a length or ratio that is not finite");
}
