#include "player/markup_hang_geometry.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/math/angles.h"
#include "core/memory/ptr32.h"
#include "core/resources/section_bounds.h"
#include "player/blend/interpo_blend.h"
#include "player/markup/markup_search.h"
#include "player/markup/path_geometry.h"
#include "player/markup_reach.h"
#include "player/markup_slots.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup_format.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kEighthTurn = 0.7853982f;
constexpr float kHundredDegrees = 1.7453293f;
constexpr float kDegrees = 0.017453292f;
constexpr uint32_t kNearLedgeKinds = 0x40800000;
constexpr uint32_t kFrontOnly = 0x800000;
constexpr uint32_t kKindWall = 0x2000;
// The reach-record slots of her tuning, one per kind.
constexpr uint32_t kReachSlotFirst = 1464;
constexpr uint32_t kReachSlotLast = 1500;
// A turn this sharp (2D cross of unit directions) keeps her hands off the corner.
constexpr float kCornerCross = 0.5f;

// Her y axis: the second row of her root segment.
Vector YAxis(const Instance* instance) {
    if (!instance->matrices) return Vector(0.0f, 1.0f, 0.0f, 0.0f);
    const Matrix& m = instance->matrices[0];
    return Vector(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f);
}

float Dot2(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y;
}

float Cross2(const Vector& a, const Vector& b) {
    return a.x * b.y - a.y * b.x;
}

Vector Unit(const Vector& v) {
    Vector u(v.x, v.y, v.z, 0.0f);
    const float length = sqrtf(u.x * u.x + u.y * u.y + u.z * u.z);
    if (length > 0.0f) u = Vector(u.x / length, u.y / length, u.z / length, 0.0f);
    return u;
}

// Whether the previous link may not be taken again yet: she let go of it in
// the drop or the climb that leaves it.
bool LeftJustNow(const MarkupLink* link) {
    return gPlayer && link == gPlayer->prevMarkupLink &&
           (gPlayer->prevMarkupState == 54 || gPlayer->prevMarkupState == 55);
}

struct NearPoint {
    Vector point;
    float parameter;
    float heading;
};

NearPoint NearestOn(const MarkupLink* link, const Vector& from) {
    NearPoint p{};
    PLAYER_FindClosestPathPoint(&p.point, link->record->polyline.Get(), from, &p.parameter, &p.heading,
                                MARKUP_GetLinkMatrix(link));
    return p;
}

void Fill(NearLedgeResult* out, MarkupLink* link, const Vector& point, float parameter) {
    out->link = link;
    out->position = parameter;
    out->point = point;
    PLAYER_GetPathSegmentDirection(&out->edgeDirection, link, MATH_TruncateToInt32(parameter), -kQuarterTurn);
    out->flags = link->flags & kMarkupKindLedge;
}

bool InBand(float gap) {
    return gap < float(g_playerTuningBlock.Get(kTuningLedgeBandHigh)) &&
           gap >= float(g_playerTuningBlock.Get(kTuningLedgeBandLow));
}

}  // namespace

Vector PLAYER_RootForHandPoint(const MarkupLink*, const Vector& handPoint) {
    return handPoint;
}

bool PLAYER_FindLedgeBelowHang(Instance*, Vector*) {
    return false;
}

void PLAYER_CheckReachRecords(const SectionBounds& bounds, const uint8_t* tuning) {
    for (uint32_t offset = kReachSlotFirst; offset <= kReachSlotLast; offset += 4) {
        Ptr32<PlayerMarkupReach> slot;
        memcpy(&slot, tuning + offset, sizeof slot);
        bounds.Record(slot.Get(), "player tuning's markup reach record", true);
    }
}

const PlayerMarkupReach* PLAYER_GetReachRecord(const MarkupLink* link) {
    if (!link) return nullptr;
    return reinterpret_cast<const PlayerMarkupReach*>(uintptr_t(uint32_t(MARKUP_GetPlayerReach(link->flags))));
}

