/*
 * Finds ledges she can take, decides when a link may be grabbed, and keeps her attached to the
 * link she holds. The hold lives in gPlayer: markupTarget is the link, markupTargetParam an edge
 * number plus a fraction along it, and markupTargetPoint the attach point there.
 * PLAYER_FollowHeldLink carries her with the link's moving owner and stores that motion and the
 * edge's direction; PLAYER_MoveAlongHeldLink subtracts the motion from hers and measures the rest
 * along that direction, so it relies on values the first has stored. The ledge searches write to
 * the caller's results and leave the hold alone.
 */
#include "player/markup_hang_geometry.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/math/angles.h"
#include "core/memory/ptr32.h"
#include "core/resources/section_bounds.h"
#include "physics/rigid_body.h"
#include "player/blend/interpo_blend.h"
#include "player/markup/markup_search.h"
#include "player/markup/path_geometry.h"
#include "player/markup_reach.h"
#include "player/markup_slots.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_routines.h"
#include "player/player_tuning.h"
#include "player/states/player_state.h"
#include "player/states/player_state_registry.h"
#include "world/instance/model_queries.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup_format.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr float kEighthTurn = 0.7853982f;
constexpr float kHundredDegrees = 1.7453293f;
// A search mask of two bits; the lower is kFrontOnly, whose links must also pass an angle test in
// PLAYER_FindNearLedges.
constexpr uint32_t kNearLedgeKinds = 0x40800000;
constexpr uint32_t kFrontOnly = 0x800000;
constexpr uint32_t kKindWall = 0x2000;
// The reach-record slots of her tuning, one per kind.
constexpr uint32_t kReachSlotFirst = 1464;
// The last slot's byte offset, itself included: steps of four bytes from 1464 give ten slots.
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

// Positive when b lies counterclockwise of a: (1, 0) and (0, 1) give 1.
float Cross2(const Vector& a, const Vector& b) {
    return a.x * b.y - a.y * b.x;
}

// A vector without length comes back as zero instead of being divided by zero, so tests on its
// products see 0.
Vector Unit(const Vector& v) {
    Vector u(v.x, v.y, v.z, 0.0f);
    const float length = sqrtf(u.x * u.x + u.y * u.y + u.z * u.z);
    if (length > 0.0f) u = Vector(u.x / length, u.y / length, u.z / length, 0.0f);
    return u;
}

// Whether the previous link may not be taken again yet: she let go of it in
// the drop or the climb that leaves it.
bool LeftJustNow(const MarkupLink* link) {
    // The bar lasts until the previous link or state is overwritten; PLAYER_ClearPreviousTarget
    // lifts it.
    return gPlayer && link == gPlayer->prevMarkupLink &&
           (gPlayer->prevMarkupState == 54 || gPlayer->prevMarkupState == 55);
}

struct NearPoint {
    Vector point;
    float parameter;
    float heading;
};

// The link must have a record, which is read here without a test; callers check the record, its
// points and the edge count first.
NearPoint NearestOn(const MarkupLink* link, const Vector& from) {
    NearPoint p{};
    PLAYER_FindClosestPathPoint(&p.point, link->record->polyline.Get(), from, &p.parameter, &p.heading,
                                MARKUP_GetLinkMatrix(link));
    return p;
}

// A found ledge without its direction, which the search gives only to the
// ledges it keeps (SetDirection).
void Note(NearLedgeResult* out, MarkupLink* link, const Vector& point, float parameter) {
    out->link = link;
    out->position = parameter;
    out->point = point;
    out->flags = link->flags & kMarkupKindLedge;
}

// Reads the link and position that Note stored, so it must come after it. The minus quarter turn
// makes edgeDirection point across the edge, not along it.
void SetDirection(NearLedgeResult* out) {
    PLAYER_GetPathSegmentDirection(&out->edgeDirection, static_cast<const MarkupLink*>(out->link),
                                   MATH_TruncateToInt32(out->position), -kQuarterTurn);
}

void Fill(NearLedgeResult* out, MarkupLink* link, const Vector& point, float parameter) {
    Note(out, link, point, parameter);
    SetDirection(out);
}

// Horizontal distance; no overflow to guard against at world sizes.
float Flat(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return sqrtf(dx * dx + dy * dy);
}

// Rounding room for the box tests: a box is passed over only when it
// clearly misses.
constexpr float kBoxSlack = 0.01f;

