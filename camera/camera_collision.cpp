/*
 * Keeps walls from coming between the followed target and the eye by casting a bundle of lines
 * from one to the other, then pulling the eye in, turning the yaw, or both. CAMERA_CheckCollision
 * drives a pass: it sets up and runs the probes, then picks a response from the camera's state and
 * hands most hits to CAMERA_ResolveCollision, which may steer along the wall. Results go into the
 * camera as limitedDistance, wantedYaw and collisionState. The probe record, the yaw smoothing and
 * the memory of the user's turns persist between calls, so passes must run in frame order.
 */
#include "camera/camera_collision.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "camera/camera_vectors.h"
#include "camera/camera_math.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "physics/collision_mesh.h"
#include "physics/line_probes.h"
#include "physics/player_filter.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

// While set, CAMERA_ResolveCollision returns before it changes anything. The probes still run, and
// the branches of CAMERA_CheckCollision that write limitedDistance themselves still do so.
bool g_cameraCollisionOff;

namespace {

using camvec::Add;
using camvec::Cross;
using camvec::Dot;
using camvec::Unit;

constexpr float kDegrees = kMathPi / 180.0f;
// Bit i of a mask stands for probe i: 1 and 2 run beside the centre line, 3 above it and 4 below.
// None of these masks has bit 0, so the centre line is computed as a reference but not cast.
constexpr uint32_t kSideProbes = 0x6;
constexpr uint32_t kAllProbes = 0x1E;
constexpr uint32_t kProbesBelowFirst = 0x16;  // 1, 2 and 4
constexpr uint32_t kProbesAboveFirst = 0x0E;  // 1, 2 and 3
constexpr uint32_t kPlayerFilterBit = 0x800000;
constexpr float kProbeSkip = 32.0f;
// This is pi plus pi/32. Stepping down by pi/16 from there ends at pi/32, so the search does not
// spend a test on the current yaw.
constexpr float kFreeYawStart = 3.2397676f;

struct CollisionModule {
    CameraProbe probe;
    bool busy;
    // Flips at each setup that uses a partial mask, so the upper and lower probes take turns.
    bool alternate;
    // Smoothing state of the wall turn. It carries over while a wall is being steered around and
    // has to be zeroed afterwards, or the next wall would start with the old speed.
    float yawStep, yawStepVelocity, yawStepAcceleration;
    bool turnedNow, turnedLast;  // the user turned the camera this frame, the last
};
CollisionModule s_module;

bool Aims(const Camera* camera) {
    return (camera->flags & CAMERA_FLAG_TARGET_AIMS) != 0;
}

// Climbing, recentring, in water or blending toward restored angles.
bool Constrained(const Camera* camera) {
    return (camera->playerFlags & kCamPlayerHangOrClimb) || (camera->flags & CAMERA_FLAG_RECENTRE) ||
           camera->targetInWater || camera->blendAngles;
}

// The target moves away from the camera: its ground motion within the
// follow gain's second angle of the view's forward direction.
bool MovesAway(const Camera* camera) {
    const float x = camera->targetPosition.x - camera->targetPreviousPosition.x;
    const float y = camera->targetPosition.y - camera->targetPreviousPosition.y;
    const float l = std::sqrt(x * x + y * y);
    // A still target has no direction; leaving here also avoids dividing by zero.
    if (!(l > 0.0f)) return false;
    const float yaw = camera->angles.z;
    // The view's ground forward is (-sin yaw, cos yaw), so c is the cosine between motion and
    // view: at yaw 0, motion along +y gives 1. A larger cosine means a smaller angle, hence the
    // greater-than test below.
    const float c = (x * -std::sin(yaw) + y * std::cos(yaw)) / l;
    return c > std::cos(GENERAL_GetCameraBlock().followAngles[1] * kDegrees);
}

// Clearing the count with the limit makes the next collision wait its frame again in
// CAMERA_NoteCollisionDistance.
void FreeDistance(Camera* camera) {
    camera->limitedDistance = kCameraNoLimit;
    camera->collisionCount = 0;
}

void ResetYawStep() {
    s_module.yawStep = s_module.yawStepVelocity = s_module.yawStepAcceleration = 0.0f;
}

// One probe through the physics layer, the player left out and its filter
// off for the call.
bool Probe(const Vector& from, const Vector& to, ProbeResult* result) {
    *result = ProbeResult{};
    result->start = from;
    result->end = to;
    Instance* player = g_gameTracker.playerInstance;
    PHYS_SetPlayerFilter(false, nullptr);
    PHYS_LineProbe(kCameraProbeFlags, result, player);
    // The filter is restored from the game flags, not from a saved copy, so the flag bit must hold
    // the wanted state.
    PHYS_SetPlayerFilter((g_gameTracker.gameFlags2 & kPlayerFilterBit) != 0, nullptr);
    return result->kind != 0;
}

// Hits on these shapes block the view, but make CAMERA_RunProbes return 0.
bool HardKind(int32_t kind) {
    return kind == kProbeHitSphere || kind == kProbeHitBox || kind == kProbeHitCapsule;
}

// The smallest distance a hit may normally pull the eye to. The order of the tests is the
// priority: stick offsets win over a low focus, and both win over the aim mode.
float ProbeFloor(const Camera* camera) {
    const uint32_t pf = camera->playerFlags;
    if (pf & CAMPLAYER_STICK_OFFSETS) return 110.0f;
    if (pf & CAMPLAYER_LOW_FOCUS) return 250.0f;
    if (camera->mode == CAMERA_MODE_AIM) return 100.0f;
    return 150.0f;
}

}  // namespace

