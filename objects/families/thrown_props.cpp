/*
 * Carries a prop from its holder's hand through a launch, a flight and a strike.
 * PHYSOB_PrepareThrownProp picks the row of the entry table; it needs the record that
 * PHYSOB_ThrownPropInit puts in classData, so it comes after it. The throw message takes the held
 * state through PHYSOB_ThrowProp, which detaches and launches the prop, into the flight state.
 * PHYSOB_ThrownPropProcess moves the prop and then posts an advance message, on which the flight
 * state homes, turns and counts down. PHYSOB_ThrownPropCollide either removes the prop or starts
 * its hit animation, and in the second case process removes it when the animation has ended.
 */
#include "objects/families/thrown_props.h"

#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/anim_sets.h"
#include "objects/breakables/breakable.h"
#include "objects/launch_helpers.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "physics/collision_classes.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/lights.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kMotionLimit = 2000.0f;
// One 360th: 90 degrees times this is 0.25 turns.
constexpr float kTurnsPerDegree = 0.0027777778f;
constexpr int32_t kAnimModeHold = 2;
constexpr int32_t kAnimModePlay = 1;
constexpr uint32_t kFlagOnDemand = 0x400000;  // an animation made on demand
constexpr uint32_t kObjectNeverStruck = 0x80000;
constexpr uint32_t kStruckMark = 0x80000000u;
constexpr uint8_t kClassNoContact7 = 7, kClassNoContact9 = 9;
constexpr int32_t kContactTerrain = 3, kContactSphere = 1;
constexpr uint16_t kFaceStruck = 0x400;  // on the terrain face a prop strikes
// This comes to 72: the word at +168 of a weapon's block, counted from an item record that begins
// at +96.
constexpr uint32_t kWeaponFlickerAt = 168 - 96;  // the item record starts at the weapon block's +96

// Null when the instance is of another family or has no header, so callers use it both to fetch
// the record and to test the kind.
ThrownPropRecord* Prop(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyThrownProp) && PHYSOB_Header(instance)
               ? static_cast<ThrownPropRecord*>(instance->classData)
               : nullptr;
}

const ThrownPropData* Data(const Instance* instance) {
    return reinterpret_cast<const ThrownPropData*>(PHYSOB_Data(instance));
}

const char* NameOf(const Instance* instance) {
    return instance && instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

void Line(const char* text) {
    HOST_DebugOutput(text);
}

void Remove(Instance* prop) {
    INSTANCE_RemoveAllLights(prop);
    INSTANCE_KillIfAlive(prop);
}

// The data block holds no count of entries, so the test is on bytes: the whole 44-byte entry must
// lie inside the object's file from its address on. Negative indices and an absent table are
// refused before the address is formed.
bool EntryInFile(const Instance* prop, int32_t index) {
    const ThrownPropData* d = Data(prop);
    if (index < 0 || !d || !d->entries) return false;
    const ThrownPropEntry* entry = d->entries.Get() + index;
    return OBJECT_FileBytesAt(prop->object, entry) >= kThrownPropEntryBytes;
}

// A negative animation means none: the one now playing and its play mode are both left as they
// are.
void PlayInMode(Instance* prop, int8_t anim, int32_t mode) {
    if (anim < 0) return;
    INSTANCE_PlayAnim(prop, 0, anim, 0, 0);
    PHYSOB_SetPlayMode(prop, mode);
}

LaunchDescription LaunchOf(const ThrowRecord* t) {
    LaunchDescription l{};
    // The thrower may have named a target that has died since, so it is validated before the
    // launch uses it.
    l.target = INSTANCE_Validate(t->target.Get());
    l.targetPoint = t->targetPoint;
    l.direction = t->direction;
    l.velocity = t->velocity;
    l.mode = t->launchMode;
    l.speed = t->speed;
    l.verticalAcceleration = t->verticalAcceleration;
    l.verticalSpeed = t->verticalSpeed;
    return l;
}

// Posts the hit, then an object event when the entry has a struck value, then a knock-back when
// its strength is above 0. The damage is the throw's hit amount times the entry's factor: 10
// thrown with a factor of 1.5 hits for 15.
void Strike(Instance* prop, ThrownPropRecord* r, Instance* other, const ThrownPropEntry* entry) {
    HitPayload* hit = MSG_NewHit(prop, prop, entry->hitParamA, r->flight.hitAmount * entry->damageFactor,
                                 entry->hitParamB, 0, 0, -1, entry->hitType, 0, -1, 0, nullptr, nullptr, 255,
                                 r->hitParamE, 0, nullptr, 0, 1.0f);
    MSG_Post<kMsgHit>(other, hit);
    if (entry->struckValue) MSG_Post<kMsgObjectEvent>(other, entry->struckValue);
    if (entry->reactionStrength > 0) {
        const int16_t* l = entry->limits;
        void* push = MSG_NewReaction(prop, entry->reactionStrength, 0, 0, -1, entry->reactionKind, 0, 0, 1, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0);
        // The floats and limits as the push reads them: the heading of the
        // flight, the angle and the first and fourth limits in turns.
        auto* reaction = static_cast<ReactionPayload*>(push);
        reaction->strength = float(entry->reactionStrength);
        reaction->heading = MATH_HeadingOfVector(prop->velocity);
        // An angle of 45 degrees becomes 0.125 turns.
        reaction->pitch = float(entry->reactionAngle) * kTurnsPerDegree;
        // Slot 0 holds a 1, so the entry's limits sit one slot further on: l[0] belongs to
        // limits[1] and l[6] to limits[7].
        reaction->limits[0] = 1;
        reaction->limits[1] = int32_t(float(l[0]) * kTurnsPerDegree);
        for (int i = 1; i < 7; ++i) reaction->limits[1 + i] = l[i];
        MSG_Post<kMsgKnockBack>(other, reaction);
    }
    char text[200];
    snprintf(text, sizeof text, "Object event: %s#%d struck %s#%d\n", NameOf(prop), prop->introId, NameOf(other),
             other->introId);
    Line(text);
}

}  // namespace

