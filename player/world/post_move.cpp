/*
 * Settles the heroine in the world after her move: ground, collision proxy, walls, water, falls
 * below the level, head look and a trail of past positions. The probes share gPlayer, and
 * gPlayerMoveFlags decides which of them run in a frame. PLAYER_CorrectGround has to come before
 * the proxy move and the fall check, since both ask StoodThisFrame, which reads the standing bit
 * it writes. The proxy move in turn changes the position that the later steps read.
 * PLAYER_RecordTrail fills a ring of positions and PLAYER_SampleTrail picks a delayed one out of
 * it.
 */
#include "player/world/post_move.h"

#include <cmath>
#include <cstring>

#include "core/math/angles.h"
#include "fx/water_effects.h"
#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "physics/line_probes.h"
#include "physics/vector_ops.h"
#include "physics/world_queries.h"
#include "player/blend/blend_graph.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/look/look_at.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_machine.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/world/ground_probe.h"
#include "player/world/wall_probe.h"
#include "player/world/water_level.h"
#include "player/world/world_report.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

uint32_t g_playerWaterResult = PLAYERWATER_OUT;

namespace {

constexpr float kProxyThreshold = 0.1f;
// Compared with a correction that is purely vertical: a lift of 120 in top state 48 is reported as
// plain ground, a lift of 80 is not.
constexpr float kProxyLiftPlain = 100.0f;
// For a unit normal this is a tilt of about 37 degrees from the vertical; the comparison is
// strict, so exactly 0.8 does not count as standing.
constexpr float kContactUpright = 0.8f;
constexpr float kStillMove = 1.0f;
constexpr float kTicksPerSecond = 30.0f;
// Compared with floorDepth minus bodyDepth while she swims downwards: -500 and -400 differ by
// -100, which is above -150, so her gravity is set to 0; a difference of -200 leaves it alone.
constexpr float kSwimFloorMargin = -150.0f;
constexpr uint32_t kSmoothingOff = 0x2;
constexpr uint32_t kOptionNoLookTarget = 0x800;
constexpr uint32_t kBlendLooksAround = 0x40000;
constexpr int32_t kLookModeType = 10;
constexpr int32_t kJumpTakeOff = 37;
constexpr int32_t kFallState = 2;
constexpr int32_t kDeathState = 16;
constexpr int32_t kMotionSwimming = 5;
constexpr int32_t kLimbEventIn = 81, kLimbEventOut = 82;
constexpr float kLimbReachBelow = 32.0f;

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

// Sets her probe byte for the duration of one probe of hers.
struct PlayerProbeScope {
    // The destructor clears the byte on every way out of the block. It writes 0 and not the
    // earlier value, so scopes must not be nested: the inner one would end the outer one's setting
    // early.
    PlayerProbeScope() { g_gameTracker.playerProbeByte = 1; }
    ~PlayerProbeScope() { g_gameTracker.playerProbeByte = 0; }
};

const ProxyContact* ContactCopy(const ProxyContact& contact) {
    // The message holds a pointer, so it gets a copy of its own; later changes to the proxy's
    // contact array then cannot alter what the receiver reads.
    void* copy = MSG_Alloc(sizeof contact);
    memcpy(copy, &contact, sizeof contact);
    return static_cast<const ProxyContact*>(copy);
}

int32_t TopState() {
    return PLAYER_TopStateIndex();
}

int32_t BaseState() {
    // With no state machine the answer is -1, which matches none of the state numbers compared in
    // this code.
    return g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
}

bool InLookMode() {
    return g_playerStateMachine && g_playerStateMachine->returnState == kLookModeType;
}

// A limb dipping into water: the probe from one segment to 32 below the
// next finds only water-marked terrain.
void ProbeLimb(Instance* player, PlayerData& d, int32_t from, int32_t to, uint32_t flag) {
    const Matrix* a = INSTANCE_SegmentMatrixAt(player, from, nullptr);
    const Matrix* b = INSTANCE_SegmentMatrixAt(player, to, nullptr);
    // A missing segment matrix leaves the touch flag as it was, so neither event fires on missing
    // data.
    if (!a || !b) return;
    ProbeResult hit{};
    hit.start = a->Row(3);
    hit.start.w = 0.0f;
    hit.end = Vector(b->m[3][0], b->m[3][1], b->m[3][2] - kLimbReachBelow, 0.0f);
    PHYS_LineProbe(kProbeMaskSpecialTerrain, &hit, player);
    if (hit.kind == kProbeHitTerrain) {
        player->waterPoint = hit.end;
        FX_UpdateWaterContact(player);
        // The flag turns a lasting contact into single events: a limb in water for frames 1 to 3
        // and clear in frame 4 fires the in event at 1 and the out event at 4. The water effect,
        // by contrast, is updated on every call that hits. Each limb needs its own flag, or one
        // would hide the other's change.
        if (!(d.touchFlags & flag)) {
            PLAYER_FireObjectEvent(player, kLimbEventIn, to, 0);
            d.touchFlags |= flag;
        }
    } else if (d.touchFlags & flag) {
        PLAYER_FireObjectEvent(player, kLimbEventOut, to, 0);
        d.touchFlags &= ~flag;
    }
}

// The ground probe runs, and says whether she stands, only in frames whose
// move flags ask for it.
bool StoodThisFrame(const PlayerData& d) {
    // The standing bit keeps its old value in frames where PLAYER_CorrectGround skips the probe,
    // so the same two conditions are tested again here; the bit alone could be stale.
    return (gPlayerMoveFlags & PLAYERMOVE_GROUND) && !PLAYER_IsCinematicRunning() &&
           (d.touchFlags & PLAYERTOUCH_STANDING);
}

PlayerGroundKind GroundKindOf(uint32_t found) {
    switch (found) {
        case kMsgGroundPlain: return PlayerGroundKind::Plain;
        case kMsgGroundSteep: return PlayerGroundKind::Steep;
        case kMsgGroundPressed: return PlayerGroundKind::Pressed;
        case kMsgGroundBelow: return PlayerGroundKind::Below;
        // A request whose found field names no listed message, such as one left at zero, counts as
        // no ground.
        default: return PlayerGroundKind::None;
    }
}

}  // namespace

