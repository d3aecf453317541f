/*
 * Runs an object made of parts that holds together as one compound body until a rule breaks it.
 * Init creates the parts, then one body from them that the parts borrow, with a fixed joint to the
 * world if the data says it hangs. Messages such as hits, pushes and contacts look for a matching
 * trigger and leave its rule pending; the next Process applies it, either breaking the object at
 * once or lighting a fuse. Breaking frees the compound body and gives the parts bodies of their
 * own, so the broken flag decides who owns the bodies, and most steps test it first. The
 * saved-data query and Restore carry that state, with part positions kept relative to the record's
 * origin.
 */
#include "objects/breakaway.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "fx/effect_primitives.h"
#include "objects/articulated/articulated.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/coupled_joints.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "platform/pc/force_feedback.h"
#include "player/targets/target_lists.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

// A negative index makes a broken object follow its first live part. An index of 0 or more names
// one part, and if that part is gone the object stays where it is.
int32_t g_breakawayFollowIndex = -1;

namespace {

constexpr float kBreakawayRange = 4096.0f;
// Goes into the flags of the object data the instance points to, not into the instance's own
// flags.
constexpr uint32_t kObjectBreaksApart = 0x40000000;
constexpr uint32_t kEventFuseLit = 180, kEventFuseOut = 181, kEventBroken = 182;
constexpr int32_t kFuseRumble = 9000;
// Game time to frames for the shake (the fuse's deadline goes the other
// way with the same factor).
constexpr float kMsToFrames = 1.0f / 33.333332f;
// A squared speed, so that no root is needed: contacts slower than 5 units are ignored.
constexpr float kContactSpeedSq = 25.0f;
constexpr uint32_t kPartShownFlags = 0x2000;
// Bounds a count taken from a message before it is multiplied by the record size.
constexpr int32_t kMaxContacts = 4096;

// Shared by the saved-data queries of all breakaway objects, so a caller should not count on a
// block outlasting the next such query.
SaveRecordBuffer s_saveBuffer;

// Resolves a message's data word to a T, passing the size of T along. The result can be null, so
// callers test it before reading.
template <class T>
const T* Payload(Instance* instance, const MessagePair* message) {
    return reinterpret_cast<const T*>(PHYSOB_Payload(instance, message->code, message->data, sizeof(T)));
}

const PartDescriptor* Descriptors(const Instance* instance) {
    const BreakawayData* data = PHYSOB_BreakawayData(instance);
    return data ? data->parts.Get() : nullptr;
}

// Null for an index out of range, -1 included, and for a slot whose part is gone. Loops over the
// set therefore have to test each result.
Instance* PartAt(const BreakawayRecord* record, int32_t i) {
    return i >= 0 && i < record->parts.count && i < kPartSetCapacity ? record->parts.parts[i].Get() : nullptr;
}

// While this is false the instance owns one compound body and the parts' body pointers are
// borrowed. Once it is true each part answers for its own body.
bool Broken(const BreakawayRecord* record) {
    return record->flags & kBreakBroken;
}

// Text too long for the buffer is cut by snprintf, which still ends the line with a zero.
void Line(const Instance* instance, const char* text) {
    char line[200];
    snprintf(line, sizeof line, "Object event: %s#%d %s\n",
             instance->object && instance->object->name ? instance->object->name.Get() : "?", instance->introId, text);
    HOST_DebugOutput(line);
}

// The compound body belongs to the object: its parts only borrow it.
void LetGoOfBody(BreakawayRecord* record) {
    for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i)
        if (Instance* part = PartAt(record, i)) part->physicsBody = nullptr;
}

// For a whole object only. The parts' pointers are cleared first so that none is left on the freed
// body; on a broken object this would lose the parts' own bodies without freeing them.
void FreeBody(Instance* instance, BreakawayRecord* record) {
    LetGoOfBody(record);
    PHYS_FreeInstancePhysics(instance);
}

void DropWorldJoint(BreakawayRecord* record) {
    PhysicsJoint* joint = record->worldJoint;
    // The field is cleared before the joint is destroyed, so the release callback finds no match
    // and a second call does nothing.
    record->worldJoint = nullptr;
    if (joint && g_gameWorld) PHYS_DestroyJoint(g_gameWorld, joint);
}

// A push does two separate things: it may set off a trigger, and it may move a body. The trigger
// test is skipped for a broken or unbreakable object, but the push itself still goes through.
void Impulse(Instance* instance, BreakawayRecord* record, uint32_t data) {
    const MessageScratch* push = MSG_ScratchOf(data);
    if (!push) return;
    const BreakawayData* d = PHYSOB_BreakawayData(instance);
    if (!Broken(record) && !(record->flags & kBreakUnbreakable)) {
        if (const BreakTrigger* t = PHYSOB_FindFlaggedTrigger(d, reinterpret_cast<const uint8_t*>(push))) {
            // The touch is noted even while the fuse burns, because Process measures from it how
            // long a fuse has been touched. A new rule is scheduled only when no fuse is lit.
            record->flags |= kBreakTouched;
            if (!(record->flags & kBreakFuseLit)) PHYSOB_BreakawayScheduleRule(push->point, t->rule.Get(), instance);
        }
    }
    // Kind 10 can set off a trigger but moves nothing.
    if (push->kind == 10) return;
    RigidBody* body = instance->physicsBody;
    if (Broken(record)) {
        // After the break the push names its part by address. The part is validated and must
        // belong to this set before its body is used.
        Instance* part = LITE_Validate(reinterpret_cast<const void*>(uintptr_t(push->extra)));
        body = PARTSET_IndexOf(&record->parts, part) >= 0 ? part->physicsBody : nullptr;
    }
    if (body) PHYSOB_PushBody(body, *push);
}