// The row is worked out from the index on each call, so a new index takes effect at once. The
// index is not tested here: it is the 0 of a fresh record or one that PHYSOB_PrepareThrownProp has
// let through.
const ThrownPropEntry* PHYSOB_ThrownPropEntry(const Instance* prop) {
    const ThrownPropRecord* r = Prop(prop);
    const ThrownPropData* d = Data(prop);
    if (!r || !d || !d->entries) return nullptr;
    return d->entries.Get() + r->entryIndex;
}

void PHYSOB_PrepareThrownProp(Instance* prop, int32_t entry, float frames, int32_t hitParamE) {
    ThrownPropRecord* r = Prop(prop);
    if (!r) return;
    if (!EntryInFile(prop, entry)) {
        char text[160];
        snprintf(text, sizeof text, "WARNING: %s#%d: thrown-prop entry %d lies outside its file; entry 0 is used\n",
                 NameOf(prop), prop->introId, entry);
        Line(text);
        entry = 0;
    }
    // These stay in the record until the throw and the strike read them; PHYSOB_ThrowProp does not
    // reset them.
    r->entryIndex = entry;
    r->flightTime = frames;
    r->hitParamE = hitParamE;
}

void PHYSOB_ThrownPropInit(Instance* prop, GameTracker*) {
    // At removal the same function is called with this flag set; without the return a second
    // record would be allocated over the first.
    if (prop->flags & INSTANCE_FLAG_DEINIT) return;
    auto* r = static_cast<ThrownPropRecord*>(MEM_Alloc(sizeof(ThrownPropRecord)));
    if (!r) return;
    // Zero is a meaningful start: entry 0, no limit on the flight time, no homing target and no
    // struck flag.
    memset(static_cast<void*>(r), 0, sizeof(ThrownPropRecord));
    INSTANCE_SetAnimSectionCount(prop, 1);
    INSTANCE_PlayAnim(prop, 0, 0, 0, 0);
    PHYSOB_SetPlayMode(prop, kAnimModeHold);
    INSTANCE_SetAnimEventHandler(prop, 0, PHYSOB_AnimEventCallback, prop);
    prop->flags |= 0x40;
    prop->flags2 |= 0x20000;
    // The state functions find their record through classData, so it is attached before the first
    // state is set.
    prop->classData = r;
    PHYSOB_SetState(prop, PHYSOB_ThrownPropHeld, 0);
    for (float& limit : prop->speedLimits) limit = kMotionLimit;
}

