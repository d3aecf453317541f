/*
 * Finds the walls, steps and drops around the player by casting two rings of rays, and pushes her
 * out of what they find. The first ring casts level rays at several heights and only classifies
 * walls. The second looks down at the ground around her, skips the rays the first ring already
 * hit, and supplies the push. Both ask the tuning's obstacle table how an obstacle is to be
 * treated. The averaged push moves her and her attached instances, and the normal, contact point
 * and record stay in PlayerData, where the next frame's push and the contact query read them.
 */
#include "player/world/wall_probe.h"

#include <cmath>
#include <cstring>

#include "core/math/angles.h"
#include "core/resources/section_bounds.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/collision_mesh.h"
#include "physics/line_probes.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"
#include "player/blend/blend_graph.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/world/ground_probe.h"
#include "world/game_tracker.h"
#include "world/instance/model_queries.h"

namespace {

// Compared with the length of the carrier's velocity. Above it the push is still worked out and
// published, but her position is left alone.
constexpr float kFastCarrier = 100.0f;
constexpr uint32_t kRingProbeFlag = 0x100000;
// Each snap bit does two things for its ring: it adds one ray to the tuned count, and it lets one
// ray turn to the stick's heading while the stick is deflected.
constexpr uint8_t kFirstRingSnap = 0x80;
constexpr uint8_t kSecondRingSnap = 0x40;
// A terrain face's slide mark and second mark; a collision item's two
// marks (its enable byte); the terrain piece flag of a marked obstacle.
constexpr uint8_t kFaceFirstMark = 0x04;
constexpr uint8_t kFaceSecondMark = 0x20;
constexpr uint8_t kItemFirstMark = 0x02;
constexpr uint8_t kItemSecondMark = 0x04;
constexpr uint32_t kTerrainObstacleMarker = 0x800;
// A record's bits in this mask must also be set on the hit, while extra bits on the hit do no
// harm. The bit below must agree both ways: a record without it refuses a hit that has it.
constexpr uint16_t kObstacleSurfaceBitsRequired = 0xB000;
constexpr uint16_t kObstacleSurfaceBitEqual = 0x4000;

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

Vector Flat(const Vector& v) {
    return Vector(v.x, v.y, 0.0f, 0.0f);
}

float LengthXY(const Vector& v) {
    return sqrtf(v.x * v.x + v.y * v.y);
}

// A zero vector comes back as zero instead of being divided by its length, so a hit straight above
// or below her gives no push direction.
Vector UnitXY(const Vector& v) {
    const float l = LengthXY(v);
    return l > 0.0f ? Vector(v.x / l, v.y / l, 0.0f, 0.0f) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

float DotXY(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y;
}

PlayerTuning TuningOf(const Instance* instance) {
    return PLAYER_TuningOf(instance && instance->object ? instance->object->dataBlock.Get() : nullptr);
}

// The surface flags of a hit: the two marks and a water volume.
uint32_t SurfaceFlags(const LineHit& hit) {
    uint32_t flags = 0;
    if (hit.kind == 1) {
        if (hit.surfaceFlags & kFaceFirstMark) flags |= kObstacleFirstMark;
        if (hit.surfaceFlags & kFaceSecondMark) flags |= kObstacleSecondMark;
    } else if (hit.kind == 2 && hit.geometry) {
        // Geometry without an owner or item reads as enable 0: it carries no marks, but can still
        // count as water by its class.
        const GeomOwner* owner = static_cast<const GeomOwner*>(hit.geometry->userData);
        const CollisionItem* item = owner ? owner->item.Get() : nullptr;
        const uint8_t enable = item ? item->enable : 0;
        if (enable & kItemFirstMark) flags |= kObstacleFirstMark;
        if (enable & kItemSecondMark) flags |= kObstacleSecondMark;
        if (hit.geometry->geomClass == kClassWater) flags |= kObstacleWater;
    }
    return flags;
}

bool TerrainMarker(const LineHit& hit) {
    return hit.kind == 1 && hit.terrainOwner && (hit.terrainOwner->flags & kTerrainObstacleMarker);
}

// The record's reaction in the current situation; the second ring reads the
// near-ledge row while the alternate-choice byte is set.
int16_t Choice(const ObstacleRecord* record, bool alternate) {
    // A busy weapon takes precedence over the variant byte. The callers test the result against 0,
    // which means this obstacle does not hold her back in the current situation.
    const bool weaponBusy = PLAYER_IsWeaponBusy();
    const bool variant = gPlayer && gPlayer->probePermission[2];
    if (alternate) return weaponBusy ? record->nearWeaponBusy : variant ? record->nearVariant : record->nearPlain;
    return weaponBusy ? record->weaponBusy : variant ? record->variant : record->plain;
}

struct Ray {
    Vector start;
    Vector end;
};

// The hit is cleared before the query, because the second ring reuses one LineHit for several
// casts and must not read values left from the cast before.
bool Cast(uint32_t flags, const Vector& from, const Vector& to, Instance* instance, LineHit* hit) {
    *hit = LineHit{};
    return PHYS_LineQuery(flags, from, to, hit, instance);
}

// The wall between two hits: its horizontal normal toward the point p and
// the penetration of a circle of the radius about p.
void SegmentWall(const Vector& a, const Vector& b, const Vector& p, float radius, Vector* normal, float* penetration) {
    // The normal is the segment's direction turned a quarter turn, then flipped if p lies on its
    // other side. With a = (-5, 10), b = (5, 10), p at the origin and radius 15, side is -10, so
    // the normal becomes (0, -1) and the penetration is 5. The distance is taken to the endless
    // line through a and b, not to the stretch between them.
    const Vector along = UnitXY(Sub(b, a));
    Vector n(-along.y, along.x, 0.0f, 0.0f);
    const float side = DotXY(n, Sub(p, a));
    if (side < 0.0f) n = Vector(-n.x, -n.y, 0.0f, 0.0f);
    *normal = n;
    *penetration = fmaxf(0.0f, radius - fabsf(side));
}

// The wall classes by how squarely she faces a wall.
struct Classes {
    bool a = false, b = false, c = false;
    // The flags pile up over a whole probe, so several can be set at once; the strongest is picked
    // when the impact is published. With thresholds 0.7 and 0.3, a facing of 0.5 sets b.
    void Add(float facing, float thresholdA, float thresholdB) {
        if (facing >= thresholdA)
            a = true;
        else if (facing >= thresholdB)
            b = true;
        else
            c = true;
    }
    // Must use the same comparisons in the same order as Add, or the strong and weak wall marks
    // would disagree with the published class.
    int32_t Class(float facing, float thresholdA, float thresholdB) const {
        return facing >= thresholdA ? 0 : facing >= thresholdB ? 1 : 2;
    }
};

// A ray's heading: the ring's even step from her heading, or the stick's
// heading for the first ray within half a step of it.
struct RingAngles {
    float heading, step, stick;
    bool snap;
    bool snapped = false;
    // Changes state, so call it once per ray, in ring order. With 8 rays, heading 0 and the stick
    // at 100 degrees, ray 2 would point to 90; that is within half a step (22.5), so it returns
    // 100, and later rays keep their even places.
    float At(int32_t i) {
        const float a = heading + float(i) * step;
        if (snap && !snapped && fabsf(MATH_WrapAnglePi(a - stick)) <= 0.5f * step) {
            snapped = true;
            return stick;
        }
        return a;
    }
};

// Heading 0 points along -y. PLAYER_ProbeWalls builds its move vector as the exact opposite of
// this, so the two must change together.
Vector Direction(float a) {
    return Vector(sinf(a), -cosf(a), 0.0f, 0.0f);
}

// Her own and her attached instances' segments follow a push.
void TranslateChain(Instance* instance, const Vector& offset) {
    // Goes down through the children of children as well. Changing an instance's position does not
    // shift its segments, so without this they would stay where they were before the push.
    INSTANCE_TranslateSegments(instance, offset);
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) TranslateChain(child, offset);
}

}  // namespace