bool PLAYER_FacesLink(const Vector& point, const Instance* instance, const MarkupLink* link, float edgeHeading,
                      bool fromPlayer) {
    Vector direction = fromPlayer ? Vector(instance->position.x - point.x, instance->position.y - point.y,
                                           instance->position.z - point.z, 0.0f)
                                  : Vector(point.x - instance->position.x, point.y - instance->position.y,
                                           point.z - instance->position.z, 0.0f);
    if (!fromPlayer) edgeHeading += kPi;
    direction = Unit(direction);
    const Vector y = YAxis(instance);
    if (direction.x * y.x + direction.y * y.y + direction.z * y.z < 0.0f) return false;
    const uint32_t flags = link->flags;
    const float heading = instance->rotation.z;
    if (flags & (kKindWall | kMarkupKindBar | kMarkupKindPoleB)) {
        Vector normal;
        MARKUP_GetLinkNormal(link, &normal);
        return normal.x * y.x + normal.y * y.y + normal.z * y.z <= 0.0f;
    }
    if (flags & (kMarkupKindHangB | kMarkupKindRope | kMarkupKindPath | kMarkupKindPoleA)) return true;
    if (flags & kMarkupKindHangA) return fabsf(MATH_AngleDifference(heading, edgeHeading + kQuarterTurn)) <= kEighthTurn;
    if (flags & kMarkupKindLedge) return fabsf(MATH_AngleDifference(heading, edgeHeading + kPi)) <= kHundredDegrees;
    return false;
}

int32_t PLAYER_FindNearLedges(Instance* instance, NearLedgeResult* best, NearLedgeResult* second) {
    if (!instance || !best || !second) return 0;
    int32_t count = 0;
    MarkupLink** links = MARKUP_FindLinksOfHolder(g_markupManager, INSTANCE_RefGet(&gMarkupSearchHolder), 0,
                                                  kNearLedgeKinds, &count);
    const Vector& at = instance->position;
    const Vector y = YAxis(instance);
    const float frontAngle = g_playerTuningBlock.Get(kTuningFrontOnlyAngle) * kDegrees;
    const bool inWater = gPlayer && gPlayer->waterVolume;
    const float waterLine = gPlayer ? gPlayer->waterSurfaceHeight + g_playerTuningBlock.Get(kTuningLedgeWaterMargin)
                                    : 0.0f;
    float bestDistance = float(g_playerTuningBlock.Get(kTuningLedgeNearDistance));
    float secondDistance = bestDistance;
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        MarkupLink* link = links[i];
        if (!link->record || !link->record->polyline.Get() || link->edgeCount <= 0) continue;
        if (LeftJustNow(link)) continue;
        Vector firstPoint, secondPoint;
        float parameter = 0.0f, parameter2 = 0.0f;
        // No headings: the edge direction is taken only for a ledge kept.
        PLAYER_FindTwoClosestPathPoints(&firstPoint, link->record->polyline.Get(), at, &parameter, nullptr,
                                        &parameter2, nullptr, &secondPoint, MARKUP_GetLinkMatrix(link));
        if (link->flags & kFrontOnly) {
            Vector across;
            PLAYER_GetPathSegmentDirection(&across, link, MATH_TruncateToInt32(parameter), -kQuarterTurn);
            float angle = MATH_AngleBetweenVectors(across, y);
            if (angle > kQuarterTurn) angle -= kQuarterTurn;
            if (angle < frontAngle) continue;
        }
        if (inWater && firstPoint.z < waterLine) continue;
        if (!InBand(fabsf(firstPoint.z - at.z))) continue;
        const float distance = hypotf(firstPoint.x - at.x, firstPoint.y - at.y);
        if (!(distance < bestDistance) && !(distance < secondDistance)) continue;
        // One record can stand behind two links (a model's markup shared):
        // it is tried once. Asked only of a ledge that would be taken.
        bool tried = false;
        for (int32_t j = 0; j < i && !tried; ++j) tried = links[j]->record == link->record;
        if (tried) continue;
        if (distance < bestDistance) {
            if (found) {
                *second = *best;
                secondDistance = bestDistance;
            }
            Fill(best, link, firstPoint, parameter);
            bestDistance = distance;
            found = found ? 2 : 1;
            // The same ledge's next nearest segment may stand second (a
            // ledge of one segment has none).
            const float distance2 = hypotf(secondPoint.x - at.x, secondPoint.y - at.y);
            if (link->edgeCount > 1 && parameter2 != parameter && distance2 < secondDistance &&
                InBand(fabsf(secondPoint.z - at.z))) {
                Fill(second, link, secondPoint, parameter2);
                secondDistance = distance2;
                found = 2;
            }
        } else if (distance < secondDistance) {
            const bool sameSpot = best->link == link && fabsf(best->position - parameter) == 0.0f &&
                                  hypotf(best->point.x - firstPoint.x, best->point.y - firstPoint.y) < 0.1f;
            if (sameSpot) continue;
            Fill(second, link, firstPoint, parameter);
            secondDistance = distance;
            found = 2;
        }
    }
    if (found > 1 && fabsf(Dot2(best->edgeDirection, y)) < fabsf(Dot2(second->edgeDirection, y))) {
        const NearLedgeResult swap = *best;
        *best = *second;
        *second = swap;
    }
    return found;
}

