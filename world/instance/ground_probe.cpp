/*
 * Finds the ground below instances and decides which of them stand over reflective ground,
 * rebuilding the frame's shadow list in the same walk. A live instance either casts its own probe
 * or relies on one already made and noted by the ground-probed flag; the player is probed here
 * when that flag is missing. The pass reads the drawn flag that collecting the draw list sets, and
 * leaves ground points and reflective flags for the mirror codes of draw lists collected later.
 */
#include "world/instance/ground_probe.h"

#include "anim/shadow_projector.h"
#include "core/trace/call_record.h"
#include "physics/collision_mesh.h"
#include "physics/line_probes.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr float kProbeDepth = 960.0f;
constexpr float kProbeRise = 32.0f;
// The flags choose what a probe hits; the caller's word rides along unread.
constexpr uint32_t kPlayerProbeFlags = 3;
constexpr int32_t kPlayerProbeWord = 0x201;
constexpr uint32_t kProbeFlags = 0x52411A3;
constexpr int32_t kProbeWord = 55;

// A ground surface is the face a probe hit; its free flag bit marks shiny
// ground.
bool IsReflective(const void* surface) {
    return surface && (static_cast<const CollisionFace*>(surface)->flags & kFaceMarked);
}

bool Probe(uint32_t flags, int32_t word, Instance* ignore, const Vector& start, float depth, ProbeResult* result) {
    *result = ProbeResult{};
    result->start = start;
    result->end = Vector(start.x, start.y, start.z - depth);
    result->callerWords[0] = word;
    PHYS_LineProbe(flags, result, ignore);
    // Only terrain counts as ground; a probe that stops at something else reports a miss.
    return result->kind == kProbeHitTerrain;
}

// The player's probe starts at her segment 1, below which her feet are.
Vector PlayerProbeStart(const Instance* player) {
    const ObjectModel* model = OBJECT_GetModel(player->object, player->model);
    // Segment 1 exists only with matrices and at least two segments; otherwise the probe starts at
    // the position.
    if (!player->matrices || !model || model->segmentCount + model->extraSegmentCount < 2) return player->position;
    const Matrix& m = player->matrices[1];
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void ProbePlayer(Instance* player) {
    ProbeResult hit;
    if (Probe(kPlayerProbeFlags, kPlayerProbeWord, nullptr, PlayerProbeStart(player), kProbeDepth, &hit)) {
        player->groundPoint = hit.end;
        player->groundSurface = player->groundSurfaceCopy = const_cast<void*>(hit.detail.Get());
        player->groundExtra = hit.terrainOwner;
    } else {
        // On a miss the ground point and groundExtra keep their last values; only the surfaces are
        // cleared.
        player->groundSurface = player->groundSurfaceCopy = nullptr;
    }
}

void ProbeInstance(Instance* instance) {
    instance->overReflectiveGround = 0;
    if (instance->flags & INSTANCE_FLAG_GROUND_PROBED) return;
    const Vector& p = instance->position;
    ProbeResult hit;
    // Starts 32 units up so that ground slightly above the position is still found, and ends 960
    // below it: at z = 100 the line runs from 132 down to -860.
    if (!Probe(kProbeFlags, kProbeWord, instance, Vector(p.x, p.y, p.z + kProbeRise), kProbeRise + kProbeDepth, &hit))
        return;
    instance->groundPoint = hit.end;
    if (IsReflective(hit.detail)) instance->overReflectiveGround = 1;
}

}  // namespace

void INSTANCE_ProbeGroundAll() {
    TRACE_NoteCall("INSTANCE_ProbeGroundAll");
    SHADOW_ClearList(g_shadowProjectorList);
    Instance* player = g_gameTracker.playerInstance;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (instance->flags & INSTANCE_FLAG_DEAD) continue;
        if ((instance->flags & INSTANCE_FLAG_CASTS_SHADOW) && !(instance->flags2 & INSTANCE_FLAG2_CARRIED))
            SHADOW_CollectForInstance(instance);
        const bool ownProbe = (instance->flags3 & INSTANCE_FLAG3_WANTS_GROUND_PROBE) &&
                              (instance->flags & INSTANCE_FLAG_DRAWN) && !(instance->flags & INSTANCE_FLAG_HIDDEN) &&
                              !(instance->flags2 & (INSTANCE_FLAG2_CARRIED | INSTANCE_FLAG2_NO_GROUND_PROBE));
        if (ownProbe) {
            ProbeInstance(instance);
        } else {
            bool probed = instance->flags & INSTANCE_FLAG_GROUND_PROBED;
            if (instance == player && !probed) {
                ProbePlayer(instance);
                probed = true;
            }
            if (probed && IsReflective(instance->groundSurface)) {
                instance->overReflectiveGround = 1;
            } else {
                // Only groundSurface is dropped over plain ground; groundSurfaceCopy still names
                // the face that was hit.
                instance->groundSurface = nullptr;
                instance->overReflectiveGround = 0;
            }
        }
        // The flag is good for one pass, so whoever probes must set it again before the next.
        instance->flags &= ~INSTANCE_FLAG_GROUND_PROBED;
    }
}
