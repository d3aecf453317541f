/*
 * Keeps one enemy's tactical scratch state and answers the questions its behaviour asks of it:
 * where it may stand, which goals it tried lately, where its route leads and whether its best
 * target can be reached or engaged. The module's methods mostly store values or test them, while
 * the ENEMY_ functions look up the enemy's record first and give a fallback answer without one. A
 * requested goal passes through SetMoveGoal into newGoal and the recent-goal ring; committing
 * reads currentGoal and remembers it in one of two pair lists. Zone, route and pair entries fill
 * fixed arrays whose counts say how much is valid. The global hold and category clocks are shared
 * by the enemies, the rest belongs to one module.
 */
#include "ai/behaviour/tactical_module.h"

#include <cmath>
#include <cstring>

#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/stations.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/nav/nav_clients.h"
#include "anim/anim_format.h"
#include "core/math/matrix.h"
#include "core/util/little_endian.h"
#include "player/equipment/equipment.h"
#include "player/player_object.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/markers/attack_waves.h"
#include "world/markers/unit_markers.h"
#include "world/save/profile_data.h"
#include "world/units/stream_units.h"

AiClock AI_GlobalHoldUntil;
AiClock AI_GlobalCategoryClocks[16];

AiClock* AI_GetGlobalHoldUntil() {
    return &AI_GlobalHoldUntil;
}

void AI_InitTargetQuery(TargetQuery* query) {
    query->point = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    query->instance = nullptr;
    query->ids[0] = query->ids[1] = -1;
    query->second = nullptr;
    query->angle = 6.2831855f;
}

TacticalModule::TacticalModule(Instance* o) {
    // Plain data: zero it all, then the stamps and defaults.
    memset(static_cast<void*>(this), 0, sizeof *this);
    // Must follow the memset, which would wipe it. The zeroing also covers the counts and masks,
    // so the zone, route and pair lists start empty.
    owner = o;
    goalRequestStamp = AI_Clock;
    markerChoiceClock = AI_Clock;
    meterStamp = AI_Clock;
    markerTimer = AI_Clock;
    StampEventClocks();
    pairPStamp = AI_Clock;
    lastActivity = lastFlaggedActivity = AI_Clock;
    for (AiClock& c : activitySteps) c = AI_Clock;
    // These clocks are global, so building a module for one enemy also ends the holds that another
    // enemy's decision had started.
    AI_GlobalHoldUntil = AI_Clock;
    for (AiClock& c : AI_GlobalCategoryClocks) c = AI_Clock;
    ResetBestScores();
    // Points this far off lie outside a normal tolerance, so FindRecentGoal does not mistake an
    // unused slot for a goal at the origin.
    for (Vector& g : recentGoals) g = Vector(1e30f, 1e30f, 1e30f, 1e30f);
    heldMarkerId = -1;
    goalIndices[0] = goalIndices[1] = -1;
    // Index B of -1 with no target marks an empty goal: ENEMY_CommitMoveGoal then records nothing.
    currentGoal.indexA = currentGoal.indexB = -1;
    newGoal.indexA = newGoal.indexB = -1;
    countField = 16;
    rolledCount = 1.0f;
    meterLimit = 1.0f;
    byteFlags[0] = byteFlags[1] = 1;
    AI_InitTargetQuery(&targetQuery);
}

void TacticalModule::ResetBestScores() {
    bestChoice = BestChoice{Vector(1e30f, 1e30f, 1e30f, 0.0f), {0, 0}, -1, 0};
}

void TacticalModule::StampEventClocks() {
    for (auto& row : eventClocks)
        for (AiClock& c : row) c = AI_Clock;
}

bool AI_IsWithinDistance2D(const Vector& a, const Vector& b, float radius) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    // Comparing squares spares the root and leaves the rim outside: radius 5 with offsets 3 and 4
    // gives 25 > 25, which is false. The height difference plays no part.
    return radius * radius > dx * dx + dy * dy;
}

bool ENEMY_CanPlayAnim(Instance* instance, int32_t row) {
    const AnimData* a = INSTANCE_GetAnimEntry(instance, row);
    if (!a) return false;
    const float* m = a->rotation;
    // Tests the squared length of the three values, so they must together exceed a length of 0.01;
    // this keeps rounding noise from counting as motion.
    return m[0] * m[0] + m[1] * m[1] + m[2] * m[2] > 0.0001f;
}

