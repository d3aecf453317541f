/*
 * Ties one enemy to the two proximity registries and turns their raw records into answers about
 * neighbours, goal points, water and areas. Join enters both registries and sets active, without
 * which the queries return empty-handed; Run then carries the boxes along with the enemy, and
 * Leave undoes it all. Neighbour and candidate queries come in pairs, a Begin call followed by
 * Next calls until one reports the end. The registries hold the walking state, so walks should not
 * be interleaved.
 */
#include "ai/jobs/proximity_membership.h"

#include <cstdio>
#include <cstring>

#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/proximity_set.h"
#include "ai/jobs/unit_volumes.h"
#include "core/math/matrix.h"
#include "objects/families/water.h"
#include "objects/physical_objects.h"
#include "physics/sweep_and_prune.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_catalogue.h"
#include "world/units/object_format.h"

namespace {

// Falls back to "?" for an instance without an object or a name, so the result can go straight to
// a %s.
const char* NameOf(const Instance* instance) {
    if (instance == g_gameTracker.playerInstance.Get()) return "player";
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}
constexpr float kProbeRise = 300.0f;

// The object data's s16 at +40.
float SensingRadius(const Instance* owner) {
    const EnemyData* data = ENEMY_GetData(owner);
    return data ? float(data->sensingRadius) : 0.0f;
}

// Where the water test and the area marking look: the chest (segment 1) of
// a model with more than one segment, else 300 above the feet.
Vector ProbePoint(const Instance* owner) {
    if (owner->matrices && owner->object) {
        // The fourth row of the segment's matrix holds its translation, which is the chest's
        // position. Any missing piece, be it model, segment or matrix, drops through to the
        // fallback above the feet.
        if (const ObjectModel* model = OBJECT_GetModel(owner->object, owner->model); model && model->segmentCount > 1)
            if (const Matrix* m = INSTANCE_SegmentMatrixAt(owner, 1, nullptr))
                return Vector(m->m[3][0], m->m[3][1], m->m[3][2], 0.0f);
    }
    return Vector(owner->position.x, owner->position.y, owner->position.z + kProbeRise, 0.0f);
}

}  // namespace

ProximityMembership::ProximityMembership(Instance* owner) : AiJob(owner, 1.0f) {
    // Post-physics number 2 is queue 11, whose budget is unlimited, so every enemy's membership
    // gets its turn in each run.
    AI_PushPostPhysicsJob(owner, this, 2);
    // Not joined yet, so the first test finds no water.
    UpdateSubmerged();
}

// Each step only when those before it succeeded; a failure leaves what was
// done until Leave.
void ProximityMembership::Join() {
    const Vector& p = owner->position;
    // Joining with true asks for a box that keeps its overlap list, even if the enemy is already a
    // passive member. Since the chain stops at the first failure, active is set only when every
    // step has succeeded.
    active = g_proximitySet && g_proximitySet->Add(owner, p, true) && g_unitVolumes &&
             g_unitVolumes->AddVolume(owner) &&
             g_unitVolumes->SetCategory(owner, p, SensingRadius(owner), kVolumeSensing, false) &&
             g_unitVolumes->SetCategory(owner, p, kVolumeBodyRadius, kVolumeBody, false) &&
             g_unitVolumes->SetCategory(owner, p, kVolumeClaimRadius, kVolumeOwnClaim, true);
}

// Does not look at active, so it also clears up after a Join that failed half-way.
void ProximityMembership::Leave() {
    if (g_proximitySet) g_proximitySet->Remove(owner);
    if (g_unitVolumes) g_unitVolumes->RemoveVolume(owner);
    active = 0;
}

