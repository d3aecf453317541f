/*
 * Gives an enemy a memory of the targets around it: what it senses or sees now, where each was
 * last known to be, and which is best to act on. The module's job picks the settings, fills slots
 * from the neighbours and tells the player when she comes into view. Each filled slot runs as its
 * own job, testing cones and line of sight and updating its flags, while a further job moves fresh
 * memories along between those runs. The Get functions only weigh the flags, points and times
 * these jobs left, and may free a slot whose target has gone.
 */
#include "ai/states/perception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/jobs/proximity_set.h"
#include "core/math/angles.h"
#include "objects/physical_objects.h"
#include "physics/line_probes.h"
#include "platform/host/host.h"
#include "player/player_machine.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"

namespace {
constexpr uint32_t kInstanceIgnored = 0x800;         // instance flags: not noticed
constexpr uint32_t kInstanceNotCarrier = 0x400000;   // instance flags
constexpr uint32_t kObjectCarrier = 0x20000000;      // object flags
constexpr uint32_t kObjectFixedCarrier = 0x100000;   // object flags: no carrier offset kept
constexpr uint32_t kObjectFriendWatcher = 0x100000;  // object flags: a friend whose sight counts
constexpr uint32_t kEnemyIgnoresPlayer = kEnemySeeReportDone;  // record flag 4
constexpr float kMemoryRange = 1000.0f;
constexpr uint32_t kRecentTicks = 10;
constexpr int32_t kPlayerHeldState = 54;  // her top state while an enemy holds her

// Tuned seconds as whole ticks; a value that is not a positive number
// gives none, one beyond the clock's reach saturates.
int32_t WholeTicks(float seconds) {
    const double ticks = double(seconds) * kAiTicksPerSecond;
    // Written as a negation so that NaN, which fails every comparison, also ends here and never
    // reaches the integer conversion.
    if (!(ticks > 0.0)) return 0;
    return ticks >= double(INT32_MAX) ? INT32_MAX : int32_t(ticks);
}

// Brings an angle into the range above -pi up to and including pi: 3.5 becomes about -2.78. It
// steps by whole turns, so it suits angles only a few turns out.
float Wrap(float a) {
    while (a > kMathPi) a -= 2.0f * kMathPi;
    while (a <= -kMathPi) a += 2.0f * kMathPi;
    return a;
}

// The angles are half-widths: a bearing of 45 accepts 45 degrees to either side. The comparisons
// are strict, so a range or angle of 0 admits nothing.
bool InCone(const Vector& angles, float distance, int16_t range, int16_t bearing, int16_t elevation) {
    return distance < float(range) && std::fabs(angles.z) < float(bearing) * kMathRadiansPerDegree &&
           std::fabs(angles.x) < float(elevation) * kMathRadiansPerDegree;
}

// The point the enemies look at: the target's aim matrix lowered by 100,
// else 400 above its position.
Vector TargetPoint(Instance* target) {
    if (const Matrix* matrix = MSG_Query<kQueryAimMatrix>(target)) {
        Vector p = matrix->Row(3);
        p.z -= 100.0f;
        p.w = 0.0f;
        return p;
    }
    Vector p = target->position;
    p.z += 400.0f;
    return p;
}

float Distance3(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Eye-relative elevation and bearing off the enemy's heading, both wrapped.
Vector AnglesTo(const Instance* enemy, const Vector& eye, const Vector& point) {
    Vector a;
    MATH_AnglesBetweenPoints(&a, eye, point);
    // Wrapped after the heading is taken off: a bearing of -170 degrees against a heading of 170
    // gives -340, which is really 20 to one side.
    return Vector(Wrap(a.x), 0.0f, Wrap(a.z - enemy->rotation.z));
}

bool ClockAfter(const AiClock& a, const AiClock& b) {
    return a.IsAfter(b);
}

// Last seen plus the age is still after now. The sum saturates: an age of
// 0x7FFFFFFF must never wrap round to a time long past.
bool SeenWithin(const PerceptionTarget& s, int32_t maxAge) {
    AiClock limit = s.lastSeen;
    // A negative age counts as 0. With last seen at 100 and an age of 10, the target passes until
    // the clock reaches 110.
    const uint64_t whole = uint64_t(limit.whole) + uint64_t(uint32_t(std::max(maxAge, 0)));
    limit.whole = whole > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(whole);
    return ClockAfter(limit, AI_Clock);
}

const char* NameOf(const Instance* instance) {
    return instance && instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

bool IsMarkedObject(const Instance* instance) {
    return instance && instance->object && (instance->object->aiFlags & kObjectAiMarked);
}

// The best of two candidates by 2D distance, the lost one taken last; a
// candidate whose target has gone is freed.
PerceptionTarget* Valid(PerceptionTarget* s) {
    if (!s) return nullptr;
    if (s->Target()) return s;
    // This makes the lookups change state: asking for the best target can empty a slot and drop
    // its job.
    s->Free();
    return nullptr;
}

}  // namespace

const PerceptionSettings* ENEMY_GetCalmPerception(const TuningRecord* root) {
    return reinterpret_cast<const PerceptionSettings*>(ENEMY_FindTuning040(root));
}

const PerceptionSettings* ENEMY_GetAlertPerception(const TuningRecord* root) {
    return reinterpret_cast<const PerceptionSettings*>(ENEMY_FindTuning044(root));
}

const TargetKindLists* ENEMY_GetTargetKinds(const TuningRecord* root) {
    return reinterpret_cast<const TargetKindLists*>(ENEMY_FindTuning032(root));
}

// --- a slot -----------------------------------------------------------------------------

void PerceptionTarget::Free() {
    target = InstanceRef{nullptr, 0};
    flags = 0;
    position = Vector(0, 0, 0, 0);
    point = Vector(0, 0, 0, 0);
    unit = 0;
    // The slot is itself the job, so emptying it also ends its runs. Run returns straight after
    // calling this.
    AI_RemoveJob(this);
}

// Pushes no job: AddTarget does so first for an empty slot, and an occupied slot that is taken
// over already has one.
void PerceptionTarget::Assign(Instance* instance) {
    INSTANCE_RefSet(&target, instance);
    flags = 0;
    position = Vector(0, 0, 0, 0);
    point = Vector(0, 0, 0, 0);
    unit = 0;
}

const PerceptionSettings* PerceptionTarget::Settings() const {
    // Read from the module each time, so a change between calm and alert settings reaches all its
    // slots at their next test.
    return module ? module->settings : nullptr;
}

void PerceptionTarget::Classify() {
    // The class is worked out afresh, and at most one of the three flags is set. A marked object
    // is settled before the kind lists are read, and a kind on both lists is hostile.
    flags &= ~(kTargetMarkedObject | kTargetHostile | kTargetFriendly);
    Instance* t = Target();
    if (!t) return;
    if (IsMarkedObject(t)) {
        flags |= kTargetMarkedObject;
        return;
    }
    const EnemyRecord* r = ENEMY_GetRecord(observer);
    const TargetKindLists* kinds = r ? ENEMY_GetTargetKinds(r->chain.current) : nullptr;
    if (!kinds) return;
    const int32_t kind = int32_t(INSTANCE_Query(t, kQueryEnemyFamily));
    for (int32_t k : kinds->hostile)
        if (k == kind) {
            flags |= kTargetHostile;
            return;
        }
    for (int32_t k : kinds->friendly)
        if (k == kind) {
            flags |= kTargetFriendly;
            return;
        }
}

PerceiveResult PerceptionTarget::CanPerceive(const Vector& eye, const Vector& at, const Vector& angles,
                                             float distance) {
    // The end starts at the eye, so when no probe is cast its distance from the eye is 0 and Run's
    // tests for a far hit fail.
    PerceiveResult r{false, false, false, nullptr, eye};
    const PerceptionSettings* s = Settings();
    if (!s) return r;
    // Within this range a friend is noticed at any angle, even behind the enemy.
    if ((flags & kTargetFriendly) && distance < float(s->friendRange)) r.sensed = r.seen = true;
    if (!r.sensed) {
        // Each sense value of -1 falls back to the first sight cone on its own. With senseRange
        // -1, rangeA 3000 and senseBearing 120, sensing reaches 3000 at a bearing of 120.
        const int16_t range = s->senseRange == -1 ? s->rangeA : s->senseRange;
        const int16_t bearing = s->senseBearing == -1 ? s->bearingA : s->senseBearing;
        const int16_t elevation = s->senseElevation == -1 ? s->elevationA : s->senseElevation;
        r.sensed = InCone(angles, distance, range, bearing, elevation);
    }
    if (!r.seen)
        r.seen = InCone(angles, distance, s->rangeA, s->bearingA, s->elevationA) ||
                 InCone(angles, distance, s->rangeB, s->bearingB, s->elevationB);
    if (!r.sensed && !r.seen) return r;
    // These cases skip the line probe, so walls do not hide a friend that is inside a cone or its
    // close range.
    if ((flags & kTargetFriendly) || (module && module->noProbe) || s->noProbe) {
        r.perceived = true;
        return r;
    }
    // Reached only when a cone or the friend range took the point in. Sensed and seen therefore
    // tell about the cones alone, and can be true while perceived stays false.
    ProbeResult probe{};
    probe.start = eye;
    probe.end = at;
    PHYS_LineProbe(kProbeMaskSight, &probe, observer);
    Instance* hit = probe.instance.Get();
    // Hitting the target itself is a clear view. The null check keeps a hit on something that is
    // no instance from matching a target that has gone.
    if (probe.kind == 0 || (hit && hit == Target())) {
        r.perceived = true;
        return r;
    }
    // Stays null when the probe was stopped by something other than an instance.
    r.blocker = hit;
    r.end = probe.end;
    return r;
}

bool PerceptionTarget::InAwarenessCone(const Vector& angles, float distance) const {
    const PerceptionSettings* s = Settings();
    return s && InCone(angles, distance, s->awareRange, s->awareBearing, s->awareElevation);
}

bool PerceptionTarget::InCloseRange(float distance) const {
    const PerceptionSettings* s = Settings();
    return s && distance < float(s->closeRange);
}

bool PerceptionTarget::SeenByFriend() const {
    if (!module) return false;
    for (PerceptionTarget& o : module->slots) {
        if (&o == this || !o.Target()) continue;
        // The friend must itself be in clear view of this enemy before its knowledge counts.
        const uint32_t need = kTargetSensed | kTargetFriendly | kTargetSeenClear;
        if ((o.flags & need) != need) continue;
        Instance* f = o.Target();
        if (!f->object || !(f->object->flags & kObjectFriendWatcher)) continue;
        EnemyRecord* fr = ENEMY_GetRecord(f);
        if (!fr) continue;
        PerceptionTarget* best = fr->perception.GetBestTarget(0x7FFFFFFF, false);
        // The friend's own view must be clear. That flag comes only from its own probe or cone
        // test, so sight borrowed from one friend is not passed on to another.
        if (best && (best->flags & kTargetSeenClear) && best->Target() == Target()) return true;
    }
    return false;
}

bool PerceptionTarget::IsLineBlockedByOther(const Vector& eye) const {
    if (!module) return false;
    const Vector d(point.x - eye.x, point.y - eye.y, point.z - eye.z);
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    for (const PerceptionTarget& o : module->slots) {
        if (&o == this || !o.Target()) continue;
        if (!(o.flags & kTargetSensed) || (o.flags & kTargetHostile) || !(o.flags & kTargetSeenClear)) continue;
        const Vector p(o.point.x - eye.x, o.point.y - eye.y, o.point.z - eye.z);
        // A negative or zero dot product puts the other target behind the eye or level with it,
        // where it cannot be in the line.
        if (p.x * d.x + p.y * d.y + p.z * d.z <= 0.0f) continue;
        const Vector c(p.y * d.z - p.z * d.y, p.z * d.x - p.x * d.z, p.x * d.y - p.y * d.x);
        // The cross product's length is the distance from the line times the length of d, so this
        // asks for less than 320 without a root or division (320 squared is 102400). With d
        // (1000,0,0), an offset of 300 gives 9.0e10 against 1.024e11 and blocks; one of 320 does
        // not.
        if (c.x * c.x + c.y * c.y + c.z * c.z < d2 * 102400.0f) return true;
    }
    return false;
}

bool PerceptionTarget::FriendNearTarget(float distance) const {
    if (!module) return false;
    for (const PerceptionTarget& o : module->slots) {
        if (&o == this || !o.Target()) continue;
        // Only a friend seen now counts; one merely remembered near the target does not. The
        // distance is taken in x and y alone.
        const uint32_t need = kTargetSensed | kTargetFriendly | kTargetSeenNow;
        if ((o.flags & need) != need) continue;
        const float dx = o.point.x - point.x, dy = o.point.y - point.y;
        if (dx * dx + dy * dy < distance * distance) return true;
    }
    return false;
}

void PerceptionTarget::Refresh(const Vector& at) {
    Instance* t = Target();
    if (!t) return;
    position = t->position;
    point = at;
    unit = t->unitId;
}

void PerceptionTarget::UpdateMemory(bool seen, const Vector& at) {
    if (seen) {
        lastSeen = AI_Clock;
        if (Instance* t = Target()) seenPosition = t->position;
        // Saved before Refresh overwrites the point, so it holds the aim point from the update
        // before.
        previousPoint = point;
    } else {
        lastLostCheck = AI_Clock;
        // Out of sight for long, the memory stays where it was.
        AiClock recent = lastSeen;
        recent.whole += kRecentTicks;
        // For a short while after sight is lost the memory still follows the target's real place.
        // Last seen at 200, it is refreshed up to 210 and frozen after that.
        if (ClockAfter(AI_Clock, recent)) return;
    }
    Refresh(at);
}

// Sets the lasting seen and sensed flags but none of those for now or for a clear line, which are
// left to Run.
void PerceptionTarget::MarkPerceived(const Vector& at, const Vector& aim, bool hostile) {
    flags |= kTargetSeen | kTargetSensed | (hostile ? kTargetHostile : 0u);
    position = at;
    point = aim;
    if (Instance* t = Target()) unit = t->unitId;
    Classify();
}

void PerceptionTarget::RememberAt(const Vector& at, bool hostile) {
    Instance* t = Target();
    if (!t) return;
    // Assigning the same instance again wipes its old flags, so a mark such as lost does not
    // outlive the new report.
    Assign(t);
    Vector aim = at;
    // The same height TargetPoint uses for a target without an aim matrix.
    aim.z += 400.0f;
    MarkPerceived(at, aim, hostile);
    lastSeen = AI_Clock;
}

// Four probes beside the line toward the point: inner pair at 80, outer at
// 120 (160 when the wide byte is set).
void PerceptionTarget::SideProbes(const Vector& eye, const Vector& at) {
    // Set before the early return below: it tells that probing was tried, not that any side is
    // clear.
    flags |= kTargetSideProbed;
    Vector d(at.x - eye.x, at.y - eye.y, at.z - eye.z);
    // The line turned a quarter to the left in the ground plane, so a positive scale is left and a
    // negative one right.
    Vector side(-d.y, d.x, 0.0f);
    const float sideLength = std::sqrt(side.x * side.x + side.y * side.y);
    const float length = d.Length();
    // A point straight above or below has no sideways direction, and scaling would divide by
    // nearly zero. The four side flags then stay off.
    if (sideLength < 1e-3f || length < 1e-3f) return;
    // The probes look 1000 ahead however far away the point is.
    d.Scale(1000.0f / length);
    side.Scale(80.0f / sideLength);
    const float outer = module && module->wideProbe ? 2.0f : 1.5f;
    const struct {
        float scale;
        uint32_t flag;
    } probes[4] = {{1.0f, kTargetInnerLeftClear}, {-1.0f, kTargetInnerRightClear},
                   {outer, kTargetOuterLeftClear}, {-outer, kTargetOuterRightClear}};
    for (const auto& p : probes) {
        ProbeResult r{};
        // Start and end are shifted alike, so each probe runs parallel to the line of sight.
        r.start = Vector(eye.x + side.x * p.scale, eye.y + side.y * p.scale, eye.z);
        r.end = Vector(r.start.x + d.x, r.start.y + d.y, r.start.z + d.z);
        PHYS_LineProbe(kProbeMaskSight, &r, observer);
        if (r.kind == 0 || (r.instance.Get() && r.instance.Get() == Target())) flags |= p.flag;
    }
}

void PerceptionTarget::Run() {
    Instance* t = Target();
    if (!t) {
        Free();
        return;
    }
    // Taken before any flag changes: the contact message below depends on whether the target had
    // been seen before this run.
    const bool wasSeen = (flags & kTargetSeen) != 0;
    const uint32_t before = flags;
    Vector eye;
    AI_GetAimPoint(&eye, observer);
    const Vector at = TargetPoint(t);
    const Vector angles = AnglesTo(observer, eye, at);
    const float distance = Distance3(eye, at);
    // Has to come before CanPerceive, which treats friends differently.
    Classify();
    // SideProbes only sets its flags, so the last run's results must be dropped here or a side now
    // blocked would still read as clear.
    flags &= ~(kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear | kTargetOuterLeftClear |
               kTargetOuterRightClear);
    PerceiveResult r = CanPerceive(eye, at, angles, distance);
    const Vector* probeAt = nullptr;
    // Copied because UpdateMemory may replace the point, while the test further down is about
    // where the target was believed to be.
    Vector memoryPoint = point;
    if (r.perceived) {
        if (r.sensed) flags |= kTargetSensed | kTargetSensedNow | kTargetSensedClear;
        if (r.seen) flags |= kTargetSeen | kTargetSeenNow | kTargetSeenClear | kTargetEverSeenClear;
        flags &= ~(kTargetPointVisible | kTargetLost);
        UpdateMemory(r.seen, at);
        flags &= ~kTargetNearCarrier;
        if (flags & kTargetHostile) {
            flags |= kTargetProbesAtMemory;
            probeAt = &at;
        }
        r.blocker = nullptr;
    } else {
        flags &= ~(kTargetSeenClear | kTargetSensedClear);
        lastUnperceived = AI_Clock;
        // Without a clear line the target can still count as seen now, by the awareness cone, by
        // closeness or through a friend's eyes. The clear flags stay off, which keeps such sight
        // apart from the enemy's own.
        if (InAwarenessCone(angles, distance) || InCloseRange(distance) ||
            ((flags & kTargetHostile) && SeenByFriend())) {
            flags |= kTargetSeen | kTargetSensed | kTargetSeenNow | kTargetSensedNow;
            flags &= ~(kTargetPointVisible | kTargetLost);
        } else {
            flags &= ~(kTargetSeenNow | kTargetSensedNow | kTargetSeenClear | kTargetSensedClear);
        }
        // Sight gained in these indirect ways renews the last-seen time as well.
        UpdateMemory((flags & kTargetSeenNow) != 0, at);
        if ((flags & kTargetHostile) && (flags & kTargetSeen)) {
            const Vector memAngles = AnglesTo(observer, eye, memoryPoint);
            // A second look, now toward the remembered place, to learn whether the enemy can see
            // where it believes the target to be.
            const PerceiveResult m = CanPerceive(eye, memoryPoint, memAngles, Distance3(eye, memoryPoint));
            r.blocker = m.blocker;
            r.end = m.end;
            // A line blocked only beyond 1000 also counts, which is as far as the side probes
            // reach.
            if (m.perceived || Distance3(m.end, eye) > kMemoryRange) {
                flags |= kTargetProbesAtMemory;
                // Probes are still cast when the remembered point lies in a sight cone but is
                // blocked nearer by, yet without the flag that AllSidesClear needs.
                probeAt = &memoryPoint;
            } else if (m.seen) {
                probeAt = &memoryPoint;
            }
            if (!(flags & kTargetSeenNow)) {
                // The remembered place is in plain view and the target is not seen, so it has
                // moved on. Lost then stays set until the target is noticed again, and the lookups
                // rank it behind others.
                if (m.perceived)
                    flags |= kTargetPointVisible | kTargetLost;
                else
                    flags &= ~kTargetPointVisible;
            }
            flags &= ~kTargetNearCarrier;
            // What blocks the view counts as a carrier only when the probe met it near the
            // remembered point and well away from the eye, so an object right in front of the
            // enemy is ruled out.
            Instance* b = m.blocker;
            if (b && !(b->flags & kInstanceNotCarrier) && b->object && (b->object->flags & kObjectCarrier) &&
                (PHYSOB_IsFamily11Or15Or28(b) || INSTANCE_Query(b, kQueryCarrierObject) != 0) &&
                Distance3(m.end, memoryPoint) < kMemoryRange &&
                Distance3(m.end, eye) > kMemoryRange)
                flags |= kTargetNearCarrier;
        }
    }
    if (!r.blocker) {
        carrier = InstanceRef{nullptr, 0};
        carrierOffset = Vector(0, 0, 0, 0);
    } else if (!r.blocker->object || !(r.blocker->object->flags & kObjectFixedCarrier)) {
        INSTANCE_RefSet(&carrier, r.blocker);
        // Keeps the point relative to the blocker for UpdateMemories. A point at x 1200 behind a
        // blocker at 1000 gives 200; when the blocker moves to 1500 the point becomes 1700.
        carrierOffset = Vector(point.x - r.blocker->position.x, point.y - r.blocker->position.y,
                               point.z - r.blocker->position.z);
    }
    if (probeAt)
        SideProbes(eye, *probeAt);
    else
        flags &= ~kTargetSideProbed;
    // Comes after the memory update because it measures against the point just stored.
    if (IsLineBlockedByOther(eye))
        flags |= kTargetLineCrowded;
    else
        flags &= ~kTargetLineCrowded;

    // Sent when a hostile target turns from unseen to seen. The seen flag lasts until the slot is
    // freed or assigned anew, so losing and regaining sight sends nothing further.
    if ((flags & kTargetHostile) && !wasSeen && (flags & kTargetSeen)) {
        void* contact = MSG_Alloc(48);
        MSG_InitContact(contact, observer, t, position, point, 1, 0);
        AI_Broadcast<kMsgNoise>(observer, static_cast<const NoiseMessage*>(contact));
    }
    // The player coming into and out of clear sight is what the demo shows.
    if (t == g_gameTracker.playerInstance.Get() && ((before ^ flags) & kTargetSeenClear)) {
        char text[128];
        if (flags & kTargetSeenClear)
            snprintf(text, sizeof text, "Enemy %s sees player at %.0f\n", NameOf(observer), double(distance));
        else
            snprintf(text, sizeof text, "Enemy %s loses sight of player\n", NameOf(observer));
        HOST_DebugOutput(text);
    }
}

// --- the module -------------------------------------------------------------------------

void PerceptionJob::Run() {
    module->RunJob();
}

void PerceptionMemoryJob::Run() {
    if (EnemyRecord* r = ENEMY_GetRecord(owner)) r->perception.UpdateMemories();
}

EnemyPerception::EnemyPerception(Instance* owner) : job(owner, this), owner(owner) {
    // The slots and the job keep pointers to this module, so it must stay at its address for as
    // long as they are in use.
    for (PerceptionTarget& s : slots) {
        s.owner = owner;
        s.observer = owner;
        s.module = this;
    }
    AI_PushJob(owner, &job, 1);
}

PerceptionTarget* EnemyPerception::FindSlot(Instance* instance) {
    // An empty slot's target is null too, so without this check a null instance would match the
    // first empty slot.
    if (!instance) return nullptr;
    for (PerceptionTarget& s : slots)
        if (s.Target() == instance) return &s;
    return nullptr;
}

// Does not look for an existing slot; callers try FindSlot first so that one instance does not
// fill two.
PerceptionTarget* EnemyPerception::AddTarget(Instance* instance) {
    for (PerceptionTarget& s : slots)
        if (!s.Target()) {
            // The job is pushed before the slot is filled, so a filled slot is not left without
            // one. If the push fails, an occupied slot is taken over instead, along with its
            // running job.
            if (!AI_PushJob(owner, &s, 2)) break;
            s.Assign(instance);
            return &s;
        }
    PerceptionTarget* far = nullptr;
    int64_t largest = -1;
    for (PerceptionTarget& s : slots) {
        Instance* t = s.Target();
        if (!t) continue;
        const float dx = t->position.x - owner->position.x, dy = t->position.y - owner->position.y;
        int64_t key = int64_t(std::sqrt(dx * dx + dy * dy));
        // Puts friends ahead of all others for replacement. A friend at 200 gets 1073742024 and an
        // enemy at 5000 only 5000, so the friend goes, and among friends the farthest.
        if (s.flags & kTargetFriendly) key += int64_t(1) << 30;
        if (key > largest) {
            largest = key;
            far = &s;
        }
    }
    if (far) far->Assign(instance);
    return far;
}

PerceptionTarget* EnemyPerception::NoteTarget(Instance* instance, const Vector& position, const Vector& point,
                                              bool hostile) {
    PerceptionTarget* s = FindSlot(instance);
    if (!s) s = AddTarget(instance);
    if (!s) return nullptr;
    // What the enemy perceives for itself at present outranks a report, so the slot is returned
    // unchanged.
    if ((s->flags & kTargetSeenNow) || ((s->flags & kTargetSensedNow) && (s->flags & kTargetSeen))) return s;
    s->MarkPerceived(position, point, hostile);
    return s;
}

void EnemyPerception::ClearTargets() {
    for (PerceptionTarget& s : slots) s.Free();
}

void EnemyPerception::ClearHostileTargets() {
    for (PerceptionTarget& s : slots)
        if (s.flags & kTargetHostile) s.Free();
}

bool EnemyPerception::IsSlotRefValid(const PerceptionSlotRef& ref) {
    if (!ref.slot) return false;
    Instance* t = ref.slot->target.instance;
    // The first comparison shows that the instance is still the one the slot was given, the second
    // that the slot still holds the one the reference was made for. Either the instance or the
    // slot may have been reused since.
    return t && t->serial == ref.slot->target.serial && t->serial == ref.serial;
}

void EnemyPerception::RunJob() {
    EnemyRecord* r = ENEMY_GetRecord(owner);
    if (!r) return;
    const PerceptionSettings* alert = ENEMY_GetAlertPerception(r->chain.current);
    // The alert settings apply while any hostile target is remembered as seen, whatever its age,
    // and need their tuning to exist; otherwise the calm ones are used.
    settings = (alert && GetBestTarget(0x7FFFFFFF, false)) ? alert : ENEMY_GetCalmPerception(r->chain.current);
    if (settings) {
        const int16_t sense = settings->senseRange == -1 ? settings->rangeA : settings->senseRange;
        const int16_t ranges[] = {settings->rangeA, sense, settings->awareRange, settings->closeRange,
                                  settings->friendRange};
        // Starts at 0, so a range left at -1 cannot make the search radius negative.
        int16_t radius = 0;
        for (int16_t v : ranges) radius = std::max(radius, v);
        r->membership.BeginNeighbours(float(radius));
        while (Instance* i = r->membership.NextNeighbour()) {
            // The slot check keeps a known neighbour from being added again on each run.
            if (FindSlot(i) || (i->flags & kInstanceIgnored)) continue;
            if (INSTANCE_Query(i, kQueryEnemyFamily) != 0 || IsMarkedObject(i)) AddTarget(i);
        }
    }
    if (r->flags & kEnemyIgnoresPlayer) return;
    Instance* player = g_gameTracker.playerInstance.Get();
    PerceptionTarget* slot = FindSlot(player);
    if (!slot || !(slot->flags & kTargetHostile)) return;
    // With time standing still there is nothing to divide by, so the averages keep their last
    // values.
    if (const float t = g_gameTracker.timeMult; t > 0.0f) {
        const Vector& p = player->position;
        const Vector& q = player->previousPosition;
        // A running average that takes a tenth of each new reading: from rest, a steady speed of
        // 10 gives 1.0, then 1.9, closing in slowly and smoothing out single jerks.
        r->playerVelocity = Vector(0.9f * r->playerVelocity.x + 0.1f * (p.x - q.x) / t,
                                   0.9f * r->playerVelocity.y + 0.1f * (p.y - q.y) / t,
                                   0.9f * r->playerVelocity.z + 0.1f * (p.z - q.z) / t, 0.0f);
        r->playerTurnRate = 0.9f * r->playerTurnRate + 0.1f * (player->rotation.z - r->playerHeading) / t;
        // Stored only after the turn rate, which needs the heading from the run before.
        r->playerHeading = player->rotation.z;
    }
    // A type-11 enemy's special attack waits until she has been held for
    // its tuned time: while she is not held the clock keeps moving ahead.
    if (const EnemyData* data = ENEMY_GetData(owner); data && data->objectType == 11 &&
                                                       PLAYER_TopStateIndex() != kPlayerHeldState) {
        EnemyType11Data* d = ENEMY_GetType11Data(&r->variant);
        const auto* t = reinterpret_cast<const TuningType11*>(ENEMY_FindTuning248(r->chain.current));
        if (d && t) {
            d->specialAttackClock = AI_Clock;
            d->specialAttackClock.AddTicks(WholeTicks(t->seconds));
        }
    }
    // One outstanding notice at most: the player hears 1 when she comes
    // into this enemy's view and 0 when she leaves it.
    const bool seen = (slot->flags & kTargetSeenNow) != 0;
    if (seen && !(r->flags & kEnemySeesPlayer)) {
        r->flags |= kEnemySeesPlayer;
        MSG_Post<kMsgPlayerWatched>(player, 1);
    } else if (!seen && (r->flags & kEnemySeesPlayer)) {
        r->flags &= ~kEnemySeesPlayer;
        MSG_Post<kMsgPlayerWatched>(player, 0);
    }
}

void EnemyPerception::UpdateMemories() {
    for (PerceptionTarget& s : slots) {
        Instance* t = s.Target();
        if (!t || !(s.flags & kTargetHostile)) continue;
        AiClock recent = s.lastSeen;
        recent.whole += kRecentTicks;
        // A hostile target out of sight is carried along only while its last sighting is fresh;
        // after that its memory stands still.
        if (!(s.flags & kTargetSeenNow) && !ClockAfter(recent, AI_Clock)) continue;
        if (s.flags & kTargetSeenNow) {
            // While the target is in view the memory copies its place directly, without any test
            // of cones or lines.
            s.position = t->position;
            s.point = TargetPoint(t);
        } else if (Instance* c = INSTANCE_RefGet(&s.carrier)) {
            const Vector old = s.point;
            s.point = Vector(c->position.x + s.carrierOffset.x, c->position.y + s.carrierOffset.y,
                             c->position.z + s.carrierOffset.z);
            // The position shifts by as much as the point, keeping the gap between them. With the
            // point going from (100,0,400) to (150,0,400), a position of (100,0,0) becomes
            // (150,0,0).
            s.position = Vector(s.point.x - (old.x - s.position.x), s.point.y - (old.y - s.position.y),
                                s.point.z - (old.z - s.position.z));
        } else if (s.flags & kTargetPointVisible) {
            s.carrier = InstanceRef{nullptr, 0};
        }
    }
}

PerceptionTarget* EnemyPerception::GetBestTarget(int32_t maxAge, bool includeUnseen) {
    // The first place is for targets not lost, the second for lost ones, so a lost target is
    // returned only when the first gives nothing, however near it is.
    PerceptionTarget* best[2] = {nullptr, nullptr};
    float bestD[2] = {1e30f, 1e30f};
    for (PerceptionTarget& s : slots) {
        if (!s.target.instance || !(s.flags & kTargetSensed) || !(s.flags & kTargetHostile)) continue;
        if (!includeUnseen && !(s.flags & kTargetSeen)) continue;
        if (!SeenWithin(s, maxAge)) continue;
        const int32_t k = (s.flags & kTargetLost) ? 1 : 0;
        // Nearness is measured to the remembered point, not to where the target really is.
        if (MATH_IsNearerXY(owner->position, s.point, &bestD[k])) best[k] = &s;
    }
    if (PerceptionTarget* s = Valid(best[0])) return s;
    return Valid(best[1]);
}

PerceptionTarget* EnemyPerception::GetNearestFriend(const Vector& from, int32_t maxAge) {
    // The same two ranks as in GetBestTarget, but measured from the caller's point rather than
    // from the owner.
    PerceptionTarget* best[2] = {nullptr, nullptr};
    float bestD[2] = {1e30f, 1e30f};
    const uint32_t need = kTargetSensed | kTargetFriendly | kTargetSeen;
    for (PerceptionTarget& s : slots) {
        if (!s.target.instance || (s.flags & need) != need || !SeenWithin(s, maxAge)) continue;
        const int32_t k = (s.flags & kTargetLost) ? 1 : 0;
        if (MATH_IsNearerXY(from, s.point, &bestD[k])) best[k] = &s;
    }
    if (PerceptionTarget* s = Valid(best[0])) return s;
    return Valid(best[1]);
}

PerceptionTarget* EnemyPerception::GetBestMarkedObject(float nearBound, float farBound, Instance* reference,
                                                       int32_t maxAge) {
    // [band, outside] x [clear, lost]
    PerceptionTarget* best[4] = {};
    float bestD[4] = {1e30f, 1e30f, 1e30f, 1e30f};
    const uint32_t need = kTargetSensed | kTargetMarkedObject | kTargetSeen;
    for (PerceptionTarget& s : slots) {
        if (!s.target.instance || (s.flags & need) != need || !SeenWithin(s, maxAge)) continue;
        // Without a reference the distance stays 0, so every candidate is in the band when
        // nearBound is 0 and outside it when nearBound is greater.
        float d2 = 0.0f;
        if (reference) {
            const float dx = s.point.x - reference->position.x, dy = s.point.y - reference->position.y,
                        dz = s.point.z - reference->position.z;
            d2 = dx * dx + dy * dy + dz * dz;
        }
        const bool band = d2 >= nearBound * nearBound && d2 <= farBound * farBound;
        // Gives 0 and 1 for clear and lost inside the band, 2 and 3 outside. The loop below goes
        // in that order, so a lost object in the band beats a clear one outside.
        const int32_t k = (band ? 0 : 2) + ((s.flags & kTargetLost) ? 1 : 0);
        // The reference decides only the band; within a group the object nearest the owner wins.
        if (MATH_IsNearerXY(owner->position, s.point, &bestD[k])) best[k] = &s;
    }
    for (PerceptionTarget* s : best)
        if (PerceptionTarget* v = Valid(s)) return v;
    return nullptr;
}

Vector* EnemyPerception::GetGroupCentre(Vector* out, int32_t maxAge) {
    Vector sum = owner->position;
    // The owner counts as the first member, so the division is never by zero and an enemy alone
    // gets its own position. With the owner at x 0 and friends at 300 and 600, the centre is at
    // 300.
    int32_t n = 1;
    const uint32_t need = kTargetSensed | kTargetFriendly | kTargetSeen;
    for (PerceptionTarget& s : slots) {
        if (!s.target.instance || (s.flags & need) != need || !SeenWithin(s, maxAge)) continue;
        sum.x += s.point.x;
        sum.y += s.point.y;
        sum.z += s.point.z;
        ++n;
    }
    *out = Vector(sum.x / float(n), sum.y / float(n), sum.z / float(n), 0.0f);
    return out;
}

bool EnemyPerception::SeesActiveFriend() {
    // Asks for the lasting seen flag, so a friend seen earlier and hidden now still counts.
    const uint32_t need = kTargetSensed | kTargetFriendly | kTargetSeen;
    for (PerceptionTarget& s : slots) {
        Instance* t = s.Target();
        if (t && (s.flags & need) == need && int32_t(INSTANCE_Query(t, kQueryTargetable)) > 0) return true;
    }
    return false;
}

void ENEMY_SetCalmPerception(Instance* instance) {
    // Holds only until the module's job next runs and chooses the settings again.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->perception.settings = ENEMY_GetCalmPerception(r->chain.current);
}

Vector* AI_GetAimPoint(Vector* out, Instance* instance) {
    // No enemy tuning of the kit names an aim segment: the eye is the
    // instance's position.
    *out = instance->position;
    return out;
}

bool MATH_IsNearerXY(const Vector& a, const Vector& b, float* best) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float d2 = dx * dx + dy * dy;
    // The bound is a squared distance, so callers start it at a huge value and must not pass a
    // plain one. On a tie the earlier candidate stays.
    if (d2 >= *best) return false;
    *best = d2;
    return true;
}

void BITSET_Clear(uint32_t* words, int32_t n) {
    // Index 37 clears bit 5 of the second word. Nothing checks the index, so the array must reach
    // that far.
    words[n >> 5] &= ~(1u << (n & 31));
}

bool PerceptionTarget::AllSidesClear() const {
    // The mask includes the flag for a usable view of the probed point, so four clear sides around
    // a point blocked close by are not enough.
    constexpr uint32_t kAll = kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear |
                              kTargetOuterLeftClear | kTargetOuterRightClear;
    return (flags & kAll) == kAll;
}

bool PerceptionTarget::InnerSidesBlocked() const {
    constexpr uint32_t kInner = kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear;
    // Also true when no probes were cast, since the flags are then off: it means not shown to be
    // clear rather than found blocked.
    return (flags & kInner) != kInner;
}
