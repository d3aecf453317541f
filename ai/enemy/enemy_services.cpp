/*
 * Carries out operations on a single enemy: spawning, hiding, launching, hearing, grabs, aiming,
 * shifting stored positions and testing destinations. Much of this goes through the EnemyRecord
 * fetched from the instance, whose tuning chain supplies ranges, permissions and attack weights.
 * Launches and grabs end as requests to the state machine, and noises as notes in perception.
 * Aiming works in steps, from the slot's point through the sway and the target's own offset to a
 * height clamp.
 */
#include "ai/enemy/enemy_services.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/carried_objects.h"
#include "ai/enemy/enemy_record.h"
#include "ai/states/classes/common_states.h"
#include "core/math/quaternion.h"
#include "core/util/random.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/enemy/enemy_data_format.h"
#include "world/eventcode/event_module.h"
#include "world/game_tracker.h"
#include "world/messages/message_payloads.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/states/follow_module.h"
#include "ai/states/state_params.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "core/math/matrix.h"
#include "world/save/saved_memory.h"
#include "world/units/object_tracker.h"
#include "ai/enemy/enemy_groups.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/stations.h"
#include "core/math/angles.h"
#include "ai/states/perception.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

void ENEMY_ResetClocks(Instance* instance) {
    EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return;
    record->anim.ResetClock();
    record->stateMachine.ResetClock();
    record->tactical.StampEventClocks();
}

void ENEMY_RemovePermanently(Instance* instance) {
    SAVE_MarkDeathPersistent(instance);
    SAVE_RecordInstanceDeath(instance);
    instance->flags |= INSTANCE_FLAG_DEAD;
}

Instance* ENEMY_SpawnObject(Instance* instance, int32_t objectType, int32_t segment, int32_t value, bool exact) {
    ObjectData* data = OBJECT_GetLoadedData(objectType);
    if (!data) return nullptr;
    // The copy keeps the enemy's w whichever source supplies x, y and z. Segment 0 reads no matrix
    // and stays at the enemy's position.
    Vector position = instance->position;
    // A negative segment names an attachment point, a positive one a
    // segment matrix; a failed lookup keeps the enemy's position.
    if (segment < 0) {
        Matrix point;
        if (INSTANCE_GetSegmentMatrix(instance, -segment, &point, 0))
            position = Vector(point.m[3][0], point.m[3][1], point.m[3][2], position.w);
    } else if (segment > 0 && instance->matrices) {
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, "ENEMY_SpawnObject"))
            position = Vector(m->m[3][0], m->m[3][1], m->m[3][2], position.w);
    }
    Vector rotation(0.0f, 0.0f, 0.0f, 0.0f);
    // Without exact, the object takes the enemy's rotation and starts 110 units above the chosen
    // point, so a segment at z 40 gives 150. With exact, the rotation stays zero.
    if (!exact) {
        rotation = instance->rotation;
        position.z += 110.0f;
    }
    Instance* born = INSTANCE_BirthObject(instance->unitId, position, rotation, nullptr, data, value, 1);
    if (!born) return nullptr;
    born->flags2 |= 0x20000;
    return born;
}

bool ENEMY_SegmentReachesTarget(int32_t segment, Instance* instance, float radius, const PerceptionTarget* slot) {
    // The form !(radius > 0) refuses a NaN radius along with 0 and negatives. Segment 0 is looked
    // up like any other here, while ENEMY_SpawnObject takes it as no segment.
    if (segment < 0 || !(radius > 0.0f) || !slot || !instance->matrices) return false;
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, "ENEMY_SegmentReachesTarget");
    if (!m) return false;
    // The segment's world matrix already carries the enemy's turn.
    const float dx = m->m[3][0] - slot->position.x;
    const float dy = m->m[3][1] - slot->position.y;
    const float dz = m->m[3][2] - slot->position.z;
    // Comparing squares avoids the root; a distance equal to the radius counts as reached.
    return dx * dx + dy * dy + dz * dz <= radius * radius;
}