// Runs whether or not the join succeeded: whatever the enemy lacks, the
// moves leave alone.
void ProximityMembership::Run() {
    const Vector& p = owner->position;
    // The slot is looked up on each run because compaction may have moved the enemy to another
    // one. An enemy outside the set gives -1, which MoveBox refuses, and the negative size keeps
    // the box's current one.
    if (g_proximitySet) g_proximitySet->MoveBox(g_proximitySet->SlotOf(owner), p, -1.0f);
    if (!g_unitVolumes) return;
    g_unitVolumes->MoveCategory(owner, p, -1.0f, kVolumeSensing, false);
    g_unitVolumes->MoveCategory(owner, p, kVolumeBodyRadius, kVolumeBody, false);
    // The goal claim is left out on purpose of these moves: it marks the claimed point, not the
    // place where the enemy stands.
    g_unitVolumes->MoveCategory(owner, p, -1.0f, kVolumeOwnClaim, true);
}

void ProximityMembership::BeginNeighbours(float radius) {
    if (!active) return;
    g_proximitySet->BeginNeighbours(owner, radius);
    foundCount = 0;
}

Instance* ProximityMembership::NextNeighbour() {
    if (!active) return nullptr;
    Instance* next = g_proximitySet->NextNeighbour(owner);
    if (next) {
        // Neighbours beyond the eighth are still returned to the caller but not recorded for the
        // debug text. The serial is kept so that an instance reused for something else counts as a
        // change.
        if (foundCount < kToldNeighbours) found[foundCount++] = InstanceRef{next, next->serial};
    } else if (foundCount >= 0) {
        TellNeighbours();
        // The -1 marks the query as told, so further calls after the end do not report again. A
        // query given up before its end is never reported, and near keeps the last whole one.
        foundCount = -1;
    }
    return next;
}

// "Enemy NAME: near A, B" when the neighbours a whole query found differ
// from the last whole query's.
void ProximityMembership::TellNeighbours() {
    // Equal counts plus finding each new entry among the old ones compares the lists without
    // regard to order: A, B followed by B, A prints nothing.
    bool same = foundCount == nearCount;
    for (int32_t i = 0; same && i < foundCount; ++i) {
        bool in = false;
        for (int32_t k = 0; k < nearCount && !in; ++k)
            in = near[k].instance == found[i].instance && near[k].serial == found[i].serial;
        same = in;
    }
    if (same) return;
    nearCount = foundCount;
    for (int32_t i = 0; i < foundCount; ++i) near[i] = found[i];
    char text[256];
    int32_t at = snprintf(text, sizeof text, "Enemy %s: near", NameOf(owner));
    // snprintf returns the length it wanted, not what it wrote, so at can pass the end of the
    // buffer. Each further write therefore checks it first, and a text cut short goes out without
    // its newline.
    for (int32_t i = 0; i < foundCount && at > 0 && at < int32_t(sizeof text); ++i)
        at += snprintf(text + at, sizeof text - size_t(at), "%s %s", i ? "," : "", NameOf(found[i].instance));
    if (foundCount == 0 && at > 0 && at < int32_t(sizeof text)) at += snprintf(text + at, sizeof text - size_t(at), " nobody");
    if (at > 0 && at < int32_t(sizeof text) - 1) {
        text[at] = '\n';
        text[at + 1] = 0;
    }
    HOST_DebugOutput(text);
}

bool ProximityMembership::ClaimPoint(const Vector& point) {
    return active && g_unitVolumes->SetCategory(owner, point, kVolumeClaimRadius, kVolumeGoalClaim, true);
}

void ProximityMembership::BeginCandidates() {
    if (active) g_unitVolumes->BeginPairs(owner, kVolumeSensing, true);
}

