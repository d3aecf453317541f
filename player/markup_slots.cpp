/*
 * Tracks which markup link the player follows, holds, let go of last or is near, and answers
 * questions about it. Attaching fills the path slot in the shared gPlayer data, and releasing
 * moves a link into the matching previous slot, so lookups can fall back from the held target to
 * the path, the previous target and the proximity pick. The proximity half keeps two probe links
 * in the markup manager and rates what the second one overlaps to choose one water volume. Its
 * update must run before PLAYER_UpdateAimTarget, which copies that pick into the search holder.
 */
#include "player/markup_slots.h"

#include <cmath>
#include <initializer_list>

#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/vector.h"
#include "core/resources/section_bounds.h"
#include "core/trace/call_record.h"
#include "objects/families/water.h"
#include "objects/physical_objects.h"
#include "physics/rigid_body.h"
#include "player/blend/interpo_blend.h"
#include "player/markup/markup_search.h"
#include "player/markup/path_geometry.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/states/slope_slide.h"
#include "player/world/ground_probe.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/markup/markup_format.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_ring.h"

namespace {

// The kinds PLAYER_GetMarkupReach looks at.
constexpr uint32_t kReachKinds = 0x4F4C0000;
// An index into stateTimers, not a length of time.
constexpr int32_t kHistoryTimer = 8;
// Scales the time given to PLAYER_TrackPreviousTarget into timer units: 0.5 becomes 15.
constexpr float kFramesPerSecond = 30.0f;

Instance* PlayerInstance() {
    return g_gameTracker.playerInstance.Get();
}

Instance* OwnerOf(const MarkupLink* link) {
    return link ? INSTANCE_RefGet(&link->instance) : nullptr;
}

}  // namespace

// The first bit present in this order wins, so flags of 0x2400000 count as 0x2000000, path before
// bar. The result carries a single bit, which is the form PLAYER_GetMarkupReach needs.
uint32_t PLAYER_GetMarkupKind(const MarkupLink* link) {
    if (!link) return 0;
    for (uint32_t kind : {kMarkupKindPoleA, kMarkupKindPoleB, kMarkupKindPath, kMarkupKindHangA, kMarkupKindBar,
                          kMarkupKindLedge, kMarkupKindRope, kMarkupKindHangB})
        if (link->flags & kind) return kind;
    return 0;
}

float PLAYER_GetMarkupReach(uint32_t kind) {
    // The masked value is compared whole, so the argument must carry one kind bit only. Flags with
    // two of them, such as 0x41000000, match no case and give 0.
    switch (kind & kReachKinds) {
    case kMarkupKindHangB:
    case kMarkupKindHangA:
    case kMarkupKindPath:
        return g_playerTuningBlock.Get(kTuningHangReach);
    case kMarkupKindLedge:
        return float(g_playerTuningBlock.Get(kTuningProbeHeightB));
    default:
        return 0.0f;
    }
}

