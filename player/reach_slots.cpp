/*
 * Keeps the nearest interaction candidate per slot and answers geometric questions about
 * candidates and the player's box. An offer fills a slot in the player data and sets its bit in
 * the occupied mask; the lookup reads a slot only while that bit is set. A stored offer also goes
 * to a debug note, which prints when the slot's instance changes. The sector, cone and overlap
 * tests leave the slots untouched.
 */
#include "player/reach_slots.h"

#include <cmath>
#include <cstdio>

#include "core/math/angles.h"
#include "core/math/geometry.h"
#include "core/math/quaternion.h"
#include "physics/collision_geometry.h"
#include "physics/pair_tests.h"
#include "player/player_object.h"
#include "world/game_tracker.h"
#include "platform/host/host.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr float kQuarterTurn = 0.785398f;
// A stored heading counts while the word before it is above this.
constexpr float kStoredHeadingMark = 3000.0f;

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < kReachSlotCount;
}

}  // namespace

int32_t PLAYER_OfferReachSlot(PlayerData* data, const ReachCandidate* candidate, int32_t slot) {
    if (!data || !candidate || !ValidSlot(slot)) return 0;
    const uint32_t bit = 1u << slot;
    if (data->interactionBlocked & bit) return 0;
    ReachSlot& s = data->interactionSlots[slot];
    // An empty slot skips the comparison, so a stale distance in it does not matter. In a filled
    // one a tie keeps the earlier candidate: 120 against 120 is refused, 119.5 replaces it.
    if ((data->interactionMask & bit) && !(candidate->distance < s.distance)) return 0;
    data->interactionMask |= bit;
    s.position = candidate->position;
    // The fields a candidate does not carry are reset, or the contact of the slot's previous
    // holder would seem to belong to this one.
    s.contactPoint = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    s.contactNormal = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    s.instance = candidate->instance;
    s.distance = candidate->distance;
    s.horizontal = candidate->horizontal;
    s.vertical = candidate->vertical;
    s.extra = candidate->extra;
    s.cleared = 0;
    s.marker = -1;
    s.part = nullptr;
    s.geometry = nullptr;
    s.partIndex = -1;
    PLAYER_NoteReachSlot(slot, candidate->instance);
    return 1;
}

Instance* PLAYER_GetReachSlotInstance(int32_t slot) {
    const PlayerData* d = gPlayer;
    if (!d || !ValidSlot(slot) || !(d->interactionMask & (1u << slot))) return nullptr;
    return d->interactionSlots[slot].instance;
}

bool PLAYER_IsInFacingSector(const ReachCandidate* candidate) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!gPlayer || !player || !candidate || !candidate->instance) return false;
    const float heading = gPlayer->facing > kStoredHeadingMark ? gPlayer->heading : player->rotation.z;
    const float low = MATH_WrapAngle2Pi(heading - kQuarterTurn);
    const float high = MATH_WrapAngle2Pi(heading + kQuarterTurn);
    const float toward = MATH_WrapAngle2Pi(MATH_HeadingBetweenPoints(player->position, candidate->instance->position));
    // At heading 0.2 the bounds wrap to about 5.70 and 0.99, so low exceeds high; 6.0 then passes
    // the second test and 3.0 fails it.
    if (low <= high) return toward >= low && toward <= high;
    return toward >= low || toward <= high;  // the sector spans the wrap
}

bool PLAYER_IsInReachCone(const ReachCandidate* candidate, const Vector& point, const float* record) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!player || !candidate || !record || !player->matrices) return false;
    // The limit is half the record's first word and is exclusive: 200 admits a distance of 99.9
    // but not 100.
    if (!(record[0] * 0.5f > candidate->distance)) return false;
    Vector local;
    MATH_ToLocalDirection(player->matrices[0], player->position, point, &local);
    const float across = sqrtf(local.x * local.x + local.y * local.y);
    // A point straight above or below her has no horizontal direction, and the division below
    // needs a nonzero length.
    if (!(across > 0.0f)) return false;
    // The angle from her forward axis (local -y) in the horizontal plane;
    // any height passes.
    const float angle = acosf(std::fmax(-1.0f, std::fmin(1.0f, -local.y / across)));
    // The angle has no sign, so the limit applies to each side: a local point (50, -100) lies
    // about 26.6 degrees off and passes a limit of 30.
    return angle < record[3] * kMathRadiansPerDegree;
}

void PLAYER_NoteReachSlot(int32_t slot, const Instance* instance) {
    // Only the serial of the instance last noted is kept: a record reused by
    // another instance counts as new.
    static uint32_t noted[kReachSlotCount];
    if (!ValidSlot(slot) || !instance || noted[slot] == instance->serial) return;
    noted[slot] = instance->serial;
    const char* name = instance->object && instance->object->name.Get() ? instance->object->name.Get() : "?";
    char line[160];
    snprintf(line, sizeof line, "Player reach: slot %d %s at (%.1f, %.1f, %.1f)\n", int(slot), name,
             double(instance->position.x), double(instance->position.y), double(instance->position.z));
    HOST_DebugOutput(line);
}

bool PLAYER_ShapeOverlapsGeometry(const Vector& position, const Quaternion& orientation, const Vector& extents,
                                  const CollisionGeometry* geometry) {
    if (!geometry) return false;
    const BoxShape box{position, orientation, extents};
    ShapeContact contacts[4];
    switch (geometry->type) {
    case kGeomSphere:
        return COLL_BoxSphere(contacts, SphereShape{geometry->worldPosition, geometry->radius}, box) > 0;
    case kGeomCapsule: {
        Vector axis;
        // The capsule lies along its local z axis; unrotated, a length of 80 puts the end points
        // 40 above and below the centre.
        geometry->worldOrientation.RotateVector(&axis, Vector(0.0f, 0.0f, geometry->length * 0.5f));
        const Vector& c = geometry->worldPosition;
        const CapsuleShape capsule{Vector(c.x + axis.x, c.y + axis.y, c.z + axis.z),
                                   Vector(c.x - axis.x, c.y - axis.y, c.z - axis.z), geometry->radius};
        return COLL_BoxCapsule(contacts, box, capsule) > 0;
    }
    case kGeomBox: {
        // The geometry's sizes are halved to match `extents`, which already holds half sizes.
        const Vector half(geometry->shape.x * 0.5f, geometry->shape.y * 0.5f, geometry->shape.z * 0.5f);
        return COLL_BoxBox(contacts, box, BoxShape{geometry->worldPosition, geometry->worldOrientation, half}) > 0;
    }
    default:
        return false;
    }
}