void ENEMY_Hide(Instance* instance) {
    ENEMY_RemoveSensingJobs(instance);
    instance->flags |= INSTANCE_FLAG_HIDDEN;
    instance->flags2 |= INSTANCE_FLAG2_SUSPENDED;
    // The walk covers direct children; their own children are not visited.
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) {
        child->flags |= INSTANCE_FLAG_HIDDEN;
        child->flags2 |= INSTANCE_FLAG2_SUSPENDED;
    }
}

void ENEMY_Unhide(Instance* instance) {
    // Puts back the jobs that ENEMY_Hide removed, so the two calls belong in pairs.
    ENEMY_RegisterJobs(instance);
    instance->flags &= ~INSTANCE_FLAG_HIDDEN;
    instance->flags2 &= ~INSTANCE_FLAG2_SUSPENDED;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const Instance* item = r ? INSTANCE_RefGet(&r->item.child) : nullptr;
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) {
        child->flags2 &= ~INSTANCE_FLAG2_SUSPENDED;
        // Each child is resumed, but the item and any object whose carry job is marked hidden stay
        // invisible. Without a record item is null, no child matches it, and all children are
        // shown.
        bool keepHidden = child == item;
        if (r)
            for (const CarryJob& job : r->carry)
                if (job.hidden && INSTANCE_RefGet(&job.child) == child) keepHidden = true;
        if (!keepHidden) child->flags &= ~INSTANCE_FLAG_HIDDEN;
    }
}

void ENEMY_HideHeldObjects(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    for (CarryJob& job : r->carry) ENEMY_HideCarriedObject(&job);
}

void ENEMY_ShowHeldObjects(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    for (CarryJob& job : r->carry) ENEMY_ShowCarriedObject(&job);
}

bool ENEMY_IsFreeForInteraction(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || ENEMY_IsDyingOrDead(instance) || r->carrying) return false;
    // The answer rests on the current row of channel 0; a row not listed here counts as free.
    switch (r->stateMachine.channels[0].current) {
        case kStateRowAirborne:
        case kStateRowLaunch:
        case kStateRowLand:
        case kStateRowGetUp:
        case kStateRowLeap:
        case kStateRowTraverseA:
        case kStateRowSearchAlert: return false;
        default: return true;
    }
}

void AI_RandomDirectionInCone(Vector* out, const Vector& axis, float halfAngle) {
    Quaternion toAxis;
    // The cone is built round +z, where tilt and spin are plain Euler angles, and this rotation
    // then carries the result onto the axis.
    Quaternion::FromTwoVectors(&toAxis, Vector(0.0f, 0.0f, 1.0f, 0.0f), axis);
    const int32_t u1 = RAND_Next();
    const int32_t u2 = RAND_Next();
    const float a = halfAngle * kMathRadiansPerDegree;
    // The factor is two pi over 32767, so draws from 0 to 32767 cover one full turn.
    const float spin = float(u1) * 0.00019175345f;
    // Maps the second draw onto -a to a: for a half angle of 30 degrees, 0 gives -30, 32767 gives
    // +30, and a draw near the middle stays close to the axis.
    const float tilt = a * (2.0f * float(u2) / 32767.0f) - a;
    Matrix euler;
    euler.FromEulerZYX(Vector(tilt, 0.0f, spin, 0.0f));
    // The tilt leans the direction off the axis and the spin then turns it
    // round the axis: the Euler matrix applied to a column, so z is turned
    // last (a row would take the spin first, and leave every draw in one
    // plane).
    Matrix column;
    MATH_TransposeMatrix(&column, euler);
    Vector tilted;
    MATH_TransformDirection(&tilted, column, Vector(0.0f, 0.0f, 1.0f, 0.0f));
    toAxis.RotateVector(out, tilted);
    out->w = 0.0f;
}