int32_t PLAYER_CanGrabLink(MarkupLink* link) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!player || !link || !link->record || !link->record->polyline.Get() || link->edgeCount <= 0) return 0;
    const PlayerMarkupReach* reach = PLAYER_GetReachRecord(link);
    if (!reach || !(reach->flags & kReachGrabByWalking)) return 0;

    const float start = float(reach->holdStart), minimum = float(reach->holdMinimum);
    if (link->holdRequired < minimum || link->holdRequired > start) link->holdRequired = start;

    Vector point;
    NearPoint near = NearestOn(link, player->position);
    point = near.point;
    const Vector toLink(point.x - player->position.x, point.y - player->position.y, 0.0f, 0.0f);
    float kindHeight = 0.0f;
    if (link->flags & (kMarkupKindHangB | kMarkupKindHangA | kMarkupKindPath))
        kindHeight = g_playerTuningBlock.Get(kTuningHangReach);
    else if (link->flags & kMarkupKindLedge)
        kindHeight = float(g_playerTuningBlock.Get(kTuningProbeHeightB));
    const float gap = point.z - player->position.z + kindHeight;
    const float distance = hypotf(toLink.x, toLink.y);

    if (distance > reach->releaseDistance) {
        link->holdRequired = start;
        return 0;
    }
    if (link->holdRequired > minimum) {
        const float frames = reach->holdFrames >= 1 ? float(reach->holdFrames) : 1.0f;
        link->holdRequired -= (start - minimum) * g_gameTracker.timeMult / frames;
        if (link->holdRequired < minimum) link->holdRequired = minimum;
    }

    // The way she must face: against the vector to the link, or against the
    // normal of a bar or a wall link.
    float facing = MATH_HeadingOfVector(Vector(-toLink.x, -toLink.y, 0.0f, 0.0f));
    if (link->flags & (kMarkupKindBar | kMarkupKindPoleB)) {
        Vector normal;
        MARKUP_GetLinkNormal(link, &normal);
        if (player->position.z > MARKUP_GetLinkTopHeight(link)) normal = Vector(-normal.x, -normal.y, -normal.z, 0.0f);
        facing = MATH_HeadingOfVector(normal);
    }
    const float halfAngle = reach->facingAngle * 0.5f * kDegrees;
    if (reach->facingAngle > 0.0f && reach->facingAngle < 90.0f) {
        // From a point behind the link the cone's edges meet the reach.
        const float back = reach->maxDistance / tanf(halfAngle);
        Vector behind;
        MATH_DirectionFromHeading(&behind, facing);
        const Vector apex(point.x - behind.x * back, point.y - behind.y * back, 0.0f, 0.0f);
        facing = MATH_HeadingOfVector(Vector(apex.x - player->position.x, apex.y - player->position.y, 0.0f, 0.0f)) + kPi;
    }

    const bool pushing = gPlayer && gPlayer->stickMagnitude > 0.0f;
    const float stick = pushing && g_playerStateMachine ? PLAYER_GetStickWorldHeading(&g_playerStateMachine->stick)
                                                        : player->rotation.z;
    const float toward = MATH_HeadingOfVector(toLink);
    if (fabsf(MATH_AngleDifference(stick, toward)) > g_playerTuningBlock.Get(kTuningStickTowardAngle) * 0.5f * kDegrees)
        link->holdTimer = 0.0f;
    if (fabsf(MATH_AngleDifference(player->rotation.z, facing + kPi)) > halfAngle) {
        link->holdTimer = 0.0f;
        return 0;
    }
    link->holdTimer += g_gameTracker.timeMult;
    if (!pushing) return 0;
    if (link->holdTimer < link->holdRequired) return 0;
    if (gap > reach->maxHeightGap || distance > reach->maxDistance) return 0;
    return 1;
}