// Once broken, a hit goes to the parts and no longer counts against the object. Before that it
// must pass a trigger's filter to be counted and recorded.
void Hit(Instance* instance, BreakawayRecord* record, const MessagePair* message) {
    const HitPayload* hit = Payload<HitPayload>(instance, message);
    if (!hit) return;
    if (Broken(record)) {
        if (instance->physicsBody) PHYS_EnableBody(instance->physicsBody);
        if (const PartDescriptor* descriptors = Descriptors(instance))
            PARTSET_ApplyHit(hit, &record->parts, descriptors);
        return;
    }
    // Returns before the body is woken, so a hit on an unbreakable object or one with a burning
    // fuse leaves it as it was.
    if (record->flags & (kBreakFuseLit | kBreakUnbreakable)) return;
    if (instance->physicsBody) PHYS_EnableBody(instance->physicsBody);
    const BreakTrigger* trigger = PHYSOB_FindPassingTrigger(PHYSOB_BreakawayData(instance), hit);
    if (!trigger) return;
    // With 3 hits left, the first two passing hits lower the count to 2 and 1, and the third
    // brings it to 0 and schedules the rule. A count that starts at 0 is not lowered, and the
    // first passing hit schedules at once.
    if (record->hitsLeft > 0) --record->hitsLeft;
    PHYSOB_RecordHit(hit, &record->hit);
    const Instance* target = reinterpret_cast<const Instance*>(uintptr_t(hit->data));
    // Keeps which part was struck as an index in the set; it is negative when the target is not
    // one of the parts.
    record->hit.spare = int16_t(PARTSET_IndexOf(&record->parts, target));
    if (record->hitsLeft < 1)
        PHYSOB_BreakawayScheduleRule(hit->hasHitPoint ? hit->hitPoint : instance->position, trigger->rule.Get(),
                                     instance);
}

// Only the first trigger with the contact flag is considered, even if others carry it too. The
// message holds two words: a reference to the contact points, and their count.
void Contacts(Instance* instance, BreakawayRecord* record, const MessagePair* message) {
    if (Broken(record)) return;
    const BreakawayData* d = PHYSOB_BreakawayData(instance);
    const BreakTrigger* triggers = d->triggers.Get();
    const BreakTrigger* contact = nullptr;
    for (uint32_t t = 0; triggers && t < d->triggerCount && !contact; ++t)
        if (triggers[t].flags & kTriggerContact) contact = &triggers[t];
    if (!contact) return;
    const uint8_t* pair = PHYSOB_Payload(instance, message->code, message->data, 8);
    if (!pair) return;
    uint32_t first, count;
    memcpy(&first, pair, 4);
    memcpy(&count, pair + 4, 4);
    // Checked before the multiplication below, so that a huge count cannot wrap to a small size.
    if (count > uint32_t(kMaxContacts)) return;
    const uint8_t* points = PHYSOB_Payload(instance, message->code, first, count * uint32_t(sizeof(ContactPoint)));
    if (points) PHYSOB_BreakawayCheckContacts(instance, points, count, contact);
}

// The index of the rule's trigger in the data, -1 none.
int32_t TriggerOf(const BreakawayData* d, const BreakRule* rule) {
    // An index can be saved where a pointer cannot. If two triggers share the rule the lower index
    // is returned, which leads Restore to the same rule.
    const BreakTrigger* triggers = d->triggers.Get();
    for (uint32_t t = 0; rule && triggers && t < d->triggerCount; ++t)
        if (triggers[t].rule.Get() == rule) return int32_t(t);
    return -1;
}

// The first trigger whose rule has the id wins. Null when none has it, which
// PHYSOB_BreakawayScheduleRule accepts.
const BreakRule* RuleById(const BreakawayData* d, uint32_t id) {
    const BreakTrigger* triggers = d->triggers.Get();
    for (uint32_t t = 0; triggers && t < d->triggerCount; ++t)
        if (const BreakRule* rule = triggers[t].rule.Get(); rule && rule->id == id) return rule;
    return nullptr;
}

void CutFromMarkup(BreakawayRecord* record) {
    if (!g_markupManager) return;
    for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i)
        if (Instance* part = PartAt(record, i)) MARKUP_RemoveInstance(g_markupManager, part);
}

// The step from whole to broken, shared by shatter and blast. The velocity is read before the
// compound body is freed, then handed to the new part bodies so that the pieces carry on with the
// object's motion. The flag is set after FreeBody, which needs the parts still to be borrowers.
void Break(Instance* instance, BreakawayRecord* record, const BreakRule* rule) {
    PHYSOB_TriggerEvent(instance, kEventBroken, 0, 0, nullptr);
    const Vector velocity = instance->physicsBody ? PHYS_GetBodyLinearVel(instance->physicsBody) : Vector(0, 0, 0);
    FreeBody(instance, record);
    record->flags |= kBreakBroken;
    if (const PartDescriptor* descriptors = Descriptors(instance))
        PARTSET_CreateBodies(&record->parts, velocity, rule && (rule->flags & kRuleSolidParts), descriptors,
                             kPartReleased);
    record->header.flags |= kPhysObAnimEnded;
}

// Releases the parts and starts the rule's break animation; it does not end one. The flag set here
// makes Process advance the animation until the header reports its end.
void EndBreakAnimation(Instance* instance, BreakawayRecord* record, const BreakRule* rule) {
    if (const PartDescriptor* descriptors = Descriptors(instance)) PARTSET_ReleaseAll(&record->parts, descriptors);
    if (!rule) return;
    PHYSOB_PlayAnimLooped(instance, rule->breakAnim);
    record->flags |= kBreakAnimPlaying;
}