bool ENEMY_CanPlayAnimOrNull(Instance* instance, const int16_t* entry) {
    return entry && ENEMY_CanPlayAnim(instance, *entry);
}

bool AI_TestConditionPairs(const Ptr32<int16_t>* pairs, Instance* instance) {
    if (!pairs) return false;
    // The six references lie flat, pair p at entries 2p and 2p + 1, so the last pair is entries 4
    // and 5. A null entry fails its own pair and the next one is still tried.
    for (int32_t p = 0; p < 3; ++p)
        if (ENEMY_CanPlayAnimOrNull(instance, pairs[2 * p].Get()) &&
            ENEMY_CanPlayAnimOrNull(instance, pairs[2 * p + 1].Get()))
            return true;
    return false;
}

bool ENEMY_IsCurrentState(Instance* instance, int32_t channel, int32_t row) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // The channel is checked before it indexes the array; another channel number answers false, as
    // does an instance without an enemy record.
    return r && (channel == 0 || channel == 1) && r->stateMachine.channels[channel].current == row;
}

bool AI_BitIsClear(const uint32_t* bits, int32_t bit) {
    // Bits are packed 32 to a word: bit 37 is bit 5 of word 1. The bit number must be non-negative
    // and inside the caller's array, as no length is passed to check it against.
    return !(bits[bit >> 5] & (1u << (bit & 31)));
}

// Opens a window at now that ends after a seconds, with a second end after b seconds. With a = 3
// and b = 8 the ends are now + 3 and now + 8, and the category clock runs to now + 8, the longer
// one. With b = -1 all three end at now + 3. A category outside 0 to 15 touches no shared clock.
void AI_SetTimeWindow(TacticalModule* m, const AiClock& now, int32_t category, int32_t a, int32_t b, bool setGlobal,
                      int32_t globalSeconds) {
    m->windowStart = now;
    now.PlusSeconds(&m->windowEnd, a);
    if (b >= 0)
        now.PlusSeconds(&m->windowSecondEnd, b);
    else
        m->windowSecondEnd = m->windowEnd;
    // The shared clock is overwritten, not extended, so a later, shorter hold replaces a longer
    // one still running.
    if (setGlobal && globalSeconds > 0) now.PlusSeconds(&AI_GlobalHoldUntil, globalSeconds);
    if (category >= 0 && category < 16) now.PlusSeconds(&AI_GlobalCategoryClocks[category], a > b ? a : b);
}

bool AI_PointInTunedRect(const uint8_t* record, const Vector& point) {
    float b[4];
    // Copied out because the record is a plain byte pointer, which promises no float alignment.
    memcpy(b, record + 116, sizeof b);
    const auto between = [](float v, float p, float q) { return (v >= p && v <= q) || (v >= q && v <= p); };
    return between(point.x, b[0], b[1]) && between(point.y, b[2], b[3]);
}

void TacticalModule::SetHoldUntil(const AiClock& now, int32_t seconds) {
    now.PlusSeconds(&holdClock, seconds);
}

void TacticalModule::SetSecondWindow(const AiClock& now, int32_t seconds) {
    secondWindowStamp = now;
    now.PlusSeconds(&secondWindowEnd, seconds);
}

// Fills newGoal, whereas GetMoveGoal and ENEMY_CommitMoveGoal read currentGoal, so a goal set here
// does not show through them until currentGoal is updated.
void TacticalModule::SetMoveGoal(const Vector& point, int32_t indexA, int32_t indexB, Instance* target,
                                 int32_t value) {
    newGoal.value = value;
    newGoal.point = point;
    if (target) {
        newGoal.target = target;
        // The serial is kept beside the raw pointer so that a later reader can tell whether the
        // slot still holds the same instance.
        newGoal.serial = target->serial;
        // The target's unit replaces the caller's index A, and the caller's index B is dropped, so
        // -1 there marks a goal keyed on a target.
        newGoal.indexA = int16_t(target->unitId);
        newGoal.indexB = -1;
    } else {
        newGoal.target = nullptr;
        newGoal.serial = 0;
        newGoal.indexA = indexA;
        newGoal.indexB = indexB;
    }
}

