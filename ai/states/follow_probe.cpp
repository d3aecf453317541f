#include "ai/states/follow_probe.h"

#include <cstdlib>
#include <initializer_list>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/follow_module.h"
#include "core/math/angles.h"
#include "physics/line_probes.h"

namespace {

// The limited and unlimited probes: runs over terrain of category 0.
constexpr uint32_t kGroundProbeFlags = kProbeRun | kProbeTerrainCategory0;

// Both sides of the enemy, standing on the found ground, are over
// something. Only a movement tuning whose first side offset exceeds the
// second asks for the test.
bool SidesOnGround(Instance* owner, float groundZ) {
    const EnemyRecord* r = ENEMY_GetRecord(owner);
    const auto* m = r ? reinterpret_cast<const TuningMovement*>(ENEMY_FindTuning068(r->chain.current)) : nullptr;
    if (!m || m->dropReach <= m->sideOffset) return true;
    Vector f;
    MATH_RotateXY(&f, Vector(1.0f, 0.0f, 0.0f, 0.0f), owner->rotation.z);
    for (const int16_t o : {m->dropReach, m->sideOffset}) {
        if (std::abs(int32_t(o)) <= kGroundSideMinimum) continue;
        const Vector start(f.y * o + owner->position.x, -f.x * o + owner->position.y, groundZ + 200.0f);
        const Vector end(start.x, start.y, start.z - 400.0f);
        LineHit hit{};
        if (!PHYS_LineQuery(kGroundSideQueryFlags, start, end, &hit, owner)) return false;
    }
    return true;
}

}  // namespace

void EnemyFollowModule::SaveSnapshotA() {
    snapshotA = EnemyPlacementSnapshot{probed.position, probed.previousPosition, probed.ground};
}

void EnemyFollowModule::SaveSnapshotB() {
    snapshotB = EnemyPlacementSnapshot{probed.position, probed.previousPosition, probed.ground};
    flags |= kFollowSnapshotB;
}

void EnemyFollowModule::ApplySnapshot(const EnemyPlacementSnapshot& snapshot) {
    EnemyPlacement p{snapshot.position, snapshot.previousPosition, owner->rotation, snapshot.ground};
    ApplyPose(p);
}

void EnemyFollowModule::RestoreSnapshotA() {
    ApplySnapshot(snapshotA);
}

void EnemyFollowModule::RestoreSnapshotB() {
    ApplySnapshot(snapshotB);
}

void EnemyFollowModule::PlaceAt(const Vector& point) {
    // A placed enemy has not moved there and stands on nothing yet.
    EnemyPlacement p{point, point, owner->rotation, InstanceRef{nullptr, 0}};
    ApplyPose(p);
}

void EnemyFollowModule::Relocate(const Vector& offset) {
    auto shift = [&offset](Vector& v) {
        v.x += offset.x;
        v.y += offset.y;
        v.z += offset.z;
    };
    for (EnemyPlacementSnapshot* s : {&snapshotA, &snapshotB}) {
        shift(s->position);
        shift(s->previousPosition);
    }
    shift(probed.position);
    shift(probed.previousPosition);
    referenceHeight += offset.z;
}

// Children attached to the enemy move by the same displacement. The pose's
// ground becomes the one the enemy stands on now.
void EnemyFollowModule::ApplyPose(const EnemyPlacement& placement) {
    Vector moved = placement.position;
    moved.Sub(owner->position);
    owner->position = placement.position;
    owner->previousPosition = placement.previousPosition;
    owner->rotation = placement.rotation;
    ground = placement.ground;
    for (Instance* i = g_instanceActiveList; i; i = i->next)
        if (i->parent == owner) {
            i->position.x += moved.x;
            i->position.y += moved.y;
            i->position.z += moved.z;
        }
}

// The probe only reads the ground: the owner is never moved by it.
GroundProbeResult EnemyFollowModule::ProbeGround(float floor, bool plain, bool) {
    ProbeResult probe{};
    probe.start = Vector(owner->position.x, owner->position.y, floor + kGroundProbeRise);
    const float reach = plain ? kGroundProbeUnlimited : kGroundProbeLimit;
    probe.end = Vector(owner->position.x, owner->position.y, floor - reach);
    g_enemyGroundProbeFlag = 1;
    PHYS_LineProbe(kGroundProbeFlags, &probe, owner);
    g_enemyGroundProbeFlag = 0;
    GroundProbeResult r{probe.kind != 0, false, Vector(0.0f, 0.0f, 1.0f)};
    if (!r.found) return r;
    r.normal = probe.normal;
    // No surface of the kit carries the flag that marks ground an enemy
    // must not stay on.
    r.surfaceFlag = false;
    // A side off the ground keeps the last good pose.
    if (!SidesOnGround(owner, probe.end.z)) return r;
    probed = EnemyPlacement{owner->position, owner->previousPosition, owner->rotation, InstanceRef{nullptr, 0}};
    probed.position.z = probe.end.z;
    INSTANCE_RefSet(&probed.ground, probe.instance.Get());
    return r;
}