// The record is overwritten by the next CAMERA_CheckCollision. An entry of distances is current
// only if its bit is set in hitMask.
const CameraProbe& CAMERA_LastProbe() {
    return s_module.probe;
}

// Chooses the line's start and which probes to cast. The start is the desired focus in the look
// and aim modes, under certain player flags or without a target; otherwise it is the target's
// centre segment, or its position when it has no matrices.
void CAMERA_SetupProbe(Camera* camera, CameraProbe* probe, const Vector& eye) {
    const uint32_t pf = camera->playerFlags;
    const Instance* target = camera->target;
    if (camera->mode == CAMERA_MODE_LOOK || camera->mode == CAMERA_MODE_AIM || (pf & 0x2180) || !target) {
        probe->start = camera->desiredFocus;
    } else {
        const Matrix* m = target->matrices
                              ? INSTANCE_SegmentMatrixAt(target, target->centreSegment, "the camera's probes")
                              : nullptr;
        probe->start = m ? Vector(m->m[3][0], m->m[3][1], m->m[3][2]) : target->position;
        if (!(pf & 0x18000)) probe->start.z += (pf & CAMPLAYER_LOW_FOCUS) ? 60.0f : 170.0f;
        // Only x and y move to the desired focus; the height stays the target's.
        if (pf & 0x40) {
            probe->start.x = camera->desiredFocus.x;
            probe->start.y = camera->desiredFocus.y;
        }
    }
    probe->end = eye;
    probe->initialDistance = camera->targetDistance;
    // After a collision all four outer probes run. Otherwise three do, the sides each time and
    // above or below in turn, so a new obstacle overhead can take one more frame to be seen.
    if (camera->collisionState || s_module.busy) {
        probe->mask = kAllProbes;
    } else {
        probe->mask = s_module.alternate ? kProbesAboveFirst : kProbesBelowFirst;
        s_module.alternate = !s_module.alternate;
    }
}