void PLAYER_CorrectGround(Instance* player) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // 1.
    if (!(gPlayerMoveFlags & PLAYERMOVE_GROUND) || PLAYER_IsCinematicRunning()) {
        // Without a ground probe nothing would renew the ride, so it is ended here; otherwise a
        // carrier could go on moving her through a cinematic or a move that ignores the ground.
        CHAR_DetachCarrier(player);
        d.carrierSupport = 0;
        return;
    }
    // 2. The request: from above the highest of where the proxy is driven,
    // where she was and half her height, reaching half her height below
    // while she stood.
    const PlayerTuning& t = g_playerTuningBlock;
    const float half = 0.5f * t.Get(kTuningPlayerHeight);
    const CharacterProxy* proxy = player->characterProxy;
    GroundProbeRequest request{};
    request.up = half;
    // The start height is an offset from her present position, and the largest candidate wins.
    // With a height of 160, a proxy target 100 above her and a previous position 20 above her, the
    // offsets are 80, 100 and 20, so the probe starts 100 up.
    if (proxy) request.up = fmaxf(request.up, proxy->target.z - player->position.z);
    request.up = fmaxf(request.up, player->previousPosition.z - player->position.z);
    request.reach = (d.carrierSupport || d.carrier) ? half : 0.0f;
    // During take-off the reach is cut to a quarter of her height, so the probe does not pull her
    // back to the ground she is leaving. For a height of 160 it falls from 80 to 40; a reach of 0
    // stays 0.
    if (BaseState() == kJumpTakeOff) request.reach = fminf(request.reach, 0.25f * t.Get(kTuningPlayerHeight));
    const int32_t top = TopState();
    request.depth = (top == 1 || top == 2) ? 320.0f : (top == 47 || top == 48) ? 1320.0f : 0.0f;
    request.slopeLimit = d.hangMinCross;
    // 3.
    uint32_t result;
    {
        PlayerProbeScope scope;
        // 0x2F combines the output, message and delta bits with kGroundNoSegmentMove and
        // kGroundRoundIsGround. Slide surfaces are not asked to count as pressed, and attaching to
        // a carrier stays allowed.
        result = CHAR_ProbeGround(player, &request, 0x2F, t.Get(kTuningGroundPressWeight) * 3.0f, 0);
    }
    PLAYER_ReportGround(GroundKindOf(request.found), player->position);
    if (result & kGroundSupports) {
        d.touchFlags |= PLAYERTOUCH_STANDING;
        // The normal is written only on supporting ground, so in the air the field still holds
        // that of the last ground she stood on.
        d.groundNormal = request.groundNormal;
    } else {
        d.touchFlags &= ~PLAYERTOUCH_STANDING;
    }
    // 4. Her limbs in water.
    ProbeLimb(player, d, t.Get(kTuningReachMiddleB), t.Get(kTuningArcSegmentD), PLAYERTOUCH_LIMB_WATER_A);
    ProbeLimb(player, d, t.Get(kTuningReachMiddleA), t.Get(kTuningArcSegmentC), PLAYERTOUCH_LIMB_WATER_B);
    // 5. While the carrier smoothing runs it keeps her height.
    if (d.carrierSmoothingOff & kSmoothingOff) return;
    if ((d.carrierSupport || d.carrier) && !d.carrierNoSmoothing && !InLookMode()) return;
    PLAYER_CheckLeanHeight(player);
}