// Whether the box of the link's points (world space) may hold a point in
// her band no farther than reach from her horizontally.
bool MayHoldNearLedge(const MarkupLink* link, const Vector& at, float reach) {
    // A cheap test that may let a ledge through but should not lose one: the caller still measures
    // the real distance and height of whatever passes.
    const MarkupPolyline* line = link->record->polyline.Get();
    const int32_t last = link->edgeCount;
    // A line without points has no box to hold near.
    if (!line || last < 0 || line->count == 0) return false;
    const Vector* points = MARKUP_PolylinePoints(line);
    const Matrix* m = MARKUP_GetLinkMatrix(link);
    Vector low = points[0], high = points[0];
    // The bound includes last, since n edges join n + 1 points.
    for (int32_t i = 0; i <= last && i < int32_t(line->count); ++i) {
        Vector p = points[i];
        if (m) m->MulPoint(&p, points[i]);
        if (i == 0) {
            low = high = p;
            continue;
        }
        // Plain comparisons: the library's fminf and fmaxf are calls here.
        low = Vector(p.x < low.x ? p.x : low.x, p.y < low.y ? p.y : low.y, p.z < low.z ? p.z : low.z);
        high = Vector(p.x > high.x ? p.x : high.x, p.y > high.y ? p.y : high.y, p.z > high.z ? p.z : high.z);
    }
    const float bandLow = float(g_playerTuningBlock.Get(kTuningLedgeBandLow));
    const float bandHigh = float(g_playerTuningBlock.Get(kTuningLedgeBandHigh));
    // Heights whose gap lies in the band: below her from z - high to
    // z - low, above her from z + low to z + high.
    if (high.z < at.z - bandHigh - kBoxSlack || low.z > at.z + bandHigh + kBoxSlack) return false;
    // The band has a hole around her own height. With a band of 20 to 50 and her at 100, ledges
    // count from 50 to 80 and from 120 to 150; a box wholly between 80 and 120 is passed over
    // here, slack aside.
    if (low.z > at.z - bandLow + kBoxSlack && high.z < at.z + bandLow - kBoxSlack) return false;
    // The gap to the box on each axis is 0 when she stands within its span, so a box around her
    // passes whatever its size.
    const float dx = low.x > at.x ? low.x - at.x : at.x > high.x ? at.x - high.x : 0.0f;
    const float dy = low.y > at.y ? low.y - at.y : at.y > high.y ? at.y - high.y : 0.0f;
    return dx * dx + dy * dy <= (reach + kBoxSlack) * (reach + kBoxSlack);
}

// The lower bound belongs to the band and the upper does not.
bool InBand(float gap) {
    return gap < float(g_playerTuningBlock.Get(kTuningLedgeBandHigh)) &&
           gap >= float(g_playerTuningBlock.Get(kTuningLedgeBandLow));
}

// The held link: the markup target she holds, when it is still a link.
MarkupLink* HeldLink() {
    // The stored target is validated on every call, so callers must accept null even while
    // markupTarget is set.
    if (!gPlayer || !gPlayer->markupTarget) return nullptr;
    return MARKUP_ValidateLink(g_markupManager, gPlayer->markupTarget);
}

const PlayerState* TopState() {
    const PlayerStateMachine* machine = g_playerStateMachine;
    if (!machine || !machine->owner || !machine->context || !machine->context->top) return nullptr;
    return static_cast<const PlayerState*>(machine->context->top);
}

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

float Length(const Vector& v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The point at fraction t of an edge of a link: its points, or for a link
// without points (a rope) its two ends.
bool EdgeEndsAt(const MarkupLink* link, int32_t edge, Vector* a, Vector* b) {
    return link->record && MARKUP_GetEdgeEnds(link, edge, a, b);
}

// The edge number of a place along a link, within its edges.
int32_t EdgeOf(const MarkupLink* link, float place) {
    // The far end of the last edge still names that edge: place 4.0 on a link of four edges gives
    // 3. A link without edges gives 0.
    int32_t edge = MATH_TruncateToInt32(place);
    if (edge >= link->edgeCount) edge = link->edgeCount - 1;
    return edge < 0 ? 0 : edge;
}

// Her place on the edge: the fraction of her projection onto it (0 at the
// start, 0.999999 at the end), stored with the attach point there.
float ProjectOntoEdge(const Instance* player, int32_t edge, const Vector& a, const Vector& b) {
    // The clamp works on a copy, so her position stays put; the stored place and point change.
    // gPlayer must exist, which callers have settled by getting a link from HeldLink.
    Vector at = player->position;
    const float fraction = PLAYER_ClampSegmentFraction(&at, a, b, a);
    gPlayer->markupTargetParam = float(edge) + fraction;
    gPlayer->markupTargetPoint = Vector(a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction,
                                        a.z + (b.z - a.z) * fraction);
    return fraction;
}

}  // namespace