// Returns 1 only when something was hit and none of it was a hard shape. A hard hit still fills
// nearest and hitMask, so callers that care about every obstacle test nearest instead.
// CAMERA_SetupProbe must have set start, end and mask.
int32_t CAMERA_RunProbes(Camera* camera, CameraProbe* probe, int32_t stopAtFirst, int32_t* hardHit) {
    *hardHit = 0;
    probe->hitMask = 0;
    probe->hitCount = 0;
    probe->nearest = -1;
    probe->nearestDistance = kCameraNoLimit;
    const Instance* target = camera->target;
    // Without a target or its unit's data nothing is cast, and nearest stays -1, which callers
    // read as a clear line.
    if (!target || !STREAM_GetUnitData(target->unitId)) return 0;
    Vector view;
    CAMERA_AnglesBetween(&view, probe->end, probe->start);
    const float yaw = view.z;
    if (Aims(camera)) probe->start = Add(probe->start, Vector(probe->end.x - probe->start.x,
                                                              probe->end.y - probe->start.y,
                                                              probe->end.z - probe->start.z),
                                         1.0f / 32.0f);
    // This changes the camera, not a local copy: CAMERA_SteerAwayFromWalls later reads the zero as
    // a slow target.
    if (Aims(camera) || camera->mode == CAMERA_MODE_LOOK) camera->targetSideSpeed = 0.0f;
    const float side = camera->targetSideSpeed;
    const uint32_t pf = camera->playerFlags;
    const float w = (pf & 0x10) ? 36.0f : 72.0f;
    // s is the signed sideways lean of the probes toward where the view is turning. Without a user
    // turn, a turnAmount of 64 with w 72 gives 64 * 72 * 45 / 4096, about 50.6; larger amounts
    // stop at 80.
    float s;
    if (camera->blendAngles) {
        s = CAMERA_AngleDifference(camera->targetAngles.z, camera->angles.z) >= 0.0f ? w : -w;
    } else if (camera->turnWord) {
        s = float(camera->turnAmount) * w / 4096.0f;
    } else {
        s = std::clamp(float(camera->turnAmount) * w * 45.0f / 4096.0f, -80.0f, 80.0f);
    }
    // Sideways motion already widens that side.
    if (side * s > 0.0f) s = s > 0.0f ? std::fmax(0.0f, s - side) : std::fmin(0.0f, s - side);
    float eyeWiden = (pf & 0x10) ? 0.0f : w;
    if (pf & 0x2000) s = eyeWiden = 0.0f;
    const Vector right(std::cos(yaw), std::sin(yaw), 0.0f);
    const Vector line = Unit(Vector(probe->end.x - probe->start.x, probe->end.y - probe->start.y,
                                    probe->end.z - probe->start.z),
                             Vector(0.0f, -1.0f, 0.0f));
    Vector up = Unit(Cross(right, line), Vector(0.0f, 0.0f, 1.0f));
    // Up must point upward whatever way the cross product came out, or probes 3 and 4 would swap
    // roles.
    if (up.z < 0.0f) up = Vector(-up.x, -up.y, -up.z);
    // The side the target moves or turns toward gets a wider start, so walls there are met
    // earlier. With side 4 and a lean of 10, the lean is first cut to 6, giving near1 = 32 + 22 +
    // 30 = 84 while near2 stays 32.
    const float near1 = 32.0f + 5.5f * std::fmax(side, 0.0f) + 5.0f * std::fmax(s, 0.0f);
    const float near2 = 32.0f + 5.5f * std::fmax(-side, 0.0f) + 5.0f * std::fmax(-s, 0.0f);
    probe->starts[0] = probe->start;
    probe->ends[0] = probe->end;
    probe->starts[1] = Add(probe->start, right, near1);
    probe->ends[1] = Add(probe->end, right, 45.0f + eyeWiden);
    probe->starts[2] = Add(probe->start, right, -near2);
    probe->ends[2] = Add(probe->end, right, -(45.0f + eyeWiden));
    probe->starts[3] = Add(probe->start, up, 16.0f);
    probe->ends[3] = Add(probe->end, up, 120.0f);
    probe->starts[4] = Add(probe->start, up, -32.0f);
    probe->ends[4] = Add(probe->end, up, -180.0f);
    const float floor = ProbeFloor(camera);
    for (int32_t i = 0; i < kCameraProbeCount; ++i) {
        // Cleared even for probes the mask leaves out, so no triangle from an earlier frame
        // reaches CAMERA_WallEdgeYaw.
        probe->faces[i] = nullptr;
        probe->meshes[i] = nullptr;
        if (!(probe->mask & (1u << i))) continue;
        const Vector dir = Unit(Vector(probe->ends[i].x - probe->starts[i].x, probe->ends[i].y - probe->starts[i].y,
                                       probe->ends[i].z - probe->starts[i].z),
                                Vector(0.0f, -1.0f, 0.0f));
        const Vector from = Add(probe->starts[i], dir, kProbeSkip);
        ProbeResult result;
        if (!Probe(from, probe->ends[i], &result)) continue;
        // From here on the end is the point of impact; CAMERA_WallEdgeYaw takes the probe's
        // direction from it.
        probe->ends[i] = result.end;
        // Measured along the centre line, not along the slanted probe, so that the probes'
        // distances compare with each other. It counts from the skipped start, 32 units out.
        const float along = Dot(Vector(result.end.x - from.x, result.end.y - from.y, result.end.z - from.z), line);
        // This comes before the hard test, so a hit dropped here does not count as hard either.
        if ((pf & 0x10) && along < 64.0f) continue;
        if (HardKind(result.kind)) *hardHit = 1;
        // Only terrain yields a triangle to steer around; for other hits the edge search finds
        // none and a fixed turn is used.
        if (result.kind == kProbeHitTerrain && result.terrainOwner) {
            probe->faces[i] = static_cast<const CollisionFace*>(result.detail.Get());
            probe->meshes[i] = result.terrainOwner->physicsLink;
        }
        // In this mode only the return value and hardHit are meaningful, since the nearest hit and
        // its distance are not yet recorded.
        if (stopAtFirst) return *hardHit ? 0 : 1;
        ++probe->hitCount;
        // The state's floor keeps the eye off the target, but never puts it
        // past what the probe met: behind a wall it would look from inside it.
        const float d = std::fmin(std::fmax(along - 100.0f, floor), std::fmax(along, 0.0f));
        // With a floor of 150, a hit at 600 gives 500, one at 200 gives 150, and one at 120 gives
        // 120.
        probe->distances[i] = d;
        if (d < probe->nearestDistance) {
            probe->nearestDistance = d;
            probe->nearest = i;
        }
        probe->hitMask |= 1u << i;
    }
    if (*hardHit) return 0;
    return probe->nearest >= 0 ? 1 : 0;
}