// Moves the parts along a sine of the game time, in radians per frame. At 1000 ms t is about 30,
// so a frequency of 0.1 and an amplitude of 10 give 10 * sin(3), about 1.4 units. The record must
// hold a rule, which Process tests before the call.
void Shake(BreakawayRecord* record) {
    const BreakRule* rule = record->rule;
    PADSHOCK_SetDirectMotor1(1, kFuseRumble);
    const float t = float(g_gameTracker.gameTimeMs) * kMsToFrames;
    const Vector offset(rule->shakeAmplitude[0] * sinf(rule->shakeFrequency[0] * t),
                        rule->shakeAmplitude[1] * sinf(rule->shakeFrequency[1] * t),
                        rule->shakeAmplitude[2] * sinf(rule->shakeFrequency[2] * t));
    for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i) {
        Instance* part = PartAt(record, i);
        if (!part) continue;
        // The offset is added to the position the part has after PARTSET_Update in the same
        // Process, so the matrices have to be rebuilt to show it.
        part->position.Add(offset);
        LITE_RebuildMatrices(part, part->model);
    }
}

// Query 215: the world position of marker id on the first part that
// carries it, into the request record the query's data names.
uint64_t MarkerPoint(Instance* instance) {
    // The answer is written into the caller's own request record, hence the cast that removes
    // const.
    auto* request = reinterpret_cast<ModelPointRequest*>(
        const_cast<uint8_t*>(PHYSOB_Payload(instance, 215, INSTANCE_GetQueryData(), sizeof(ModelPointRequest))));
    if (!request) return 0;
    Instance* part = nullptr;
    Matrix marker;
    if (!PARTSET_FindMarkerPart(&part, instance, int32_t(request->id), &marker, false)) return 0;
    // Row 3 of the marker matrix holds its translation.
    for (int32_t k = 0; k < 3; ++k) request->point[k] = marker.m[3][k];
    return 1;
}

// Query 216: whether any model has a marker whose mask has bit n mod 32.
uint64_t MarkerHasBit(const Instance* instance, uint32_t n) {
    const ObjectData* object = instance->object;
    for (int32_t m = 0; object && m < object->modelCount; ++m) {
        const ObjectModel* model = OBJECT_GetModel(object, m);
        // The remainder keeps the shift below 32, where a larger one would be undefined: n = 35
        // tests bit 3. The mask is shifted as unsigned so that its sign bit does not spread.
        for (int32_t k = 0; model && model->markers && k < model->markerCount; ++k)
            if ((uint32_t(model->markers[k].targetBits) >> (n % 32)) & 1u) return 1;
    }
    return 0;
}

}  // namespace

// The family test guards the cast. PHYSOB_Breakaway goes through here as well, so both return null
// for an object of another family.
const BreakawayData* PHYSOB_BreakawayData(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyBreakaway) ? reinterpret_cast<const BreakawayData*>(instance->objectBlock)
                                                        : nullptr;
}

// Can be null for a breakaway object too, namely when Init could not allocate the record.
BreakawayRecord* PHYSOB_Breakaway(const Instance* instance) {
    return PHYSOB_BreakawayData(instance) ? static_cast<BreakawayRecord*>(instance->classData) : nullptr;
}

// The saving query and the restore both take their size from here, with the part count of the live
// record, so the two agree as long as the object has the same number of slots.
uint32_t PHYSOB_BreakawaySaveSize(int32_t parts) {
    return uint32_t(sizeof(BreakawaySave)) + uint32_t(parts) * uint32_t(sizeof(BreakawaySavePart));
}

// The first passing trigger wins, so the order in the data sets the priority. A trigger is read in
// place as a DamageFilter, so the start of BreakTrigger must keep that layout.
const BreakTrigger* PHYSOB_FindPassingTrigger(const BreakawayData* data, const HitPayload* hit) {
    const BreakTrigger* triggers = data ? data->triggers.Get() : nullptr;
    for (uint32_t t = 0; triggers && t < data->triggerCount; ++t)
        if (PARTSET_HitPassesFilter(reinterpret_cast<const DamageFilter*>(&triggers[t]), hit)) return &triggers[t];
    return nullptr;
}

// Like the search above but for pushes: flags and limits are copied into a part condition and
// tested against the raw event. The first match wins here too.
const BreakTrigger* PHYSOB_FindFlaggedTrigger(const BreakawayData* data, const uint8_t* event) {
    const BreakTrigger* triggers = data ? data->triggers.Get() : nullptr;
    for (uint32_t t = 0; triggers && t < data->triggerCount; ++t) {
        const BreakTrigger& b = triggers[t];
        if (PARTSET_HasFlaggedHit(PartBreakCondition{b.flags, b.limitA, b.limitB}, event)) return &b;
    }
    return nullptr;
}