// Works on the first link the touched instance holds. The guards all come before the first write,
// so a contact without usable markup leaves the old path slot as it was.
uint32_t PLAYER_AttachPathMarkup(const GroundProbeRequest* contact) {
    if (!gPlayer || !contact) return 0;
    // The record comes by message: only an instance of the pool is taken.
    Instance* touched = INSTANCE_Validate(contact->groundInstance);
    if (!touched) return 0;
    int32_t count = 0;
    MarkupLink** links = MARKUP_FindLinksOfHolder(g_markupManager, touched, 0, kMarkupAllKinds, &count);
    if (!links || count <= 0) return 0;
    MarkupLink* link = links[0];
    Instance* owner = OwnerOf(link);
    // The polyline is reached through the record, so a link without one gives the closest-point
    // search nothing to work on.
    if (!owner || !owner->object || !link->record) return 0;
    const MarkupPolyline* points = link->record->polyline.Get();
    Instance* player = PlayerInstance();
    if (!points || !points->count || !player) return 0;

    PlayerData& d = *gPlayer;
    float parameter = 0.0f, heading = 0.0f;
    PLAYER_FindClosestPathPoint(&d.grabPoint, points, player->position, &parameter, &heading,
                                MARKUP_GetLinkMatrix(link));
    // The slot is filled before the height test below. An answer of 0 therefore doesn't mean an
    // empty slot: a ledge that is too high still becomes grabMarkup.
    d.grabMarkup = link;
    d.grabEdgeParam = parameter;
    // The whole part of the parameter is the segment and the rest is the way along it: 2.75 lies
    // on segment 2.
    d.grabSegment = MATH_TruncateToInt32(parameter);
    d.grabKind = PLAYER_GetMarkupKind(link);
    // Links other than ledges are taken at any height. The touched instance is told, but the
    // answer stays 0 because only a ledge is reported to the caller.
    if (!(link->flags & kMarkupKindLedge)) {
        MSG_Post<kMsgTakePath>(touched, link);
        return 0;
    }
    // A ledge higher than her hands reach is only noted, not climbed.
    const float above = d.grabPoint.z - touched->position.z;
    // With a climb height of 200 and a hand height of 150, a ledge 50 above the touched instance
    // passes and one 51 above is refused.
    if (float(g_playerTuningBlock.Get(kTuningLedgeClimbHeight)) < g_playerTuningBlock.Get(kTuningHandHeight) + above)
        return 0;
    MSG_Post<kMsgTakePath>(touched, link);
    return kMarkupKindLedge;
}

// Unlike PLAYER_AttachPathMarkup, this takes its link from a rule search around the player and
// posts the message to her own instance.
int32_t PLAYER_FindLedgeFromWater(PlayerObject* owner) {
    Instance* player = owner ? owner->instance : nullptr;
    if (!gPlayer || !player) return 0;
    MarkupLink* link = PLAYER_FindMarkupByRule(PLAYER_GetMarkupRule(kMarkupRuleSwimming), player);
    if (!link) return 0;
    // A link that is no ledge doesn't reach the slot, so grabMarkup keeps what it held before.
    if (!(link->flags & kMarkupKindLedge)) {
        MSG_Post<kMsgTakePath>(player, link);
        return 0;
    }
    const MarkupPolyline* points = link->record ? link->record->polyline.Get() : nullptr;
    if (!points || !points->count) return 0;
    PlayerData& d = *gPlayer;
    float parameter = 0.0f, heading = 0.0f;
    PLAYER_FindClosestPathPoint(&d.grabPoint, points, player->position, &parameter, &heading,
                                MARKUP_GetLinkMatrix(link));
    // Written ahead of the reach test, so a ledge out of reach is still noted here although the
    // answer is 0.
    d.grabMarkup = link;
    d.grabEdgeParam = parameter;
    d.grabSegment = MATH_TruncateToInt32(parameter);
    d.grabPathHeading = heading;
    d.grabKind = kMarkupKindLedge;
    // Her reference point rides the surface this far below her position.
    const PlayerTuning& t = g_playerTuningBlock;
    const float reference = player->position.z - float(t.Get(kTuningSwimSurfaceOffset));
    // At a height of 100 with a surface offset of 20 the reference is 80, so a reach of 50 admits
    // ledges up to 130.
    if (d.grabPoint.z - reference > float(t.Get(kTuningWaterLedgeReach))) return 0;
    MSG_Post<kMsgTakePath>(player, link);
    return int32_t(kMarkupKindLedge);
}

void PLAYER_ReleasePathMarkup() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // The previous link and kind are overwritten only when there is a path markup to move. A
    // second release in a row therefore keeps them instead of replacing them with nothing, while
    // the current kind is cleared either way.
    if (d.grabMarkup) {
        d.prevGrabMarkup = d.grabMarkup;
        d.prevGrabKind = d.grabKind;
        d.grabMarkup = nullptr;
    }
    d.grabKind = 0;
}