void TacticalModule::GetMoveGoal(Vector* point, int32_t* indexA, int32_t* indexB, Instance** target,
                                 uint32_t* serial) const {
    *point = currentGoal.point;
    *indexA = currentGoal.indexA;
    *indexB = currentGoal.indexB;
    *target = currentGoal.target;
    *serial = currentGoal.serial;
}

void TacticalModule::SetTimedFlag(uint8_t flag, float seconds, int32_t value1, int32_t value2, uint8_t flag2) {
    timedFlag = flag;
    timedFlag2 = flag2;
    // Expiry is in milliseconds of game time, not an AiClock, so fractions count: 1.5 seconds adds
    // 1500.
    timedExpiry = g_gameTracker.gameTimeMs + int32_t(seconds * 1000.0f);
    timedValues[0] = value1;
    timedValues[1] = value2;
}

void TacticalModule::SetPendingTarget(const Vector& point, int16_t id, int32_t value) {
    // The flag is what makes the order pending; ResetStandOrder cancels it by clearing the flag
    // and leaves the other fields. pendingStyle is not touched here, so it must be set separately.
    pendingFlag = 1;
    pendingTarget = point;
    pendingId = id;
    pendingValue = value;
}

void TacticalModule::GetCandidate(Vector* pointA, float* valueA, Vector* pointB, float* valueB, float* valueC,
                                  InstanceRef* instance) const {
    *pointA = candidateA;
    *valueA = candidateValueA;
    *pointB = candidateB;
    *valueB = candidateValueB;
    *valueC = candidateValueC;
    *instance = candidate;
}

void TacticalModule::SetHeldMarker(uint8_t flag, const Vector& point, int16_t markerId) {
    heldMarkerFlag = flag;
    heldMarkerPoint = point;
    heldMarkerId = markerId;
}

void TacticalModule::SetMarkerTimer(uint8_t flag, float seconds) {
    markerTimerFlag = flag;
    // The fraction is cut off before the clock is set: 2.9 seconds runs for 2, and anything below
    // 1 ends at once.
    AI_Clock.PlusSeconds(&markerTimer, int32_t(seconds));
}

void TacticalModule::SetFocus(uint8_t flag, int32_t value, Instance* instance) {
    focusFlag = flag;
    focusValue = value;
    INSTANCE_RefSet(&focus, instance);
}

namespace {

float Planar(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return sqrtf(dx * dx + dy * dy);
}

// The point relative to the box, turned by minus its heading about z.
void IntoBox(const Vector& box, float heading, const Vector& p, float* x, float* y, float* z) {
    const float dx = p.x - box.x, dy = p.y - box.y;
    // Turning by minus the heading lines the box up with the axes. With a heading of 90 degrees, a
    // point 2 units along world y from the centre comes out at x = 2, y = 0.
    const float c = cosf(heading), s = sinf(heading);
    *x = dx * c + dy * s;
    *y = dy * c - dx * s;
    *z = p.z - box.z;
}

bool InBox(float x, float y, float z, float width, float depth) {
    // Width and depth are full sizes and are halved, but the height limit applies both up and down
    // from the centre. The bounds are strict, so a box of zero width or depth holds nothing.
    return fabsf(z) < kTacticalZoneHeight && fabsf(x) < width / 2.0f && fabsf(y) < depth / 2.0f;
}

}  // namespace

void TacticalModule::ClearZone() {
    // Resetting the counts is enough, as entries past them are not read. It is also needed before
    // changing between a half-plane and circles or boxes, since each refuses to be added while the
    // other is present.
    circleCount = boxCount = halfPlaneCount = 0;
}

void TacticalModule::AddZoneCircle(int32_t markerId, int32_t unitId, int32_t innerRadius, int32_t secondRadius) {
    if (halfPlaneCount || circleCount >= kTacticalZoneCircles) return;
    Vector p;
    if (!MARKER_GetWorldPosition(&p, markerId, unitId)) return;
    circles[circleCount] = p;
    circleInner[circleCount] = int16_t(innerRadius);
    // The outer radius is raised to at least the inner one, so a second radius of 0 with an inner
    // of 300 gives 300 for both and no extra margin. Radii are stored in 16 bits and must fit.
    circleOuter[circleCount] = int16_t(secondRadius > innerRadius ? secondRadius : innerRadius);
    ++circleCount;
}