uint64_t PHYSOB_QueryThrownProp(Instance* prop, uint32_t code) {
    ThrownPropRecord* r = Prop(prop);
    if (!r) return PHYSOB_DefaultQuery(prop, code);
    const ThrownPropEntry* entry = PHYSOB_ThrownPropEntry(prop);
    // Entry and item may each be null, and the cases below must bear that. PHYSOB_ThrowProp asks
    // for the item record itself, to decide whether the prop needs a face group flag.
    const uint8_t* item = entry ? entry->item.Get() : nullptr;
    switch (code) {
        case 4:
            return 8;
        case 46:
            return 0;
        case kQueryItemRecord:
            return MSG_Word(item);
        case 49:
            // This is the address inside the live record, not a copy: a reader sees the flight
            // change and must not keep the address beyond the prop's life.
            return MSG_Word(&r->flight);
        case 51: {
            if (!item) return 0;
            uint32_t word;
            // The item is a plain byte pointer, so the word is copied out rather than read through
            // a cast that would assume its alignment.
            memcpy(&word, item + kWeaponFlickerAt, 4);
            return word;
        }
        case 59:
            return MSG_Word(entry);
        case 100:
            return 2;
        default:
            return PHYSOB_DefaultQuery(prop, code);
    }
}

// Also the state of a prop that has struck and is playing its hit animation. The advance message
// is handed back here unhandled, which is what stops homing, turning and the countdown during that
// time.
MessagePair* PHYSOB_ThrownPropHeld(Instance* prop, MessagePair* message) {
    ThrownPropRecord* r = Prop(prop);
    if (!r) return message;
    switch (message->code) {
        case kMsgScriptControl:
        case kMsgScriptControlB:
            // In the hand the prop is just marked dead; the flight state answers the same messages
            // with Remove, which takes the lights off too.
            prop->flags |= INSTANCE_FLAG_DEAD;
            return nullptr;
        case kPhysObEnterState:
        case kPhysObLeaveState:
            return nullptr;
        case kMsgThrow: {
            auto* t = reinterpret_cast<ThrowRecord*>(
                const_cast<uint8_t*>(PHYSOB_Payload(prop, message->code, message->data, sizeof(ThrowRecord))));
            if (!t) return nullptr;
            const ThrownPropEntry* entry = PHYSOB_ThrownPropEntry(prop);
            // A negative speed asks for the entry's own: -1 with a default of 1200 is thrown at
            // 1200. A speed of 0 is kept as given. The value is written back into the message's
            // record because PHYSOB_ThrowProp reads it from there.
            if (t->speed < 0.0f && entry) t->speed = entry->defaultSpeed;
            PHYSOB_MarkFaceGroups(prop, 7);
            PHYSOB_ThrowProp(prop, t);
            // The throw detaches and launches through other systems, so the record is looked up
            // again before the state changes.
            if (!(r = Prop(prop))) return nullptr;
            char text[160];
            snprintf(text, sizeof text, "Object state: %s#%d throw held -> flight\n", NameOf(prop), prop->introId);
            Line(text);
            PHYSOB_SetState(prop, PHYSOB_ThrownPropFlight, 0);
            return nullptr;
        }
        default:
            return message;
    }
}

MessagePair* PHYSOB_ThrownPropFlight(Instance* prop, MessagePair* message) {
    ThrownPropRecord* r = Prop(prop);
    if (!r) return message;
    switch (message->code) {
        case kMsgAdvanceMotion: {
            const float f = g_gameTracker.timeMult;
            PropFlight& flight = r->flight;
            Instance* homing = INSTANCE_RefGet(&flight.homingTarget);
            // The aim is renewed at the throw's speed while homing time is left, and afterwards
            // the prop keeps the velocity it has. A homing time of 30 with a timeMult of 1 aims on
            // 30 messages. This stands before the turning below so that a prop facing its flight
            // uses the new direction.
            if (homing && flight.homingTime > 0.0f) {
                PHYSOB_AimAtInstance(prop, homing, flight.speed);
                flight.homingTime -= f;
            }
            if (flight.flightFlags & kPropFacesFlight) {
                const Vector zero(0.0f, 0.0f, 0.0f);
                // The angles are those of a line from the origin to the velocity, which is the
                // direction of flight; the offset tilts a model that is not built along it.
                prop->rotation.x = MATH_PitchBetweenPoints(zero, prop->velocity) + flight.pitchOffset;
                prop->rotation.y = 0.0f;
                prop->rotation.z = MATH_HeadingBetweenPoints(zero, prop->velocity);
                MATH_NormalizeEuler(&prop->rotation);
            } else {
                // The spin is added once for each advance message and is not scaled by timeMult.
                prop->rotation.x += flight.spin[0];
                prop->rotation.y += flight.spin[1];
                prop->rotation.z += flight.spin[2];
            }
            // A flight time of 0 sets no limit: the prop flies until it
            // strikes.
            if (r->flightTime > 0.0f) {
                r->flightTime -= f;
                if (r->flightTime < 0.0f) Remove(prop);
            }
            return nullptr;
        }
        case kMsgScriptControl:
        case kMsgScriptControlB:
            Remove(prop);
            return nullptr;
        case kPhysObEnterState:
        case kPhysObLeaveState:
        case kMsgThrow:
            return nullptr;
        default:
            return message;
    }
}