void PLAYER_MoveProxyAfterMove(Instance* player) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // 1.
    d.proxyCorrection = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // The correction has already been zeroed at this point, so a skipped move does not leave last
    // frame's value for its readers.
    if (PLAYER_IsCinematicRunning() || (gPlayerMoveFlags & PLAYERMOVE_NO_PROXY)) return;
    CharacterProxy* proxy = player->characterProxy;
    if (!proxy) return;
    // 2. The kinematic move with her velocity, turned into the world.
    const bool firm = PLAYER_TestControlFlag29();
    Vector v;
    // Her stored velocity has y reversed against the local axes used by the conversion. The sign
    // is flipped here and flipped back when the result is stored; changing only one of the two
    // would reverse her y velocity every frame.
    const Vector turned(player->velocity.x, -player->velocity.y, player->velocity.z, 0.0f);
    PLAYER_LocalToWorld(&v, &turned);
    PHYS_MoveCharacterProxy(proxy, &v, firm ? 1.0f : 0.5f, firm ? 0.1f : 0.0f);
    Vector local;
    PLAYER_WorldToLocal(&local, &v);
    // The velocity is read back from the vector handed to the proxy move, so whatever that move
    // changed in it carries into her next step. The w component is kept from before.
    player->velocity = Vector(local.x, -local.y, local.z, player->velocity.w);
    // 3. Where the proxy ended up moves her. Her capsule floats above her
    // feet, so a push down (a prop pressing on her) could take her feet
    // through the ground her probe stood her on this frame: that ground
    // holds her.
    const Matrix* hips = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
    if (hips) {
        Vector e = Sub(PHYS_GetCharacterProxyBase(proxy), hips->Row(3));
        // This must precede the length test. An offset of (0.05, 0, -12) while she stands becomes
        // (0.05, 0, 0), which is under the 0.1 threshold, so she is not moved and no contact is
        // posted.
        if (e.z < 0.0f && StoodThisFrame(d)) e.z = 0.0f;
        if (e.Length() > kProxyThreshold) {
            if (e.x == 0.0f && e.y == 0.0f && e.z > kProxyLiftPlain && TopState() == 48)
                MSG_Post<kMsgGroundPlain>(player, nullptr);
            player->position.Add(e);
            player->position.w = 0.0f;
            d.proxyCorrection = e;
            PLAYER_Post<kMsgProxyContact>(ContactCopy(proxy->contacts[0]));
            // Reach controllers are switched off only when the correction is large enough to move
            // her; smaller offsets leave them running.
            for (ReachController* reach : d.reachControllers)
                if (reach) reach->TurnOff();
        }
    }
    // 4. The most upright contact tells of standing on something.
    int32_t upright = -1;
    // The count is also capped at the array size. Of equally upright contacts the first is kept,
    // and with no contacts the index stays -1 and nothing is posted.
    for (int32_t i = 0; i < proxy->contactCount && i < kProxyContacts; ++i)
        if (upright < 0 || proxy->contacts[i].normal.z > proxy->contacts[upright].normal.z) upright = i;
    if (upright >= 0 && proxy->contacts[upright].normal.z > kContactUpright)
        PLAYER_Post<kMsgProxyStanding>(ContactCopy(proxy->contacts[upright]));
}