void PHYSOB_BreakawayInit(Instance* instance, GameTracker*) {
    // The same entry point tears the object down when the instance carries the deinit flag.
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        BreakawayRecord* record = PHYSOB_Breakaway(instance);
        if (!record) return;
        // The parts of a whole object borrow the compound body, so their pointers are cleared
        // before the parts are freed. Parts of a broken object keep theirs, since those bodies are
        // their own.
        if (!Broken(record)) LetGoOfBody(record);
        // The joint goes before the record does: its removal callback
        // reads the record.
        DropWorldJoint(record);
        PHYSOB_BreakawayFreeParts(instance);
        return;
    }
    const BreakawayData* data = PHYSOB_BreakawayData(instance);
    if (!data) return;
    PHYSOB_SetActivationRange(instance, kBreakawayRange);
    auto* record = static_cast<BreakawayRecord*>(MEM_Alloc(sizeof(BreakawayRecord)));
    if (!record) return;
    // Zero is the right start for most fields: no flags, no pending rule, no joint and no parts.
    memset(static_cast<void*>(record), 0, sizeof(BreakawayRecord));
    record->header.flags = kPhysObInitialFlags;
    instance->classData = record;
    PHYSOB_SetState(instance, PHYSOB_BreakawayState, 0);
    record->hitsLeft = data->hits;
    PHYSOB_InitHitRecord(&record->hit);
    // Saved part positions are offsets from this point. It comes from the intro where there is
    // one, so it does not depend on where the instance has moved since.
    record->origin = instance->intro ? instance->intro->position : instance->position;
    instance->object->flags |= kObjectBreaksApart;
    // Any body the instance already has goes before the compound one is built below.
    PHYS_FreeInstancePhysics(instance);
    INSTANCE_SetAnimSectionCount(instance, 1);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    // Parts first, as the compound body is made from them.
    PHYSOB_BreakawayCreateParts(instance);
    PHYSOB_BreakawayBuildBody(instance);
}

void PHYSOB_BreakawayCreateParts(Instance* instance) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    const BreakawayData* data = PHYSOB_BreakawayData(instance);
    if (!record || !data || !data->parts) return;
    // The count starts at zero again before the parts are born. Earlier parts are not freed here.
    record->parts.count = 0;
    PARTSET_BirthParts(instance, &record->parts, data->parts.Get(), data->partCount);
}

void PHYSOB_BreakawayFreeParts(Instance* instance) {
    if (BreakawayRecord* record = PHYSOB_Breakaway(instance)) PARTSET_FreeAll(&record->parts);
}

// Used by Init and again by the rebuild message. In both cases the instance must have no body at
// this point and the parts none of their own.
void PHYSOB_BreakawayBuildBody(Instance* instance) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    const BreakawayData* data = PHYSOB_BreakawayData(instance);
    if (!record || !data) return;
    Instance* parts[kPartSetCapacity];
    const int32_t count = record->parts.count < kPartSetCapacity ? record->parts.count : kPartSetCapacity;
    // Slots without a part go in as null, so the array keeps the numbering of the set.
    for (int32_t i = 0; i < count; ++i) parts[i] = PartAt(record, i);
    if (!PHYS_CreatePartsBody(instance, parts, count, data->body.Get())) return;
    // Bit 0 of the data asks for a joint to the world. Without it, or without a physics world, the
    // body is left free.
    if (!(data->hangs & 0x1) || !g_gameWorld) return;
    PhysicsJoint* joint = PHYS_CreateJoint(g_gameWorld);
    if (!joint) return;
    // The null first body stands for the world: the object is fixed at the place where its body is
    // now.
    PHYS_InitFixedJoint(joint, nullptr, instance->physicsBody, PHYS_GetBodyPosition(instance->physicsBody));
    PHYS_SetJointData(joint, instance);
    // The joint may be removed by something other than DropWorldJoint. The callback then clears
    // the record's pointer, which would otherwise dangle.
    PHYS_SetJointReleaseCallback(joint, PHYSOB_BreakawayJointRemoved);
    record->worldJoint = joint;
}

void PHYSOB_BreakawayJointRemoved(void* user, PhysicsJoint* joint) {
    BreakawayRecord* record = PHYSOB_Breakaway(static_cast<Instance*>(user));
    // The comparison keeps the removal of an older joint from clearing the pointer to a newer one.
    if (record && record->worldJoint == joint) record->worldJoint = nullptr;
}

// Stores the rule for the next Process instead of applying it, so bodies are not freed in the
// middle of a message. There is one slot: a second rule in the same frame replaces the first.
void PHYSOB_BreakawayScheduleRule(const Vector& position, const BreakRule* rule, Instance* instance) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    if (!record) return;
    record->pendingRule = rule;
    record->pendingPosition = position;
    // Fused kinds leave here with the joint in place, so a hanging object keeps hanging while its
    // fuse burns. An immediate break or blast lets go of the world at once, and so does a null
    // rule.
    if (rule && rule->kind != kRuleBreak && rule->kind != kRuleBlast) return;
    DropWorldJoint(record);
}

void PHYSOB_BreakawayCheckContacts(Instance* instance, const uint8_t* contacts, uint32_t count,
                                   const BreakTrigger* trigger) {
    const auto* points = reinterpret_cast<const ContactPoint*>(contacts);
    for (uint32_t i = 0; i < count; ++i) {
        const Vector& v = points[i].relativeVelocity;
        // A relative velocity of (3, 4, 0) gives 25 and is examined; (3, 3, 0) gives 18 and is
        // skipped.
        if (v.x * v.x + v.y * v.y + v.z * v.z < kContactSpeedSq) continue;
        if (fabsf(PHYS_GetContactImpulse(&points[i])) > trigger->limitB) {
            // The first contact strong enough decides both the rule and its position, and the rest
            // are not looked at.
            PHYSOB_BreakawayScheduleRule(points[i].position, trigger->rule.Get(), instance);
            return;
        }
    }
}