// The return value is the collision state, except 1 when the target moves away into a hit and 0
// when a free yaw was taken. With probeOnly the yaw is not steered by walls.
int32_t CAMERA_CheckCollision(Camera* camera, const Vector& eye, int32_t probeOnly) {
    CameraProbe* probe = &s_module.probe;
    // The old value has to be shifted before it is replaced, so that the frame after a user's turn
    // still counts as turning.
    s_module.turnedLast = s_module.turnedNow;
    s_module.turnedNow = camera->turnWord != 0;
    camera->collisionCounted = 0;
    CAMERA_SetupProbe(camera, probe, eye);
    s_module.busy = false;
    int32_t hard = 0;
    camera->collisionState = CAMERA_RunProbes(camera, probe, 0, &hard);
    const bool hit = probe->nearest >= 0;
    // When the target drops fast with an obstacle close, look for a wholly new yaw.
    // CAMERA_FindFreeYaw writes the camera's yaws and distances on success, so it must stay the
    // last operand, behind all the cheaper conditions.
    if (hit && probe->nearestDistance < 800.0f && (camera->playerFlags & 0x10) &&
        camera->targetVerticalSpeed < -10.0f && !camera->turnWord && !(camera->flags & CAMERA_FLAG_RECENTRE) &&
        !camera->targetInWater && CAMERA_FindFreeYaw(camera, probe->nearestDistance) != kCameraNoFreeYaw) {
        camera->settingsYaw = camera->wantedYaw;
        // While this word stays set, later passes skip the search and let only the distance give
        // way.
        camera->turnWord = 2;
        camera->yawPending = 0;
        return 0;
    }
    if (hard) camera->collisionState = 0;
    const int32_t result = camera->collisionState;
    const bool away = MovesAway(camera);
    // With the target walking away, the view keeps its wanted yaw and the eye comes in at once,
    // without the usual one-frame wait.
    if (hit && away) {
        camera->wantedYaw = camera->targetAngles.z;
        camera->limitedDistance = probe->nearestDistance;
        return 1;
    }
    if (probeOnly) {
        if (hit && (camera->mode == CAMERA_MODE_TRACK || camera->mode == CAMERA_MODE_LOOK ||
                    camera->mode == CAMERA_MODE_AIM))
            camera->limitedDistance = probe->nearestDistance;
        return result;
    }
    const bool sideHit = (probe->hitMask & kSideProbes) != 0;
    const float toTarget = CAMERA_AngleDifference(camera->targetAngles.z, camera->wantedYaw);
    if (Aims(camera)) {
        if (hit)
            CAMERA_ResolveCollision(probe, camera);
        else
            FreeDistance(camera);
        if (!sideHit) ResetYawStep();
        // The return to the target yaw slows as it closes: 22.5 degrees away gives a step of about
        // 1.4, with bounds of about 0.7 and 2.8 degrees. From 90 degrees on, with the sides clear,
        // it is raised to about 5.6.
        float step = std::clamp(std::fabs(toTarget) / 16.0f, kMathPi / 256.0f, kMathPi / 64.0f);
        if (std::fabs(toTarget) >= kMathPi / 2.0f && !sideHit) step = kMathPi / 32.0f;
        CAMERA_TurnTowardScaled(&camera->wantedYaw, camera->targetAngles.z, step);
    } else if (Constrained(camera)) {
        if (hit)
            CAMERA_ResolveCollision(probe, camera);
        else
            FreeDistance(camera);
        CAMERA_TurnTowardScaled(&camera->wantedYaw, camera->targetAngles.z, 3.0f * kMathPi / 32.0f);
    } else if (hit) {
        CAMERA_ResolveCollision(probe, camera);
        // The follow yaw adopts the steered one; otherwise it would pull the view back into the
        // wall.
        camera->targetAngles.z = camera->wantedYaw;
    } else {
        ResetYawStep();
        const float fromCurrent = CAMERA_AngleDifference(camera->targetAngles.z, camera->angles.z);
        const float wantedFromCurrent = CAMERA_AngleDifference(camera->wantedYaw, camera->angles.z);
        // True when the target yaw lies on the same side of the current yaw as the wanted one, but
        // beyond it.
        const bool further = fromCurrent * wantedFromCurrent > 0.0f && std::fabs(fromCurrent) > std::fabs(wantedFromCurrent);
        if (camera->mode == CAMERA_MODE_FOLLOW && camera->targetSpeed > 0.5f &&
            (std::fabs(fromCurrent) < kMathPi / 512.0f || further)) {
            // Free of walls, a moving target's follow yaw takes over once the view has reached it
            // or it leads the wanted yaw. Otherwise the steered yaw stays, so the view does not
            // swing straight back.
            camera->wantedYaw = camera->targetAngles.z;
        } else {
            camera->collisionSide = 0;
        }
        FreeDistance(camera);
    }
    return result;
}