// Places her root so that her hands meet the held point. handPoint is both input and output: with
// a held link it is replaced by the point at the held place, without one the caller's point is
// used as it stands.
Vector* PLAYER_RootForHandPoint(Vector* out, Vector* handPoint) {
    if (const MarkupLink* link = HeldLink()) {
        const float place = gPlayer->markupTargetParam;
        if (link->record && link->record->polyline.Get() && link->edgeCount > 0) {
            PLAYER_GetPathPointAt(link, place, handPoint);
        } else {
            Vector a, b;
            if (EdgeEndsAt(link, 0, &a, &b)) {
                // The whole part of the place is dropped, as this link offers just its two ends: a
                // place of 0.25 is a quarter of the way from a to b.
                const float t = place - float(MATH_TruncateToInt32(place));
                *handPoint = Vector(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
            }
        }
    }
    Vector offset = gPlayer ? gPlayer->handOffset : Vector();
    const Instance* player = g_gameTracker.playerInstance.Get();
    // handOffset is kept relative to her body; turning it by the root matrix lets it be subtracted
    // from a world point.
    if (player && player->matrices) MATH_TransformDirection(&offset, player->matrices[0], offset);
    *out = Vector(handPoint->x - offset.x, handPoint->y - offset.y, handPoint->z - offset.z, handPoint->w);
    return out;
}

// Answers the first ledge in the holder's list that passes every test, not the nearest;
// PLAYER_FindNearLedges does the ranking. out is written only on success.
bool PLAYER_FindHangLedge(Instance* instance, NearLedgeResult* out) {
    if (!instance || !out) return false;
    int32_t count = 0;
    MarkupLink** links = MARKUP_FindLinksOfHolder(g_markupManager, INSTANCE_RefGet(&gMarkupSearchHolder), 0,
                                                  kMarkupKindLedge, &count);
    const PlayerTuning& t = g_playerTuningBlock;
    const float reach = float(t.Get(kTuningLedgeNearDistance));
    for (int32_t i = 0; i < count; ++i) {
        MarkupLink* link = links[i];
        if (!link->record || !link->record->polyline.Get() || link->edgeCount <= 0) continue;
        if (LeftJustNow(link)) continue;
        const NearPoint near = NearestOn(link, instance->position);
        if (!PLAYER_FacesLink(near.point, instance, link, near.heading, false)) continue;
        if (!InBand(fabsf(near.point.z - instance->position.z))) continue;
        if (!(hypotf(near.point.x - instance->position.x, near.point.y - instance->position.y) < reach)) continue;
        Fill(out, link, near.point, near.parameter);
        return true;
    }
    return false;
}

// Runs in order: carry her with the owner, switch to the corner's link if she has passed the edge,
// refresh the edge's direction and facing, optionally set her heading, then store her place and
// move her.
void PLAYER_FollowHeldLink(bool followOwner, bool recomputeHeading, const PathEvent* corner) {
    MarkupLink* link = HeldLink();
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!link || !player || link->edgeCount <= 0) return;
    int32_t edge = EdgeOf(link, gPlayer->markupTargetParam);
    Vector a, b;
    if (!EdgeEndsAt(link, edge, &a, &b)) return;

    const Vector before = player->position;
    Vector after = before;
    Instance* owner = INSTANCE_RefGet(&link->instance);
    const Matrix* now = MARKUP_GetLinkMatrix(link);
    if (followOwner && owner && now && owner->previousMatrices) {
        // The frame factor is capped at 2, which bounds the motion taken from the body's velocity
        // on a long frame.
        const float frames = fminf(g_gameTracker.timeMult, 2.0f);
        // The owner's own translation serves as the carried motion unless it has a physics body;
        // then the velocity at her point is used, which includes what rotation adds there.
        Vector carried = Sub(owner->position, owner->previousPosition);
        if (owner->physicsBody) {
            const Vector v = PHYS_GetBodyPointVelocity(owner->physicsBody, player->position);
            carried = Vector(v.x * frames, v.y * frames, v.z * frames, 0.0f);
        }
        // The owner's segment moved from its last placement to this one:
        // she, her heading and the point she holds move with it.
        Matrix undo;
        // Undoing the segment's last placement gives a point in the segment's own space; applying
        // the present one brings it back to the world. A segment that rose by 5 lifts the point by
        // 5, and a turn swings it round the segment.
        MATH_InvertRigidMatrix(&undo, owner->previousMatrices[link->segment]);
        auto carry = [&](const Vector& p) {
            Vector local, world;
            undo.MulPoint(&local, p);
            now->MulPoint(&world, local);
            return world;
        };
        // A reference, not a copy: the motion stored last time must be used before carrierMotion
        // is overwritten at the end of this block.
        const Vector& last = gPlayer->carrierMotion;
        after = carry(Vector(before.x - last.x, before.y - last.y, before.z - last.z));
        // Her heading goes through the same two placements as a direction, so a turning owner
        // turns her by the same amount.
        Vector forward, turned, local;
        MATH_DirectionFromHeading(&forward, player->rotation.z);
        undo.MulDirection(&local, forward);
        now->MulDirection(&turned, local);
        player->rotation.z = MATH_WrapAngle2Pi(MATH_HeadingOfVector(turned));
        gPlayer->markupTargetPoint = carry(gPlayer->markupTargetPoint);
        gPlayer->carrierMotion = carried;
    }

    // The held place is her projection on the edge; a corner ahead takes
    // her onto the next link once she passes the edge's end.
    Vector probe = after;
    // Deliberately not clamped: below 0 or from 1 up tells that she has left the edge, which the
    // clamped place stored later could not show.
    const float raw = Length(Sub(b, a)) > 0.0f
                          ? ((probe.x - a.x) * (b.x - a.x) + (probe.y - a.y) * (b.y - a.y) + (probe.z - a.z) * (b.z - a.z)) /
                                ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z))
                          : 0.0f;
    if (corner && corner->link && corner->link != link && (raw < 0.0f || raw >= 1.0f)) {
        MarkupLink* next = MARKUP_ValidateLink(g_markupManager, corner->link);
        Vector c, d;
        // The new ends go into c and d first, so a corner link that yields no edge leaves the
        // present link, a and b untouched.
        if (next && next->edgeCount > 0 && EdgeEndsAt(next, EdgeOf(next, corner->parameter), &c, &d)) {
            link = next;
            gPlayer->markupTarget = next;
            edge = EdgeOf(next, corner->parameter);
            a = c;
            b = d;
        }
    }
    Vector direction = Sub(b, a);
    if (Length(direction) > 0.0f) direction = Unit(direction);
    gPlayer->markupTargetNormal = direction;  // the edge's direction
    Vector facing;
    // The path kind alone makes a pole; together with a bar or PoleB bit the link's own normal
    // decides the facing.
    const bool pole = (link->flags & kMarkupKindPath) && !(link->flags & (kMarkupKindBar | kMarkupKindPoleB));
    if (link->flags & (kMarkupKindBar | kMarkupKindPoleB)) {
        MARKUP_GetLinkNormal(link, &facing);
    } else if (pole) {
        // A pole's facing is its horizontal normal, whatever way she hangs.
        facing = Vector(direction.y, -direction.x, 0.0f, 0.0f);
        if (!facing.IsNearZero()) facing.Normalize();
    } else {
        MATH_RotateXY(&facing, Vector(0.0f, 1.0f, 0.0f, 0.0f), player->rotation.z);
    }
    gPlayer->markupTargetDirection = facing;
    // On a pole the target angle is measured from the pole's axis (the hang
    // classifies her heading against it); elsewhere from facing the link.
    // Measured from a facing that follows her own heading, the angle would
    // be added again every frame and spin her round.
    // A ledge or hang link attached along its path keeps her angle from the
    // edge too, and its facing follows her heading as well.
    const bool fromEdge = pole || (!(link->flags & (kMarkupKindBar | kMarkupKindPoleB)) &&
                                   (link->flags & (kMarkupKindLedge | kMarkupKindHangA)));
    if (recomputeHeading) {
        const float from = fromEdge ? MATH_HeadingOfVector(Vector(direction.x, direction.y, 0.0f, 0.0f))
                                    : MATH_HeadingOfVector(Vector(-facing.x, -facing.y, 0.0f, 0.0f));
        // The kept angle is added to a fresh base, not to her present heading, so repeating the
        // call with the same base gives the same heading.
        player->rotation.z = MATH_WrapAngle2Pi(from + gPlayer->markupTargetAngle);
    }
    // ProjectOntoEdge reads her position, so the carried one is lent to it and then taken back.
    // The real move follows below, together with her segments.
    const Vector saved = player->position;
    player->position = after;
    ProjectOntoEdge(player, edge, a, b);
    player->position = saved;

    const Vector moved = Sub(after, before);
    if (moved.x != 0.0f || moved.y != 0.0f || moved.z != 0.0f) {
        player->position = after;
        // The segments shift by the same amount as the position, so pose and position do not drift
        // apart.
        INSTANCE_TranslateSegments(player, moved);
    }
}