void PLAYER_ReleaseMarkupTarget(int32_t stateIndex) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // Comes before the target test, so an active blend gets its release message even when no
    // target is held.
    if (d.blend && d.blend->active) MSG_Post<kMsgBlendReleases>(PlayerInstance());
    // A second release in a row ends here: there is no target left to copy into the previous slot.
    if (!d.markupTarget) {
        PLAYER_ClearPreviousTarget();
        return;
    }
    d.prevMarkupLink = static_cast<MarkupLink*>(const_cast<void*>(d.markupTarget));
    d.prevMarkupParam = d.markupTargetParam;
    // The edge is the whole part of the parameter: 4.6 gives edge 4.
    d.prevMarkupEdge = MATH_TruncateToInt32(d.markupTargetParam);
    // Without a state machine the -1 stays and is stored as the release state.
    if (stateIndex == -1) stateIndex = g_playerStateMachine ? g_playerStateMachine->GetHistory(1) : -1;
    d.prevMarkupState = stateIndex;
    d.markupTarget = nullptr;
}

MarkupLink* PLAYER_GetCurrentMarkup() {
    if (!gPlayer) return nullptr;
    const PlayerData& d = *gPlayer;
    if (d.markupTarget) return static_cast<MarkupLink*>(const_cast<void*>(d.markupTarget));
    if (d.grabMarkup) return d.grabMarkup;
    if (d.prevMarkupLink) return d.prevMarkupLink;
    return d.proximityMarkup;
}

float PLAYER_GetCurrentMarkupParameter() {
    const MarkupLink* link = PLAYER_GetCurrentMarkup();
    if (!link || !OwnerOf(link)) return -1.0f;
    // gPlayer needs no test of its own here: a link came back, so it exists.
    const PlayerData& d = *gPlayer;
    // One link can sit in several slots at once, for example as target and previous target after
    // being taken again. Testing in the same order as PLAYER_GetCurrentMarkup keeps the parameter
    // paired with the slot that supplied the link.
    if (link == d.markupTarget) return d.markupTargetParam;
    if (link == d.grabMarkup) return d.grabEdgeParam;
    if (link == d.prevMarkupLink) return d.prevMarkupParam;
    // Only the proximity pick gets this far, and it has no parameter stored with it.
    return 0.0f;
}

bool PLAYER_IsBlendIdle() {
    const InterpoBlend* blend = gPlayer ? gPlayer->blend : nullptr;
    if (!blend || !blend->active) return true;
    const AnimSection* section = blend->Section();
    // An active blend still counts as idle when its section is missing or weighs nothing, as it
    // then adds nothing to the pose.
    return !section || section->weight <= 0.0f;
}

bool PLAYER_HasMarkupTargetForHang() {
    if (!gPlayer || !gPlayer->markupTarget) return false;
    // In state 56 a held target is enough whatever the hold mode. In other states modes 1 and 2
    // rule it out.
    if (g_playerStateMachine && g_playerStateMachine->BaseIndex() == 56) return true;
    return gPlayer->holdMode != 1 && gPlayer->holdMode != 2;
}

bool PLAYER_IsOnPathInState1() {
    return gPlayer && gPlayer->grabMarkup && g_playerStateMachine && g_playerStateMachine->BaseIndex() == 1;
}

bool PLAYER_IsOnPathInState2() {
    return gPlayer && gPlayer->grabMarkup && g_playerStateMachine && g_playerStateMachine->BaseIndex() == 2;
}

bool PLAYER_HasOnlyPreviousTarget() {
    return gPlayer && gPlayer->prevMarkupLink && !gPlayer->grabMarkup;
}

// Within the segment only the fraction is worked out and the point isn't moved onto the line. With
// a at x 0 and b at x 10, a point at x 4 gives 0.4 and stays put, while one at x 12 becomes b and
// gives 0.999999.
float PLAYER_ClampSegmentFraction(Vector* point, const Vector& a, const Vector& b, const Vector&) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float lengthSquared = dx * dx + dy * dy + dz * dz;
    float t = 0.0f;
    // A segment of no length keeps t at 0, which avoids a division by zero and leaves the point
    // alone.
    if (lengthSquared > 0.0f)
        t = ((point->x - a.x) * dx + (point->y - a.y) * dy + (point->z - a.z) * dz) / lengthSquared;
    if (t < 0.0f) {
        *point = a;
        return 0.0f;
    }
    if (t >= 1.0f) {
        *point = b;
        return 0.999999f;
    }
    return t;
}