int32_t CAMERA_ResolveCollision(CameraProbe* probe, Camera* camera) {
    if (g_cameraCollisionOff) return 0;
    camera->angles.x = CAMERA_WrapAngle(camera->angles.x);
    if (Aims(camera)) {
        // Bits 3 and 4: something above or below. An aiming view backs off 150 further, but not
        // under 400, so a nearest hit at 700 gives 550 and one at 500 gives 400.
        if (probe->hitMask & 0x18) {
            camera->limitedDistance = std::fmax(probe->nearestDistance - 150.0f, 400.0f);
            return 1;
        }
        CAMERA_SteerAwayFromWalls(camera, probe);
        return 0;
    }
    // While the user turns the camera only the distance gives way.
    if (Constrained(camera) || s_module.turnedNow || s_module.turnedLast) {
        camera->limitedDistance = probe->nearestDistance;
        return 0;
    }
    CAMERA_SteerAwayFromWalls(camera, probe);
    return 0;
}

void CAMERA_NoteCollisionDistance(Camera* camera, float distance) {
    // Several calls in one pass count once; CAMERA_CheckCollision clears the mark at its start.
    if (!camera->collisionCounted) ++camera->collisionCount;
    camera->collisionCounted = 1;
    // A single collision waits a frame before it pulls the eye in, except
    // on a cut: the eye jumps to its distance at once and would land in
    // the wall.
    if (camera->collisionCount >= 2 || camera->cut || (camera->flags & kCameraCutFlags))
        camera->limitedDistance = distance;
}