// Mode 2 takes over the pending event's link or place and projects her onto the edge; mode 0
// advances the place by her own motion this frame; other modes change nothing.
void PLAYER_MoveAlongHeldLink(int32_t mode, const PathEvent* pending) {
    MarkupLink* link = HeldLink();
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!link || !player || link->edgeCount <= 0) return;
    if (mode == 2) {
        if (pending && pending->link &&
            (pending->link != link || pending->parameter != gPlayer->markupTargetParam)) {
            if (MarkupLink* next = MARKUP_ValidateLink(g_markupManager, pending->link)) {
                link = next;
                gPlayer->markupTarget = next;
                // The parameter is adopted first, because it picks the edge that the projection
                // below then refines.
                gPlayer->markupTargetParam = pending->parameter;
            }
        }
        const int32_t edge = EdgeOf(link, gPlayer->markupTargetParam);
        Vector a, b;
        if (link->edgeCount > 0 && EdgeEndsAt(link, edge, &a, &b)) ProjectOntoEdge(player, edge, a, b);
        return;
    }
    if (mode != 0) return;

    const float place = gPlayer->markupTargetParam;
    const int32_t startEdge = EdgeOf(link, place);
    int32_t edge = startEdge;
    float fraction = place - float(MATH_TruncateToInt32(place));
    Vector a, b;
    if (!EdgeEndsAt(link, edge, &a, &b)) return;
    const Vector& carried = gPlayer->carrierMotion;
    const Vector& along = gPlayer->markupTargetNormal;
    // Her own motion: the frame's displacement without the part the carrier gave her. Otherwise
    // riding a moving owner would slide her along the edge.
    const Vector motion(player->position.x - player->previousPosition.x - carried.x,
                        player->position.y - player->previousPosition.y - carried.y,
                        player->position.z - player->previousPosition.z - carried.z, 0.0f);
    const float measure = motion.x * along.x + motion.y * along.y + motion.z * along.z;
    const PlayerState* top = TopState();
    const int32_t word = top ? top->directionWord : 0;
    // The state's direction word outranks the measured motion. A motion against it cannot leave
    // the edge: it ends in the clamp of the last branch.
    const int32_t way = word == 1 ? 1 : word == 2 ? -1 : (measure < 0.0f ? -1 : 1);
    float length = Length(Sub(b, a));
    // Motion in units becomes a fraction of this edge: from 0.9 on a 100-unit edge, 20 units lead
    // to 1.1.
    const float moved = length > 0.0f ? fraction + measure / length : fraction;

    if (way > 0 && moved >= 1.0f) {
        const float left = (moved - 1.0f) * length;
        // A pending event on another link goes before the link's own next edge. Its parameter sets
        // the new place, and the distance left over is not carried across.
        MarkupLink* next = pending && pending->link && pending->link != link
                               ? MARKUP_ValidateLink(g_markupManager, pending->link)
                               : nullptr;
        if (next && next->edgeCount > 0) {
            link = next;
            gPlayer->markupTarget = next;
            edge = EdgeOf(next, pending->parameter);
            fraction = pending->parameter - float(MATH_TruncateToInt32(pending->parameter));
            if (!EdgeEndsAt(link, edge, &a, &b)) return;
        } else if (const int32_t nextEdge = MARKUP_NextEdge(link, edge, 1); nextEdge < 0) {
            // The end of an open link holds her just short of 1, so the place still truncates to
            // this edge.
            fraction = 0.999999f;
        } else {
            edge = nextEdge;
            if (!EdgeEndsAt(link, edge, &a, &b)) return;
            length = Length(Sub(b, a));
            // The excess moves on in units, since edges differ in length: the 10 units left from
            // 1.1 on 100 give 0.2 on a 50-unit edge. One call enters at most one new edge, so a
            // larger excess stops at its end.
            fraction = length > 0.0f ? fminf(left / length, 0.999999f) : 0.0f;
        }
    } else if (way < 0 && moved < 0.0f) {
        const float left = -moved * length;
        MarkupLink* next = pending && pending->link && pending->link != link
                               ? MARKUP_ValidateLink(g_markupManager, pending->link)
                               : nullptr;
        if (next && next->edgeCount > 0) {
            link = next;
            gPlayer->markupTarget = next;
            edge = EdgeOf(next, pending->parameter);
            fraction = pending->parameter - float(MATH_TruncateToInt32(pending->parameter));
            if (!EdgeEndsAt(link, edge, &a, &b)) return;
        } else if (const int32_t nextEdge = MARKUP_NextEdge(link, edge, -1); nextEdge < 0) {
            fraction = 0.0f;
        } else {
            edge = nextEdge;
            if (!EdgeEndsAt(link, edge, &a, &b)) return;
            length = Length(Sub(b, a));
            // Mirrored, as the previous edge is entered at its end: 10 units left on a 50-unit
            // edge give 1 − 0.2 = 0.8.
            fraction = length > 0.0f ? fmaxf(1.0f - left / length, 0.0f) : 0.0f;
        }
    } else {
        fraction = fminf(fmaxf(moved, 0.0f), 0.999999f);
    }

    const Vector attach(a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction, a.z + (b.z - a.z) * fraction);
    const float newPlace = float(edge) + fraction;
    // A step this small changes nothing she would see.
    if (Length(Sub(attach, gPlayer->markupTargetPoint)) > 0.1f || fabsf(newPlace - place) > 0.01f) {
        // Either test is enough, which suits long and short edges: on 100 units a step of 0.1
        // already counts, on 5 units a hundredth of the edge, 0.05, does.
        gPlayer->markupTargetPoint = attach;
        gPlayer->markupTargetParam = newPlace;
    }
    // While shimmying, the direction is renewed with the edge, so the next motion is measured
    // along the new edge. An edge without length keeps the old direction.
    if (edge != startEdge && top && PLAYER_TopStateIndex() == g_playerStateHangShimmyId) {
        Vector direction = Sub(b, a);
        if (Length(direction) > 0.0f) gPlayer->markupTargetNormal = Unit(direction);
    }
}