int32_t PLAYER_CountVerticalSteps(const MarkupLink* link) {
    if (!link || link->edgeCount <= 0) return 0;
    // A step of 0 or less would divide by nothing: no rungs.
    const float step = float(g_playerTuningBlock.Get(kTuningClimbStep));
    if (!(step > 0.0f)) return 0;
    // A link 450 high with a step of 100 has 4 rungs: the part step left over is dropped.
    return MATH_TruncateToInt32((MARKUP_GetLinkTopHeight(link) - MARKUP_GetLinkBottomHeight(link)) / step);
}

void PLAYER_TrackPreviousTarget(float time) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // The reference is bound before the slot index flips, so this call works on one entry and the
    // next call on the other, even when this one returns early.
    MarkupLink*& entry = d.targetHistory[d.targetHistorySlot];
    d.targetHistorySlot ^= 1;
    if (!d.prevMarkupLink) {
        entry = nullptr;
        return;
    }
    // A new target that stays is recorded twice, once in each entry, and both times restart the
    // timer and raise the counter. From the third call on the entries match and nothing changes.
    if (entry == d.prevMarkupLink) return;
    entry = d.prevMarkupLink;
    d.stateTimers[kHistoryTimer] = time * kFramesPerSecond;
    ++d.targetHistoryChanges;
}

namespace {

// The two probes live in the markup manager (it keeps room for them); a
// new manager (a new level) makes them afresh.
struct ProximityTrackers {
    const MarkupManager* manager = nullptr;
    const MarkupLink* links = nullptr;
    MarkupLink* probe[2] = {nullptr, nullptr};
    bool overlapped = false;  // the second probe's last answer
};
ProximityTrackers s_proximity;

constexpr uint32_t kProximityFilter = 0x100002;
constexpr int32_t kWaterFamily = 33;
// Second-word bits of an instance no one may use now (markup's own test).
constexpr uint32_t kFlags2Unusable = 0x2 | 0x20000000;

// A water volume's standing near her: inside its box first, then the
// deepest below its surface, then the nearest to its box's centre.
struct ProximityCandidate {
    int32_t priority;
    float score;
    float secondScore;
};

ProximityCandidate RateWater(const MarkupLink* link, Instance* water, const Vector& at) {
    Vector min, max;
    MARKUP_ComputeRecordBounds(link, &min, &max);
    ProximityCandidate c{};
    // 1 inside the box, borders included, else 0.
    c.priority = at.x >= min.x && at.x <= max.x && at.y >= min.y && at.y <= max.y && at.z >= min.z && at.z <= max.z;
    const WaterRecord* record = PHYSOB_WaterRecordOf(water);
    // Positive when she is under the surface: a level of 100 with her at 40 scores 60. Without a
    // water record the top of the box serves as the level.
    c.score = (record ? record->level : max.z) - at.z;
    const float dx = at.x - (min.x + max.x) * 0.5f, dy = at.y - (min.y + max.y) * 0.5f;
    // Negated so that greater is better, as with the other two ratings: 3 and 4 off the centre
    // gives -25. Height plays no part in it.
    c.secondScore = -(dx * dx + dy * dy);
    return c;
}

// A later rating counts only when those before it are equal. A full tie is no win, so the link met
// first is kept.
bool Beats(const ProximityCandidate& a, const ProximityCandidate& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    if (a.score != b.score) return a.score > b.score;
    return a.secondScore > b.secondScore;
}

// An owner that is gone, unusable or hidden no longer holds its water.
bool OwnerActive(const Instance* water) {
    const Instance* owner = water->parent;
    if (!owner) return true;
    // Validated before its flags are read, because the parent pointer may name an instance that no
    // longer exists.
    if (!INSTANCE_Validate(owner)) return false;
    return !(owner->flags2 & kFlags2Unusable) && !(owner->flags & INSTANCE_FLAG_HIDDEN);
}

}  // namespace

