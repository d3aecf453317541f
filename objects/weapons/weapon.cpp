/*
 * Runs two weapon families, a plain one and a droppable one, as state machines driven by messages.
 * The init functions allocate the WeaponRecord and enter the first state; each frame
 * PHYSOB_WeaponProcess counts down the cooldown, posts the motion message and steps the animation.
 * A state function answers null for a message it has dealt with and passes the rest down to the
 * common handlers, which return what they do not know. The plain family falls by its own
 * integration and lands through ground messages, while the droppable one can be given a rigid
 * body. States, queries and the contact handler share the record's flags, holder, clip and
 * inWorld.
 */
#include "objects/weapons/weapon.h"

#include <cmath>
#include <cstring>

#include "ai/enemy/carried_objects.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile.h"
#include "objects/weapons/weapon_fire.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kWeaponRange = 2048.0f;
constexpr float kFallAcceleration = -3.0f;
constexpr float kLandingSpeed = -30.0f;
constexpr uint32_t kSecondFlagDrop = 0x40;
constexpr uint32_t kSecondFlagsWeapon = 0x110;
constexpr uint32_t kFirstFlagHeldPose = 0x4000000;
constexpr uint32_t kQualifiedHolder = 0x300;
constexpr uint32_t kDroppedClass = 8;
constexpr uint8_t kDroppedCollisionFlags = 0x1F;
constexpr uint32_t kDeadFlag = 0x20;
// Cleared in both flag bytes of its collision primitives as it falls.
constexpr uint8_t kFallingClearedBits = 0x20;
constexpr uint32_t kReturnsHome = 0x4000;
constexpr uint32_t kFlickers = 0x20;
constexpr int32_t kPlayOnce = 1;
constexpr uint8_t kFrameFlag77 = 1, kFrameFlag78 = 2;

// Null outside the two weapon families. Most helpers here dereference the result directly, so they
// must be given a weapon.
const WeaponData* Dat(const Instance* instance) {
    return PHYSOB_WeaponData(instance);
}
WeaponRecord* Rec(const Instance* instance) {
    return PHYSOB_WeaponRecord(instance);
}
// Keeps the low 32 bits of an address, so a pointer carried in a query answer survives only if it
// lies below 4 GiB.
uint64_t Word(const void* p) {
    return uint64_t(uint32_t(uintptr_t(p)));
}

void PlayAnim(Instance* instance, int32_t anim, int32_t mode) {
    WeaponRecord* r = Rec(instance);
    // A negative number means the weapon has no such animation; the current one then goes on.
    if (anim < 0 || !instance->anim || !instance->object || anim >= instance->object->animCount) return;
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    PHYSOB_SetPlayMode(instance, mode);
    // Remembered for PlayIfDifferent, RestAfterFire and the pick-up check in PHYSOB_WeaponProcess.
    // Code that starts an animation by another route must keep it right itself.
    r->currentAnim = int8_t(anim);
    // A flag left from the previous animation would make the new one look finished:
    // PHYSOB_WeaponProcess would not step it, and RestAfterFire could replace it at once.
    r->header.flags &= ~kPhysObAnimEnded;
}
void PlayIfDifferent(Instance* instance, int32_t anim) {
    if (anim >= 0 && Rec(instance)->currentAnim != anim) PlayAnim(instance, anim, kPlayOnce);
}
int8_t DroppedAnim(Instance* instance) {
    const int8_t a = Dat(instance)->landingAnim;
    // A weapon without a landing animation lies in its rest animation.
    return a < 0 ? PHYSOB_WeaponRestAnim(instance) : a;
}

// Restarts the settling roll from the data with no time elapsed. It runs when a fall begins and
// again when it ends, so the roll after landing starts afresh.
void CopySettle(Instance* instance) {
    WeaponRecord* r = Rec(instance);
    const WeaponData* d = Dat(instance);
    r->settle.axis = d->settleAxis;
    r->settle.parameter = d->settleSecond;
    r->settle.duration = 5.0f;
    r->settle.elapsed = 0.0f;
    r->settle.probeLength = float(d->settleParameter);
}

// A drop by a holder whose query 1 says so leaves the data's rounds.
void DropRounds(Instance* instance, Instance* holder) {
    // Without a holder, or with one of another kind, the clip keeps its count.
    if (holder && (MSG_Query<kQueryKind>(holder) & kQualifiedHolder))
        Rec(instance)->clip = Dat(instance)->droppedRounds;
}

// Reads one 32-bit word at a byte offset. A missing payload reads as 0, which callers then take as
// segment 0, no holder or a plain drop.
int32_t PayloadWord(Instance* instance, uint32_t code, uint32_t data, uint32_t offset) {
    const uint8_t* p = PHYSOB_Payload(instance, code, data, offset + 4);
    int32_t v = 0;
    if (p) memcpy(&v, p + offset, 4);
    return v;
}