float PLAYER_GetWantedHeading() {
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!player) return 0.0f;
    const float heading = player->rotation.z;
    const bool deflected = gPlayer && gPlayer->stickMagnitude > 0.0f && g_playerStateMachine;
    // With the stick at rest this is her own heading, so modes that follow the stick leave her as
    // she is.
    const float stick = deflected ? PLAYER_GetStickWorldHeading(&g_playerStateMachine->stick) : heading;
    float wanted;
    switch (gPlayerMotionMode) {
    case 4:
    case 9:
    case 12:
        wanted = heading + kMathPi;
        break;
    case 7:
    case 14:
        wanted = heading + kQuarterTurn;
        break;
    case 8:
    case 15:
        wanted = heading - kQuarterTurn;
        break;
    case 16:
        // With the stick at rest this mode turns her right round, unlike mode 24, which keeps her
        // heading.
        wanted = deflected ? stick : heading + kMathPi;
        break;
    case 21:
    case 22:
        wanted = gPlayer ? gPlayer->heading : heading;
        break;
    case 24:
        wanted = stick;
        break;
    default:
        wanted = gPlayer && gPlayer->blend && gPlayer->blend->active ? gPlayer->blend->heading : heading;
        break;
    }
    // The sums above can leave the range: heading 6.0 plus half a turn is 9.14, which wraps to
    // about 2.86.
    return MATH_WrapAngle2Pi(wanted);
}

bool PLAYER_IsHangingWithTarget() {
    const PlayerState* top = TopState();
    return HeldLink() && top && (top->kindWord == 1 || top->kindWord == 2);
}