void PHYSOB_ThrowProp(Instance* prop, ThrowRecord* t) {
    ThrownPropRecord* r = Prop(prop);
    // The holder is read into a local because the launch still needs it after the detach. A prop
    // without a holder cannot be thrown: nothing is changed.
    Instance* holder = prop->parent;
    if (!r || !holder) return;
    PropFlight& flight = r->flight;
    prop->flags |= 0x4000000;
    // The grip is the holder's segment 1 when it has a matrix, else the holder's own position.
    Vector grip = holder->position;
    if (const Matrix* m = INSTANCE_SegmentMatrixAt(holder, 1, nullptr)) grip = Vector(m->m[3][0], m->m[3][1], m->m[3][2]);
    INSTANCE_RefSet(&flight.homingTarget, nullptr);
    flight.homingTarget.serial = 0;
    // Homing needs launch mode 1 and a positive frame count; 0 is what the flight state reads as
    // no homing.
    flight.homingTime = t->launchMode == 1 && t->homingFrames > 0 ? float(t->homingFrames) : 0.0f;
    flight.speed = t->speed;
    // Taken before the detach, while the prop is still placed by its holder. With the prop at x
    // 120 and the grip at 100 the offset is 20, and the previous position and matrices are moved
    // by it below.
    Vector offset = prop->position;
    offset.Sub(grip);
    // A prop thrown by level code has no creator yet: its holder is.
    if (!prop->creator) prop->creator = holder;
    INSTANCE_Detach(prop);
    PHYSOB_SetRecordModeB(prop);
    // The fall is known before the launch so that a throw at a point
    // reaches it.
    prop->acceleration.z = t->verticalAcceleration;
    const LaunchDescription launch = LaunchOf(t);
    Instance* target = nullptr;
    PHYSOB_SetupLaunch(holder, &launch, prop, &target);
    if (t->launchMode == 1) INSTANCE_RefSet(&flight.homingTarget, target);
    // Set a second time so that the throw's fall holds whatever the launch setup left in the
    // acceleration.
    prop->acceleration.z = t->verticalAcceleration;
    // Modes 0 and 2 both clear the facing flag, since the flight state ignores the spin while it
    // is set. Another mode keeps the spin and the flag already in the record.
    if (t->rotationMode == 0) {
        flight.spin[0] = flight.spin[1] = flight.spin[2] = 0.0f;
        flight.flightFlags &= ~kPropFacesFlight;
    } else if (t->rotationMode == 1) {
        flight.flightFlags |= kPropFacesFlight;
    } else if (t->rotationMode == 2) {
        memcpy(flight.spin, t->spin, sizeof flight.spin);
        flight.flightFlags &= ~kPropFacesFlight;
    }
    r->header.flags = (r->header.flags & ~0x81u) | 0x1010u;
    flight.pitchOffset = t->pitchOffset;
    flight.hitAmount = t->hitAmount;
    if (const ThrownPropEntry* entry = PHYSOB_ThrownPropEntry(prop)) PlayInMode(prop, entry->throwAnim, kAnimModeHold);
    prop->flags2 |= 0x80;
    prop->previousPosition.Add(offset);
    INSTANCE_ShiftPreviousMatrices(prop, offset);
    r->header.flags |= kPhysObFacesMarked;
    // A prop without an item record flags its own face group, unless the query answers -1 for no
    // group.
    if (!MSG_Query<kQueryItemRecord>(prop)) {
        const int32_t group = int32_t(MSG_Query<kQueryFaceGroup>(prop));
        if (group != -1) INSTANCE_SetFaceGroupFlag(prop, group);
    }
}