bool ProximityMembership::NextCandidate(CandidatePoint* out, Instance** claimants, int32_t capacity, float distance) {
    if (!active) return false;
    UnitVolume* unit = nullptr;
    VolumeRecord* r = nullptr;
    do {
        // Other kinds of record share the sensing category, so the walk passes over them until it
        // meets a point or a slot, or runs out.
        r = g_unitVolumes->NextPair(owner, &unit, kVolumeSensing);
    } while (r && r->kind != kVolumePoint && r->kind != kVolumeSlot);
    if (!r) return false;
    AI_GetRecordPoint(&out->position, unit, r);
    out->area = unit->unitId;
    if (r->kind == kVolumePoint) {
        const auto* point = static_cast<const uint8_t*>(r->place);
        out->pointRecord = point;
        // The place points into the unit's marker array, so the byte distance divided by the
        // marker size gives the index: two marker sizes in is index 2.
        out->pointIndex = int32_t((point - unit->points) / int32_t(sizeof(VirtualMarker)));
        int32_t region;
        // Copied bytewise, since the marker is held as plain bytes with no promise of alignment.
        memcpy(&region, point + 16, sizeof region);
        out->navRegion = region;
    } else {
        out->pointRecord = nullptr;
        out->pointIndex = -1;
        out->navRegion = r->value;
    }
    out->crowdCount = 0;
    // A caller that wants no claimants still gets the point, with a crowd count of 0.
    if (!claimants || capacity <= 0) return true;
    Instance* found[kVolumeClaims];
    float distances[kVolumeClaims];
    const int32_t n = g_unitVolumes->GetClaimants(found, distances, r, out->position);
    // Leaves out the enemy's own claim and claims at or beyond the distance. A count equal to the
    // capacity may mean that more were near.
    for (int32_t k = 0; k < n && out->crowdCount < capacity; ++k)
        if (found[k] != owner && distances[k] < distance) claimants[out->crowdCount++] = found[k];
    return true;
}

bool ProximityMembership::UpdateSubmerged() {
    // Every call shifts the last result into previousSubmerged, so a second call in the same frame
    // would hide a change between dry and wet. surfaceHeight keeps its old value when no water is
    // found.
    previousSubmerged = submerged;
    submerged = 0;
    if (!active) return false;
    const Vector probe = ProbePoint(owner);
    g_unitVolumes->BeginPairs(owner, kVolumeBody, false);
    int32_t category = kVolumeBody;
    while (VolumeRecord* r = g_unitVolumes->NextPair(owner, nullptr, category)) {
        category = kVolumeSensing;
        if (r->kind != kVolumeMember || !r->instance || !r->box) continue;
        if (r->instance->flags2 & INSTANCE_FLAG2_SUSPENDED) continue;  // a water volume put away
        // Only a member that keeps a water record knows its surface.
        const WaterRecord* water = PHYSOB_WaterRecordOf(r->instance);
        if (!water) continue;
        const float surface = water->level;
        // The water's level replaces the top of the box. In a box from 0 to 1000 with the level at
        // 600, a probe at 500 is under water and one at 700 is not.
        const Vector top(r->box->max.x, r->box->max.y, surface, 0.0f);
        if (AI_IsPointInBox(probe, r->box->min, top)) {
            surfaceHeight = surface;
            submerged = 1;
            return true;
        }
    }
    return false;
}

void ProximityMembership::MarkAreas() {
    if (!active) return;
    const Vector probe = ProbePoint(owner);
    g_unitVolumes->BeginPairs(owner, kVolumeBody, false);
    int32_t category = kVolumeBody;
    UnitVolume* unit = nullptr;
    while (VolumeRecord* r = g_unitVolumes->NextPair(owner, &unit, category)) {
        category = kVolumeSensing;
        if (r->kind != kVolumeArea) continue;
        const auto* box = static_cast<const UnitMarker*>(r->place);
        // Boxes are named by their index in the unit's array. The walk goes on after a hit, as
        // several areas may hold the same point.
        MARKER_MarkIfContains(probe, int32_t(box - unit->areaBoxes), unit->unitId);
    }
}

void ENEMY_CheckWaterDeath(Instance* enemy) {
    EnemyRecord* r = ENEMY_GetRecord(enemy);
    // The water test comes before the tuning check, so the submerged state is refreshed even for
    // an enemy that the tuning spares.
    if (!r || !r->membership.UpdateSubmerged()) return;
    if (r->chain.current && ENEMY_FindTuning236(r->chain.current)) return;
    const uint32_t message[2] = {kMsgDieHeld, 0};
    ENEMY_DeliverMessage(enemy, message);
}