void PLAYER_CheckReachRecords(const SectionBounds& bounds, const uint8_t* tuning) {
    for (uint32_t offset = kReachSlotFirst; offset <= kReachSlotLast; offset += 4) {
        Ptr32<PlayerMarkupReach> slot;
        // Copied bytewise, as the tuning is a raw byte block whose slots hold 32-bit pointers.
        memcpy(&slot, tuning + offset, sizeof slot);
        bounds.Record(slot.Get(), "player tuning's markup reach record", true);
    }
}

const PlayerMarkupReach* PLAYER_GetReachRecord(const MarkupLink* link) {
    if (!link) return nullptr;
    // Passing through uint32_t clears the upper half, so a 32-bit address is widened without sign
    // extension.
    return reinterpret_cast<const PlayerMarkupReach*>(uintptr_t(uint32_t(MARKUP_GetPlayerReach(link->flags))));
}

bool PLAYER_FacesLink(const Vector& point, const Instance* instance, const MarkupLink* link, float edgeHeading,
                      bool fromPlayer) {
    Vector direction = fromPlayer ? Vector(instance->position.x - point.x, instance->position.y - point.y,
                                           instance->position.z - point.z, 0.0f)
                                  : Vector(point.x - instance->position.x, point.y - instance->position.y,
                                           point.z - instance->position.z, 0.0f);
    // An edge heading comes in as the segment's heading less a quarter turn. Looking from her to
    // the link turns it by half a turn, and the kind tests below build on that.
    if (!fromPlayer) edgeHeading += kMathPi;
    direction = Unit(direction);
    const Vector y = YAxis(instance);
    // Her y axis must not point away from the chosen vector; one exactly sideways, or of no
    // length, still passes.
    if (direction.x * y.x + direction.y * y.y + direction.z * y.z < 0.0f) return false;
    const uint32_t flags = link->flags;
    const float heading = instance->rotation.z;
    // The kinds are tried in order and the first match decides, so a link with both a HangA and a
    // ledge bit gets the narrower 45-degree test.
    if (flags & (kKindWall | kMarkupKindBar | kMarkupKindPoleB)) {
        Vector normal;
        MARKUP_GetLinkNormal(link, &normal);
        return normal.x * y.x + normal.y * y.y + normal.z * y.z <= 0.0f;
    }
    if (flags & (kMarkupKindHangB | kMarkupKindRope | kMarkupKindPath | kMarkupKindPoleA)) return true;
    if (flags & kMarkupKindHangA) return fabsf(MATH_AngleDifference(heading, edgeHeading + kQuarterTurn)) <= kEighthTurn;
    // Without fromPlayer the two half turns add up to a full one, so her heading is compared with
    // the edge heading as it was passed in, within 100 degrees either way.
    if (flags & kMarkupKindLedge) return fabsf(MATH_AngleDifference(heading, edgeHeading + kMathPi)) <= kHundredDegrees;
    return false;
}