void StartFade(Instance* instance, int32_t how) {
    // Only the lowest bit of how asks for a fade: 1 and 3 fade, 0 and 2 do not.
    if (!(how & 1)) return;
    WeaponRecord* r = Rec(instance);
    r->header.flags |= kWeaponFades;
    // A delay of zero or less becomes 0.
    r->header.timer = Dat(instance)->fadeDelay > 0.0f ? Dat(instance)->fadeDelay : 0.0f;
}

void Init(Instance* instance, bool droppable) {
    // The same entry point also serves teardown, where the weapon only leaves the object table.
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        AI_RemoveFromObjectTable(instance);
        return;
    }
    const WeaponData* d = Dat(instance);
    // The present physics goes first, because entering PHYSOB_DroppedWeapon builds a body from the
    // dropped-body description.
    if (droppable && d->droppedBody && instance->object && (instance->object->flags2 & kObjectMayBuildBody))
        PHYS_FreeInstancePhysics(instance);
    auto* r = static_cast<WeaponRecord*>(MEM_Alloc(sizeof(WeaponRecord)));
    // If the allocation fails the weapon gets no record and no state; PHYSOB_WeaponProcess and the
    // query function check for that.
    if (!r) return;
    memset(static_cast<void*>(r), 0, sizeof *r);
    r->header.flags = kPhysObInitialFlags;
    r->spareByte = 255;
    // No animation yet, so the first PlayIfDifferent with a valid number will start one.
    r->currentAnim = -1;
    // Must come before the calls below, since PlayAnim, the rest animation and the state functions
    // all reach the record through classData.
    instance->classData = r;
    instance->flags2 = (instance->flags2 & ~kSecondFlagDrop) | kSecondFlagsWeapon;
    INSTANCE_SetAnimSectionCount(instance, 1);
    if (const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model); model && instance->anim)
        INSTANCE_SetAnimFrameRange(instance, 0, 0, model->segmentCount - 1);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    PlayAnim(instance, PHYSOB_WeaponRestAnim(instance), kPlayOnce);
    r->clip = d->clipSize;
    // The point's handle is kept in the record, so kMsgShotLanded can move it later; the second
    // point exists only for the droppable family.
    r->firstPoint = INSTANCE_AddWorldPoint(instance, instance->position);
    if (droppable) r->secondPoint = INSTANCE_AddWorldPoint(instance, instance->position);
    PHYSOB_SettleActivationRange(instance, kWeaponRange);
    if (droppable) {
        PHYSOB_SetState(instance, PHYSOB_DroppedWeapon, 0);
    } else {
        PHYSOB_SetState(instance, PHYSOB_WeaponResting, 0);
        // A resting plain weapon has these face groups unmarked; falling marks them and landing
        // unmarks them again.
        PHYSOB_UnmarkFaceGroups(instance, 7);
        PHYSOB_SetRecordModeA(instance);
    }
}

void PickUp(Instance* instance, uint32_t code, uint32_t data, bool atPoint, PhysObStateFn held) {
    WeaponRecord* r = Rec(instance);
    // The payload holds the segment or point number at byte 12 and the holder at byte 16.
    const int32_t segment = PayloadWord(instance, code, data, 12);
    Instance* holder = PHYSOB_PayloadInstance(uint32_t(PayloadWord(instance, code, data, 16)));
    // Without a holder nothing changes, and the weapon stays in its present state.
    if (!holder) return;
    // The old parent is let go before the new link is made.
    if (instance->parent) INSTANCE_Detach(instance);
    INSTANCE_RefSet(&r->holder, holder);
    if (atPoint)
        INSTANCE_AttachAtPoint(instance, holder, segment);
    else
        INSTANCE_Attach(instance, holder, segment);
    // Entered only after holder and attachment are set, so the held state starts with both in
    // place.
    PHYSOB_SetState(instance, held, 0);
    // A carried weapon is not on offer to others; the drop messages put it back in the table.
    AI_RemoveFromObjectTable(instance);
}

// Messages both families' states share.
MessagePair* StateCommon(Instance* instance, MessagePair* message) {
    // Null means handled here; otherwise the caller passes the message on.
    WeaponRecord* r = Rec(instance);
    switch (message->code) {
        case kMsgMarkFaces:
            PHYSOB_MarkFaceGroups(instance, int32_t(message->data));
            return nullptr;
        case kMsgUnmarkFaces:
            PHYSOB_UnmarkFaceGroups(instance, int32_t(message->data));
            return nullptr;
        case kMsgSetFaceFlag:
            INSTANCE_SetFaceGroupFlag(instance, int32_t(message->data));
            return nullptr;
        case kMsgClearFaceFlag:
            INSTANCE_ClearFaceGroupFlag(instance, int32_t(message->data));
            return nullptr;
        case kMsgHolder:
            PlayIfDifferent(instance, PHYSOB_WeaponRestAnim(instance));
            INSTANCE_RefSet(&r->holder, PHYSOB_PayloadInstance(message->data));
            return nullptr;
        default:
            return message;
    }
}