void PLAYER_ProbeWallsAfterMove(Instance* player) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const PlayerTuning& t = g_playerTuningBlock;
    // 1. Her forward motion this frame.
    const Matrix* root = INSTANCE_SegmentMatrixAt(player, 0, nullptr);
    // The final argument selects the earlier matrix of the same segment, so the difference of the
    // two is the root's travel. The carrier's motion is taken off it: 12 units along the axis
    // while the carrier moved 10 counts as 2 of her own.
    const Matrix* rootBefore = INSTANCE_SegmentMatrixAt(player, 0, nullptr, true);
    float forward = 0.0f;
    if (root && rootBefore)
        forward = MATH_DotProduct(root->Row(1), Sub(Sub(root->Row(3), rootBefore->Row(3)), d.carrierMotion));
    // 2.
    if (!(gPlayerMoveFlags & (PLAYERMOVE_WALLS | PLAYERMOVE_WALLS_AND_STEPS))) {
        // Drops the record when neither wall flag is set, so that no obstacle from an earlier
        // frame stays selected.
        d.obstacleRecord = nullptr;
        return;
    }
    // 3. How far above and below the obstacle records look.
    float depth = float(d.probeValue), height = float(d.probeValue), slope = d.hangMinCross;
    const int32_t count = t.Get(kTuningObstacleCount);
    const Ptr32<ObstacleRecord>* table =
        reinterpret_cast<const Ptr32<ObstacleRecord>*>(static_cast<uintptr_t>(t.Get(kTuningObstacleTable)));
    for (int32_t i = 0; table && i < count; ++i) {
        const ObstacleRecord* r = table[i].Get();
        if (!r) continue;
        const float c = cosf(r->dropSlope * kMathRadiansPerDegree);
        // The largest cosine wins, meaning the gentlest drop slope. Starting from 0.5, records of
        // 45 and 30 degrees raise the limit to 0.707 and then 0.866. A slope of 0 has cosine 1 and
        // is left out, or it would push the limit to its maximum.
        if (c < 1.0f && c > slope) slope = c;
        depth = fmaxf(depth, r->dropDepth);
        height = fmaxf(height, r->minimumRise);
    }
    // 4. The direction she means to go.
    float s = player->rotation.z;
    if (const PlayerStateMachine* m = g_playerStateMachine) {
        const PlayerStick& stick = m->stick;
        // In mode 3 the stick's heading is used as it is; otherwise its angles are relative to her
        // and her own rotation is added. Without a state machine the direction is simply the way
        // she faces.
        s = PLAYER_IsStickInMode3(&stick) ? stick.heading : stick.extraAngle + stick.angle + player->rotation.z;
    }
    s = MATH_WrapAngle2Pi(s);
    const float relative = MATH_WrapAnglePi(s - player->rotation.z);
    // 5.
    const float footprint = t.Get(kTuningReachOutDistance), ringRadius = t.Get(kTuningFootprintRingRadius);
    const float side = d.sideWords[0] > 0 ? 1.5f * footprint : d.sideWords[0] < 0 ? -1.5f * footprint : 0.0f;
    // The ring radius is added when forward is positive or the wanted direction is over a quarter
    // turn from her facing, and subtracted otherwise. With a radius of 20, a forward of 4 gives
    // 24, and a forward of 0 with the stick straight ahead gives -20.
    const float ahead = (forward > 0.0f || cosf(relative) < 0.0f) ? forward + ringRadius : forward - ringRadius;
    // 6.
    d.firstRingOn = (gPlayerMoveFlags & PLAYERMOVE_WALLS) ? 1 : 0;
    d.secondRingOn = (gPlayerMoveFlags & PLAYERMOVE_WALLS_AND_STEPS) ? 1 : 0;
    // 7.
    WallProbeRequest request{};
    // The heading is measured so that 0 points along negative y: s = 0 gives (0, -1) and a quarter
    // turn gives (1, 0).
    request.direction = Vector(sinf(s), -cosf(s), 0.0f, 0.0f);
    request.contactValues[0] = side;
    request.contactValues[1] = ahead;
    request.depthBelow = depth * 10.0f;
    request.slopeLimit = slope;
    request.heightAbove = height + 10.0f;
    uint32_t result;
    {
        PlayerProbeScope scope;
        result = PLAYER_ProbeWalls(player, request, kWallReportGround | kWallPush);
    }
    PLAYER_ReportWallPush(d.wallPush, player->position);
    if (result & kWallGroundNotAbove) d.touchFlags |= PLAYERTOUCH_WALL_GROUND;
}