void PHYSOB_ThrownPropProcess(Instance* prop, GameTracker* tracker) {
    ThrownPropRecord* r = Prop(prop);
    if (!r) return;
    // Both flags are needed: the animation may also end on a prop that has struck nothing, and
    // that prop must stay.
    if ((r->header.flags & kPropStruck) && (r->header.flags & kPhysObAnimEnded)) {
        Remove(prop);
        return;
    }
    INSTANCE_UpdateAnimation(prop);
    // A held prop is placed by its holder, so motion is integrated once it has no parent.
    if (!prop->parent) {
        Vector position = prop->position;
        INSTANCE_IntegrateMotion(prop, &position, tracker ? tracker->timeMult : g_gameTracker.timeMult);
        prop->position = position;
    }
    // Posted after the move, so the flight state turns the prop by the velocity that the
    // integration left.
    MSG_Post<kMsgAdvanceMotion>(prop);
}

// Two decisions are kept apart: strike, whether the prop goes into its hit animation, and counts,
// whether the contact ends the flight. Terrain does both. The creator and objects flagged as never
// struck do neither, though the prop is still pushed out of them.
void PHYSOB_ThrownPropCollide(Instance* prop, GameTracker* tracker) {
    ThrownPropRecord* r = Prop(prop);
    const auto* c = static_cast<const CollisionRecord*>(prop->currentCollision);
    if (!r || !c || (prop->flags & INSTANCE_FLAG_DEAD)) return;
    // Only a prop in flight strikes.
    if (r->header.stateFn != PHYSOB_ThrownPropFlight && !(r->header.flags & kPropStruck)) return;
    Instance* other = INSTANCE_Validate(c->otherInstance.Get());
    if (other && (other->flags & kFlagOnDemand)) return;
    bool counts = true;
    // Homing ends before the tests below, so even touching the creator ends it.
    INSTANCE_RefSet(&r->flight.homingTarget, nullptr);
    r->flight.homingTarget.serial = 0;
    const bool terrain = c->otherKind == kContactTerrain;
    bool strike = true;
    if (!terrain) {
        // A sphere of either of these classes is passed through: no push-out, no hit and no end of
        // the flight.
        const uint8_t* shape = static_cast<const uint8_t*>(c->otherShape.Get());
        if (c->otherKind == kContactSphere && shape && (shape[2] == kClassNoContact9 || shape[2] == kClassNoContact7))
            return;
        if (other && other == prop->creator) counts = false;
        if (other && other->object && (other->object->flags2 & kObjectNeverStruck)) counts = false;
        strike = counts;
    }
    const ThrownPropEntry* entry = PHYSOB_ThrownPropEntry(prop);
    if (strike) {
        INSTANCE_ClearFaceGroupFlag(prop, 0);
        if (entry && entry->hitAnim != -1) {
            const bool before = (r->header.flags & kPropStruck) != 0;
            r->header.flags |= 0x1001;
            // One throw strikes once: a later contact during the hit animation leaves here, before
            // it could restart the animation or post a second hit.
            if (before) return;
            PHYSOB_SetState(prop, PHYSOB_ThrownPropHeld, 0);
            PlayInMode(prop, entry->hitAnim, kAnimModePlay);
            r->header.flags |= 0x81001;
            // An animation that ended earlier in the flight may have left this flag set; process
            // would then remove the prop before its hit animation was seen.
            r->header.flags &= ~kPhysObAnimEnded;
        }
    }
    PHYSOB_ApplyPushOut(prop, tracker);
    if (Instance* creator = prop->creator) {
        if (terrain) INSTANCE_FlagContactFace(c, kFaceStruck);
        if (!terrain && other && other != creator) {
            // The hit goes to instances without valid physical object data, to breakables and to
            // family 2. Another physical object gets just the struck mark.
            if (entry && (!PHYSOB_IsDataValid(other) || PHYSOB_IsBreakable(other) || PHYSOB_IsFamily(other, 2)))
                Strike(prop, r, other, entry);
            other->flags |= kStruckMark;
        }
    }
    if (!counts) return;
    if (!entry || entry->hitAnim == -1) {
        Remove(prop);
    } else {
        // Process goes on integrating a prop that has no parent, so with its fall left on it would
        // sink away during the hit animation.
        prop->velocity = Vector(0.0f, 0.0f, 0.0f);
        prop->acceleration = Vector(0.0f, 0.0f, 0.0f);
    }
}

void PHYSOB_CheckThrownPropData(const SectionBounds& bounds, const ThrownPropData* data) {
    // Entry 0 is what every prop starts with; others are checked where a
    // thrower names them.
    bounds.Unrecorded().Record(data->entries.Get(), "thrown-prop entries", false);
}