// Filters the table by surface bits and by height, then keeps the best-ranked match. Returns null
// when the tuning has no table or nothing matches, which the second ring takes as "do not push".
const ObstacleRecord* PLAYER_FindObstacleRecord(uint32_t surfaceFlags, const Instance* instance, float hitHeight,
                                                float normalZ) {
    const PlayerTuning t = TuningOf(instance);
    const int32_t count = t.Get(kTuningObstacleCount);
    const Ptr32<ObstacleRecord>* table =
        reinterpret_cast<const Ptr32<ObstacleRecord>*>(static_cast<uintptr_t>(t.Get(kTuningObstacleTable)));
    if (count <= 0 || !table) return nullptr;
    const float rise = hitHeight - instance->position.z;
    // The clamp keeps rounding in a normal from sending acosf outside its domain, where it would
    // give NaN. The result is degrees away from level: a normalZ of 0.5 is a slope of 60.
    const float slope = acosf(MATH_Clamp(normalZ, -1.0f, 1.0f)) * kMathDegreesPerRadian;
    const ObstacleRecord* best = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const ObstacleRecord* r = table[i].Get();
        if (!r) continue;
        if ((r->surfaceFlags & kObstacleSurfaceBitEqual) != (surfaceFlags & kObstacleSurfaceBitEqual)) continue;
        if (r->surfaceFlags & kObstacleSurfaceBitsRequired & ~surfaceFlags) continue;
        // The sign of minimumRise decides the record's kind: positive makes it a step, exactly 0 a
        // drop, and a negative one never matches. A step record of 40 matches a hit 50 above her;
        // a drop record of depth 30 matches one 50 below her if the surface is also steep enough.
        const bool step = r->minimumRise > 0.0f && rise > r->minimumRise;
        const bool drop = r->minimumRise == 0.0f && rise < -r->dropDepth && slope >= r->dropSlope;
        if (!step && !drop) continue;
        // Higher priority wins outright. At equal priority the larger rise or depth wins, then at
        // equal depth the steeper drop slope; on a full tie the earlier table entry stays.
        if (!best || r->priority > best->priority) {
            best = r;
        } else if (r->priority == best->priority &&
                   (r->minimumRise > best->minimumRise || r->dropDepth > best->dropDepth ||
                    (r->dropDepth == best->dropDepth && r->dropSlope > best->dropSlope))) {
            best = r;
        }
    }
    return best;
}