uint32_t AI_CallRecordCallback(const RecordCallback* record, uint32_t first, uint32_t second) {
    // A result of 0 can mean no record, no callback, or the callback's own answer.
    return record && record->callback ? record->callback(first, second) : 0;
}

void ENEMY_BuildPlayAnimRequest(PlayAnimRequest* request, Instance* owner, int32_t index, int32_t start,
                                int32_t blend, int32_t mode) {
    *request = PlayAnimRequest{owner, index, start, blend, mode, 0, -1};
}

namespace {
constexpr int32_t kRowAirborne = 6;
constexpr int32_t kRowPairedReaction = 12;
constexpr int32_t kRequestLaunch = 4;
constexpr int32_t kRequestPaired = 29;
constexpr float kNearZero = 1e-6f;
}  // namespace

void ENEMY_Launch(Instance* instance, const ReactionPayload* record) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || r->health <= 0.0f || !ENEMY_FindTuning068(r->chain.current)) return;
    // The follow parent is cleared before the record is examined, so it is gone even when the
    // launch is refused below.
    r->follow.parent = InstanceRef{nullptr, 0};
    LaunchRequest request{Vector(0.0f, 0.0f, 0.0f, 0.0f), 1};
    if (record) {
        const LaunchParams launch{record->strength, record->heading, record->pitch};
        ENEMY_ComputeLaunchVelocity(&request.velocity, instance, &launch);
        const Instance* source = record->source.Get();
        const float speed2 = request.velocity.x * request.velocity.x + request.velocity.y * request.velocity.y +
                             request.velocity.z * request.velocity.z;
        // The null test comes first because a missing source would otherwise equal an empty player
        // reference. The limit applies to the squared speed, so 1e-6 refuses speeds below 0.001.
        if (!source || source != g_gameTracker.playerInstance.Get() || speed2 < kNearZero) return;
    }
    const StateParams params{&request, kRequestLaunch};
    r->stateMachine.RequestPrimary(instance, kRowAirborne, &params);
}

bool ENEMY_OnNoise(Instance* instance, const uint8_t* record) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* settings = r ? reinterpret_cast<const PerceptionSettings*>(ENEMY_FindTuning040(r->chain.current)) : nullptr;
    if (!settings || !record) return false;
    Vector point, aim;
    uint32_t sourceWord, notedWord;
    int32_t loudness;
    // The record arrives as raw bytes, so fields are copied out by offset, which needs no
    // alignment: vectors at 0 and 16, then 32-bit words at 32, 36 and 40. The caller must supply
    // at least 44 bytes.
    std::memcpy(&point, record, sizeof point);
    std::memcpy(&aim, record + 16, sizeof aim);
    std::memcpy(&sourceWord, record + 32, 4);
    std::memcpy(&notedWord, record + 36, 4);
    std::memcpy(&loudness, record + 40, 4);
    // Both words are instance addresses held in 32 bits, and each must pass validation before it
    // is used.
    Instance* source = INSTANCE_Validate(reinterpret_cast<const void*>(uintptr_t(sourceWord)));
    Instance* noted = INSTANCE_Validate(reinterpret_cast<const void*>(uintptr_t(notedWord)));
    if (!source || !noted) return false;
    // Loudness 1 and 2 select their own ranges; any other value falls back to hearing[0].
    const int16_t range = loudness == 1 ? settings->hearing[1] : loudness == 2 ? settings->hearing[2] : settings->hearing[0];
    const float dx = source->position.x - instance->position.x, dy = source->position.y - instance->position.y,
                dz = source->position.z - instance->position.z;
    // The test is strict: with a range of 500, a source 300 units off in x and 400 in y is not
    // heard. Distance is taken to source, but perception notes the record's second instance.
    if (!(float(range) > std::sqrt(dx * dx + dy * dy + dz * dz))) return false;
    r->perception.NoteTarget(noted, point, aim, true);
    return true;
}