// The rest animation again once the fire animation has ended.
void RestAfterFire(Instance* instance, int32_t rest) {
    WeaponRecord* r = Rec(instance);
    // Both tests are needed: the ended flag alone would also restart a rest animation that has run
    // out, and the number alone would cut the fire animation short.
    if ((r->header.flags & kPhysObAnimEnded) && r->currentAnim == Dat(instance)->fireAnim) PlayAnim(instance, rest, kPlayOnce);
}

// What both families' held states do alike: the contact damage switch,
// ammunition, and a move to another point of the holder.
bool HeldMessage(Instance* instance, MessagePair* message) {
    // True means the message is used up, even when it changed nothing.
    WeaponRecord* r = Rec(instance);
    switch (message->code) {
        case kMsgContactOff:
        case kMsgContactOn:
            PHYSOB_WeaponSetContact(instance, message->code == kMsgContactOn);
            return true;
        case kMsgReload:
            // A reload without a payload passes null, which PHYSOB_WeaponAddAmmo takes as a full
            // refill.
            PHYSOB_WeaponAddAmmo(instance, reinterpret_cast<const uint16_t*>(
                                               PHYSOB_Payload(instance, message->code, message->data, 2)));
            return true;
        case kMsgAttach: {
            // The record's point; without a record the weapon stays where it
            // hangs.
            const InstancePairPayload* attach = MSG_Read<kMsgAttach>(*message);
            Instance* holder = INSTANCE_RefGet(&r->holder);
            if (!attach || !holder) return true;
            if (instance->parent) INSTANCE_Detach(instance);
            INSTANCE_AttachAtPoint(instance, holder, attach->c);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

const WeaponData* PHYSOB_WeaponData(const Instance* instance) {
    // Both families share one data layout, so this test also serves as the check that an instance
    // is a weapon at all.
    if (!PHYSOB_IsFamily(instance, kFamilyWeapon) && !PHYSOB_IsFamily(instance, kFamilyDroppableWeapon)) return nullptr;
    return reinterpret_cast<const WeaponData*>(PHYSOB_Data(instance));
}

WeaponRecord* PHYSOB_WeaponRecord(const Instance* instance) {
    return PHYSOB_WeaponData(instance) ? static_cast<WeaponRecord*>(instance->classData) : nullptr;
}

void PHYSOB_CheckWeaponData(const SectionBounds& bounds, const WeaponData* data) {
    bounds.Record(data->droppedBody.Get(), "weapon dropped-body description", true);
    // Tested only for being finite: infinities and NaN fail, while a negative or very large value
    // passes.
    const float values[] = {data->projectileGravity, data->range,     data->fireInterval, data->fadeDelay,
                            data->homingStrength,    data->ballisticTime, data->contactDamage, data->spreadMin,
                            data->spreadMax};
    for (float v : values)
        if (!std::isfinite(v)) bounds.Fail("weapon data", "holds a speed, gravity, range, spread or time that is not finite");
}

void PHYSOB_WeaponInit(Instance* instance, GameTracker*) {
    Init(instance, false);
}

void PHYSOB_DroppableWeaponInit(Instance* instance, GameTracker*) {
    Init(instance, true);
}

int8_t PHYSOB_WeaponRestAnim(Instance* instance) {
    const WeaponRecord* r = Rec(instance);
    const WeaponData* d = Dat(instance);
    // Works without a record too, and then gives the normal rest animation.
    return r && r->alternate ? d->alternateRestAnim : d->restAnim;
}

void PHYSOB_WeaponProcess(Instance* instance, GameTracker* tracker) {
    WeaponRecord* r = Rec(instance);
    if (!r || (instance->flags & INSTANCE_FLAG_DEAD)) return;
    // Cleared at the start of each run, so a mark set by kMsgActivate or kMsgActionDone can be
    // queried until the next one.
    r->frameFlags = 0;
    if (r->cooldown > 0.0f) {
        // A cooldown of 2.5 at a frame factor of 1 goes to 1.5, 0.5 and -0.5, so the shot is
        // released on the third frame.
        r->cooldown -= g_gameTracker.timeMult;
        if (r->cooldown <= 0.0f) {
            // Set to exactly 0 before the release, so the outer test fails next frame and one
            // cooldown gives one release.
            r->cooldown = 0.0f;
            PHYSOB_WeaponReleaseShot(instance);
        }
    }
    // Lets the current state move the weapon before its animation is stepped.
    MSG_Post<kMsgAdvanceMotion>(instance);
    if (!(r->header.flags & kPhysObAnimEnded)) {
        if (instance->anim) INSTANCE_UpdateAnimation(instance);
    } else if (r->currentAnim == Dat(instance)->pickedUpAnim && r->currentAnim >= 0) {
        // The pick-up animation has ended, so the absorbed weapon can go. The test for 0 or more
        // spares a weapon that has neither such an animation nor a current one, where both numbers
        // are negative.
        INSTANCE_KillIfAlive(instance);
    }
    PHYSOB_CommonProcess(instance, tracker);
}

void PHYSOB_WeaponContact(Instance* instance, GameTracker*) {
    WeaponRecord* r = Rec(instance);
    const auto* c = static_cast<const CollisionRecord*>(instance->currentCollision);
    Instance* other = c ? c->otherInstance.Get() : nullptr;
    // Nothing is sent for a lite instance or while the contact switch is off.
    if (!r || !other || PHYSOB_IsLite(other) || !r->contactDamage) return;
    const WeaponData* d = Dat(instance);
    // May be null when nobody holds the weapon; the hit is then built without a holder.
    Instance* holder = INSTANCE_RefGet(&r->holder);
    HitPayload* hit = MSG_NewHit(holder, holder, 0, d->contactDamage, 0, 0, 0, -1, d->contactDamageKind, d->hitParamE,
                                 -1, 0, nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f);
    MSG_Post<kMsgHit>(other, hit);
    // The reaction takes its floats as raw 32-bit words, so the pattern is copied instead of the
    // number being converted: 1.0 goes out as 0x3F800000, not as 1. The reaction angle is sent as
    // a fraction of a turn, 90 degrees becoming 0.25.
    auto bits = [](float f) {
        int32_t v;
        memcpy(&v, &f, sizeof v);
        return v;
    };
    // The reaction's heading is the weapon's own.
    ReactionPayload* reaction = MSG_NewReaction(instance, bits(float(d->reactionStrength)), bits(instance->rotation.z),
                                     bits(float(d->reactionAngle) / 360.0f), 0, 0, 0, 0, 0, bits(0.125f), bits(400.0f),
                                     bits(400.0f), bits(0.25f), bits(32000.0f), bits(-32000.0f), bits(32000.0f), 0, 0);
    MSG_Post<kMsgKnockBack>(other, reaction);
}

uint64_t PHYSOB_WeaponQuery(Instance* instance, uint32_t code) {
    WeaponRecord* r = Rec(instance);
    const WeaponData* d = Dat(instance);
    // Anything without a weapon record and data gets the default answers.
    if (!r || !d) return PHYSOB_DefaultQuery(instance, code);
    // Some answers below are byte offsets into the data block, so moving fields in WeaponData
    // would change them silently.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(d);
    switch (code) {
        case 2:
            return d->header.interactionFlags;
        case 3:
            return r->header.flags;
        case 4:
            return d->impactSelector;
        case 46: {
            uint32_t v;
            // Copied as raw bytes, whatever the type of the field there.
            memcpy(&v, block + 76, 4);
            return v;
        }
        case 47:
            return Word(block + 8);
        case 48:
            return Word(block + 96);
        case 50:
            // Only firing kinds 2 and 3 answer with the launched instance; for the others the
            // answer is 0 even if a reference is set.
            return d->firingKind == 2 || d->firingKind == 3 ? Word(INSTANCE_RefGet(&r->launched)) : 0;
        case 51:
            return d->query51;
        case 52:
            // An address inside the record, not a copy, so it is good only as long as the record
            // is. The same holds for the settle answer below.
            return Word(r->query52);
        case 63:
            return Word(&r->settle);
        case 73:
            // Answers 1 only while a state has inWorld set and the bit in the data header is
            // clear.
            return !(reinterpret_cast<const uint8_t*>(&d->header)[7] & 0x20) && r->inWorld ? 1 : 0;
        case kQueryAmount:
            return r->clip;
        case 85:
            // A parent is enough by itself; without one, both flags must be set.
            return instance->parent || ((instance->flags & 0x800) && (instance->flags2 & 0x20000000)) ? 1 : 0;
        case 183:
            return (r->frameFlags & kFrameFlag77) ? 1 : 0;
        case 184:
            return (r->frameFlags & kFrameFlag78) ? 1 : 0;
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

void PHYSOB_WeaponAddAmmo(Instance* instance, const uint16_t* count) {
    WeaponRecord* r = Rec(instance);
    const int32_t size = Dat(instance)->clipSize;
    // No count means fill the clip.
    if (!count) {
        r->clip = uint8_t(size);
        return;
    }
    const int32_t room = size - r->clip;
    // Takes the smaller of the offer and the room: with size 30, 25 in the clip and 10 offered, 5
    // go in. The caller's count is not reduced here.
    const int32_t moved = int32_t(*count) < room ? int32_t(*count) : room;
    // A clip already holding more than its size leaves negative room and stays as it is.
    if (moved > 0) r->clip = uint8_t(r->clip + moved);
}

int32_t PHYSOB_WeaponAmmoTotal(Instance* instance, const uint16_t* table) {
    const WeaponRecord* r = Rec(instance);
    const WeaponData* d = Dat(instance);
    if (!r) return 0;
    // A negative index or a missing table counts as no reserve, so 6 in the clip alone gives 6,
    // and with 40 in the table 46.
    const int32_t reserve = d && d->reserveIndex >= 0 && table ? table[d->reserveIndex] : 0;
    return reserve + r->clip;
}

void PHYSOB_WeaponSetContact(Instance* instance, int32_t on) {
    WeaponRecord* r = Rec(instance);
    // The collision records and the record's switch change together; PHYSOB_WeaponContact tests
    // only the switch.
    PHYSOB_SwitchSubtype9Records(instance, on, -1);
    r->contactDamage = on ? 1 : 0;
}

// --- Family 0 -----------------------------------------------------------------------------

MessagePair* PHYSOB_WeaponResting(Instance* instance, MessagePair* message) {
    WeaponRecord* r = Rec(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayIfDifferent(instance, PHYSOB_WeaponRestAnim(instance));
            // Entry clears this flag. Landing and the drop with how 2 set it again after their
            // PHYSOB_SetState call, and that order must be kept.
            r->header.flags &= ~kWeaponResting;
            // Set on entry and cleared on leaving, so query 73 follows the state without knowing
            // which one it is.
            r->inWorld = 1;
            return nullptr;
        case kPhysObLeaveState:
            r->inWorld = 0;
            return nullptr;
        case kMsgAdvanceMotion:
            // A weapon that has landed goes on with its settling roll here, after the falling
            // state has handed over.
            if (r->header.flags & kWeaponLanded) PHYSOB_SettleRoll(instance);
            RestAfterFire(instance, PHYSOB_WeaponRestAnim(instance));
            return nullptr;
        case kMsgAttach:
            // This family hangs from a segment; the droppable one is attached at a point of its
            // holder.
            PickUp(instance, message->code, message->data, false, PHYSOB_WeaponHeld);
            return nullptr;
        case kMsgNoGround:
            PHYSOB_SetState(instance, PHYSOB_WeaponFalling, 0);
            return nullptr;
        // Already at rest, so there is no fall to end.
        case kMsgGroundPlain:
            return nullptr;
        default:
            // Null from StateCommon means handled; only the remainder reaches the common handler.
            if (!StateCommon(instance, message)) return nullptr;
            return PHYSOB_WeaponMessage(instance, message);
    }
}

MessagePair* PHYSOB_WeaponHeld(Instance* instance, MessagePair* message) {
    WeaponRecord* r = Rec(instance);
    const WeaponData* d = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayIfDifferent(instance, PHYSOB_WeaponRestAnim(instance));
            r->header.flags |= kWeaponResting;
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        case kMsgAdvanceMotion:
            if (r->header.flags & kWeaponLanded) PHYSOB_SettleRoll(instance);
            RestAfterFire(instance, PHYSOB_WeaponRestAnim(instance));
            return nullptr;
        case kMsgWeaponDrop: {
            // Values of how: 2 lays the weapon to rest without a fall, anything else lets it fall,
            // and an odd value also starts the fade.
            const int32_t how = PayloadWord(instance, message->code, message->data, 0);
            if (instance->parent) {
                instance->flags |= kFirstFlagHeldPose;
                // Takes the parent's place from its first matrix, or from its position when it has
                // none. This must happen before the state change, because entering the falling
                // state detaches the weapon.
                instance->initialPosition = MATH_VectorFromFloat3(
                    instance->parent->matrices ? instance->parent->matrices[0].m[3] : &instance->parent->position.x);
            }
            // The answer is a 32-bit address; 0 means no settings and is skipped.
            if (auto* settings = reinterpret_cast<uint32_t*>(uintptr_t(uint32_t(MSG_Query<kQueryHolderSettings>(instance)))))
                settings[8] &= ~2u;
            // Fetched before the state change, for DropRounds afterwards.
            Instance* holder = INSTANCE_RefGet(&r->holder);
            if (how == 2) {
                PHYSOB_SetState(instance, PHYSOB_WeaponResting, 0);
                // Follows PHYSOB_SetState because the resting state's entry clears kWeaponResting.
                r->header.flags = (r->header.flags & ~0x90u) | kWeaponResting;
                instance->acceleration.z = 0.0f;
                PHYSOB_UnmarkFaceGroups(instance, 7);
            } else {
                PHYSOB_SetState(instance, PHYSOB_WeaponFalling, 0);
            }
            StartFade(instance, how);
            DropRounds(instance, holder);
            // Undoes the removal made in PickUp, so the weapon can be found again.
            AI_AddToObjectTable(instance);
            (void)d;
            return nullptr;
        }
        case kMsgNoGround:
            PHYSOB_SetState(instance, PHYSOB_WeaponFalling, 0);
            return nullptr;
        default:
            // The held state has first call, then the shared state messages, then the common
            // handler.
            if (HeldMessage(instance, message) || !StateCommon(instance, message)) return nullptr;
            return PHYSOB_WeaponMessage(instance, message);
    }
}

MessagePair* PHYSOB_WeaponFalling(Instance* instance, MessagePair* message) {
    WeaponRecord* r = Rec(instance);
    const WeaponData* d = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState: {
            // The shift for last frame's pose. It has to be taken before INSTANCE_Detach, while
            // the parent can still be read.
            Vector offset;
            if (instance->parent) {
                const Matrix* m = instance->parent->matrices;
                const Vector at = m ? MATH_VectorFromFloat3(m->m[3]) : instance->parent->position;
                offset = Vector(instance->position.x - at.x, instance->position.y - at.y, instance->position.z - at.z);
                INSTANCE_Detach(instance);
                instance->flags2 &= ~kSecondFlagDrop;
                PHYSOB_SetRecordModeB(instance);
            } else {
                // Without a parent the previous pose is put back against the motion: a velocity of
                // -10 in z raises it by 10.
                offset = Vector(-instance->velocity.x, -instance->velocity.y, -instance->velocity.z);
            }
            // Last frame's pose moves with it, so its first sweep starts
            // where it now is, not in the holder's hand.
            instance->previousPosition.Add(offset);
            INSTANCE_ShiftPreviousMatrices(instance, offset);
            PHYSOB_MarkFaceGroups(instance, 7);
            INSTANCE_ClearCollisionEntryBits(instance, kFallingClearedBits, kFallingClearedBits);
            instance->acceleration.z = kFallAcceleration;
            // While it falls nothing it touches is hurt or pushes it out, and
            // no settling on the ground runs: its own landing ends the fall.
            instance->collideHandler = nullptr;
            instance->postMoveHandler = nullptr;
            instance->previousRotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            // The two flags are exchanged together; the motion message integrates only while
            // kWeaponFalling is set.
            r->header.flags = (r->header.flags & ~kWeaponResting) | kWeaponFalling;
            CopySettle(instance);
            PlayIfDifferent(instance, PHYSOB_WeaponRestAnim(instance));
            r->inWorld = 1;
            return nullptr;
        }
        case kPhysObLeaveState:
            r->inWorld = 0;
            return nullptr;
        case kMsgAdvanceMotion:
            // Landing takes two messages: kMsgGroundPlain sets kWeaponLanded, and the next motion
            // message moves on to the resting state.
            if (r->header.flags & kWeaponLanded) {
                // Starts the roll anew, because the resting state continues it while kWeaponLanded
                // is set.
                CopySettle(instance);
                PHYSOB_UnmarkFaceGroups(instance, 7);
                PHYSOB_SetState(instance, PHYSOB_WeaponResting, 0);
                // Set after the state change, since the resting state's entry clears
                // kWeaponResting.
                r->header.flags = (r->header.flags & ~kWeaponFalling) | kWeaponResting;
            } else if (r->header.flags & kWeaponFalling) {
                INSTANCE_IntegrateMotion(instance, &instance->position, g_gameTracker.timeMult);
            }
            return nullptr;
        case kMsgNoGround: {
            // Gravity is set again here, as a landing has zeroed it.
            instance->acceleration.z = kFallAcceleration;
            r->header.flags |= kWeaponFalling;
            PHYSOB_SettleRoll(instance);
            r->header.flags &= ~kWeaponResting;
            // A weapon with a downward speed beyond 30 that has moved less than 1 unit in height
            // is held up by something, so it reports ground to itself. With z going from 100 to
            // 99.5 at a velocity of -33 it lands; at exactly -30 it does not yet.
            if (std::fabs(instance->position.z - instance->previousPosition.z) < 1.0f &&
                instance->velocity.z < kLandingSpeed)
                MSG_Post<kMsgGroundPlain>(instance, 0);
            return nullptr;
        }
        case kMsgPushedFrame:
            PHYSOB_UnmarkFaceGroups(instance, 7);
            return nullptr;
        case kMsgGroundPlain:
            // Clearing the flag below makes further ground messages do nothing until the weapon
            // falls again.
            if (r->header.flags & kWeaponFalling) {
                instance->velocity.z = 0.0f;
                instance->acceleration.z = 0.0f;
                r->header.flags = (r->header.flags & ~kWeaponFalling) | kWeaponLanded | kWeaponResting;
                // The place where it came down becomes its initial position.
                instance->initialPosition = instance->position;
                // Without a landing animation the current one goes on.
                if (d->landingAnim >= 0) PlayAnim(instance, d->landingAnim, kPlayOnce);
            }
            return nullptr;
        case kMsgDrop:
            // Swallowed, so a drop does not disturb a fall in progress.
            return nullptr;
        default:
            // StateCommon is not asked here, so face group and holder messages go straight to the
            // common handler.
            return PHYSOB_WeaponMessage(instance, message);
    }
}

// --- Family 39 ----------------------------------------------------------------------------

MessagePair* PHYSOB_DroppedWeapon(Instance* instance, MessagePair* message) {
    WeaponRecord* r = Rec(instance);
    const WeaponData* d = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayIfDifferent(instance, DroppedAnim(instance));
            // A body needs a description in the data, an object, and an object that permits one.
            if (d->droppedBody && instance->object && (instance->object->flags2 & kObjectMayBuildBody))
                PHYS_CreateInstanceBody(instance, 0, d->droppedBody.Get(), nullptr);
            // Every geometry gets the dropped class and flags before the body is activated, so it
            // does not start moving with its old collision settings.
            if (RigidBody* body = instance->physicsBody) {
                for (CollisionGeometry* g = body->geometries; g; g = g->nextInBody) {
                    g->geomClass = kDroppedClass;
                    g->flags = kDroppedCollisionFlags;
                }
                PHYS_ActivateBody(body);
            } else {
                // With no body, the how value passed as the state's data decides on the fade.
                StartFade(instance, int32_t(message->data));
            }
            r->inWorld = 1;
            return nullptr;
        case kPhysObLeaveState:
            r->inWorld = 0;
            return nullptr;
        case kMsgAdvanceMotion:
            RestAfterFire(instance, DroppedAnim(instance));
            // A body that has gone to sleep freezes the weapon in place.
            if (instance->physicsBody && (instance->physicsBody->flags & kBodyAsleep) && !r->keepBody)
                PHYS_FreeInstancePhysics(instance);
            return nullptr;
        case kMsgHolder:
            PlayIfDifferent(instance, PHYSOB_WeaponRestAnim(instance));
            INSTANCE_RefSet(&r->holder, PHYSOB_PayloadInstance(message->data));
            return nullptr;
        case kMsgSetVelocity:
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, 12)) {
                // Only a body can take the velocity; without one the message is used up with no
                // effect.
                if (instance->physicsBody) PHYS_SetBodyLinearVel(instance->physicsBody, MATH_VectorFromFloat3(reinterpret_cast<const float*>(p)));
            }
            return nullptr;
        case kMsgPickupAbsorbed:
            // Clearing inWorld makes a second pick-up message do nothing.
            if (r->inWorld) {
                r->inWorld = 0;
                // Without a pick-up animation the weapon goes at once. Otherwise its number is
                // stored in currentAnim by hand, and PHYSOB_WeaponProcess removes the weapon once
                // that animation has ended.
                if (d->pickedUpAnim < 0)
                    INSTANCE_KillIfAlive(instance);
                else
                    PHYSOB_PlayAnimLooped(instance, d->pickedUpAnim), r->currentAnim = d->pickedUpAnim;
            }
            return nullptr;
        case kMsgAttach:
            PickUp(instance, message->code, message->data, true, PHYSOB_DroppableWeaponHeld);
            return nullptr;
        default:
            return PHYSOB_DroppableWeaponMessage(instance, message);
    }
}