void TacticalModule::AddZoneBox(int32_t markerId, int32_t unitId, int32_t innerWidth, int32_t innerDepth,
                                int32_t outerWidth, int32_t outerDepth) {
    if (halfPlaneCount || boxCount >= kTacticalZoneBoxes) return;
    Vector p, rotation;
    // Both lookups come before the first write, so a marker that cannot be placed leaves no
    // half-filled entry.
    if (!MARKER_GetWorldPosition(&p, markerId, unitId) || !MARKER_GetRotation(&rotation, markerId, unitId)) return;
    boxes[boxCount] = p;
    boxHeadings[boxCount] = rotation.z;
    boxInnerWidth[boxCount] = int16_t(innerWidth);
    boxInnerDepth[boxCount] = int16_t(innerDepth);
    boxOuterWidth[boxCount] = int16_t(outerWidth);
    boxOuterDepth[boxCount] = int16_t(outerDepth);
    ++boxCount;
}

void TacticalModule::SetZoneHalfPlane(Instance* instance, int32_t markerId, int32_t unitId) {
    // A half-plane is accepted only into an empty zone; a second one is ignored until ClearZone.
    if (circleCount || boxCount || halfPlaneCount) return;
    Vector p, rotation;
    if (!MARKER_GetWorldPosition(&p, markerId, unitId) || !MARKER_GetRotation(&rotation, markerId, unitId)) return;
    Matrix m;
    m.FromEulerXYZ(rotation);
    Vector d;
    // The marker's local -y axis, turned into the world, is the normal of the dividing line.
    // Without an instance, or with one exactly on the line, the side it points to stays the
    // inside.
    MATH_TransformDirection(&d, m, Vector(0.0f, -1.0f, 0.0f, 0.0f));
    // The half the instance stands in is the inside.
    if (instance && d.x * (instance->position.x - p.x) + d.y * (instance->position.y - p.y) < 0.0f)
        d = Vector(-d.x, -d.y, -d.z, 0.0f);
    halfPlanePoint = p;
    halfPlaneDirection = d;
    halfPlaneCount = 1;
}

// Tests the candidate c with a margin that depends on the reference r. With inner 300 and outer
// 500, a point 400 from the centre is accepted while r is within the outer circle and refused
// while it is not. This keeps the answer from flickering at the rim.
bool TacticalModule::IsPointInZone(const Vector& c, const Vector& r) const {
    // An empty zone means no restriction. That also holds when none of the zone's markers could be
    // placed.
    if (!circleCount && !boxCount && !halfPlaneCount) return true;
    bool inside = false;
    for (int32_t i = 0; i < circleCount && !inside; ++i) inside = Planar(r, circles[i]) < circleOuter[i];
    for (int32_t i = 0; i < boxCount && !inside; ++i) {
        // A box whose outer size exceeds the inner in neither dimension has no margin to grant, so
        // it cannot turn on the outer sizes.
        if (boxOuterWidth[i] <= boxInnerWidth[i] && boxOuterDepth[i] <= boxInnerDepth[i]) continue;
        float x, y, z;
        IntoBox(boxes[i], boxHeadings[i], r, &x, &y, &z);
        inside = InBox(x, y, z, boxOuterWidth[i], boxOuterDepth[i]);
    }
    // One flag serves the whole zone: being inside a single outer area switches each circle and
    // box to its outer size. Height counts for the candidate here, while the reference was tested
    // against circles in the plane alone.
    for (int32_t i = 0; i < circleCount; ++i)
        if (fabsf(c.z - circles[i].z) < kTacticalZoneHeight &&
            Planar(c, circles[i]) < (inside ? circleOuter[i] : circleInner[i]))
            return true;
    for (int32_t i = 0; i < boxCount; ++i) {
        float x, y, z;
        IntoBox(boxes[i], boxHeadings[i], c, &x, &y, &z);
        if (InBox(x, y, z, inside ? boxOuterWidth[i] : boxInnerWidth[i], inside ? boxOuterDepth[i] : boxInnerDepth[i]))
            return true;
    }
    // The half-plane has no margin and ignores height; a point exactly on the line is outside.
    if (halfPlaneCount &&
        halfPlaneDirection.x * (c.x - halfPlanePoint.x) + halfPlaneDirection.y * (c.y - halfPlanePoint.y) > 0.0f)
        return true;
    return false;
}