void PLAYER_ProbeWaterAfterMove(Instance* player) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // 1.
    if (!(gPlayerMoveFlags & PLAYERMOVE_WATER)) {
        // Resets the shared result so readers do not see an old band; deepWater is left as it was.
        g_playerWaterResult = PLAYERWATER_OUT;
        return;
    }
    // 2.
    const PlayerTuning& t = g_playerTuningBlock;
    PlayerWaterStatus status{};
    status.probeMode = (d.contactFlags & PLAYERSTATUS_IN_WATER) ? 1 : 0;
    status.bands[0] = t.Get(kTuningWaterBand1);
    status.bands[1] = t.Get(kTuningWaterBand2);
    status.bands[2] = t.Get(kTuningWaterBand3);
    status.bands[3] = t.Get(kTuningWaterBand4);
    status.verticalSpeed = d.velocity.z;
    uint32_t result;
    {
        PlayerProbeScope scope;
        result = PLAYER_ProbeWaterLevel(player, &status, kWaterStoreDepths);
    }
    g_playerWaterResult = result;
    // 3.
    if (result & (PLAYERWATER_BAND_DEEPEST | PLAYERWATER_BAND_5)) d.deepWater = 1;
    // Results that are neither deep nor out leave deepWater unchanged, so it holds its value while
    // she passes through the bands between.
    if (result & (PLAYERWATER_OUT | PLAYERWATER_OUT_NO_GROUND)) d.deepWater = 0;
    // 4. Swimming down near the floor stops her sinking.
    if (gPlayerMotionMode == kMotionSwimming && player->velocity.z < 0.0f &&
        status.floorDepth - status.bodyDepth > kSwimFloorMargin)
        PLAYER_SetGravity(player, 0.0f);
}

void PLAYER_ProbeStepsAfterMove(Instance*) {
    if (!gPlayer || !(gPlayerMoveFlags & PLAYERMOVE_WALLS_AND_STEPS)) return;
    // The step probe that would take side word B is an empty routine: the
    // word is only taken.
    gPlayer->sideWords[1] = 0;
}

void PLAYER_EndFallBelowWorld(Instance* player) {
    if (!gPlayer || !player) return;
    PlayerData& d = *gPlayer;
    if (StoodThisFrame(d)) {
        // Refreshed in every frame she stands, making it the latest place she can be returned to;
        // hasStood guards against using it before it was first written.
        d.lastStood = player->position;
        d.hasStood = 1;
    }
    float lowest = 0.0f;
    if (PLAYER_IsCinematicRunning() || !PHYS_GetLowestMeshHeight(g_gameWorld, &lowest)) return;
    // Even her top must be under the lowest mesh. With the lowest at -1000 and a height of 160,
    // nothing happens until her position drops below -1160.
    if (!(player->position.z + g_playerTuningBlock.Get(kTuningPlayerHeight) < lowest)) return;
    const bool dead = d.health <= 0.0f || TopState() == kDeathState;
    // The order matters: a dead heroine short-circuits the test and takes no further fall damage,
    // while a living one takes it before hasStood is looked at.
    if (dead || PLAYER_ApplyEndlessFallDamage(d.fallStartHeight - player->position.z) || !d.hasStood) {
        // Dead down there (or with no place she stood to go back to), she
        // falls no further: kept up until the screen has faded, the fall
        // takes her tens of thousands below the world.
        PLAYER_SetGravity(player, 0.0f);
        return;
    }
    // The after-move handler carries her segments along with the position.
    const Vector back = Sub(d.lastStood, player->position);
    // The offset back had to be computed first, because this assignment destroys the position it
    // is measured from.
    player->position = d.lastStood;
    player->velocity = Vector(0.0f, 0.0f, 0.0f, player->velocity.w);
    d.velocity = Vector(0.0f, 0.0f, 0.0f, d.velocity.w);
    // Measures the next fall from the restored spot; keeping the old start height would count this
    // drop again.
    d.fallStartHeight = d.lastStood.z;
    if (CharacterProxy* proxy = player->characterProxy) {
        const Matrix* hips = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
        // The segment matrices still describe the place below the world, so the offset is added to
        // the hips. PLAYER_MoveProxyAfterMove compares the proxy base with the hips, and a proxy
        // left behind would drag her down again.
        PHYS_SetCharacterProxyBase(proxy, hips ? PHYS_Add(hips->Row(3), back) : player->position);
        PHYS_SyncCharacterProxy(proxy);
    }
    PLAYER_SetState(g_playerStateMachine, kFallState, 0);
}