MessagePair* PHYSOB_DroppableWeaponHeld(Instance* instance, MessagePair* message) {
    WeaponRecord* r = Rec(instance);
    const WeaponData* d = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayIfDifferent(instance, PHYSOB_WeaponRestAnim(instance));
            r->header.flags |= kWeaponResting;
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        case kMsgAdvanceMotion:
            RestAfterFire(instance, PHYSOB_WeaponRestAnim(instance));
            return nullptr;
        case kMsgAlternateOff:
        case kMsgAlternateOn: {
            const uint8_t on = message->code == kMsgAlternateOn;
            // Stored first, so PHYSOB_WeaponRestAnim gives the new rest animation from here on.
            r->alternate = on;
            const int8_t other = on ? d->restAnim : d->alternateRestAnim;
            // Swaps only when the other rest animation is current. A running fire animation is not
            // cut; RestAfterFire picks the right one when it ends.
            if (r->currentAnim == other) PlayAnim(instance, on ? d->alternateRestAnim : d->restAnim, kPlayOnce);
            return nullptr;
        }
        case kMsgDrop: {
            const int32_t how = PayloadWord(instance, message->code, message->data, 0);
            // Read before the state change and used by DropRounds after it.
            Instance* holder = INSTANCE_RefGet(&r->holder);
            // Detached here because entering PHYSOB_DroppedWeapon does not do it.
            if (instance->parent) INSTANCE_Detach(instance);
            // how travels as the state's data, where the entry code uses it if there is no body.
            PHYSOB_SetState(instance, PHYSOB_DroppedWeapon, uint32_t(how));
            StartFade(instance, how);
            DropRounds(instance, holder);
            AI_AddToObjectTable(instance);
            return nullptr;
        }
        case kMsgNoGround:
            // The data of 0 means this route starts no fade.
            PHYSOB_SetState(instance, PHYSOB_DroppedWeapon, 0);
            return nullptr;
        default:
            if (HeldMessage(instance, message)) return nullptr;
            return PHYSOB_DroppableWeaponMessage(instance, message);
    }
}