void ENEMY_OnGrabbed(Instance* instance, Instance* first, Instance* second) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !first) return;
    // With this tuning block the grab becomes a paired state that receives both instances. Without
    // it, second is told to let go, unless it is null or the enemy's object type is 10.
    if (ENEMY_FindTuning076(r->chain.current)) {
        // Set ahead of the request so that the flag is already in force when RequestPrimary runs.
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        PairedRequest request{first, second};
        const StateParams params{&request, kRequestPaired};
        r->stateMachine.RequestPrimary(instance, kRowPairedReaction, &params);
    } else if (ENEMY_GetData(instance)->objectType != 10 && second) {
        MSG_Post<kMsgLetGo>(second, 0);
    }
    // The trigger and the notice follow either branch, so first is noticed even when no paired
    // state was requested.
    if (const EnemyType8Data* d = ENEMY_GetType8Data(&r->variant); d && d->triggers[1] > 0)
        EVENT_CallUnitTrigger(instance->unitId, d->triggers[1]);
    ENEMY_NoticeAttacker(instance, first);
}

// Passes the offset to each module or adds it to the points directly. A new field that stores a
// world point needs its own line here, or it stays behind when the rest moves; directions and
// sizes must not be shifted.
void ENEMY_Relocate(EnemyRecord* r, const Vector& o) {
    r->follow.Relocate(o);
    r->stateMachine.Relocate(o);
    r->path.Relocate(o);
    r->nav.Relocate(o);
    TacticalModule& t = r->tactical;
    // Counted arrays move just their used entries, while recentGoals and routePoints move whole.
    for (int32_t i = 0; i < t.circleCount; ++i) t.circles[i].Add(o);
    for (int32_t i = 0; i < t.boxCount; ++i) t.boxes[i].Add(o);
    if (t.halfPlaneCount) t.halfPlanePoint.Add(o);
    for (Vector& g : t.recentGoals) g.Add(o);
    t.newGoal.point.Add(o);
    t.bestChoice.point.Add(o);
    t.pendingTarget.Add(o);
    if (t.heldMarkerFlag) t.heldMarkerPoint.Add(o);
    // The route's points are world points like the rest.
    for (Vector& p : t.routePoints) p.Add(o);
    RagdollImpulseModule& m = r->ragdoll;
    // The impulses' second vectors are directions and stay.
    for (int32_t i = 0; i < m.impulseCount; ++i) m.impulseStarts[i].Add(o);
    for (int32_t i = 0; i < m.hitCount; ++i) m.hitPoints[i].Add(o);
    r->tree.Relocate(o);
    r->stations.Relocate(o);
}

void ENEMY_GetAimOffset(Vector* out, const EnemyFiringRecord* firing, const Vector& aimPoint, Instance* instance) {
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const TuningWeaponAim* weapon = firing ? firing->weapon.Get() : nullptr;
    // weapon is null whenever firing is, so this test also guards the reads of firing below. It
    // also keeps the cycle length above zero.
    if (!weapon || weapon->wobbleAmplitude <= 0 || weapon->wobbleHalfPeriod <= 0) return;
    // t counts full sways: a half period of 2 seconds makes a 4 second cycle, so t is 0.25 after 1
    // second and 0.5 after 2.
    const float t = AI_Clock.Elapsed(firing->wobbleStart, 2.0f * float(weapon->wobbleHalfPeriod) * float(kAiTicksPerSecond));
    const float dx = aimPoint.x - instance->position.x, dy = aimPoint.y - instance->position.y;
    const float planar = std::sqrt(dx * dx + dy * dy);
    // Straight above or below the enemy there is no side to sweep to.
    if (!(planar > 0.0f)) return;
    // The cosine starts at full swing: an amplitude of 50 gives +50 at t 0, 0 at 0.25 and -50 at
    // 0.5. The direction (-dy, dx) is the planar line of fire turned by 90 degrees, so aiming
    // along +x sways along y.
    const float swing = std::cos(t * 6.2831855f) * float(weapon->wobbleAmplitude);
    *out = Vector(-dy / planar * swing, dx / planar * swing, 0.0f, 0.0f);
}