void PLAYER_ClampHandsToLink(const MarkupLink* link, int32_t edge, Vector* first, Vector* second,
                             const PlayerMarkupReach* record) {
    if (!link || !first || !second || link->edgeCount <= 0) return;
    const bool closed = link->flags & kMarkupClosed;
    const bool ledge = link->flags & kMarkupKindLedge;
    const Vector u = Unit(Vector(second->x - first->x, second->y - first->y, second->z - first->z, 0.0f));
    auto margin = [record](int32_t which) { return record ? float(record->margins[which]) : 0.0f; };
    auto moveAlong = [&u](Vector* p, float by) {
        p->x += u.x * by;
        p->y += u.y * by;
        p->z += u.z * by;
    };
    // The margin at a corner by the way it turns.
    auto cornerMargin = [&](float cross) {
        return cross > kCornerCross ? margin(kReachMarginTurnPositive) : margin(kReachMarginTurnNegative);
    };
    if (edge == 0 && !closed) {
        moveAlong(first, margin(kReachMarginFirstEnd));
    } else if (ledge) {
        Vector before;
        MARKUP_GetLinkPoint(link, &before, edge == 0 ? link->edgeCount - 1 : edge - 1);
        const float cross = Cross2(Unit(Vector(first->x - before.x, first->y - before.y, 0.0f, 0.0f)), u);
        if (fabsf(cross) > kCornerCross) moveAlong(first, cornerMargin(cross));
    }
    const int32_t last = link->edgeCount - 1;
    if (edge == last && !closed) {
        moveAlong(second, -margin(kReachMarginLastEnd));
    } else if (ledge) {
        Vector after;
        MARKUP_GetLinkPoint(link, &after, edge == last ? 1 : edge + 2);
        const float cross = Cross2(u, Unit(Vector(after.x - second->x, after.y - second->y, 0.0f, 0.0f)));
        if (fabsf(cross) > kCornerCross) moveAlong(second, -cornerMargin(cross));
    }
}

Vector* PLAYER_GetHandPointForKind(Vector* out, const Vector& grabPoint, const MarkupLink* link,
                                   const Vector& direction) {
    *out = grabPoint;
    if (!link) return out;
    Vector d(direction.x, direction.y, 0.0f, 0.0f);
    const float length = hypotf(d.x, d.y);
    if (length > 0.0f) d = Vector(d.x / length, d.y / length, 0.0f, 0.0f);
    const PlayerTuning& t = g_playerTuningBlock;
    auto forwardDown = [&](float forward, float down) {
        *out = Vector(grabPoint.x + d.x * forward, grabPoint.y + d.y * forward, grabPoint.z - down, grabPoint.w);
    };
    const uint32_t kind = PLAYER_GetMarkupKind(link);
    switch (kind) {
    case kMarkupKindHangB:
        forwardDown(t.Get(kTuningHandForwardHang), t.Get(kTuningHandDownHang));
        break;
    case kMarkupKindRope:
        forwardDown(t.Get(kTuningHandForwardRope), t.Get(kTuningHandDownRope));
        break;
    case kMarkupKindBar: {
        // Hands out from the bar along its normal and down.
        Vector normal;
        MARKUP_GetLinkNormal(link, &normal);
        *out = Vector(grabPoint.x + normal.x * t.Get(kTuningHandBarOut), grabPoint.y + normal.y * t.Get(kTuningHandBarOut),
                      grabPoint.z - t.Get(kTuningHandBarDown), grabPoint.w);
        break;
    }
    case kMarkupKindHangA:
    case kMarkupKindPath:
        out->z = grabPoint.z - t.Get(kTuningHangReach);
        break;
    case kMarkupKindPoleA:
        forwardDown(t.Get(kTuningHandForwardPole), t.Get(kTuningHandDownPole));
        break;
    case kMarkupKindPoleB: {
        Vector normal;
        MARKUP_GetLinkNormal(link, &normal);
        const float out2 = t.Get(kTuningHandOutWall);
        *out = Vector(grabPoint.x - normal.x * out2, grabPoint.y - normal.y * out2, grabPoint.z - t.Get(kTuningHandDownWall),
                      grabPoint.w);
        break;
    }
    case kMarkupKindLedge:
        if (!(gPlayer && gPlayer->holdMode == 2))
            forwardDown(t.Get(kTuningHandForwardLedge), t.Get(kTuningProbeHeightB));
        break;
    default:
        break;
    }
    return out;
}