// Called in two ways: with fuseFired false for a pending rule, and true when the fuse's deadline
// has passed. A fused rule comes through twice, first to light the fuse and later to take effect.
void PHYSOB_BreakawayApplyRule(const BreakRule* rule, const Vector& position, Instance* instance, bool fuseFired) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    if (!record || !rule) return;
    if ((record->flags & kBreakFuseLit) && fuseFired) {
        if (rule->kind == kRuleFusedBlast) PHYSOB_BreakawayBlast(instance, rule, position);
        if (rule->kind == kRuleFusedBreak) PHYSOB_BreakawayShatter(rule, instance);
        return;
    }
    // While a fuse burns, a pending rule is dropped here rather than kept for later.
    if (Broken(record) || (record->flags & kBreakFuseLit)) return;
    switch (rule->kind) {
        case kRuleBreak: PHYSOB_BreakawayShatter(rule, instance); break;
        case kRuleBlast: PHYSOB_BreakawayBlast(instance, rule, position); break;
        case kRuleFusedBreak:
        case kRuleFusedBlast:
            PHYSOB_TriggerEvent(instance, kEventFuseLit, 0, 0, nullptr);
            PADSHOCK_SetDirectMotor1(1, kFuseRumble);
            record->flags |= kBreakFuseLit;
            // Frames are turned into game milliseconds and cut to a whole number. With a fuse of 0
            // frames the deadline is the current time, which is not yet past, so the object shakes
            // for that frame and goes off later.
            record->fuseDeadline = g_gameTracker.gameTimeMs + uint32_t(float(rule->fuseFrames) * kPartMsPerFrame);
            // The pending slot is already empty, so the burning fuse needs its own pointer:
            // Process, Shake and the saved data read it.
            record->rule = rule;
            PHYSOB_PlayAnimOnce(instance, rule->fuseAnim);
            break;
        default: break;
    }
}

// A break without a radial push. The order matches the blast's: new bodies, then the removal from
// lists, then the release of the parts and the animation.
void PHYSOB_BreakawayShatter(const BreakRule* rule, Instance* instance) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    if (!record) return;
    Break(instance, record, rule);
    PHYSOB_BreakawayForget(rule, instance);
    EndBreakAnimation(instance, record, rule);
}

void PHYSOB_BreakawayBlast(Instance* instance, const BreakRule* rule, const Vector& hitPosition) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    if (!record) return;
    Break(instance, record, rule);
    // Later choices override earlier ones: the object's position, then the hit point if the rule
    // asks for it, then a segment if its number is above 0.
    Vector centre = instance->position;
    if (rule->flags & kRuleBlastAtHit) centre = hitPosition;
    if (rule->segment > 0) INSTANCE_GetSegmentPosition(instance, rule->segment, &centre);
    char text[120];
    snprintf(text, sizeof text, "rule %d blast at (%.1f, %.1f, %.1f)", int(rule->id), centre.x, centre.y, centre.z);
    Line(instance, text);
    // Comes after Break, because the push is meant for the parts' own bodies, which do not exist
    // before it.
    PHYS_ApplyRadialImpulse(instance, centre, float(rule->halfSize), rule->strength, int32_t(rule->falloff), 1,
                            rule->flags & kRuleBlastModeMask);
    PHYSOB_BreakawayForget(rule, instance);
    EndBreakAnimation(instance, record, rule);
}

// Takes the broken object out of the target lists and its parts out of the markup, as the rule's
// flags ask. The record's flags remember both, so that Restore can repeat them.
void PHYSOB_BreakawayForget(const BreakRule* rule, Instance* instance) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    if (!record || !rule) return;
    if (rule->flags & kRuleForgetTargets) {
        if (g_playerTargets) PLAYER_RemoveInstanceFromTargetLists(g_playerTargets, instance);
        record->flags |= kBreakOffTargets;
    }
    if (rule->flags & kRuleForgetMarkup) {
        CutFromMarkup(record);
        record->flags |= kBreakOffMarkup;
    }
}

// Runs in a fixed order: the pending rule, the parts, the fuse, the culling of fallen parts, then
// the animations. A rule applied at the top can break the object, and the rest of the same call
// then already treats it as broken.
void PHYSOB_BreakawayProcess(Instance* instance, GameTracker*) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    const PartDescriptor* descriptors = Descriptors(instance);
    if (!record || !descriptors) return;
    if (const BreakRule* rule = record->pendingRule) {
        // Emptied before the rule is applied, so a rule scheduled while this one takes effect is
        // kept for the next frame.
        record->pendingRule = nullptr;
        PHYSOB_BreakawayApplyRule(rule, record->pendingPosition, instance, false);
    }
    if (Broken(record)) {
        PARTSET_Update(instance, &record->parts, descriptors, true);
        Instance* follow = PartAt(record, g_breakawayFollowIndex);
        for (int32_t i = 0; !follow && g_breakawayFollowIndex < 0 && i < record->parts.count; ++i)
            follow = PartAt(record, i);
        if (follow) {
            // The instance has no compound body any more, so it takes its place from a part.
            instance->position = follow->position;
            instance->rotation = follow->rotation;
        }
    } else {
        PARTSET_Update(instance, &record->parts, descriptors, false);
        if ((record->flags & kBreakFuseLit) && record->rule) {
            const BreakRule* rule = record->rule;
            // Time adds up only over frames in a row with a touch; one frame without it starts
            // again from zero.
            if (!(rule->flags & kRuleTouchFuse) || !(record->flags & kBreakTouched))
                record->touchTime = 0.0f;
            else
                record->touchTime += g_gameTracker.timeMult;
            // Holding a touch long enough puts the fuse out without a break. With a limit of 30
            // and a timeMult of 1, that is the 31st touched frame in a row.
            if ((rule->flags & kRuleTouchFuse) && record->touchTime > float(rule->touchLimit)) {
                PHYSOB_TriggerEvent(instance, kEventFuseOut, 0, 0, nullptr);
                record->flags &= ~kBreakFuseLit;
            } else if (int32_t(g_gameTracker.gameTimeMs - record->fuseDeadline) > 0) {
                // The deadline test above takes the signed difference, so it survives a wrap of
                // the clock: a deadline of 0xFFFFFFFF and a time of 2 differ by 3 and are due,
                // while a deadline of 5 and a time of 0xFFFFFFFF give -6 and are not. The position
                // passed is the object's own, so a fused blast set to the hit point is centred
                // there.
                PHYSOB_BreakawayApplyRule(rule, instance->position, instance, true);
            } else {
                Shake(record);
            }
        }
    }
    PARTSET_CullFallen(instance, &record->parts);
    // Cleared after the fuse has read it, so the flag means a touch since the previous Process.
    record->flags &= ~kBreakTouched;
    // The break animation is advanced here until its end is reported; the instance's effects end
    // with it.
    if (record->flags & kBreakAnimPlaying) {
        INSTANCE_UpdateAnimation(instance);
        if (record->header.flags & kPhysObAnimEnded) {
            record->flags &= ~kBreakAnimPlaying;
            FX_EndInstanceEffects(instance, 0);
        }
    }
    if (record->flags & kBreakFuseLit) {
        INSTANCE_UpdateAnimation(instance);
        if (record->header.flags & kPhysObAnimEnded) {
            // The fuse goes out when its animation ends before the deadline.
            record->flags &= ~kBreakFuseLit;
            FX_EndInstanceEffects(instance, 0);
        }
    }
    bool any = false;
    for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i) any = any || PartAt(record, i);
    // The flag makes this a single report. A set that had no parts to begin with is not reported.
    if (Broken(record) && !any && record->parts.count > 0 && !record->partsGoneSaid) {
        record->partsGoneSaid = true;
        Line(instance, "parts gone");
    }
}