void PLAYER_PickProximityTarget() {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // The old result is cleared ahead of the guards, so a missing player, manager or probe ends
    // with no water instead of the last one found.
    INSTANCE_RefSet(&d.proximityInstance, nullptr);
    d.proximityMarkup = nullptr;
    d.proximityScore = 0.0f;
    Instance* player = PlayerInstance();
    MarkupManager* manager = g_markupManager;
    if (!player || !manager || !s_proximity.probe[1]) return;
    int32_t count = 0;
    MarkupLink** links = MARKUP_FindOverlapping(manager, s_proximity.probe[1], &count, 0, kProximityFilter);
    ProximityCandidate best{};
    bool found = false;

    for (int32_t i = 0; links && i < count; ++i) {
        Instance* water = OwnerOf(links[i]);
        if (!water || !PHYSOB_IsFamily(water, kWaterFamily) || !OwnerActive(water)) continue;
        const ProximityCandidate c = RateWater(links[i], water, player->position);
        // The first candidate skips the comparison. Against the zeroed best, a volume whose box
        // she is outside and whose surface is below her would lose and never be picked.
        if (found && !Beats(c, best)) continue;
        found = true;
        best = c;
        INSTANCE_RefSet(&d.proximityInstance, water);
        d.proximityMarkup = links[i];
        d.proximityScore = c.score;
    }
}

void PLAYER_UpdateMarkupProximity() {
    Instance* player = PlayerInstance();
    MarkupManager* manager = g_markupManager;
    if (!gPlayer || !player || !manager) return;
    // A new manager can stand at the same address, so its link array is compared as well. On a
    // difference the old probe pointers are dropped unread, since they belong to the former links.
    if (s_proximity.manager != manager || s_proximity.links != manager->links) s_proximity = ProximityTrackers{};
    s_proximity.manager = manager;
    s_proximity.links = manager->links;
    const PlayerTuning& t = g_playerTuningBlock;
    const Vector half(t.Get(kTuningProximityAcross), t.Get(kTuningProximityAlong), t.Get(kTuningProximityUp));
    const Vector& centre = player->position;
    bool overlaps = false;
    for (int i = 0; i < 2; ++i) {
        // A manager made anew where the last one stood leaves the probes
        // pointing at links it never gave out.
        if (s_proximity.probe[i] && (!s_proximity.probe[i]->firstBox || s_proximity.probe[i]->record))
            s_proximity.probe[i] = nullptr;
        if (!s_proximity.probe[i]) {
            s_proximity.probe[i] = MARKUP_AddProbeLink(manager, centre, half);
            // Without a probe link the update stops, and the earlier pick stays as it was.
            if (!s_proximity.probe[i]) return;
        }
        // Both probes are tested, but each pass overwrites the answer, so the second probe alone
        // decides whether the pick runs.
        overlaps = MARKUP_TestSegment(manager, s_proximity.probe[i], centre, half);
    }
    // While it overlaps anything the pick may change (she moves, the water
    // rises); the frame it stops, the pick is cleared.
    const bool changed = overlaps || s_proximity.overlapped;
    // Stored only after last frame's answer has been used. An overlap that goes yes, no, no runs
    // the pick on the first two frames and not on the third.
    s_proximity.overlapped = overlaps;
    if (changed) PLAYER_PickProximityTarget();
}

Instance* PLAYER_GetProximityWater() {
    if (!gPlayer) return nullptr;
    Instance* water = INSTANCE_RefGet(&gPlayer->proximityInstance);
    return water && PHYSOB_IsFamily(water, kWaterFamily) ? water : nullptr;
}

void PLAYER_UpdateAimTarget() {
    INSTANCE_RefSet(&gMarkupSearchHolder, gPlayer ? INSTANCE_RefGet(&gPlayer->proximityInstance) : nullptr);
}