// Returns the ground bits, which are gathered when kWallReportGround is set and the second ring
// runs. Without kWallPush a found wall moves and publishes nothing, but a probe that finds no wall
// resets the stored wall state whatever the flags. Returns 0 without an instance, player data or a
// root segment.
uint32_t PLAYER_ProbeWalls(Instance* instance, const WallProbeRequest& request, uint32_t flags) {
    if (!instance || !gPlayer) return 0;
    const Matrix* root = INSTANCE_SegmentMatrixAt(instance, 0, nullptr);
    if (!root) return 0;
    PlayerData& d = *gPlayer;
    const PlayerTuning t = TuningOf(instance);
    // A copy, so both rings measure from the place she stood before the push.
    const Vector at = instance->position;

    // 1. Preparation.
    const float thresholdA = sinf(t.Get(kTuningObstacleAngle3) * kMathRadiansPerDegree);
    // For an upright wall, facing is the sine of the angle between her direction and the wall's
    // plane, so the tuned degrees are turned into sines. An angle of 30 gives 0.5; walking
    // straight into the wall gives 1.
    const float thresholdB = sinf(t.Get(kTuningObstacleAngle1) * kMathRadiansPerDegree);
    const PlayerStick* stick = g_playerStateMachine ? &g_playerStateMachine->stick : nullptr;
    const bool deflected = stick && stick->deflection != 0.0f;
    const float stickHeading = stick ? PLAYER_GetStickWorldHeading(stick) : 0.0f;
    // Her back: the facing of a wall in front of her is positive.
    Vector move = root->Row(1);
    move.w = 0.0f;
    // While the stick is deflected, the direction she is steered in counts, not the way her body
    // is turned.
    if (deflected) move = Vector(-sinf(stickHeading), cosf(stickHeading), 0.0f, 0.0f);
    bool fastCarrier = false;
    if (d.carrier) {
        Vector v(0.0f, 0.0f, 0.0f, 0.0f);
        PLAYER_GetCarrierVelocity(&v, d.carrier);
        fastCarrier = v.Length() > kFastCarrier;
    }
    const bool blockedByRecord = d.probePermission[0] || d.probePermission[1];
    // Any of these four bytes stops the second ring's pushes. The impact mark below leaves out
    // wallBlocks[1], so that byte alone does not suppress it.
    const bool blocked = blockedByRecord || d.wallBlocks[0] || d.wallBlocks[1];
    const bool flagsSuppressed = blockedByRecord || d.wallBlocks[0];
    const uint32_t probeFlags = CHAR_ProbeFlags() | kRingProbeFlag;
    const uint8_t snapBits = t.Get(kTuningRingSnapBits);
    const bool alternate = d.nearLedgeFound != 0;

    bool wallFound = false;
    Classes classes;
    bool strongWall = false, weakWall = false;
    // Below the lowest dot product of two unit vectors, -1, so the first wall measured always
    // replaces it.
    float bestFacing = -2.0f, largestFacing = -2.0f;
    const ObstacleRecord* chosen = nullptr;
    uint8_t chosenMarker = 0;
    // One bit per ray index that hit on level 0 of the first ring; the second ring skips those
    // indices.
    uint32_t firstRingMask = 0;
    uint32_t result = 0;

    // 2. The first ring.
    if (d.firstRingOn) {
        const int32_t n = t.Get(kTuningFirstRingCount) + ((snapBits & kFirstRingSnap) ? 1 : 0);
        const int32_t levelCount = t.Get(kTuningRingLevelCount);
        const float length = t.Get(kTuningFirstRingLength), radius = t.Get(kTuningWallRadius);
        // The lowest level hangs from the root segment's height and the highest from her position,
        // so the spacing changes as her body rises or sinks against her position.
        const float lowest = root->m[3][2] + t.Get(kTuningLowestRingLevel);
        const float highest = at.z + t.Get(kTuningHighestRingLevel);
        const int32_t levels = levelCount < 2 ? 1 : levelCount;
        if (n > 0) {
            const float step = kMath2Pi / float(n);
            for (int32_t level = 0; level < levels; ++level) {
                // Several levels run from the top down: with 3 levels between 150 and 50 they lie
                // at 150, 100 and 50. Level 0 is therefore the highest, or the lowest when there
                // is just one.
                const float z = levels == 1 ? lowest : highest + (lowest - highest) * float(level) / float(levels - 1);
                // Built anew for each level, so that every level gets its own snapped ray.
                RingAngles angles{instance->rotation.z, step, stickHeading, deflected && (snapBits & kFirstRingSnap)};
                bool previousHit = false, firstHit = false;
                Vector previousPoint{}, firstPoint{};
                for (int32_t i = 0; i < n; ++i) {
                    const float a = angles.At(i);
                    const Vector start(at.x, at.y, z, 0.0f);
                    const Vector dir = Direction(a);
                    const Vector end(at.x + length * dir.x, at.y + length * dir.y, z, 0.0f);
                    LineHit hit;
                    if (!Cast(probeFlags, start, end, instance, &hit)) {
                        // A miss breaks the chain: only neighbouring rays that both hit are joined
                        // into a wall.
                        if (level == 0) previousHit = false;
                        continue;
                    }
                    // The ray is level, so this is horizontal depth: radius 30 with a hit at 22
                    // gives 8. A ray longer than the radius can hit with depth 0, and on level 0
                    // it still sets its mask bit.
                    float penetration = fmaxf(0.0f, radius - MATH_Distance(start, hit.point));
                    float facing = MATH_DotProduct(hit.normal, move);
                    if (level == 0) {
                        // The modulo keeps the shift inside the 32-bit word.
                        firstRingMask |= 1u << (i % 32);
                        if (previousHit) {
                            Vector segmentNormal;
                            float segmentPenetration;
                            SegmentWall(previousPoint, hit.point, start, radius, &segmentNormal, &segmentPenetration);
                            const float segmentFacing = MATH_DotProduct(segmentNormal, move);
                            // The wall through two neighbouring hits replaces the single hit when
                            // she faces it more squarely. Facing and penetration are replaced
                            // together, so both describe the same wall.
                            if (segmentFacing > facing) {
                                facing = segmentFacing;
                                penetration = segmentPenetration;
                            }
                        }
                        if (i == 0) {
                            firstHit = true;
                            firstPoint = hit.point;
                        }
                        previousHit = true;
                        previousPoint = hit.point;
                    }
                    if (penetration > 0.0f) {
                        const ObstacleRecord* record =
                            PLAYER_FindObstacleRecord(SurfaceFlags(hit), instance, hit.point.z, hit.normal.z);
                        if (record) {
                            // The record is remembered before its reaction is tested, so a record
                            // with reaction 0 can still be the one published if another ray finds
                            // a wall.
                            if (facing > bestFacing) {
                                bestFacing = facing;
                                chosen = record;
                                chosenMarker = TerrainMarker(hit) ? 1 : 0;
                            }
                            if (Choice(record, false) == 0) penetration = 0.0f;
                        }
                    }
                    if (penetration > 0.0f) {
                        // The first ring adds nothing to the push sum. It contributes that a wall
                        // exists, its class and its facing.
                        wallFound = true;
                        classes.Add(facing, thresholdA, thresholdB);
                        largestFacing = fmaxf(largestFacing, facing);
                    }
                }
                // The wall between the last and the first ray.
                if (level == 0 && previousHit && firstHit && n > 1) {
                    Vector segmentNormal;
                    float segmentPenetration;
                    const Vector start(at.x, at.y, z, 0.0f);
                    SegmentWall(previousPoint, firstPoint, start, radius, &segmentNormal, &segmentPenetration);
                    // This closing wall adds its class and facing but does not set wallFound, so
                    // it does not count as a wall by itself.
                    if (segmentPenetration > 0.0f) {
                        const float segmentFacing = MATH_DotProduct(segmentNormal, move);
                        classes.Add(segmentFacing, thresholdA, thresholdB);
                        largestFacing = fmaxf(largestFacing, segmentFacing);
                    }
                }
            }
        }
    }

    // 3. The second ring.
    Vector pushSum(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t pushCount = 0;
    if (d.secondRingOn) {
        const float ringRadius = t.Get(kTuningFootprintRingRadius), footprint = t.Get(kTuningReachOutDistance);
        // The skin is a tenth of the footprint and is taken off each depth, so shallow contact
        // does not push. With a footprint of 40, a depth of 10 pushes 6 and a depth of 4 pushes
        // nothing.
        const float stepHeight = t.Get(kTuningStepHeight), skin = 0.1f * footprint;
        const float top = at.z + request.heightAbove, bottom = at.z - request.depthBelow;
        LineHit hit;
        const float groundUnder =
            Cast(probeFlags, Vector(at.x, at.y, top, 0.0f), Vector(at.x, at.y, bottom, 0.0f), instance, &hit)
                ? hit.point.z
                : at.z;
        const int32_t n = t.Get(kTuningSecondRingCount) + ((snapBits & kSecondRingSnap) ? 1 : 0);
        float bestSecondFacing = -2.0f;
        const ObstacleRecord* bestSecond = nullptr;
        uint8_t bestSecondMarker = 0;
        bool previousPoint = false, firstCouldPush = false, firstHasPoint = false;
        Vector previous{}, first{};
        if (n > 0) {
            const float step = kMath2Pi / float(n);
            RingAngles angles{instance->rotation.z, step, stickHeading, deflected && (snapBits & kSecondRingSnap)};
            for (int32_t i = 0; i < n; ++i) {
                const float a = angles.At(i);
                // Rays are matched by index, not by angle. Skipping one also breaks the chain, so
                // no wall is drawn across the gap.
                if (firstRingMask & (1u << (i % 32))) {
                    previousPoint = false;
                    continue;
                }
                const Vector dir = Direction(a);
                const Vector probeAt(at.x + ringRadius * dir.x, at.y + ringRadius * dir.y, at.z, 0.0f);
                // When the downward ray misses, the point stays at the top of the probe. If
                // heightAbove exceeds the step height by more than 1, a miss is thus handled as
                // raised ground, not as a hole.
                Vector ground(probeAt.x, probeAt.y, top, 0.0f);
                Vector groundNormal(0.0f, 0.0f, 1.0f, 0.0f);
                uint32_t surface = 0;
                bool marker = false;
                if (Cast(probeFlags, Vector(probeAt.x, probeAt.y, top, 0.0f), Vector(probeAt.x, probeAt.y, bottom, 0.0f),
                         instance, &hit)) {
                    ground = hit.point;
                    groundNormal = hit.normal;
                    surface = SurfaceFlags(hit);
                    marker = TerrainMarker(hit);
                }
                Vector push = UnitXY(Sub(at, ground));
                // For a plain ground hit the distance is the ring's radius, so the depth starts
                // out the same for each ray: footprint 40 and ring 30 give 10. The casts below may
                // replace it with a measured one.
                float penetration = footprint - LengthXY(Sub(ground, at));
                // Looked up before the level casts move the ground point, so the record depends on
                // the height and surface found from above.
                const ObstacleRecord* record = PLAYER_FindObstacleRecord(surface, instance, ground.z, groundNormal.z);
                // Level ground usually ends here: with a rise of 0 it is no step, and no drop of
                // depth 0 or more, so it has no record and its depth is dropped further down.
                const bool mayPush = !blocked && record && Choice(record, alternate) != 0;
                bool open = false;
                if (ground.z > at.z + stepHeight + 1.0f) {
                    // Ground too high to step onto: a level ray one step height below its top
                    // looks for the face itself. If that misses, the estimate from the downward
                    // ray stands.
                    const float z = ground.z - stepHeight;
                    if (Cast(probeFlags, Vector(at.x, at.y, z, 0.0f), Vector(probeAt.x, probeAt.y, z, 0.0f), instance,
                             &hit)) {
                        ground = hit.point;
                        penetration = footprint - LengthXY(Sub(hit.point, at));
                        push = UnitXY(Flat(hit.normal));
                    }
                } else if (ground.z < at.z - stepHeight) {
                    // Ground too low to step down to: a level ray below her own floor, reaching
                    // half a footprint, looks for the side of the ledge. The push direction stays
                    // the one from the ground point back to her.
                    const float z = fminf(at.z, groundUnder) - stepHeight;
                    const float reach = 0.5f * footprint;
                    if (Cast(probeFlags, Vector(at.x, at.y, z, 0.0f),
                             Vector(at.x + reach * dir.x, at.y + reach * dir.y, z, 0.0f), instance, &hit)) {
                        const float distance = LengthXY(Sub(hit.point, at));
                        // With footprint 40 and ring 30, a face at 15 gives a depth of 25. The sum
                        // applies to a face beyond the ring, which the half-footprint reach allows
                        // only when the ring is smaller than that.
                        penetration = distance <= ringRadius ? footprint - distance : footprint + distance;
                    } else {
                        // No face within reach: this ray neither pushes nor serves as the end of a
                        // wall segment.
                        open = true;
                    }
                }
                if (open) penetration = 0.0f;
                if (penetration > 0.0f) penetration = fmaxf(0.0f, penetration - skin);
                float segmentPenetration = 0.0f;
                Vector segmentNormal(0.0f, 0.0f, 0.0f, 0.0f);
                if (previousPoint && !open) {
                    SegmentWall(previous, ground, at, footprint, &segmentNormal, &segmentPenetration);
                    if (segmentPenetration > 0.0f) segmentPenetration = fmaxf(0.0f, segmentPenetration - skin);
                }
                // The current ray's permission also governs the segment to the previous ray, whose
                // own permission is not asked.
                if (!mayPush) penetration = segmentPenetration = 0.0f;
                float facing = -2.0f;
                if (penetration > 0.0f) {
                    pushSum.Add(Vector(push.x * penetration, push.y * penetration, 0.0f, 0.0f));
                    ++pushCount;
                    facing = MATH_DotProduct(push, move);
                }
                if (segmentPenetration > 0.0f) {
                    pushSum.Add(Vector(segmentNormal.x * segmentPenetration, segmentNormal.y * segmentPenetration,
                                       0.0f, 0.0f));
                    ++pushCount;
                    facing = fmaxf(facing, MATH_DotProduct(segmentNormal, move));
                }
                if (penetration > 0.0f || segmentPenetration > 0.0f) {
                    wallFound = true;
                    classes.Add(facing, thresholdA, thresholdB);
                    largestFacing = fmaxf(largestFacing, facing);
                    if (facing > bestSecondFacing) {
                        bestSecondFacing = facing;
                        bestSecond = record;
                        bestSecondMarker = marker ? 1 : 0;
                    }
                    const int32_t c = classes.Class(facing, thresholdA, thresholdB);
                    if (!blocked && c == 0) strongWall = true;
                    if (!blocked && c == 1) weakWall = true;
                }
                // Reported even while pushes are blocked. A marked surface counts when it is at
                // least as steep as the limit: with slopeLimit 0.7 a normal z of 0.6 counts and
                // 0.9 does not.
                if ((flags & kWallReportGround) && !(ground.z > at.z)) {
                    result |= kWallGroundNotAbove;
                    if ((surface & kObstacleFirstMark) && groundNormal.z > 0.0f && groundNormal.z <= request.slopeLimit)
                        result |= kWallGroundMarked;
                }
                // Takes the first ray that is neither skipped nor open, which need not be ray 0 as
                // in the first ring.
                if (i == 0 || !firstHasPoint) {
                    if (!open) {
                        firstHasPoint = true;
                        first = ground;
                        firstCouldPush = mayPush;
                    }
                }
                previousPoint = !open;
                previous = ground;
            }
            // The ring closes with the wall between the last and the first
            // ray.
            if (previousPoint && firstHasPoint && n > 1) {
                Vector segmentNormal;
                float segmentPenetration;
                SegmentWall(previous, first, at, footprint, &segmentNormal, &segmentPenetration);
                segmentPenetration = fmaxf(0.0f, segmentPenetration - skin);
                if (segmentPenetration > 0.0f) {
                    const float facing = MATH_DotProduct(segmentNormal, move);
                    // The push needs the first point's permission, but the strong and weak marks
                    // below are set without it.
                    if (firstCouldPush) {
                        pushSum.Add(Vector(segmentNormal.x * segmentPenetration,
                                           segmentNormal.y * segmentPenetration, 0.0f, 0.0f));
                        ++pushCount;
                        wallFound = true;
                    }
                    const int32_t c = classes.Class(facing, thresholdA, thresholdB);
                    if (c == 0) strongWall = true;
                    if (c == 1) weakWall = true;
                }
            }
        }
        // A squarely faced wall of the second ring overrides the record the first ring chose.
        if (strongWall && bestSecond) {
            chosen = bestSecond;
            chosenMarker = bestSecondMarker;
        }
    }

    // 4. No wall.
    if (!wallFound) {
        // The null record is what makes PLAYER_GetWallContact report no wall. The normal, contact
        // point and facing keep their old values, and the cleared push keeps this wall out of the
        // next average.
        d.obstacleRecord = nullptr;
        d.obstacleTerrainMarker = 0;
        d.restingPosition = instance->position;
        d.wallPush = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        return result;
    }
    // 5. The push and what is published.
    if (!(flags & kWallPush)) return result;
    // The last published push joins the average as one more sample. New pushes of 6 and 2 with an
    // old one of 4 along the same line give 12 / 3 = 4. If nothing new pushes, the old one carries
    // on alone while a wall is still found.
    if (d.wallPush.x != 0.0f || d.wallPush.y != 0.0f || d.wallPush.z != 0.0f) {
        pushSum.Add(d.wallPush);
        ++pushCount;
    }
    Vector push(0.0f, 0.0f, 0.0f, 0.0f);
    if (pushCount > 0) push = Vector(pushSum.x / float(pushCount), pushSum.y / float(pushCount), 0.0f, 0.0f);
    // Updated before the reference below is used. An average of zero keeps the earlier normal
    // instead of storing a zero one.
    if (push.x != 0.0f || push.y != 0.0f) d.wallNormal = UnitXY(push);
    const Vector& normal = d.wallNormal;
    // A wall met at a slant still counts as class A if the averaged normal turns out to be faced
    // squarely enough.
    if (weakWall && MATH_DotProduct(normal, move) > thresholdA) classes.a = true;
    // The push lies between her speed into the wall this frame and that
    // plus the push-out speed.
    // A frame that found a wall but pushed nothing, with no push before it,
    // pushes nothing: raised to her speed into the wall it would push her
    // along a normal left from whatever wall she last met.
    float length = LengthXY(push);
    const Vector motion = Sub(instance->position, instance->previousPosition);
    // Positive when this frame's motion went against the normal: motion (-5, 0) and normal (1, 0)
    // give 5.
    const float into = fmaxf(0.0f, -DotXY(motion, normal));
    const float upper = into + g_gameTracker.timeMult * t.Get(kTuningWallPushSpeed);
    if (length > 0.0f) {
        // Raising the push to her speed into the wall cancels that motion. With into 5 and a
        // push-out step of 3, a push of 2 becomes 5 and one of 12 becomes 8.
        if (into != 1.0f && length < into) length = into;
        if (upper != 1.0f && length > upper) length = upper;
    }
    push = Vector(normal.x * length, normal.y * length, 0.0f, 0.0f);
    if (!fastCarrier) {
        instance->position.Add(push);
        instance->position.w = 0.0f;
        TranslateChain(instance, push);
    }
    d.obstacleRecord = chosen;
    d.obstacleTerrainMarker = chosenMarker;
    const float footprint = t.Get(kTuningReachOutDistance);
    // One footprint from her pushed position toward the wall: at (100, 0) with normal (1, 0) and
    // footprint 40 it is (60, 0). On a fast carrier it is taken from the unmoved position.
    d.wallContact = Sub(instance->position, Vector(footprint * normal.x, footprint * normal.y, 0.0f, 0.0f));
    // Stored after the limits were applied, so the next frame averages what was really allowed.
    d.wallPush = push;
    d.wallFacing = largestFacing;
    int32_t impact = 0;
    if ((strongWall || weakWall) && !flagsSuppressed) impact |= kWallImpactMarked;
    // Exactly one class bit is set, the strongest found, with C as the fallback.
    impact |= classes.a ? kWallImpactClassA : classes.b ? kWallImpactClassB : kWallImpactClassC;
    if (d.blend) d.blend->SetImpact(impact);
    return result;
}

// Gives the direction into the wall, the opposite of the stored push normal. Both outputs are
// zeroed on false, which also happens for a wall that was found without an obstacle record.
bool PLAYER_GetWallContact(Vector* negatedNormal, Vector* point) {
    if (!gPlayer || !gPlayer->obstacleRecord) {
        *negatedNormal = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        *point = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector& n = gPlayer->wallNormal;
    *negatedNormal = Vector(-n.x, -n.y, -n.z, 0.0f);
    *point = gPlayer->wallContact;
    return true;
}

// Checks the counts the probe uses as loop limits. They are the tuned values, before a snap bit
// adds its extra ray; a count of 0 is accepted and leaves that ring without rays.
void PLAYER_CheckWallTuning(const SectionBounds& bounds, const uint8_t* block) {
    const PlayerTuning t{block};
    const int16_t counts[2] = {t.Get(kTuningFirstRingCount), t.Get(kTuningSecondRingCount)};
    const char* names[2] = {"player tuning's first wall ring", "player tuning's second wall ring"};
    for (int32_t i = 0; i < 2; ++i)
        if (counts[i] < 0 || counts[i] > kWallMaxRays) bounds.Fail(names[i], "casts fewer than 0 or more than 32 rays");
    const int16_t levels = t.Get(kTuningRingLevelCount);
    // 0 is accepted because the probe treats fewer than 2 levels as a single one.
    if (levels < 0 || levels > kWallMaxLevels)
        bounds.Fail("player tuning's wall ring levels", "are fewer than 0 or more than 16");
}