// Returns null for a message dealt with here and the message itself for one that is not, including
// when the instance is not a breakaway object.
MessagePair* PHYSOB_BreakawayState(Instance* instance, MessagePair* message) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    const BreakawayData* data = PHYSOB_BreakawayData(instance);
    if (!record || !data) return message;
    const PartDescriptor* descriptors = data->parts.Get();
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
            if (const PartShowRecord* p = Payload<PartShowRecord>(instance, message))
                PARTSET_ShowParts(&record->parts, p->part, p->hide != 0);
            return nullptr;
        case kMsgSelectPartVariant:
            if (const PartShowRecord* p = Payload<PartShowRecord>(instance, message); p && descriptors)
                PARTSET_SelectVariant(instance, &p->part, &record->parts, descriptors);
            return nullptr;
        case kMsgBreakPart:
            if (descriptors) PARTSET_BreakPart(instance, int32_t(message->data), &record->parts, descriptors);
            return nullptr;
        case kMsgRestoreState: {
            // The size follows from the record's present part count, and the restore checks it
            // again.
            const uint32_t size = PHYSOB_BreakawaySaveSize(record->parts.count);
            if (const uint8_t* saved = PHYSOB_RestorePayload(instance, message->data, size))
                PHYSOB_BreakawayRestore(instance, saved, size);
            return nullptr;
        }
        case kMsgWorldShift:
            // The origin has to move with the world, or saved part offsets would be off by the
            // shift.
            if (const Vector* v = Payload<Vector>(instance, message)) record->origin.Add(*v);
            return nullptr;
        case kMsgResume:
            record->header.flags &= ~kPhysObPaused;
            instance->flags2 &= ~0x2u;
            return nullptr;
        case kMsgPause:
            record->header.flags |= kPhysObPaused;
            instance->flags2 |= 0x2u;
            return nullptr;
        case kMsgBreak:
            // Scheduled like a hit, but without counting hits or testing the unbreakable flag. An
            // id that no rule has gives a null rule, which cancels a pending one and lets go of
            // the world joint.
            if (!Broken(record))
                PHYSOB_BreakawayScheduleRule(instance->position, RuleById(data, message->data), instance);
            return nullptr;
        case kMsgRebuild:
            if (Broken(record)) {
                // All flags go, the unbreakable one included. The parts' own bodies are freed
                // before the compound body is built, so that no part holds two. Lost parts are not
                // made again: the body is built from those still in the set.
                record->flags = 0;
                for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i)
                    if (Instance* part = PartAt(record, i)) PHYS_FreeInstancePhysics(part);
                PHYSOB_BreakawayBuildBody(instance);
            }
            return nullptr;
        case kMsgPhysicsImpulse: Impulse(instance, record, message->data); return nullptr;
        case kMsgMarkOn: instance->flags3 |= 0x2u; return nullptr;
        case kMsgMarkOff: instance->flags3 &= ~0x2u; return nullptr;
        case kMsgSetVelocity:
            if (const Vector* v = Payload<Vector>(instance, message); v && instance->physicsBody) {
                // The message gives a speed per second and the body takes one per step. A copy is
                // scaled, leaving the payload unchanged. After a break there is no compound body,
                // so nothing happens.
                Vector perStep = *v;
                perStep.Scale(kPerSecondToStep);
                PHYS_SetBodyLinearVel(instance->physicsBody, perStep);
            }
            return nullptr;
        case kMsgWakeBody:
            PARTSET_WakeAll(message->data != 0, &record->parts);
            if (RigidBody* body = instance->physicsBody) {
                if (message->data)
                    PHYS_EnableBody(body);
                else
                    PHYS_DisableBody(body);
            }
            return nullptr;
        case kMsgRemovePart:
            // The parts of a whole object belong to the compound body, so the request is ignored
            // until the break.
            if (Broken(record)) {
                const int32_t request[2] = {0, int32_t(message->data)};
                PARTSET_RemovePartRequest(request, &record->parts);
            }
            return nullptr;
        case kMsgUnbreakable:
            if (message->data)
                record->flags |= kBreakUnbreakable;
            else
                record->flags &= ~kBreakUnbreakable;
            return nullptr;
        case kMsgGetPart: {
            // The answer goes back through the message's own record, so it is written in place.
            auto* request = reinterpret_cast<GetPartRequest*>(
                const_cast<uint8_t*>(PHYSOB_Payload(instance, message->code, message->data, sizeof(GetPartRequest))));
            if (request && descriptors) PARTSET_GetPart(instance, request, &record->parts, descriptors);
            return nullptr;
        }
        case kMessagePhysicalContact: Contacts(instance, record, message); return nullptr;
        case kMsgHandleProbe: {
            auto* probe = reinterpret_cast<HandleProbe*>(
                const_cast<uint8_t*>(PHYSOB_Payload(instance, message->code, message->data, sizeof(HandleProbe))));
            if (probe) PARTSET_HandleProbe(instance, probe, data->handleRadius, data->handleValue);
            return nullptr;
        }
        case kMsgHit: Hit(instance, record, message); return nullptr;
        default: return message;
    }
}