// Finds how far the hit triangle reaches to either side, as yaw offsets from the probe's own
// direction seen from its start. Limits left at -5000 and 5000 mean that no triangle or usable
// corner was found.
void CAMERA_WallEdgeYaw(const CameraProbe* probe, float* low, float* high, int32_t index) {
    *low = -5000.0f;
    *high = 5000.0f;
    const CollisionFace* face = probe->faces[index];
    const CollisionMesh* mesh = probe->meshes[index];
    if (!face || !mesh) return;
    Vector corners[3];
    INSTANCE_GetMeshTriangle(mesh, corners, face);
    const Vector& from = probe->starts[index];
    const float own = CAMERA_YawBetween(from, probe->ends[index]);
    // Starting inverted makes lo <= hi hold only if at least one corner was kept.
    float lo = 5000.0f, hi = -5000.0f;
    for (Vector c : corners) {
        c = Vector(c.x + mesh->origin.x, c.y + mesh->origin.y, c.z + mesh->origin.z);
        const float d = CAMERA_AngleDifference(CAMERA_YawBetween(from, c), own);
        // Corners more than a quarter turn off the probe's direction are left out.
        if (std::fabs(d) > kMathPi / 2.0f) continue;
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
    }
    if (lo <= hi) {
        *low = lo;
        *high = hi;
    }
}

float CAMERA_SmoothCollisionYaw(float request) {
    CAMERA_ApproachWithRate(3, &s_module.yawStep, request, &s_module.yawStepVelocity, &s_module.yawStepAcceleration,
                            1.0e6f);
    // Smoothing starts slowly, so a request of at least pi/64 gets a minimum step of pi/256 in its
    // direction.
    if (std::fabs(s_module.yawStep) < kMathPi / 256.0f && std::fabs(request) >= kMathPi / 64.0f)
        s_module.yawStep = std::copysign(kMathPi / 256.0f, request);
    return s_module.yawStep;
}

// Decides between turning along a wall and only shortening the distance. Turning needs a side hit;
// the distance is noted in either case.
void CAMERA_SteerAwayFromWalls(Camera* camera, CameraProbe* probe) {
    const uint32_t hits = probe->hitMask;
    const bool nearestSide = probe->nearest == 1 || probe->nearest == 2;
    int32_t sideProbe = nearestSide ? probe->nearest : ((hits & 0x2) ? 1 : (hits & 0x4) ? 2 : 0);
    if (probe->hitCount > 1 && nearestSide) {
        // Walls on both sides at similar depth, as in a corridor: turning away from one would run
        // into the other, so only the distance changes.
        if ((hits & kSideProbes) == kSideProbes && std::fabs(probe->distances[1] - probe->distances[2]) < 1000.0f) {
            CAMERA_NoteCollisionDistance(camera, probe->nearestDistance);
            return;
        }
        if (probe->nearestDistance >= 800.0f) {
            CAMERA_NoteCollisionDistance(camera, probe->nearestDistance);
            return;
        }
        // A narrow place: the mode chooses the way out.
        if (probe->hitCount == 4 && camera->mode != 0 && probe->nearestDistance < 400.0f)
            sideProbe = camera->mode == CAMERA_MODE_FOLLOW_RECENTRED ? 1 : 2;
    }
    // Only the ground, only something overhead, or no side hit: a yaw turn has no wall edge to aim
    // for.
    if (hits == 0x10 || ((hits & 0x8) && !(hits & kSideProbes)) || sideProbe == 0) {
        CAMERA_NoteCollisionDistance(camera, probe->nearestDistance);
        return;
    }
    // Raising the yaw swings the eye along (cos yaw, sin yaw): a wall on that
    // side turns the yaw down past the triangle's nearest corner, a wall on
    // the other side up.
    const float yaw = camera->angles.z;
    const Vector& centre = probe->starts[0];
    const Vector& side = probe->starts[sideProbe];
    const bool wallAhead = (side.x - centre.x) * std::cos(yaw) + (side.y - centre.y) * std::sin(yaw) > 0.0f;
    float low, high;
    CAMERA_WallEdgeYaw(probe, &low, &high, sideProbe);
    // The limit with 0 keeps the turn from going toward the wall when the whole triangle already
    // lies on the other side. A missing triangle leaves 5000 here, which the next line replaces
    // with pi/32.
    float request = wallAhead ? std::fmin(low, 0.0f) : std::fmax(high, 0.0f);
    if (std::fabs(request) >= 5000.0f) request = wallAhead ? -kMathPi / 32.0f : kMathPi / 32.0f;
    float turn = CAMERA_SmoothCollisionYaw(request);
    // The extra pi/512 carries the eye a little past the corner and keeps it moving even when the
    // request is 0.
    turn += wallAhead ? -kMathPi / 512.0f : kMathPi / 512.0f;
    if (std::fabs(camera->targetSideSpeed) < 6.0f) turn = std::clamp(turn, -kMathPi / 32.0f, kMathPi / 32.0f);
    const float wanted = CAMERA_WrapAngle(camera->angles.z + turn);
    const float limited = CAMERA_ClampYawToRange(camera, wanted, 1);
    // A yaw the range would alter is dropped, not used in its clamped form; the distance alone
    // then handles the wall.
    if (limited == wanted) {
        camera->wantedYaw = wanted;
        camera->collisionSide = int16_t(sideProbe);
    }
    CAMERA_NoteCollisionDistance(camera, probe->nearestDistance);
}