void TacticalModule::AddRoutePoint(int32_t markerId, int32_t unitId, int32_t kind, int32_t id, int32_t param) {
    if (routeCount >= kTacticalRoutePoints) return;
    Vector p;
    // A marker that cannot be placed takes no slot, so the points after it move down one index.
    if (!MARKER_GetWorldPosition(&p, markerId, unitId)) return;
    routePoints[routeCount] = p;
    routeUnits[routeCount] = unitId;
    routeKinds[routeCount] = int16_t(kind);
    routeIds[routeCount] = int16_t(id);
    routeParams[routeCount] = int16_t(param);
    ++routeCount;
}

bool TacticalModule::GetRoutePoint(Vector* point, int32_t* unitId, int32_t index) const {
    if (index < 0 || index >= routeCount) return false;
    if (point) *point = routePoints[index];
    if (unitId) *unitId = routeUnits[index];
    return true;
}

void TacticalModule::ResetRecentGoals() {
    for (Vector& g : recentGoals) g = Vector(1e30f, 1e30f, 1e30f, 1e30f);
    recentGoalIndex = 0;
}

void TacticalModule::PushRecentGoal(const Vector& point) {
    recentGoals[recentGoalIndex] = point;
    // The index names the next slot to write, which is also the oldest entry once eight goals have
    // been pushed.
    recentGoalIndex = (recentGoalIndex + 1) % 8;
}

int32_t TacticalModule::FindRecentGoal(const Vector& p, float tolerance) const {
    for (int32_t step = 0; step < 8; ++step) {
        // Adding 7 steps back by one without going negative: with the index at 3, step 0 reads
        // slot 2, the newest, and step 7 reads slot 3, the oldest.
        const Vector& g = recentGoals[(recentGoalIndex + 7 - step) % 8];
        if (fabsf(g.x - p.x) < tolerance && fabsf(g.y - p.y) < tolerance && fabsf(g.z - p.z) < tolerance)
            return step;
    }
    return -1;
}

void TacticalModule::AddPairP(int32_t a, int32_t b) {
    if (pairPCount > 15) return;
    if (!HasPairP(a, b)) {
        // A set bit means struck out, so the new slot's bit must be cleared or a leftover one
        // would hide the pair. HasPairP skips struck pairs, so adding one again gives it a fresh
        // slot.
        pairPMask &= uint16_t(~(1u << pairPCount));
        pairsP[pairPCount][0] = a;
        pairsP[pairPCount][1] = b;
        ++pairPCount;
    }
    // Also reached for a pair already listed, so the stamp tells when a pair was last added or
    // repeated while the list had room.
    pairPStamp = AI_Clock;
}

bool TacticalModule::HasPairP(int32_t a, int32_t b) const {
    for (int32_t i = 0; i < pairPCount; ++i)
        if (!(pairPMask & (1u << i)) && pairsP[i][0] == a && pairsP[i][1] == b) return true;
    return false;
}

void TacticalModule::AddPairQ(Instance* instance, int32_t key) {
    if (pairQCount > 15 || HasPairQ(instance, key)) return;
    // The mask works the other way round from list P: here a set bit makes the entry valid, and
    // without it HasPairQ would pass over the pair.
    pairQMask |= uint16_t(1u << pairQCount);
    INSTANCE_RefSet(&pairsQ[pairQCount].instance, instance);
    pairsQ[pairQCount].value = key;
    ++pairQCount;
}

bool TacticalModule::HasPairQ(Instance* instance, int32_t key) const {
    for (int32_t i = 0; i < pairQCount; ++i) {
        const InstanceRef& ref = pairsQ[i].instance;
        if ((pairQMask & (1u << i)) && pairsQ[i].value == key && ref.instance == instance && instance &&
            ref.serial == instance->serial)
            return true;
    }
    return false;
}