// Codes not listed here go to the default query, as does the whole call when there is no record or
// data.
uint64_t PHYSOB_QueryBreakaway(Instance* instance, uint32_t code) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    const BreakawayData* data = PHYSOB_BreakawayData(instance);
    if (!record || !data) return PHYSOB_DefaultQuery(instance, code);
    switch (code) {
        case 1: return 32;
        case kQuerySavedData: {
            const uint32_t size = PHYSOB_BreakawaySaveSize(record->parts.count);
            uint8_t* block = SAVE_GetRecordBuffer(&s_saveBuffer, size);
            if (!block) return 0;
            // The save starts 16 bytes into the block, so the buffer has to hold 16 bytes more
            // than size. Clearing it first leaves no old bytes in the entries.
            memset(block + 16, 0, size);
            BreakawaySave save{};
            save.headerFlags = record->header.flags;
            save.fuseDeadline = record->fuseDeadline;
            // The rule is saved as its trigger's index, since its address would mean nothing after
            // a load.
            save.ruleTrigger = TriggerOf(data, record->rule);
            memcpy(save.keptVector, record->keptVector, sizeof save.keptVector);
            save.partsOffset = sizeof(BreakawaySave);
            save.hitsLeft = record->hitsLeft;
            save.hit = record->hit;
            save.flags = record->flags;
            save.touchTime = record->touchTime;
            memcpy(block + 16, &save, sizeof save);
            for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i) {
                BreakawaySavePart entry{};
                const Instance* part = PartAt(record, i);
                const RigidBody* body = part ? part->physicsBody : nullptr;
                // Three cases: a broken object's part with a body stores its place, a part that is
                // gone or has lost its body is marked missing, and a part of a whole object stores
                // an empty entry.
                if (part && body && Broken(record)) {
                    Vector p = PHYS_GetBodyPosition(body);
                    // Stored relative to the origin, so the place stays right if the world has
                    // been shifted by the time it is restored. For an origin x of 1000, a part at
                    // 1012 is saved as 12.
                    p.Sub(record->origin);
                    entry.position[0] = p.x, entry.position[1] = p.y, entry.position[2] = p.z;
                    const Quaternion q = PHYS_GetBodyQuaternion(body);
                    memcpy(entry.orientation, &q, sizeof entry.orientation);
                    if (PHYS_IsBodyDisabled(body)) entry.flags |= kSavedPartAsleep;
                } else if (!part || (Broken(record) && !body)) {
                    entry.flags |= kSavedPartMissing;
                }
                memcpy(block + 16 + sizeof(BreakawaySave) + i * sizeof entry, &entry, sizeof entry);
            }
            return MSG_Word(block);
        }
        case 29: return 1;
        case 82: return 0;
        case 192: return (record->flags & kBreakFuseLit) ? 1 : 0;
        case 193: return Broken(record) ? 1 : 0;
        case 208: return data->body.Raw();
        case 211: return MSG_Word(MSG_PushVector(PHYSOB_AimSphereOffset(instance)));
        case 215: return MarkerPoint(instance);
        case 216: return MarkerHasBit(instance, INSTANCE_GetQueryData());
        case 245:
        case 246:
        case 247:
        case 248: return PHYSOB_HitRecordQuery(&record->hit, code);
        case 293: return record->hitsLeft;
        case 317: return uint64_t(record->parts.count);
        case 318: return MSG_Word(&record->parts);
        case 328: {
            Instance* part = nullptr;
            Matrix marker;
            if (!PARTSET_FindMarkerPart(&part, instance, int32_t(INSTANCE_GetQueryData()), &marker, false)) return 0;
            return part ? MSG_Word(part) : 0;
        }
        case 335: return (record->flags & kBreakUnbreakable) ? 1 : 0;
        default: return PHYSOB_DefaultQuery(instance, code);
    }
}

