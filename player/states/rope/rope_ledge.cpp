/*
 * Lets a swinging player grab a nearby ledge or bar. PLAYER_RopeCatchLedge is called from the
 * frame steps of the grapple states; it asks the finder for the edge closest to a point ahead of
 * and above her, copies the result into the player data, then switches to the hang or the bar
 * state. A grabMarkup that is already set ends the call early, so an edge in hand is not searched
 * for again.
 */
#include <cfloat>
#include <cmath>

#include "core/math/angles.h"
#include "core/util/growable_array.h"
#include "physics/sweep_and_prune.h"
#include "player/blend/interpo_blend.h"
#include "player/ledge_sweep.h"
#include "player/markup_slots.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/rope/rope_routines.h"
#include "player/states/rope/rope_states.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"

namespace {

constexpr uint32_t kKindLedge = 0x40000000;
constexpr uint32_t kKindBar = 0x400000;
constexpr uint32_t kEdgeKinds = kKindLedge | kKindBar;
constexpr uint32_t kLinkDisabled = 0x80000000u;
constexpr int32_t kStateHang = 54, kStateBar = 56;

struct EdgeNear {
    MarkupLink* link = nullptr;
    Vector point{};
    float param = 0.0f;
    uint32_t kind = 0;
};

// The point of segment ab nearest p, as the fraction along it.
float NearestAlong(const Vector& p, const Vector& a, const Vector& b) {
    const Vector ab(b.x - a.x, b.y - a.y, b.z - a.z);
    // This is the squared length, so dividing the dot product by it gives the fraction with no
    // square root. For a = (0,0,0), b = (4,0,0) and p = (1,2,0) that is 4 / 16 = 0.25. An edge of
    // zero length returns 0 instead of dividing by zero.
    const float length = RopeDot(ab, ab);
    if (!(length > 0.0f)) return 0.0f;
    const float u = RopeDot(Vector(p.x - a.x, p.y - a.y, p.z - a.z), ab) / length;
    return u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
}

// The nearest ledge or bar edge to her hands as she swings.
bool PLAYER_FindGrabEdgeNear(Instance* player, const PlayerData& d, EdgeNear* out) {
    const PlayerTuning t = RopeTuning();
    if (!g_markupManager || !g_markupManager->broadPhase) return false;
    if (d.fallStartHeight - player->position.z >= t.Get(kTuningFallHeightStart)) return false;
    Vector facing;
    MATH_DirectionFromHeading(&facing, player->rotation.z);
    const Vector root = player->position;
    const float forward = t.Get(kTuningLateReachAhead);
    const Vector hand(root.x + facing.x * forward, root.y + facing.y * forward, root.z + t.Get(kTuningLateReachUp));
    Array8<CandidatePair> candidates;
    float reach = 1.0f;
    uint32_t unused = 0;
    g_markupManager->broadPhase->CastRay(&reach, &unused, root,
                                         Vector(hand.x - root.x, hand.y - root.y, hand.z - root.z), 3,
                                         LEDGE_CollectCandidate, &candidates);
    float best = FLT_MAX;
    for (const CandidatePair& candidate : candidates) {
        MarkupLink* link = candidate.link.Get();
        if (!link) continue;
        const uint32_t kind = PLAYER_GetMarkupKind(link);
        if (!(kind & kEdgeKinds)) continue;
        Vector a, b;
        if (!MARKUP_GetEdgeEnds(link, candidate.edge, &a, &b)) continue;
        const float u = NearestAlong(hand, a, b);
        const Vector p(a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z));
        const Vector gap(p.x - hand.x, p.y - hand.y, p.z - hand.z);
        const float distance = sqrtf(RopeDot(gap, gap));
        // The closest edge decides alone: it overwrites out even when the check below then clears
        // the link, so a nearer unusable edge hides a farther usable one.
        if (distance >= best) continue;
        best = distance;
        out->link = link;
        out->point = p;
        // The whole part is the edge index and the fraction the place along it: edge 3 at u = 0.25
        // gives 3.25.
        out->param = float(candidate.edge) + u;
        out->kind = kind & kEdgeKinds;
        // A ledge counts only from its open side: its direction turned a
        // quarter about the vertical points the way she faces.
        const Vector edge(b.x - a.x, b.y - a.y, 0.0f);
        // An edge running along +x turns to +y, so facing +y passes and facing -y fails. Bars skip
        // the test and can be caught from either side.
        const bool faces = (kind & kKindBar) || (-edge.y * facing.x + edge.x * facing.y) > 0.0f;
        if ((link->flags & kLinkDisabled) || !faces) out->link = nullptr;
    }
    return out->link && best <= t.Get(kTuningGrappleLedgeReach);
}

}  // namespace

void PLAYER_RopeCatchLedge(PlayerStateRopeGrab* state) {
    PlayerData& d = state->owner->data;
    Instance* player = state->owner->instance;
    if (!player || RopeTuning().Get(kTuningRopeNoLedges) != 0 || d.grabMarkup) return;
    EdgeNear edge;
    if (!PLAYER_FindGrabEdgeNear(player, d, &edge)) return;
    d.grabMarkup = edge.link;
    d.grabPoint = edge.point;
    d.grabEdgeParam = edge.param;
    d.grabClass = 0;
    // With both kind bits set the ledge wins, since it is tested first.
    if (edge.kind & kKindLedge) {
        d.grabKind = kKindLedge;
        PLAYER_SetState(g_playerStateMachine, kStateHang, PLAYER_MakeMarkupArgument(1, nullptr));
        gPlayerDeferredState = -1;
    } else {
        d.grabKind = kKindBar;
        RopeSetLocal(kStateBar);
    }
}