// Keeps the two nearest ledge places while going through the holder's links and answers how many
// it found, 0 to 2. With fewer than two, second is not meaningful; with none, neither result is.
int32_t PLAYER_FindNearLedges(Instance* instance, NearLedgeResult* best, NearLedgeResult* second) {
    if (!instance || !best || !second) return 0;
    int32_t count = 0;
    MarkupLink** links = MARKUP_FindLinksOfHolder(g_markupManager, INSTANCE_RefGet(&gMarkupSearchHolder), 0,
                                                  kNearLedgeKinds, &count);
    const Vector& at = instance->position;
    const Vector y = YAxis(instance);
    const float frontAngle = g_playerTuningBlock.Get(kTuningFrontOnlyAngle) * kMathRadiansPerDegree;
    const bool inWater = gPlayer && gPlayer->waterVolume;
    const float waterLine = gPlayer ? gPlayer->waterSurfaceHeight + g_playerTuningBlock.Get(kTuningLedgeWaterMargin)
                                    : 0.0f;
    float bestDistance = float(g_playerTuningBlock.Get(kTuningLedgeNearDistance));
    // Both limits start at the tuning's reach, so a ledge must be nearer than that to be kept.
    // secondDistance stays at or above bestDistance, which lets it serve as the limit for the box
    // test.
    float secondDistance = bestDistance;
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        MarkupLink* link = links[i];
        if (!link->record || !link->record->polyline.Get() || link->edgeCount <= 0) continue;
        if (LeftJustNow(link)) continue;
        // Every point of the ledge lies in the box of its points: a box
        // outside her band, or farther than the second ledge so far, holds
        // no ledge she would take, and its nearest points are not sought.
        if (!MayHoldNearLedge(link, at, secondDistance)) continue;
        Vector firstPoint, secondPoint;
        float parameter = 0.0f, parameter2 = 0.0f;
        // No headings: the edge direction is taken only for a ledge kept.
        PLAYER_FindTwoClosestPathPoints(&firstPoint, link->record->polyline.Get(), at, &parameter, nullptr,
                                        &parameter2, nullptr, &secondPoint, MARKUP_GetLinkMatrix(link));
        if (link->flags & kFrontOnly) {
            Vector across;
            PLAYER_GetPathSegmentDirection(&across, link, MATH_TruncateToInt32(parameter), -kQuarterTurn);
            float angle = MATH_AngleBetweenVectors(across, y);
            // Angles beyond a quarter turn are folded back: 120 degrees counts as 30.
            if (angle > kQuarterTurn) angle -= kQuarterTurn;
            if (angle < frontAngle) continue;
        }
        // In water, a ledge lower than the surface plus the tuning's margin is passed over.
        if (inWater && firstPoint.z < waterLine) continue;
        if (!InBand(fabsf(firstPoint.z - at.z))) continue;
        const float distance = Flat(firstPoint, at);
        if (!(distance < bestDistance) && !(distance < secondDistance)) continue;
        // One record can stand behind two links (a model's markup shared):
        // it is tried once. Asked only of a ledge that would be taken.
        bool tried = false;
        for (int32_t j = 0; j < i && !tried; ++j) tried = links[j]->record == link->record;
        if (tried) continue;
        if (distance < bestDistance) {
            // The old best moves down only if there was one; before the first find, *best still
            // holds whatever the caller left in it.
            if (found) {
                *second = *best;
                secondDistance = bestDistance;
            }
            Note(best, link, firstPoint, parameter);
            bestDistance = distance;
            found = found ? 2 : 1;
            // The same ledge's next nearest segment may stand second (a
            // ledge of one segment has none).
            const float distance2 = Flat(secondPoint, at);
            // Equal parameters mean that both segments met at one corner, so the second would be
            // the same place again. The test against secondDistance also lets this segment
            // displace the best just moved down, if it is nearer.
            if (link->edgeCount > 1 && parameter2 != parameter && distance2 < secondDistance &&
                InBand(fabsf(secondPoint.z - at.z))) {
                Note(second, link, secondPoint, parameter2);
                secondDistance = distance2;
                found = 2;
            }
        } else if (distance < secondDistance) {
            const bool sameSpot = best->link == link && fabsf(best->position - parameter) == 0.0f &&
                                  hypotf(best->point.x - firstPoint.x, best->point.y - firstPoint.y) < 0.1f;
            if (sameSpot) continue;
            Note(second, link, firstPoint, parameter);
            secondDistance = distance;
            found = 2;
        }
    }
    if (found > 0) SetDirection(best);
    if (found > 1) SetDirection(second);
    // The final order goes by facing, not distance: the ledge whose across direction lies closer
    // to her y axis, either way round, comes first. Products of 0.3 and −0.9 swap the two. Both
    // directions must be set before this.
    if (found > 1 && fabsf(Dot2(best->edgeDirection, y)) < fabsf(Dot2(second->edgeDirection, y))) {
        const NearLedgeResult swap = *best;
        *best = *second;
        *second = swap;
    }
    return found;
}

// Meant to be asked repeatedly, as the link itself keeps the progress: holdTimer counts how long
// she has faced it and holdRequired how long she must. Answers 1 once the timer, stick, height and
// distance agree.
int32_t PLAYER_CanGrabLink(MarkupLink* link) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!player || !link || !link->record || !link->record->polyline.Get() || link->edgeCount <= 0) return 0;
    const PlayerMarkupReach* reach = PLAYER_GetReachRecord(link);
    if (!reach || !(reach->flags & kReachGrabByWalking)) return 0;

    const float start = float(reach->holdStart), minimum = float(reach->holdMinimum);
    // A value outside minimum to start, as on a link not yet tried, begins again at start.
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
    // The height gap is taken from the kind's grip height, not from her position alone; kinds
    // without an entry above add 0.
    const float gap = point.z - player->position.z + kindHeight;
    const float distance = hypotf(toLink.x, toLink.y);

    if (distance > reach->releaseDistance) {
        link->holdRequired = start;
        return 0;
    }
    if (link->holdRequired > minimum) {
        const float frames = reach->holdFrames >= 1 ? float(reach->holdFrames) : 1.0f;
        // The wait shrinks evenly while she stays near: from 30 to 10 over 40 frames it drops by
        // 0.5 at a time factor of 1. Going beyond the release distance puts it back to start.
        link->holdRequired -= (start - minimum) * g_gameTracker.timeMult / frames;
        if (link->holdRequired < minimum) link->holdRequired = minimum;
    }

    // The way she must face: against the vector to the link, or against the
    // normal of a bar or a wall link.
    float facing = MATH_HeadingOfVector(Vector(-toLink.x, -toLink.y, 0.0f, 0.0f));
    if (link->flags & (kMarkupKindBar | kMarkupKindPoleB)) {
        Vector normal;
        MARKUP_GetLinkNormal(link, &normal);
        // Above the link's top the normal is reversed, and with it the side she must face from.
        if (player->position.z > MARKUP_GetLinkTopHeight(link)) normal = Vector(-normal.x, -normal.y, -normal.z, 0.0f);
        facing = MATH_HeadingOfVector(normal);
    }
    const float halfAngle = reach->facingAngle * 0.5f * kMathRadiansPerDegree;
    // For a facing angle of 60 degrees and a reach of 50 the apex lies 50 / tan 30° ≈ 86.6 units
    // beyond the link. She must then face the apex instead of the nearest point, which allows more
    // room to the side.
    if (reach->facingAngle > 0.0f && reach->facingAngle < 90.0f) {
        // From a point behind the link the cone's edges meet the reach.
        const float back = reach->maxDistance / tanf(halfAngle);
        Vector behind;
        MATH_DirectionFromHeading(&behind, facing);
        const Vector apex(point.x - behind.x * back, point.y - behind.y * back, 0.0f, 0.0f);
        facing = MATH_HeadingOfVector(Vector(apex.x - player->position.x, apex.y - player->position.y, 0.0f, 0.0f)) +
                 kMathPi;
    }

    const bool pushing = gPlayer && gPlayer->stickMagnitude > 0.0f;
    const float stick = pushing && g_playerStateMachine ? PLAYER_GetStickWorldHeading(&g_playerStateMachine->stick)
                                                        : player->rotation.z;
    const float toward = MATH_HeadingOfVector(toLink);
    // Pushing away from the link restarts the timer without ending the call, so this frame is
    // counted again below. With the stick at rest her own heading stands in for it.
    if (fabsf(MATH_AngleDifference(stick, toward)) >
        g_playerTuningBlock.Get(kTuningStickTowardAngle) * 0.5f * kMathRadiansPerDegree)
        link->holdTimer = 0.0f;
    if (fabsf(MATH_AngleDifference(player->rotation.z, facing + kMathPi)) > halfAngle) {
        link->holdTimer = 0.0f;
        return 0;
    }
    // The timer also runs without a push and outside maxDistance, as those tests come after it. A
    // wait completed on the approach therefore lets her grab as soon as she is in reach and
    // pushing.
    link->holdTimer += g_gameTracker.timeMult;
    if (!pushing) return 0;
    if (link->holdTimer < link->holdRequired) return 0;
    if (gap > reach->maxHeightGap || distance > reach->maxDistance) return 0;
    return 1;
}