void PLAYER_UpdateLookTarget(Instance* player) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    const BlendRecord* record = d.blend ? d.blend->current : nullptr;
    Instance* candidate = nullptr;
    if (!record || !(record->flags & kBlendLooksAround) || (PLAYER_GlobalOptionWord() & kOptionNoLookTarget)) {
        d.lookTimer = 0.0f;
        d.touchFlags &= ~PLAYERTOUCH_LOOK_TARGET;
    } else if (d.lookTargetValues[0] != 0.0f) {
        const float r = d.lookTargetValues[0];
        if (MATH_VectorLengthSquared(Sub(d.lookTargetPoint, player->position)) > r * r) {
            // Leaving the range does not drop the target at once. The timer, refilled to
            // lookTargetValues[1] while she is within range, runs down first: from 30 with a
            // timeMult of 1, the flag clears on the 30th call out of range.
            if (d.lookTimer > 0.0f) d.lookTimer -= g_gameTracker.timeMult;
            if (d.lookTimer <= 0.0f) d.touchFlags &= ~PLAYERTOUCH_LOOK_TARGET;
        } else {
            d.lookTimer = d.lookTargetValues[1];
            d.touchFlags |= PLAYERTOUCH_LOOK_TARGET;
        }
        // The aim record's target, which the targeting core keeps, is the
        // candidate once it exists; until then she looks only at points.
    }
    PLAYER_UpdateHeadLook(player, candidate);
}

void PLAYER_RecordTrail(PlayerData* data, Instance* player) {
    // One sample per whole tick keeps the slots evenly spaced in time, which the decay rates below
    // and the tick count in PLAYER_SampleTrail rely on.
    if (!data || !player || !g_gameTracker.wholeTickPassed) return;
    const PlayerTuning& t = g_playerTuningBlock;
    // 1.
    data->trailIndex = (data->trailIndex + 1) % kPlayerTrailLength;
    // In C++ the remainder of a negative number is not positive, so a bad negative index could
    // survive the wrap and write outside the array.
    if (data->trailIndex < 0) data->trailIndex = 0;
    data->trail[data->trailIndex] = player->position;
    // 2. The weights decay to their limits over their times; a time of 0
    // puts them there at once.
    const float decayA = t.Get(kTuningTrailDecayA), decayB = t.Get(kTuningTrailDecayB);
    float& a = data->trailWeights[0];
    float& b = data->trailWeights[1];
    // The decay time is in seconds at 30 ticks each: a time of 2 takes 1/60 off per tick, so a
    // weight of 1 reaches 0 after 60 ticks. The second weight falls in the same way but stops at
    // 1.
    a = decayA > 0.0f ? MATH_Clamp(a - 1.0f / (decayA * kTicksPerSecond), 0.0f, 1.0f) : 0.0f;
    b = decayB > 0.0f ? b - 1.0f / (decayB * kTicksPerSecond) : 1.0f;
    if (!(b >= 1.0f)) b = 1.0f;
    // 3.
    PLAYER_SampleTrail(data, 1.0f, 0.0f, &data->trailOutput);
    // 4.
    const Matrix* root = INSTANCE_SegmentMatrixAt(player, 0, nullptr);
    const Matrix* before = INSTANCE_SegmentMatrixAt(player, 0, nullptr, true);
    // Records the latest time her root moved less than one unit. Carrier motion is not subtracted
    // here, so being carried counts as moving.
    if (root && before && Sub(root->Row(3), before->Row(3)).Length() < kStillMove)
        data->trailStillTime = g_gameTracker.gameTimeMs;
}

void PLAYER_SampleTrail(const PlayerData* data, float a, float b, Vector* out) {
    const PlayerTuning& t = g_playerTuningBlock;
    const float span = t.Get(kTuningTrailSpan), step = t.Get(kTuningTrailStep);
    // A step of 0 or less names no earlier sample: the newest is taken.
    int32_t n = 0;
    if (step > 0.0f) {
        const float ticks = span / step;
        // Capped at the ring length less one, the oldest sample held; the comparison is made in
        // float, before the cast, so a huge quotient cannot overflow the integer.
        n = ticks >= float(kPlayerTrailLength - 1) ? kPlayerTrailLength - 1 : ticks > 0.0f ? int32_t(ticks) : 0;
    }
    // The factor sets how far back to look, from 0 for the newest sample to 1 for the full n
    // ticks. With a at 1, b at 0 and weights 0.5 and 1 it is 0.5.
    const float f = MATH_Clamp(a * (b + data->trailWeights[0]) * data->trailWeights[1], 0.0f, 1.0f);
    const int32_t index = data->trailIndex >= 0 && data->trailIndex < kPlayerTrailLength ? data->trailIndex : 0;
    int32_t k = index - int32_t(f * float(n));
    // The offset is at most the ring length less one, so a single addition brings the index back
    // in range. With index 1, n = 5 and f = 0.5, the offset is 2 and k goes from -1 to the last
    // slot.
    if (k < 0) k += kPlayerTrailLength;
    *out = data->trail[k];
}