// --- Common messages ----------------------------------------------------------------------

MessagePair* PHYSOB_WeaponMessage(Instance* instance, MessagePair* message) {
    WeaponRecord* r = Rec(instance);
    const uint32_t code = message->code, data = message->data;
    switch (code) {
        case kMsgAnimRequest:
            PHYSOB_AnimRequestMessage(instance, code, data);
            // The request may start an animation without going through PlayAnim, so the ended flag
            // has to be cleared here.
            r->header.flags &= ~kPhysObAnimEnded;
            return nullptr;
        case kMsgSetPosition:
            // The payload is three floats; without it the position stays.
            if (const uint8_t* p = PHYSOB_Payload(instance, code, data, 12))
                INSTANCE_SetPosition(instance, MATH_VectorFromFloat3(reinterpret_cast<const float*>(p)));
            return nullptr;
        case kMsgSetRotation:
            if (const uint8_t* p = PHYSOB_Payload(instance, code, data, 12))
                INSTANCE_SetRotation(instance, MATH_VectorFromFloat3(reinterpret_cast<const float*>(p)));
            return nullptr;
        case kMsgKill:
            // Only marks the weapon; nothing is freed here.
            instance->flags |= kDeadFlag;
            return nullptr;
        case kMsgRestoreState:
            // The flags come back first, because the light below is switched by the kPhysObGlowLit
            // bit just restored.
            if (const uint8_t* saved = PHYSOB_RestorePayload(instance, data, 4)) memcpy(&r->header.flags, saved, 4);
            if (PHYSOB_HasDataFlag(instance, kFlickers)) {
                const auto* flicker = reinterpret_cast<const LightFlicker*>(uintptr_t(MSG_Query<kQueryFlicker>(instance)));
                if (r->header.flags & kPhysObGlowLit)
                    PHYSOB_LightUp(instance, flicker);
                else
                    PHYSOB_Extinguish(instance, flicker);
            }
            return nullptr;
        case kMsgWorldShift:
            if (const uint8_t* p = PHYSOB_Payload(instance, code, data, 12)) {
                float kept[3], shift[3];
                memcpy(kept, r->query52, 12);
                memcpy(shift, p, 12);
                // The stored point is moved by the same shift, so it keeps its place relative to
                // the world: (10, 20, 30) shifted by (100, 0, 0) becomes (110, 20, 30).
                for (int i = 0; i < 3; ++i) kept[i] += shift[i];
                memcpy(r->query52, kept, 12);
            }
            return nullptr;
        case kMsgResume:
            instance->flags &= ~0x800u;
            instance->flags2 &= ~0x2u;
            // A weapon that resumes with an empty clip goes through the dry-fire path at once.
            if (r->clip == 0) PHYSOB_WeaponDryFire(instance);
            return nullptr;
        case kMsgPause:
            // Sets the same two bits that kMsgResume clears; they must be changed as a pair.
            instance->flags |= 0x800u;
            instance->flags2 |= 0x2u;
            return nullptr;
        case kMsgFadedOut: {
            int32_t unit = 0;
            // Going home needs the data flag, a nonzero intro id and that intro in a loaded unit.
            // If one is missing, the weapon is marked dead.
            Intro* home = (PHYSOB_HasDataFlag(instance, kReturnsHome) && instance->introId)
                              ? STREAM_FindIntroInLoadedUnits(instance->introId, &unit)
                              : nullptr;
            if (home) {
                // Detached first, so the home position is not set while it still hangs from a
                // parent.
                if (instance->parent) INSTANCE_Detach(instance);
                INSTANCE_SetPosition(instance, home->position);
                INSTANCE_SetRotation(instance, home->rotation);
                INSTANCE_SetUnit(instance, unit);
                // Clearing the flag and the fade together ends the fade and brings the weapon back
                // ready for use.
                r->header.flags &= ~kWeaponFades;
                instance->fade = 0.0f;
            } else {
                instance->flags |= kDeadFlag;
            }
            return nullptr;
        }
        case kMsgActivate:
            // Read through query 183; the mark set by the next message is read through 184.
            r->frameFlags |= kFrameFlag77;
            return nullptr;
        case kMsgActionDone:
            r->frameFlags |= kFrameFlag78;
            return nullptr;
        case kMsgItemUse:
            PHYSOB_WeaponTrigger(instance, data);
            return nullptr;
        case kMsgShotLanded:
            // {end point, hit instance}
            if (const uint8_t* p = PHYSOB_Payload(instance, code, data, 20))
                INSTANCE_SetModelPointPosition(instance, r->firstPoint, MATH_VectorFromFloat3(reinterpret_cast<const float*>(p)));
            return nullptr;
        default:
            // Handed back as unhandled, so the caller can tell it from the null of a message that
            // was used.
            return message;
    }
}

MessagePair* PHYSOB_DroppableWeaponMessage(Instance* instance, MessagePair* message) {
    WeaponRecord* r = Rec(instance);
    switch (message->code) {
        case kMsgSecondPoint:
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, 12))
                INSTANCE_SetModelPointPosition(instance, r->secondPoint, MATH_VectorFromFloat3(reinterpret_cast<const float*>(p)));
            return nullptr;
        case kMsgPhysicsImpulse:
            // Needs a body; a weapon without one ignores the shove.
            if (instance->physicsBody) PHYSOB_ApplyShove(instance, message->data);
            return nullptr;
        case kMsgKeepBody:
            // While set, PHYSOB_DroppedWeapon does not free the body when it falls asleep.
            r->keepBody = uint8_t(message->data != 0);
            return nullptr;
        case kMsgWakeBody:
            if (RigidBody* body = instance->physicsBody) {
                // Nonzero data activates the body and zero deactivates it.
                if (message->data)
                    PHYS_ActivateBody(body);
                else
                    PHYS_DeactivateBody(body);
            }
            return nullptr;
        default:
            // The droppable family adds its own messages first and shares the rest with the plain
            // one.
            return PHYSOB_WeaponMessage(instance, message);
    }
}