// Draws an edge's two ends inward so her hands keep clear of open ends and sharp corners. first
// and second come in as the edge's ends and go out as the limits for the hands.
void PLAYER_ClampHandsToLink(const MarkupLink* link, int32_t edge, Vector* first, Vector* second,
                             const PlayerMarkupReach* record) {
    if (!link || !first || !second || link->edgeCount <= 0) return;
    const bool closed = link->flags & kMarkupClosed;
    const bool ledge = link->flags & kMarkupKindLedge;
    // Taken before either end moves, since the corner tests and both shifts use the original edge
    // direction.
    const Vector u = Unit(Vector(second->x - first->x, second->y - first->y, second->z - first->z, 0.0f));
    auto margin = [record](int32_t which) { return record ? float(record->margins[which]) : 0.0f; };
    auto moveAlong = [&u](Vector* p, float by) {
        p->x += u.x * by;
        p->y += u.y * by;
        p->z += u.z * by;
    };
    // The margin at a corner by the way it turns.
    auto cornerMargin = [&](float cross) {
        // Called only once the cross is known to exceed 0.5 in size, so the second case means
        // below −0.5.
        return cross > kCornerCross ? margin(kReachMarginTurnPositive) : margin(kReachMarginTurnNegative);
    };
    if (edge == 0 && !closed) {
        moveAlong(first, margin(kReachMarginFirstEnd));
    } else if (ledge) {
        Vector before;
        // On a closed path of four edges, edge 0 looks back to point 3 and the last edge looks on
        // to point 1, as the path's end meets its start.
        MARKUP_GetLinkPoint(link, &before, edge == 0 ? link->edgeCount - 1 : edge - 1);
        const float cross = Cross2(Unit(Vector(first->x - before.x, first->y - before.y, 0.0f, 0.0f)), u);
        if (fabsf(cross) > kCornerCross) moveAlong(first, cornerMargin(cross));
    }
    const int32_t last = link->edgeCount - 1;
    // Not an alternative to the first end: the single edge of an open link is shortened on both
    // sides.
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
    // Only the horizontal part of the direction counts, scaled to length 1; a vertical direction
    // becomes zero, and the forward shift then vanishes while the downward one stays.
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
        // The normal is subtracted here, whereas the bar case adds it, so the two kinds shift to
        // opposite sides of their normals.
        const float out2 = t.Get(kTuningHandOutWall);
        *out = Vector(grabPoint.x - normal.x * out2, grabPoint.y - normal.y * out2, grabPoint.z - t.Get(kTuningHandDownWall),
                      grabPoint.w);
        break;
    }
    case kMarkupKindLedge:
        // In hold mode 2 the grab point itself is answered, without the ledge's shift forward and
        // down.
        if (!(gPlayer && gPlayer->holdMode == 2))
            forwardDown(t.Get(kTuningHandForwardLedge), t.Get(kTuningProbeHeightB));
        break;
    default:
        break;
    }
    return out;
}

// Limits a height to the link's span: between 100 and 300, 350 becomes 300 and 40 becomes 100.
// Without a link the value passes unchanged.
float PLAYER_GetGrabMarkupHeight(const MarkupLink* link, float value) {
    if (!link) return value;
    const float top = MARKUP_GetLinkTopHeight(link);
    const float bottom = MARKUP_GetLinkBottomHeight(link);
    return value < bottom ? bottom : value > top ? top : value;
}