void TacticalModule::StampActivity(const AiClock& t, bool flagged) {
    // The gap since the last activity picks the first step to stamp. After 12 seconds n is 2, so
    // steps 2 to 11 take the time and steps 0 and 1 keep theirs; from 60 seconds on none is
    // stamped. The cast truncates toward zero, so a time less than 5 seconds earlier still gives
    // 0.
    const int32_t n = int32_t(t.ElapsedSeconds(lastActivity) / 5.0f);
    // The time lies at least 5 seconds before the last activity, so the old stamps would be in its
    // future; they are all set back to it.
    if (n < 0) {
        for (AiClock& c : activitySteps) c = t;
    } else if (n <= 11) {
        for (int32_t i = n; i < 12; ++i) activitySteps[i] = t;
    }
    lastActivity = t;
    if (flagged) lastFlaggedActivity = t;
}

AiClock* TacticalModule::GetActivityStamp(int32_t seconds) {
    // 12 seconds reads step 2, the first one StampActivity writes for a gap of 12; 60 and above
    // gives null, which the caller must check.
    const int32_t i = seconds / 5;
    return i >= 0 && i < 12 ? &activitySteps[i] : nullptr;
}

void TacticalModule::SetMeterRising(bool on) {
    meterRising = on ? 1 : 0;
    if (on) {
        // The bit is only ever switched on here, so it stays set after the meter falls again. With
        // no profile data the direction still changes.
        if (g_profileData) g_profileData[kProfileLevelCodeBits] |= kSavedEventMeterRising;
    } else {
        countdown = 0.0f;
    }
}

void ENEMY_RequestMoveGoal(Instance* instance, const Vector& point, int32_t indexA, int32_t indexB, Instance* target,
                           uint32_t serial, int32_t value) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    TacticalModule& m = r->tactical;
    m.goalRequestWord = 0;
    // The request is stamped even when the goal is then refused, so the stamp tells when a goal
    // was last asked for, not when one was accepted.
    m.goalRequestStamp = AI_Clock;
    // An index B is enough by itself; without one the target must still carry the serial seen when
    // the goal was chosen. A refused goal leaves newGoal and the recent goals as they were.
    if (indexB != -1 || (target && target->serial == serial)) {
        m.SetMoveGoal(point, indexA, indexB, target, value);
        m.PushRecentGoal(point);
    }
}

void ENEMY_CommitMoveGoal(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    TacticalModule& m = r->tactical;
    const TacticalModule::Goal& g = m.currentGoal;
    // A goal on a living target is remembered by instance and unit, another by its two indices
    // with B first, so HasPairP must be asked in that order. If the target has changed and index B
    // is -1, nothing is remembered.
    if (g.target && g.target->serial == g.serial && g.serial != 0)
        m.AddPairQ(g.target, g.indexA);
    else if (g.indexB != -1)
        m.AddPairP(g.indexB, g.indexA);
}

namespace {

// The route index when it names an entry of the own route, else -1.
int32_t OwnRouteIndex(const TacticalModule& m) {
    return m.routeIndex >= 0 && m.routeIndex < m.routeCount ? m.routeIndex : -1;
}

int32_t RemapKind(int32_t kind) {
    // Kinds 0, 1 and 2 pass unchanged and others become 1, so 5 and -1 both give 1.
    return kind < 0 || kind > 2 ? 1 : kind;
}

}  // namespace

bool ENEMY_GetRoutePoint(Vector* point, int32_t* unitId, Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    const TacticalModule& m = r->tactical;
    // An index outside the own route falls through to the wave here, unlike in the kind, id and
    // parameter lookups below, which answer with their default while an own route exists.
    if (m.routeCount > 0 && m.GetRoutePoint(point, unitId, m.routeIndex)) return true;
    if (ENEMY_GetWaveMemberCount(instance) <= 0) return false;
    return ENEMY_GetWaveMemberPosition(point, unitId, instance, m.routeIndex);
}

int32_t ENEMY_GetRouteKind(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return 0;
    const TacticalModule& m = r->tactical;
    if (m.routeCount > 0) {
        const int32_t i = OwnRouteIndex(m);
        return i < 0 ? 0 : RemapKind(m.routeKinds[i]);
    }
    // Starting at 0 makes an enemy without wave members report kind 0, which RemapKind leaves
    // alone.
    int32_t id = 0;
    if (ENEMY_GetWaveMemberCount(instance) > 0) ENEMY_GetWaveMemberId(&id, instance, m.routeIndex);
    return RemapKind(id);
}