bool ENEMY_GetAimPoint(Vector* out, Instance* instance, PerceptionTarget* slot, const EnemyFiringRecord* firing) {
    const int32_t kind = firing ? firing->aimKind : 0;
    if (!slot || kind < 0 || kind > 3) return false;
    Vector point = kind == 3 ? slot->point : slot->position;
    const TuningWeaponAim* weapon = firing ? firing->weapon.Get() : nullptr;
    Vector offset;
    // The sway is worked out from the point before the target's own offset is added; without a
    // firing record it is zero.
    ENEMY_GetAimOffset(&offset, firing, point, instance);
    point.x += offset.x;
    point.y += offset.y;
    point.z += offset.z;
    if (Instance* target = slot->Target()) {
        // The target answers where on it to aim, by the weapon's factor.
        auto* ask = static_cast<TrailPoint*>(MSG_Alloc(sizeof(TrailPoint)));
        *ask = TrailPoint{weapon ? weapon->aimFactor : 1.0f, 0.0f};
        if (const Vector* v = MSG_Query<kQueryTrailPoint>(target, ask)) {
            point.x += v->x;
            point.y += v->y;
            point.z += v->z;
        }
    }
    // The clamp comes last so that the target's offset cannot push the height out of the band:
    // with reference 200 and tolerance 50, a z of 300 becomes 250. A tolerance of 0 pins the
    // height to the reference.
    if (weapon && weapon->heightTolerance >= 0.0f)
        point.z = MATH_Clamp(point.z, firing->referenceHeight - weapon->heightTolerance,
                             firing->referenceHeight + weapon->heightTolerance);
    *out = point;
    return true;
}

bool ENEMY_IsPointAllowed(Instance* instance, const Vector& point, const Vector& reference) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // The three tests must all pass, and the first failure skips the rest. The group test looks at
    // the point alone; the other two also use the reference.
    return r->tactical.IsPointInZone(point, reference) && ENEMY_TestWaveArea(instance, point, reference) &&
           ENEMY_IsNearGroupLeader(&r->group, point);
}

bool ENEMY_IsPointAllowedForTarget(Instance* instance, const Vector& point) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // The best target is looked up on each call, so the answer for the same point can change when
    // the target does.
    const PerceptionTarget* best = r->perception.GetBestTarget(0x7FFFFFFF, true);
    return ENEMY_IsPointAllowed(instance, point, best ? best->position : instance->position);
}

namespace {

// Whether the weights of the attack records at these tuning slots sum
// above 0 (a missing record weighs nothing).
bool WeightsSumAboveZero(Instance* instance, std::initializer_list<int32_t> offsets) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !r->chain.current) return false;
    // The total decides, not a single weight: 0, 0 and 30 give true, all zeros give false.
    int32_t total = 0;
    for (int32_t offset : offsets)
        if (const auto* attack = reinterpret_cast<const EnemyAttackRecord*>(ENEMY_FindTuning(r->chain.current, offset)))
            total += attack->weight;
    return total > 0;
}

}  // namespace

bool ENEMY_HasAttackWeights(Instance* instance) {
    // Slots 132 and 136 are absent because ENEMY_HasForcedReach counts them; the two lists share
    // no slot.
    return WeightsSumAboveZero(instance, {100, 104, 108, 112, 116, 120, 140});
}

bool ENEMY_HasForcedReach(Instance* instance) {
    return WeightsSumAboveZero(instance, {88, 92, 96, 132, 136});
}

int16_t ENEMY_GetStartDefaultPriority(int32_t type, Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // A missing record or table also gives -1. With a count of 5, types 0 to 4 are read and 5 is
    // refused.
    if (!r || !r->startPriorities || type < 0 || type >= r->startPriorityCount) return -1;
    return r->startPriorities[type];
}