// Brings the record, and the bodies if the save is of a broken object, to the saved state. The
// rule is resolved first because its flags shape the new bodies, and the saved flags are written
// near the end, after the code that still needs to know whether the object is broken now.
void PHYSOB_BreakawayRestore(Instance* instance, const uint8_t* bytes, uint32_t size) {
    BreakawayRecord* record = PHYSOB_Breakaway(instance);
    const BreakawayData* data = PHYSOB_BreakawayData(instance);
    // Measured by the live record's part count, so the entry loops below stay within the bytes
    // given.
    if (!record || !data || size < PHYSOB_BreakawaySaveSize(record->parts.count)) return;
    BreakawaySave save;
    memcpy(&save, bytes, sizeof save);
    record->header.flags = save.headerFlags;
    const BreakTrigger* triggers = data->triggers.Get();
    // An index of -1, meaning no rule, or one beyond the list leaves the record's rule as it is.
    if (save.ruleTrigger >= 0 && triggers && uint32_t(save.ruleTrigger) < data->triggerCount)
        record->rule = triggers[save.ruleTrigger].rule.Get();
    // The entries lie where the record's own size says; the stored offset
    // is not trusted.
    const uint8_t* entries = bytes + sizeof(BreakawaySave);
    if (save.flags & kBreakBroken) {
        for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i) {
            BreakawaySavePart entry;
            // Copied out instead of read in place, because the bytes may not be aligned for the
            // struct.
            memcpy(&entry, entries + i * sizeof entry, sizeof entry);
            Instance* part = PartAt(record, i);
            if (!part || (entry.flags & kSavedPartMissing)) {
                // Removed before any bodies are made, so a missing part does not get one.
                const int32_t request[2] = {0, i};
                PARTSET_RemovePartRequest(request, &record->parts);
            } else {
                part->flags &= ~kPartShownFlags;
            }
        }
        // Bodies are made anew: the compound one, or the parts' own when
        // the object is broken already.
        if (Broken(record)) {
            for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i)
                if (Instance* part = PartAt(record, i)) PHYS_FreeInstancePhysics(part);
        } else {
            FreeBody(instance, record);
        }
        // Set by hand because Break is not used here: a restore must not send the event, play the
        // animation or throw the parts.
        record->flags |= kBreakBroken;
        if (const PartDescriptor* descriptors = data->parts.Get())
            PARTSET_CreateBodies(&record->parts, Vector(0, 0, 0),
                                 record->rule && (record->rule->flags & kRuleSolidParts), descriptors, kPartReleased);
        // A second pass over the entries, as places can be set only once the bodies exist. Parts
        // without a body are passed over.
        for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i) {
            Instance* part = PartAt(record, i);
            RigidBody* body = part ? part->physicsBody : nullptr;
            if (!body) continue;
            BreakawaySavePart entry;
            memcpy(&entry, entries + i * sizeof entry, sizeof entry);
            Vector at(entry.position[0], entry.position[1], entry.position[2]);
            // Undoes the subtraction made when saving, with the origin as it is now.
            at.Add(record->origin);
            PHYS_SetBodyPosition(body, at);
            PHYS_SetBodyQuaternion(body, Quaternion(entry.orientation[0], entry.orientation[1], entry.orientation[2],
                                                    entry.orientation[3]));
            // A sleeping body is not stepped, so the part takes its place and matrices from it
            // here. Position and orientation must be set before this.
            if (entry.flags & kSavedPartAsleep) {
                PHYS_DisableBody(body);
                INSTANCE_SyncLiteFromBody(part);
                LITE_RebuildMatrices(part, part->model);
            } else {
                PHYS_EnableBody(body);
            }
        }
    }
    memcpy(record->keptVector, save.keptVector, sizeof save.keptVector);
    record->hitsLeft = save.hitsLeft;
    record->hit = save.hit;
    // Replaces the flags outright. After the branch above, the saved value carries the broken flag
    // too, so it is not lost.
    record->flags = save.flags;
    record->fuseDeadline = save.fuseDeadline;
    record->touchTime = save.touchTime;
    // The lists themselves are not part of the save, so the removals the flags record are made
    // again.
    if (record->flags & kBreakOffTargets) {
        if (g_playerTargets) PLAYER_RemoveInstanceFromTargetLists(g_playerTargets, instance);
    }
    if (record->flags & kBreakOffMarkup) CutFromMarkup(record);
}

// Checks the loaded data against its section before the code above relies on it: counts, the
// ranges pointers lead to, and floats that must be finite.
void PHYSOB_CheckBreakawayData(const SectionBounds& bounds, const ObjectData* object, const BreakawayData* data) {
    const SectionBounds checks = bounds.Unrecorded();
    // Part sets are fixed arrays of this capacity, and BuildBody copies them into one as large.
    if (data->partCount < 0 || data->partCount > kPartSetCapacity)
        bounds.Fail("breakaway data", "holds more parts than an object may have");
    if (data->partCount) PARTSET_CheckDescriptors(bounds, object, data->parts.Get(), data->partCount);
    if (data->body) checks.Bytes(data->body.Get(), sizeof(BodySettings), 4, "breakaway body");
    if (!std::isfinite(data->handleValue)) bounds.Fail("breakaway data", "holds a value that is not finite");
    // With no triggers the list pointer is not examined. The searches over triggers stop at the
    // count, so they do not read it either.
    if (data->triggerCount == 0) return;
    const BreakTrigger* triggers = checks.Array(data->triggers.Get(), data->triggerCount, "break trigger list");
    for (uint32_t t = 0; t < data->triggerCount; ++t) {
        const BreakTrigger& b = triggers[t];
        // No impulse compares greater than a NaN limit, so a contact trigger holding one could not
        // go off.
        if (!std::isfinite(b.limitA) || !std::isfinite(b.limitB))
            bounds.Fail("break trigger", "holds a limit that is not finite");
        if (b.kindCount) checks.Array(b.kinds.Get(), b.kindCount, "break trigger kinds");
        const BreakRule* rule = checks.Record(b.rule.Get(), "break rule", true);
        // A trigger may have no rule; the scheduling code accepts null.
        if (!rule) continue;
        // These feed the shake and the blast, where one NaN would spread into part positions and
        // velocities.
        const float floats[] = {rule->falloff,           rule->strength,          rule->shakeAmplitude[0],
                                rule->shakeAmplitude[1], rule->shakeAmplitude[2], rule->shakeFrequency[0],
                                rule->shakeFrequency[1], rule->shakeFrequency[2]};
        for (float v : floats)
            if (!std::isfinite(v)) bounds.Fail("break rule", "holds a value that is not finite");
    }
}
