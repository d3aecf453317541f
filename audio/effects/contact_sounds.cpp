/*
 * Turns contacts, joint motion, joint limit hits, forced impacts and turning objects into records
 * for one frame, and drives looping and one-shot sounds from them. The producers add to the
 * current array through NewRecord; Update then adds the moving joints, sorts by key, merges equal
 * keys and matches the result with last frame's array, so that a contact that goes on keeps its
 * sounds. Averages, game events and sounds follow, and the two arrays swap. Init has to succeed
 * first: without the pool nothing is recorded or played.
 */
#include "audio/effects/contact_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <new>

#include "audio/effects/sound_data_format.h"
#include "audio/playing_sounds.h"
#include "core/memory/allocator.h"
#include "core/memory/fixed_block.h"
#include "core/trace/call_record.h"
#include "objects/physob_events.h"
#include "objects/physical_objects.h"
#include "physics/contact.h"
#include "physics/game_world.h"
#include "physics/joint_queries.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"

ContactSounds g_contactSounds;

namespace {

constexpr int32_t kPoolRecords = 300;
constexpr float kImpactSpeed = 5.0f;
constexpr float kLowestSlideApproach = -10000.0f;
constexpr float kEventSlideSpeed = 2.0f;
constexpr float kEventForcedSpeed = 5.0f;
constexpr float kDegrees = 57.29578f;

float Length(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void AddTo(Vector& sum, const Vector& v) {
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
}

Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

// The result is one field of a packed key, where a second body is shifted up by 14 bits. A missing
// body, no world, or an index from kContactKeyNoBody up gives that shared value.
uint32_t BodyKey(const RigidBody* body) {
    if (!body || !g_gameWorld) return kContactKeyNoBody;
    const int32_t index = PHYS_GetBodyIndex(g_gameWorld, body);
    return index >= 0 && index < int32_t(kContactKeyNoBody) ? uint32_t(index) : kContactKeyNoBody;
}

Instance* BodyInstance(const RigidBody* body) {
    return body ? static_cast<Instance*>(body->userData) : nullptr;
}

const ContactDefList* ObjectDefinitions(const Instance* instance) {
    if (!instance || !instance->object || !instance->object->soundInfo) return nullptr;
    return instance->object->soundInfo->contacts;
}

// Slopes of the curves and the category of each definition, on first use.
void Prepare(const ContactDefList* list) {
    for (int32_t i = 0; i < list->count; ++i) {
        ContactSoundDef& def = *list->defs[i];
        // The category is nonzero once prepared, so the work is done once for a definition,
        // however many records use it.
        if (def.category) continue;
        uint8_t category = 0;
        for (int32_t k = 0; k < def.curveCount; ++k) {
            ContactCurve& curve = *def.curves[k];
            if (curve.inMax == curve.inMin) {
                // Avoids a division by zero and puts inMax below inMin, so that no value can meet
                // the middle branch of Evaluate and the curve acts as a step.
                curve.slope = 1.0f;
                curve.inMax = curve.inMin - 1.0f;
            } else {
                curve.slope = (curve.outMax - curve.outBase) / (curve.inMax - curve.inMin);
            }
            const uint32_t value = curve.info & kCurveValueMask;
            // The first curve without kCurveNoCategory decides. PlaySounds puts category 1 at the
            // impact position, 2 and 3 at the slide position.
            if (category || (value & kCurveNoCategory)) continue;
            category = value == 0 || value == 5 ? 1 : value == 2 || value == 4 || value == 7 ? 2 : 3;
        }
        def.category = category ? category : 3;
    }
}

// Returns null when the tables are not set up, there are no definitions or this frame's array is
// full; callers then drop the contact. The owner is held as a reference, which RaiseEvents
// resolves later and may find empty.
ContactSoundRecord* NewRecord(ContactSounds* c, uint32_t key, const ContactDefList* defs, Instance* owner) {
    if (!c->pool || !defs || c->currentCount >= c->recordCapacity) return nullptr;
    void* block = c->pool->Allocate(sizeof(ContactSoundRecord), 0);
    if (!block) return nullptr;
    ContactSoundRecord* r = new (block) ContactSoundRecord{};
    r->key = key;
    r->defs = defs;
    INSTANCE_RefSet(&r->instance, owner);
    Prepare(defs);
    c->current[c->currentCount++] = r;
    return r;
}

// Gives back the memory alone. Sounds still listed would play on without an owner, so they are
// stopped with StopLooping or handed on with TakeOver beforehand.
void FreeRecord(ContactSounds* c, ContactSoundRecord* r) {
    c->pool->Free(r);
}

void StopLooping(ContactSoundRecord* r) {
    for (int32_t s = 0; s < r->soundCount; ++s)
        if (SOUND_IsLooped(r->sounds[s].handle)) SOUND_Stop(r->sounds[s].handle);
    r->soundCount = 0;
}

// Sums speeds, positions and weights for Finish to divide: impacts of 6 and 10 leave 16 with
// weight 2, which becomes 8. Definitions and instance stay those of the record merged into.
void Merge(ContactSoundRecord* into, const ContactSoundRecord* from) {
    into->impactSpeed += from->impactSpeed;
    into->slideSpeed += from->slideSpeed;
    into->rollSpeed += from->rollSpeed;
    into->impactWeight += from->impactWeight;
    into->slideWeight += from->slideWeight;
    into->rollWeight += from->rollWeight;
    AddTo(into->impactPosition, from->impactPosition);
    AddTo(into->slidePosition, from->slidePosition);
    into->hasImpact |= from->hasImpact;
    into->hasSlide |= from->hasSlide;
    into->forced |= from->forced;
}

// The sounds of last frame's record that still play go on in this frame's.
void TakeOver(ContactSoundRecord* into, const ContactSoundRecord* from) {
    for (int32_t s = 0; s < from->soundCount && into->soundCount < kContactSoundsPerRecord; ++s)
        if (SOUND_IsPlaying(from->sounds[s].handle)) into->sounds[into->soundCount++] = from->sounds[s];
    into->lastEventMs = from->lastEventMs;
    // A forced impact repeated in the next frame goes on as a slide. With hasImpact at 0 and
    // forced still set, no branch of RaiseEvents applies, so its event can come just in the first
    // frame.
    if (into->forced) {
        into->slideSpeed = into->impactSpeed;
        into->slideWeight = into->impactWeight;
        into->slidePosition = into->impactPosition;
        into->rollSpeed = 0.0f;
        into->hasImpact = 0;
        into->hasSlide = 1;
    }
}

void Finish(ContactSoundRecord* r) {
    if (r->impactWeight > 0.0f) {
        r->impactSpeed /= r->impactWeight;
        r->impactPosition = Scaled(r->impactPosition, 1.0f / r->impactWeight);
    }
    // Slide and roll share one position, so they share one weight. The larger is taken because a
    // hinge's record has roll weight 1 and slide weight 0 and still has to be averaged.
    const float weight = std::max(r->slideWeight, r->rollWeight);
    if (weight > 0.0f) {
        r->slideSpeed /= weight;
        r->rollSpeed /= weight;
        r->slidePosition = Scaled(r->slidePosition, 1.0f / weight);
    }
}

// Expects the averages made by Finish. At most one event is raised, tried in the order impact,
// slide above 2, forced impact above 5. The sounds do not depend on it: PlaySounds runs even when
// the instance is gone or the interval has not passed.
void RaiseEvents(ContactSoundRecord* r) {
    Instance* instance = INSTANCE_RefGet(&r->instance);
    if (!instance) return;
    const uint64_t now = PC_GetTimeMs();
    // The first test catches a clock that went back, where the unsigned subtraction would wrap to
    // a huge interval.
    if (now < r->lastEventMs || now - r->lastEventMs < kContactEventInterval) return;
    uint32_t event = 0;
    const Vector* at = &r->impactPosition;
    if (r->hasImpact && !r->forced) {
        event = kContactEventImpact;
    } else if (r->hasSlide && !r->forced && r->slideSpeed > kEventSlideSpeed) {
        event = kContactEventSlide;
        at = &r->slidePosition;
    } else if (r->hasImpact && r->impactSpeed > kEventForcedSpeed) {
        event = kContactEventForced;
    }
    if (!event) return;
    r->lastEventMs = now;
    PHYSOB_TriggerEvent(instance, event, 255, 0, at);
}

float ValueOf(const ContactSoundRecord* r, uint32_t which) {
    switch (which) {
        case 0:
            return r->impactSpeed;
        case 1:
            return r->slideSpeed;
        case 2:
            return r->rollSpeed;
        case 3:
        case 4:
            return r->spare[which - 3];
        default:
            return 0.0f;
    }
}

// {volume, pitch} of the definition for the record's values; false when a
// volume curve silences it.
bool Evaluate(const ContactSoundDef& def, const ContactSoundRecord* r, float (&v)[2]) {
    v[0] = v[1] = 1.0f;
    bool audible = true;
    for (int32_t k = 0; k < def.curveCount; ++k) {
        const ContactCurve& curve = *def.curves[k];
        const uint32_t output = (curve.info >> kCurveOutputShift) & 0xF;
        if (output > 1) continue;
        float x = ValueOf(r, curve.info & kCurveValueMask);
        const uint8_t mode = def.flags & kContactValueModeMask;
        // Mode 0 takes the size of the value, mode 2 flips its sign, and other modes keep it. What
        // is still negative silences the curve, so a signed mode lets a definition sound in one
        // direction of motion.
        x = mode == 0 ? std::fabs(x) : mode == 2 ? -x : x;
        bool silenced = false;
        if (x < 0.0f) {
            silenced = true;
        } else if (x < curve.inMin) {
            silenced = (curve.flags & kCurveSilenceBelow) != 0;
            v[output] *= curve.outBase;
        } else if (x <= curve.inMax) {
            // With inMin 2, inMax 10, outBase 0.2 and outMax 1 the slope is 0.1: a value of 6
            // gives 0.6, and 20 is held at the result for 10, which is 1.
            v[output] *= curve.outBase + curve.slope * (x - curve.inMin);
        } else {
            silenced = (curve.flags & kCurveSilenceAbove) != 0;
            v[output] *= curve.outBase + curve.slope * (curve.inMax - curve.inMin);
        }
        if (silenced) v[output] = 0.0f;
        if (silenced && output == 0) audible = false;
    }
    return audible;
}

// The curves come from data: the volume is brought to the sound's 0 to 127
// before it becomes an integer.
int32_t VolumeOf(float level) {
    const float volume = level * 127.0f;
    // NaN and negative levels fail the first test and give 0; a level of 0.5 gives 63.
    return volume > 0.0f ? (volume >= 127.0f ? 127 : int32_t(volume)) : 0;
}

ContactSoundRecord::Sound* SoundOf(ContactSoundRecord* r, int32_t def) {
    for (int32_t s = 0; s < r->soundCount; ++s)
        if (r->sounds[s].def == def) return &r->sounds[s];
    return nullptr;
}

// The last entry moves into the gap, so a pointer to an entry may mean another sound afterwards;
// PlaySounds looks its sound up again for each definition.
void Forget(ContactSoundRecord* r, ContactSoundRecord::Sound* sound) {
    *sound = r->sounds[--r->soundCount];
}

// A definition has at most one sound in a record, found by its index in the list. When audible it
// starts or updates that sound, and when silent it gives it up. TakeOver drops sounds that have
// ended, so a one-shot starts again if its definition is still audible after it.
void PlaySounds(ContactSoundRecord* r) {
    const ContactDefList* list = r->defs;
    for (int32_t i = 0; i < list->count; ++i) {
        const ContactSoundDef& def = *list->defs[i];
        float v[2];
        const bool audible = Evaluate(def, r, v);
        const int32_t volume = VolumeOf(v[0]);
        const Vector& at = def.category == 1 ? r->impactPosition : r->slidePosition;
        ContactSoundRecord::Sound* sound = SoundOf(r, i);
        if (audible && volume > 0) {
            if (!sound) {
                if (r->soundCount >= kContactSoundsPerRecord) continue;
                const int32_t handle = SOUND_PlayAtNow(at, int32_t(def.soundId), v[1], volume, def.range);
                if (handle) r->sounds[r->soundCount++] = {i, handle};
            } else if (!SOUND_UpdateInstance(SoundUpdateRequest{at, sound->handle, v[1], volume, def.range})) {
                // A sound that refuses its update is ended here; if the definition is still
                // audible in the next frame, a new one is started.
                SOUND_Stop(sound->handle);
                Forget(r, sound);
            }
        } else if (sound) {
            // With kContactKeepOneShots a one-shot plays to its end after the contact falls
            // silent; a looping sound is stopped in either case. The record forgets both.
            if (!(def.flags & kContactKeepOneShots) || SOUND_IsLooped(sound->handle)) SOUND_Stop(sound->handle);
            Forget(r, sound);
        }
    }
}

void DrawOverview(const ContactSounds* c) {
    char line[160];
    for (int32_t i = 0; i < c->currentCount; ++i) {
        const ContactSoundRecord* r = c->current[i];
        snprintf(line, sizeof line, "contact %08x impact %.1f slide %.1f roll %.1f sounds %d\n", r->key,
                 double(r->impactSpeed), double(r->slideSpeed), double(r->rollSpeed), r->soundCount);
        HOST_DebugOutputAtFrameEnd(line);
    }
}

void DropRecords(ContactSounds* c, ContactSoundRecord** records, int32_t* count) {
    for (int32_t i = 0; i < *count; ++i) {
        StopLooping(records[i]);
        FreeRecord(c, records[i]);
    }
    *count = 0;
}

bool ByKey(const ContactSoundRecord* a, const ContactSoundRecord* b) {
    return a->key < b->key;
}

ContactSoundRow* RowOf(ContactSounds* c, const PhysicsJoint* joint) {
    if (!joint || !g_gameWorld || !c->rows) return nullptr;
    const int32_t index = PHYS_GetJointIndex(g_gameWorld, joint);
    // The pointer test rejects a row whose index now belongs to a different joint.
    return index >= 0 && index < c->rowCount && c->rows[index].joint == joint ? &c->rows[index] : nullptr;
}

// The row must be the table's own element and not a copy, because its index is worked out from its
// address. A limit hit and the motion of one joint get the same key, so Update merges them into
// one record.
uint32_t JointKey(ContactSounds* c, const ContactSoundRow& row) {
    return uint32_t(&row - c->rows) | BodyKey(PHYS_GetJointBody2(row.joint)) << 14 | kContactKeyJoint;
}

Vector AnchorOf(const PhysicsJoint* joint, int32_t mode) {
    if (mode == 1) return PHYS_GetJointAnchor2(joint);
    const Vector a = PHYS_GetJointAnchor(joint);
    if (mode != 2) return a;
    const Vector b = PHYS_GetJointAnchor2(joint);
    return Vector((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

// A missing body counts as awake, so a joint with a single body still sounds; a disabled body on
// either side keeps the joint out of Update.
bool Awake(const RigidBody* body) {
    return !body || !PHYS_IsBodyDisabled(body);
}

}  // namespace

void ContactSounds::Init(ContactSounds* c, const ContactSoundLimits& limits) {
    if (c->rows || limits.jointRows <= 0 || limits.records <= 0) return;
    c->rows = static_cast<ContactSoundRow*>(MEM_Alloc(uint32_t(limits.jointRows) * sizeof(ContactSoundRow)));
    c->current = static_cast<ContactSoundRecord**>(MEM_Alloc(uint32_t(limits.records) * sizeof(void*)));
    c->previous = static_cast<ContactSoundRecord**>(MEM_Alloc(uint32_t(limits.records) * sizeof(void*)));
    if (!c->rows || !c->current || !c->previous) {
        // The pool does not exist yet, so Release has no records to drop; it frees the arrays and
        // leaves the object empty, ready for another Init.
        Release(c);
        return;
    }
    c->rowCount = limits.jointRows;
    c->recordCapacity = limits.records;
    c->pool = new FixedBlock(sizeof(ContactSoundRecord), kPoolRecords, 0, alignof(ContactSoundRecord));
    c->debug = limits.debug != 0;
    for (int32_t i = 0; i < c->rowCount; ++i) c->rows[i] = ContactSoundRow{nullptr, nullptr, 0, 0.0f, 1.0f};
}

void ContactSounds::Release(ContactSounds* c) {
    // Records are dropped before the pool that holds their memory, and their looping sounds are
    // stopped because nothing would update them later.
    if (c->pool) {
        DropRecords(c, c->current, &c->currentCount);
        DropRecords(c, c->previous, &c->previousCount);
    }
    delete c->pool;
    MEM_Free(c->rows);
    MEM_Free(c->current);
    MEM_Free(c->previous);
    *c = ContactSounds{};
}

bool ContactSounds::SetBodyEntry(ContactSounds* c, PhysicsJoint* joint, const ContactDefList* defs, int32_t mode) {
    if (!joint || !g_gameWorld || !c->rows) return false;
    const int32_t index = PHYS_GetJointIndex(g_gameWorld, joint);
    if (index < 0 || index >= c->rowCount) return false;
    // Replaces the whole row, so a speed range has to be set after this call. Null definitions are
    // accepted and keep the joint silent.
    c->rows[index] = ContactSoundRow{joint, defs, mode, 0.0f, 1.0f};
    if (defs) Prepare(defs);
    return true;
}

void ContactSounds::SetBodySpeedRange(ContactSounds* c, PhysicsJoint* joint, float minSpeed, float maxSpeed) {
    if (ContactSoundRow* row = RowOf(c, joint)) {
        row->minSpeed = minSpeed;
        // Maps minSpeed to maxSpeed onto 0 to 100 for rope joints: limits of 2 and 6 give a scale
        // of 25, so a speed of 4 becomes 50. Equal limits give a scale of 0 instead of a division
        // by zero.
        row->scale = maxSpeed != minSpeed ? 100.0f / (maxSpeed - minSpeed) : 0.0f;
    }
}

void ContactSounds::ClearBodyEntry(ContactSounds* c, int32_t joint) {
    if (joint < 0 || joint >= c->rowCount) return;
    c->rows[joint] = ContactSoundRow{nullptr, nullptr, 0, 0.0f, 1.0f};
}

void ContactSounds::ResetRows(ContactSounds* c) {
    for (int32_t i = 0; i < c->rowCount; ++i) c->rows[i] = ContactSoundRow{nullptr, nullptr, c->rows[i].mode, 0.0f, 1.0f};
    if (!c->pool) return;
    DropRecords(c, c->current, &c->currentCount);
    DropRecords(c, c->previous, &c->previousCount);
}

namespace {

// A pair's definitions: the first object's, but a body of water takes the
// sounds of what falls into it.
const ContactDefList* PairDefinitions(Instance* a, Instance* b, Instance** owner) {
    const ContactDefList* defs = a && PHYSOB_IsFamily(a, kPhysobWaterVolume) ? nullptr : ObjectDefinitions(a);
    *owner = defs ? a : b;
    return defs ? defs : ObjectDefinitions(b);
}

}  // namespace

const ContactDefList* ContactSounds::FindDefinitions(RigidBody* first, RigidBody* second, Instance** owner) {
    return PairDefinitions(BodyInstance(first), BodyInstance(second), owner);
}

// The water goes in as the first object, so a water volume's own definitions are passed over and
// those of the body's object are used.
const ContactDefList* ContactSounds::FindPairEntry(RigidBody* body, Instance* water) {
    Instance* owner;
    return PairDefinitions(water, BodyInstance(body), &owner);
}

// Assigns instead of adding, and fills the slide fields, so a splash faster than 2 can raise the
// slide event.
void ContactSounds::SetSplash(ContactSoundRecord* r, const WaterContact& contact) {
    r->slideSpeed = contact.speed;
    r->slidePosition = contact.position;
    r->slideWeight = 1.0f;
    r->hasSlide = 1;
    INSTANCE_RefSet(&r->instance, contact.instance);
}

ContactSoundRecord* ContactSounds::AddContact(ContactSounds* c, RigidBody* first, RigidBody* second,
                                              const ContactDefList* defs) {
    // This owner stands when the caller brings definitions. Otherwise FindDefinitions replaces it
    // with the object whose definitions were chosen, or with the second one when neither has any.
    Instance* owner = BodyInstance(second) ? BodyInstance(second) : BodyInstance(first);
    if (!defs) defs = FindDefinitions(first, second, &owner);
    // Bodies 3 and 5 give 3 + 5 * 16384 = 81923, while 5 and 3 give 49157, so the points of a pair
    // merge when its bodies come in the same order. The caller fills the record before Update,
    // which may merge and free it.
    return NewRecord(c, BodyKey(first) | BodyKey(second) << 14, defs, owner);
}

void ContactSounds::FromContactPoint(ContactSoundRecord* r, const ContactPoint* point) {
    const Vector& v = point->relativeVelocity;
    const Vector& n = point->normal;
    const float along = v.x * n.x + v.y * n.y + v.z * n.z;
    // Positive when the bodies close in; the normal has to be of unit length. With normal (0, 1,
    // 0), a velocity of (3, -2, 0) approaches at 2 and slides at 3, while (3, -6, 0) approaches at
    // 6 and becomes an impact without its sideways part.
    const float approach = -along;
    if (approach >= kImpactSpeed) {
        r->impactSpeed = approach;
        r->impactPosition = point->position;
        r->impactWeight = 1.0f;
        r->hasImpact = 1;
    } else if (approach >= kLowestSlideApproach) {
        r->slideSpeed = Length(Vector(v.x - along * n.x, v.y - along * n.y, v.z - along * n.z));
        float spin = 0.0f;
        for (const RigidBody* body : {point->firstBody, point->secondBody})
            if (body) spin += Length(body->angularVelocity) * kDegrees;
        r->rollSpeed = spin;
        r->slidePosition = point->position;
        r->slideWeight = r->rollWeight = 1.0f;
        r->hasSlide = 1;
    }
}

bool ContactSounds::FromJoint(ContactSounds* c, const JointLimitEvent* event) {
    const ContactSoundRow* row = RowOf(c, event->joint);
    if (!row || !row->defs) return false;
    const uint8_t type = PHYS_GetJointType(row->joint);
    // The ranges rely on the order of the joint type constants: a type inserted between their ends
    // would count as one that makes impacts.
    const bool impacts = (type >= kJointHinge && type <= kJointBall) ||
                         (type >= kJointPulley && type <= kJointAngular) || type == kJointConeLimit ||
                         type == kJointTarget;
    if (!impacts) return false;
    // Turning rates are converted to degrees. For planar and sliding universal joints the row's
    // mode tells whether the limit is taken as a turning one.
    const bool angular = type == kJointHinge || type == kJointBall || type == kJointUniversal ||
                         type == kJointConeLimit || (type == kJointPlanar && row->mode == 2) ||
                         (type == kJointSlidingUniversal && row->mode != 0);
    ContactSoundRecord* r =
        NewRecord(c, JointKey(c, *row), row->defs, BodyInstance(PHYS_GetJointBody2(row->joint)));
    if (!r) return false;
    r->impactSpeed = angular ? event->rate * kDegrees : event->rate;
    r->impactPosition = AnchorOf(row->joint, row->mode);
    r->impactWeight = 1.0f;
    r->hasImpact = 1;
    return true;
}

void ContactSounds::FromJointMotion(ContactSounds* c, int32_t index) {
    const ContactSoundRow& row = c->rows[index];
    const PhysicsJoint* joint = row.joint;
    float slide = 0.0f, roll = 0.0f;
    bool hasSlide = false, hasRoll = false;
    switch (PHYS_GetJointType(joint)) {
        case kJointHinge:
            roll = PHYS_GetHingeRate(joint) * kDegrees, hasRoll = true;
            break;
        case kJointSlider:
            slide = PHYS_GetSliderRate(joint), hasSlide = true;
            break;
        case kJointPlanar:
            slide = std::hypot(PHYS_GetPlanarRate1(joint), PHYS_GetPlanarRate2(joint)), hasSlide = true;
            roll = PHYS_GetPlanarSpinRate(joint) * kDegrees, hasRoll = true;
            break;
        case kJointBall:
            roll = Length(PHYS_GetJointRelativeSpin(joint)) * kDegrees, hasRoll = true;
            break;
        case kJointRope:
            slide = (Length(PHYS_GetJointAnchorVelocity(joint)) - row.minSpeed) * row.scale, hasSlide = true;
            break;
        case kJointPulley: {
            const float a = PHYS_GetPulleyRate1(joint), b = PHYS_GetPulleyRate2(joint);
            slide = row.mode == 0 ? a : row.mode == 1 ? b : std::hypot(a, b), hasSlide = true;
            break;
        }
        case kJointUniversal:
            roll = (PHYS_GetHingeRate(joint) + PHYS_GetUniversalRate1(joint)) * kDegrees, hasRoll = true;
            break;
        case kJointSlidingUniversal:
            slide = PHYS_GetSlidingUniversalRate(joint), hasSlide = true;
            roll = (PHYS_GetSlidingUniversalSpinRate1(joint) + PHYS_GetSlidingUniversalSpinRate2(joint)) * kDegrees,
            hasRoll = true;
            break;
        case kJointAngular:
            // The turning of an angular joint is recorded as a slide, unlike a hinge's, so curves
            // on the slide value follow it and a fast turn can raise the slide event.
            slide = Length(PHYS_GetJointRelativeSpin(joint)) * kDegrees, hasSlide = true;
            break;
        case kJointFixed:
            slide = Length(PHYS_GetJointAnchorVelocity(joint)), hasSlide = true;
            roll = Length(PHYS_GetJointRelativeSpin(joint)) * kDegrees, hasRoll = true;
            break;
        case kJointTarget:
            slide = Length(PHYS_GetJointAnchorVelocity(joint)), hasSlide = true;
            break;
        default:
            return;
    }
    ContactSoundRecord* r = NewRecord(c, JointKey(c, row), row.defs, BodyInstance(PHYS_GetJointBody2(joint)));
    if (!r) return;
    r->slideSpeed = slide;
    r->rollSpeed = roll;
    r->slideWeight = hasSlide ? 1.0f : 0.0f;
    r->rollWeight = hasRoll ? 1.0f : 0.0f;
    r->slidePosition = PHYS_GetJointAnchor(joint);
    // Set for joints that just roll as well; their slide speed of 0 stays below the threshold for
    // a slide event.
    r->hasSlide = 1;
}

bool ContactSounds::FromForcedImpact(ContactSounds* c, Instance* instance, const Vector& position, float speed) {
    // Built from the low 28 bits of introId, so several impacts on one instance in a frame are
    // averaged, and impacts in successive frames carry on the same sounds.
    const uint32_t key = kContactKeyForced | (uint32_t(instance ? instance->introId : 0) & 0x0FFFFFFF);
    ContactSoundRecord* r = NewRecord(c, key, ObjectDefinitions(instance), instance);
    if (!r) return false;
    r->impactSpeed = speed;
    r->impactPosition = position;
    r->impactWeight = 1.0f;
    r->hasImpact = 1;
    r->forced = 1;
    return true;
}

bool ContactSounds::DriveSound(ContactSounds* c, const TurnSample& sample, const ContactDefList* description) {
    Instance* instance = sample.instance;
    const uint32_t id = uint32_t(instance ? instance->introId : 0);
    // The lowest bit of the channel joins the id, so one instance can have two separate sounds: id
    // 21 gives 42 or 43 below the turn mark.
    const uint32_t key = kContactKeyTurn | ((id << 1 | (sample.channel & 1u)) & 0x3FFFFFFFu);
    ContactSoundRecord* r = NewRecord(c, key, description, instance);
    if (!r) return false;
    const Vector at = instance ? instance->position : Vector(0.0f, 0.0f, 0.0f);
    const float rate = std::fabs(sample.rate);
    if (sample.limitState != 0) {
        r->impactSpeed = rate;
        r->impactPosition = at;
        r->impactWeight = 1.0f;
        r->hasImpact = 1;
        return true;
    }
    r->slideSpeed = rate;
    r->slideWeight = 1.0f;
    r->slidePosition = at;
    r->hasSlide = 1;
    return true;
}

void ContactSounds::Update(ContactSounds* c) {
    TRACE_NoteCall("ContactSounds::Update");
    if (!c->pool) return;
    for (int32_t i = 0; i < c->rowCount; ++i) {
        const ContactSoundRow& row = c->rows[i];
        if (row.joint && row.defs && Awake(PHYS_GetJointBody1(row.joint)) && Awake(PHYS_GetJointBody2(row.joint)))
            FromJointMotion(c, i);
    }
    // Stable, so among equal keys the record added first survives the merge with its definitions
    // and its instance.
    std::stable_sort(c->current, c->current + c->currentCount, ByKey);
    int32_t kept = 0;
    for (int32_t i = 0; i < c->currentCount; ++i) {
        if (kept && c->current[kept - 1]->key == c->current[i]->key) {
            Merge(c->current[kept - 1], c->current[i]);
            FreeRecord(c, c->current[i]);
        } else {
            c->current[kept++] = c->current[i];
        }
    }
    c->currentCount = kept;
    // Both arrays are in key order: one walk matches them.
    int32_t p = 0;
    for (int32_t i = 0; i < c->currentCount; ++i) {
        ContactSoundRecord* r = c->current[i];
        // Each record of last frame leaves once. Previous keys 2, 5 and 9 against current 5 and 7:
        // 2 is stopped, 5 is taken over, and 9 is left to the loop below. A record taken over is
        // freed without StopLooping, which would break off the sounds just handed on.
        for (; p < c->previousCount && c->previous[p]->key <= r->key; ++p) {
            if (c->previous[p]->key == r->key)
                TakeOver(r, c->previous[p]);
            else
                StopLooping(c->previous[p]);
            FreeRecord(c, c->previous[p]);
        }
    }
    for (; p < c->previousCount; ++p) {
        StopLooping(c->previous[p]);
        FreeRecord(c, c->previous[p]);
    }
    for (int32_t i = 0; i < c->currentCount; ++i) {
        // Has to follow the merging and TakeOver, which work on sums, and precede the events and
        // sounds, which read averages.
        Finish(c->current[i]);
        RaiseEvents(c->current[i]);
        PlaySounds(c->current[i]);
    }
    if (c->debug) DrawOverview(c);
    // This frame's records live on as previous because they hold the sound handles. The other
    // array, whose records have been freed by now, takes the next frame's.
    std::swap(c->current, c->previous);
    c->previousCount = c->currentCount;
    c->currentCount = 0;
}