int32_t ENEMY_GetRouteId(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    const TacticalModule& m = r->tactical;
    if (m.routeCount > 0) {
        const int32_t i = OwnRouteIndex(m);
        return i < 0 ? -1 : m.routeIds[i];
    }
    int32_t value = -1;
    if (ENEMY_GetWaveMemberCount(instance) > 0) ENEMY_GetWaveMemberValueA(&value, instance, m.routeIndex);
    return value;
}

int32_t ENEMY_GetRouteParam(Instance* instance, bool enabled) {
    // Decided before the record is looked at, so a disabled lookup gives 150 even for an instance
    // that has none, where an enabled one gives 0.
    if (!enabled) return 150;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return 0;
    const TacticalModule& m = r->tactical;
    if (m.routeCount > 0) {
        const int32_t i = OwnRouteIndex(m);
        return i < 0 ? 0 : m.routeParams[i];
    }
    int32_t value = 0;
    if (ENEMY_GetWaveMemberCount(instance) > 0) ENEMY_GetWaveMemberValueB(&value, instance, m.routeIndex);
    return value;
}

namespace {

// The region the point lies in and the unit that owns it.
int32_t RegionAt(const Vector& point, int32_t* unit) {
    *unit = 0;
    // The callers take a negative region as off the mesh. A region number has meaning only
    // together with its unit.
    return NAV_LocatePoint(unit, nullptr, point);
}

}  // namespace

bool ENEMY_CanReachBestTarget(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // The forced case and the tuning bit below answer before a target is sought, so true does not
    // imply that the enemy has one.
    if (ENEMY_HasForcedReach(instance)) return true;
    if (const uint8_t* flags = r->chain.current ? ENEMY_FindTuning236(r->chain.current) : nullptr) {
        uint32_t bits;
        memcpy(&bits, flags, sizeof bits);
        if (bits & 0x1) return true;
    }
    PerceptionTarget* best = r->perception.GetBestTarget(0x7fffffff, false);
    Instance* target = best ? INSTANCE_RefGet(&best->target) : nullptr;
    if (!target) return false;
    int32_t unitA, unitB;
    // The agent keeps no region until enemies walk the mesh; the region it
    // stands in is the one it would hold.
    const int32_t own = RegionAt(instance->position, &unitA);
    const int32_t theirs = RegionAt(target->position, &unitB);
    if (own < 0 || theirs < 0) return false;
    // Equal region numbers in different units are different places, so the units must match too
    // before the connection test is skipped.
    return (own == theirs && unitA == unitB) || NAV_RegionsConnected(own, unitA, theirs, unitB);
}

bool ENEMY_CanEngageBestTarget(Instance* instance, float) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    PerceptionTarget* best = r->perception.GetBestTarget(0x7fffffff, false);
    Instance* target = best ? INSTANCE_RefGet(&best->target) : nullptr;
    if (!target) return false;
    // The target is the candidate and the enemy the reference: while the enemy stands in an outer
    // area, the target may be as far out as the outer sizes allow. Forced reach does not get round
    // this or the wave area, as it is asked last.
    if (!r->tactical.IsPointInZone(target->position, instance->position)) return false;
    if (!ENEMY_TestWaveArea(instance, target->position, instance->position)) return false;
    return ENEMY_CanReachBestTarget(instance);
}

namespace {

// A marker must stand this far off the mesh (planar) to be taken.
constexpr float kMarkerOffMesh = 160.0f;

bool RegionsJoin(int32_t regionA, int32_t unitA, int32_t regionB, int32_t unitB) {
    // Must come first, since two points off the mesh could otherwise compare as equal regions and
    // count as joined.
    if (regionA < 0 || regionB < 0) return false;
    return (regionA == regionB && unitA == unitB) || NAV_RegionsConnected(regionA, unitA, regionB, unitB);
}

bool StandsOffMesh(const Vector& p) {
    const NavLocation location = NAV_FindNearestPolygon(p);
    // With no polygon found the distance is unknown and the marker is refused; so is one exactly
    // 160 away.
    return location && NAV_DistanceToPolygon(location, p) > kMarkerOffMesh;
}

// Calls `take` with each usable marker of the enemy's wave, in order, until
// it answers true.
template <class Take>
bool ForWaveMarkers(Instance* instance, const EnemyRecord* r, Take take) {
    // A list of -1 means that the enemy has no wave, so there is nothing to search.
    if (r->markerList == -1) return false;
    StreamUnitData* data = STREAM_GetUnitData(instance->unitId);
    const int32_t index = ATTACKWAVE_IndexOf(data, r->markerList);
    const WaveDefinition* definition = ATTACKWAVE_DefinitionAt(data, index);
    if (!definition) return false;
    for (int32_t type = 0; type < definition->typeCount; ++type) {
        int32_t count = 0;
        const uint16_t* ids = ATTACKWAVE_GetSpawnMarkers(index, instance->unitId, type, &count);
        for (int32_t i = 0; ids && i < count; ++i) {
            const UnitMarker* m = MARKER_Find(data, ids[i], nullptr);
            Vector p;
            if (!m || (m->flags & kMarkerEnemyExcluded) || !MARKER_GetWorldPosition(&p, ids[i], instance->unitId))
                continue;
            // Ends both loops at the first marker taken, which makes the wave's order the order of
            // preference.
            if (take(m, ids[i], p)) return true;
        }
    }
    return false;
}

}  // namespace

