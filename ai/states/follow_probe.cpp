#include "ai/states/follow_probe.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/follow_module.h"
#include "core/math/angles.h"
#include "physics/line_probes.h"
#include "player/resolve/resolve_hit.h"
#include "player/world/ground_probe.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"

namespace {

// The resolver's flags for the probe: fill the outputs, move the owner,
// keep its segments, steep slide ground is pressed, round shapes are ground;
// with a parent it never rides a carrier.
constexpr int32_t kGroundProbeMode = 61;
constexpr int32_t kGroundProbeModeWide = 125;
// The press of the limited probe on what it finds; the unlimited one
// presses nothing.
constexpr float kGroundProbeWeight = 204.54544f;
constexpr float kGroundProbeSlope = 0.78125f;
// The object flag of instances others ride.
constexpr uint32_t kObjectCarrierFlag = 0x80;

// Both sides of the enemy, standing on the found ground, are over
// something. Only a movement tuning whose first side offset exceeds the
// second asks for the test.
bool SidesOnGround(Instance* owner) {
    const EnemyRecord* r = ENEMY_GetRecord(owner);
    const auto* m = r ? reinterpret_cast<const TuningMovement*>(ENEMY_FindTuning068(r->chain.current)) : nullptr;
    if (!m || m->dropReach <= m->sideOffset) return true;
    Vector f;
    MATH_RotateXY(&f, Vector(1.0f, 0.0f, 0.0f, 0.0f), owner->rotation.z);
    for (const int16_t o : {m->dropReach, m->sideOffset}) {
        if (std::abs(int32_t(o)) <= kGroundSideMinimum) continue;
        const Vector start(f.y * o + owner->position.x, -f.x * o + owner->position.y, owner->position.z + 200.0f);
        const Vector end(start.x, start.y, start.z - 400.0f);
        LineHit hit{};
        if (!PHYS_LineQuery(kProbeMaskGround, start, end, &hit, owner)) return false;
    }
    return true;
}

}  // namespace

void EnemyFollowModule::SaveSafePlacement() {
    safe = EnemyPlacementSnapshot{probed.position, probed.previousPosition, probed.ground};
}

void EnemyFollowModule::SaveFallStart() {
    fallStart = EnemyPlacementSnapshot{probed.position, probed.previousPosition, probed.ground};
    flags |= kFollowFallStart;
}

void EnemyFollowModule::ApplyPlacementOf(const EnemyPlacementSnapshot& snapshot) {
    EnemyPlacement p{snapshot.position, snapshot.previousPosition, owner->rotation, snapshot.ground};
    ApplyPlacement(p);
}

void EnemyFollowModule::RestoreSafePlacement() {
    ApplyPlacementOf(safe);
}

void EnemyFollowModule::RestoreFallStart() {
    ApplyPlacementOf(fallStart);
}

void EnemyFollowModule::PlaceAt(const Vector& point) {
    // A placed enemy has not moved there and stands on nothing yet.
    EnemyPlacement p{point, point, owner->rotation, InstanceRef{nullptr, 0}};
    ApplyPlacement(p);
}

void EnemyFollowModule::Relocate(const Vector& offset) {
    auto shift = [&offset](Vector& v) {
        v.x += offset.x;
        v.y += offset.y;
        v.z += offset.z;
    };
    for (EnemyPlacementSnapshot* s : {&safe, &fallStart}) {
        shift(s->position);
        shift(s->previousPosition);
    }
    shift(probed.position);
    shift(probed.previousPosition);
    referenceHeight += offset.z;
}

// Children attached to the enemy move by the same displacement. The pose's
// ground becomes the one the enemy stands on now.
void EnemyFollowModule::ApplyPlacement(const EnemyPlacement& placement) {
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

// The probe asks the ground resolver, which may move the owner onto what it
// finds; the owner is then put back bit for bit, so the probe only reads.
GroundProbeResult ENEMY_ProbeGround(EnemyFollowModule* module, float referenceHeight, bool unlimited,
                                    bool parentMode) {
    Instance* owner = module->owner;
    alignas(Instance) unsigned char saved[sizeof(Instance)];
    std::memcpy(saved, static_cast<const void*>(owner), sizeof(Instance));
    const InstanceRef savedGround = module->ground;
    const EnemyData* data = ENEMY_GetData(owner);
    float depth = data ? float(data->probeDepth) : 0.0f;
    if (owner->position.z < referenceHeight) depth += referenceHeight - owner->position.z;
    const int32_t radius = data && (module->flags & kFollowActive) ? data->sideRadius : 0;
    void* action = MSG_PushAction(owner, int32_t(depth), radius, radius, 0, 0, kGroundProbeSlope);
    g_enemyGroundProbeFlag = 1;
    const uint32_t answer =
        PLAYER_ResolveHitOnObject(owner, action, parentMode ? kGroundProbeModeWide : kGroundProbeMode,
                                  unlimited ? 0.0f : kGroundProbeWeight, 0, 0);
    g_enemyGroundProbeFlag = 0;
    GroundProbeResult r{false, false, Vector(0.0f, 0.0f, 0.0f, 0.0f)};
    if (answer) {
        const auto* payload = static_cast<const ActionPayload*>(action);
        // A side off the ground keeps the last good placement.
        if (SidesOnGround(owner)) {
            module->probed =
                EnemyPlacement{owner->position, owner->previousPosition, owner->rotation, InstanceRef{nullptr, 0}};
            Instance* under = payload->instance.Get();
            // Only a carrier is remembered as the ground stood on.
            if (under && under->object && (under->object->flags & kObjectCarrierFlag))
                INSTANCE_RefSet(&module->probed.ground, under);
        }
        r = GroundProbeResult{true, (answer & kGroundSteepOrPressed) != 0, payload->contact};
    }
    std::memcpy(static_cast<void*>(owner), saved, sizeof(Instance));
    module->ground = savedGround;
    return r;
}