void PLAYER_CheckProximityBox(const SectionBounds& bounds, const uint8_t* tuning) {
    // Wraps the caller's block, so the values tested are those passed in and not the ones in
    // g_playerTuningBlock.
    const PlayerTuning t{tuning};
    for (const TuningField<float>& field : {kTuningProximityAcross, kTuningProximityAlong, kTuningProximityUp}) {
        const float v = t.Get(field);
        // Zero passes. The finite test can't be left out, because a NaN compares false with v < 0.
        if (!std::isfinite(v) || v < 0.0f)
            bounds.Fail("player tuning's markup proximity box", "holds a half extent that is negative or not finite");
    }
}

void PLAYER_ApplyWeightToMarkupTarget(float factor) {
    if (!gPlayer || !gPlayer->markupTarget) return;
    const MarkupLink* link = static_cast<const MarkupLink*>(gPlayer->markupTarget);
    Instance* owner = OwnerOf(link);
    if (!owner || !MARKUP_GetLinkData(link->record)) return;
    // 11 remains for a rope or a link with no kind bit. Ledge is tested first here but after
    // poles, path, hang A and bar in PLAYER_GetMarkupKind, so the two can sort a link with several
    // bits differently.
    uint32_t kind = 11;
    const uint32_t flags = link->flags;
    if (flags & kMarkupKindLedge)
        kind = 3;
    else if (flags & (kMarkupKindPoleA | kMarkupKindPoleB))
        kind = 1;
    else if (flags & kMarkupKindPath)
        kind = 2;
    else if (flags & (kMarkupKindHangA | kMarkupKindBar | kMarkupKindHangB))
        kind = 1;
    // A factor of 1 with a tuned weight of 50 presses with 150, at her grab point.
    CHAR_PressGround(kind, PlayerInstance(), owner, factor * g_playerTuningBlock.Get(kTuningGroundPressWeight) * 3.0f,
                     gPlayer->grabPoint);
}

void PLAYER_GetReferencedVelocity(Vector* out, const InstanceRef* reference) {
    Instance* instance = reference ? INSTANCE_RefGet(reference) : nullptr;
    if (!out || !instance || (instance->flags & INSTANCE_FLAG_DEAD)) return;
    if (instance->physicsBody) {
        *out = PHYS_GetBodyLinearVel(instance->physicsBody);
        return;
    }
    // Without both sets of matrices there is no movement to measure, and out keeps its value.
    if (!instance->matrices || !instance->previousMatrices) return;
    const float dt = g_gameTracker.timeMult;
    // Row 3 of the root matrix is its translation. A move of 6 along x in a frame time of 2 gives
    // a velocity of 3.
    const Vector now = instance->matrices[0].Row(3), before = instance->previousMatrices[0].Row(3);
    *out = dt > 0.0f ? Vector((now.x - before.x) / dt, (now.y - before.y) / dt, (now.z - before.z) / dt, 0.0f)
                     : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

bool PLAYER_AskModelPoint(Vector* out, Instance* instance, uint32_t id) {
    if (!instance) return false;
    // The request travels as a 32-bit word, so it is cut from the message
    // ring; the answerer writes the point into it and answers non-zero.
    auto* request = static_cast<ModelPointRequest*>(MSG_Alloc(sizeof(ModelPointRequest)));
    *request = ModelPointRequest{{0.0f, 0.0f, 0.0f, 0.0f}, id};
    if (!MSG_Query<kQueryModelPoint>(instance, request)) return false;
    *out = Vector(request->point[0], request->point[1], request->point[2]);
    return true;
}

const Vector* PLAYER_GetObjectTargetPoint(Vector* out, Instance* instance, int32_t mode) {
    if (!instance) {
        *out = Vector(0.0f, 0.0f, 0.0f);
        return out;
    }
    // A negative mode skips the question, so it is not turned into a huge unsigned id.
    if (mode >= 0 && PLAYER_AskModelPoint(out, instance, uint32_t(mode))) return out;
    *out = instance->position;
    if (const Vector* offset = MSG_Query<kQueryAimOffset>(instance)) {
        // The offset is added as answered, without turning it by the instance's rotation.
        out->x += offset->x;
        out->y += offset->y;
        out->z += offset->z;
    }
    out->w = 0.0f;
    return out;
}

int32_t PLAYER_GetGroundMarkupKind(PlayerObject*) {
    return 0;
}