bool ENEMY_FindMarkerTowardTarget(Vector* point, int32_t* unitId, int32_t* markerId, Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = r ? r->perception.GetBestTarget(0x7fffffff, false) : nullptr;
    if (!best) return false;
    const float dx = best->position.x - instance->position.x, dy = best->position.y - instance->position.y;
    const float length = sqrtf(dx * dx + dy * dy);
    // If the enemy stands on the target's noted position, direction and half distance are both 0,
    // so the test below refuses each marker instead of dividing by zero.
    const float ux = length > 0.0f ? dx / length : 0.0f, uy = length > 0.0f ? dy / length : 0.0f;
    const float half = length * 0.5f;
    int32_t ownUnit;
    const int32_t own = RegionAt(instance->position, &ownUnit);
    return ForWaveMarkers(instance, r, [&](const UnitMarker*, int32_t id, const Vector& p) {
        // Measures progress along the line to the target, not distance. With the target 1000 away,
        // a marker 400 ahead and 900 to the side passes, one 600 ahead fails, and one behind the
        // enemy passes with a negative value.
        if ((p.x - instance->position.x) * ux + (p.y - instance->position.y) * uy >= half) return false;
        int32_t unit;
        const int32_t region = RegionAt(p, &unit);
        if (!RegionsJoin(own, ownUnit, region, unit) || !StandsOffMesh(p)) return false;
        *point = p;
        *unitId = instance->unitId;
        *markerId = id;
        return true;
    });
}

bool ENEMY_FindMarkerByReach(Vector* point, Vector* rotation, int32_t* unitId, int32_t* markerId,
                             Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PerceptionTarget* best = r ? r->perception.GetBestTarget(0x7fffffff, false) : nullptr;
    if (!best) return false;
    const bool preferUnreachable = AI_Clock.IsBefore(r->tactical.markerChoiceClock);
    int32_t targetUnit;
    const int32_t target = RegionAt(best->position, &targetUnit);
    return ForWaveMarkers(instance, r, [&](const UnitMarker* m, int32_t id, const Vector& p) {
        int32_t unit;
        const int32_t region = RegionAt(p, &unit);
        // Refuses when the two agree: normally a marker must join the target's region, and while
        // the clock runs it must not. If the target is off the mesh nothing joins, so the normal
        // search finds none. The outputs are written only on success.
        if (RegionsJoin(region, unit, target, targetUnit) == preferUnreachable || !StandsOffMesh(p)) return false;
        *point = p;
        *rotation = Vector(0.0f, 0.0f, m->rotation[2], 0.0f);
        *unitId = instance->unitId;
        *markerId = id;
        return true;
    });
}

PerceptionTarget* AI_NoteTargetAt(EnemyPerception* perception, Instance* instance, const Vector& point) {
    const Vector aim(point.x, point.y, point.z + 400.0f, point.w);
    return perception->NoteTarget(instance, point, aim, true);
}

bool AI_IsPlayerAimingAt(Instance* instance) {
    if (!gPlayer || !(gPlayer->controlFlags & PLAYERCTRL_AIMING)) return false;
    Instance* target = PLAYER_GetWeaponTargetInstance();
    // Without a weapon target the answer is false; otherwise the validated instance is compared,
    // not the pointer as first returned.
    return target && INSTANCE_Validate(target) == instance;
}