bool CAMERA_TryYaw(const Vector& angles, CameraProbe* probe, Camera* camera, float* bestYaw, float* bestDistance) {
    Vector eye;
    CAMERA_OrbitPoint(&eye, camera->desiredFocus, angles, camera->targetDistance);
    CAMERA_SetupProbe(camera, probe, eye);
    // Replaces the mask from the setup, which may have left out the upper or lower probe; a
    // candidate must be tested on all four.
    probe->mask = kAllProbes;
    int32_t hard = 0;
    CAMERA_RunProbes(camera, probe, 0, &hard);
    const bool clear = probe->nearest < 0;
    const float distance = clear ? kCameraNoLimit : probe->nearestDistance;
    // A clear yaw replaces the best even if that was clear too. As the search moves inward, the
    // last clear yaw, nearer the present view, wins.
    if (clear || distance > *bestDistance) {
        *bestDistance = distance;
        *bestYaw = angles.z;
    }
    return clear;
}

// Tests 17 offsets on both sides of the current yaw, from behind inward, with a probe record of
// its own so that the frame's record survives. On failure the camera's yaws and distances stay as
// they were.
int32_t CAMERA_FindFreeYaw(Camera* camera, float blocked) {
    CameraProbe probe{};
    float bestYaw = camera->angles.z;
    float bestDistance = -1.0f;
    bool anyClear = false;
    int32_t clearOn[2] = {0, 0};
    for (float offset = kFreeYawStart; offset > 0.0f; offset -= kMathPi / 16.0f) {
        bool stop = false;
        for (int32_t side = 0; side < 2 && !stop; ++side) {
            const float sign = side == 0 ? 1.0f : -1.0f;
            Vector angles = camera->angles;
            angles.z = CAMERA_WrapAngle(camera->angles.z + sign * offset);
            if (!CAMERA_TryYaw(angles, &probe, camera, &bestYaw, &bestDistance)) continue;
            anyClear = true;
            // The count is not reset by a blocked yaw, so the three need not be adjacent. The
            // choice lies half a step back outward: clear at 29, 27 and 25 thirty-seconds of pi
            // gives 26.
            if (++clearOn[side] == 3) {
                bestYaw = CAMERA_WrapAngle(angles.z + sign * kMathPi / 32.0f);
                bestDistance = kCameraNoLimit;
                stop = true;
            }
        }
        if (stop) break;
    }
    // With no clear yaw, a gain under 400 is not worth a jump: blocked at 500, a best of 800 is
    // refused and 950 is taken.
    if (std::fabs(bestDistance - blocked) < 400.0f && !anyClear) return kCameraNoFreeYaw;
    if (bestDistance < 0.0f) return kCameraNoFreeYaw;
    // Setting all three yaws together makes the view jump there instead of turning through the
    // obstacle.
    camera->targetAngles.z = camera->angles.z = camera->wantedYaw = bestYaw;
    camera->limitedDistance = camera->requestedDistance = bestDistance;
    return 0;
}
