/*
 * Holds her on a ledge's edge and decides where she can go from there. Local 54 catches her,
 * pushes the grab or pass-through state, and after each move re-anchors her, rebuilds the hang
 * frame, draws her body to its place and probes the surroundings again. Those probes leave the
 * room above, the bracing and the limit flags in the state, and the action functions read them to
 * choose between climbing, jumping, shimmying, corners and dropping. The frame must be current
 * before a probe runs, since the probes work in its coordinates.
 */
#include "player/states/hang/ledge_hang.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/resources/section_bounds.h"
#include "physics/line_probes.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_stick.h"
#include "player/player_tuning.h"
#include "player/player_utility.h"
#include "player/states/hang/ledge_hang_states.h"
#include "player/states/state_routines.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

int32_t gLedgeEventWord = 0;
// Null while nothing is pending. PLAYER_HangSetSide adds element 2 to her heading and sets this
// back to null, so the array it points to must live until then.
const float* gHangPendingHeadingOffset = nullptr;

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr int32_t kStateFall = 2;
constexpr int32_t kHoldOptionVariable = 33;
constexpr int32_t kActionHold = 231;
constexpr int32_t kTimerClimbUp = 11;
constexpr int32_t kTimerDrop = 12;
constexpr int32_t kHangGrab = 69, kHangPassThrough = 70, kHangShimmy = 68, kHangIdle = 67;
constexpr int32_t kCornerA = 72, kCornerB = 73, kClimbUp = 74;
constexpr uint32_t kPathKindMask = 0x42400000;
constexpr int32_t kControllerStick = 100;
constexpr int32_t kControllerHeading = 14;
constexpr uint32_t kCameraTargetFlag = 0x10000;
// How far a frame of 1/30 s draws her body toward its hang place.
constexpr float kHangSettleSpeed = 25.0f;

PlayerTuning Tuning() {
    return g_playerTuningBlock;
}

float T(TuningField<int16_t> field) {
    return float(Tuning().Get(field));
}

PlayerStateMachine* Machine() {
    return g_playerStateMachine;
}

// Without a machine this is -1, which equals none of the state numbers it is compared with.
int32_t TopIndex() {
    return Machine() ? Machine()->TopIndex() : -1;
}

Instance* Player(const PlayerStateMarkupHangA* state) {
    return state->owner ? state->owner->instance : nullptr;
}

MarkupLink* HeldLink(const PlayerData& d) {
    return static_cast<MarkupLink*>(const_cast<void*>(d.markupTarget));
}

const PlayerStickPreset* Preset(TuningField<int8_t> field) {
    return PLAYER_GetStickPreset(Tuning(), field);
}

// A point of the hang frame in the world.
Vector InFrame(const PlayerStateMarkupHangA* state, float x, float y, float z) {
    Vector out;
    MATH_TransformPoint(&out, state->hangFrame, Vector(x, y, z, 1.0f));
    return out;
}

// Takes both ends in frame coordinates: x runs against the edge direction, y out of the wall and z
// up, with the origin at her hands. Negative y is therefore over the ledge.
bool ProbeInFrame(const PlayerStateMarkupHangA* state, const Vector& from, const Vector& to, LineHit* hit) {
    const Vector a = InFrame(state, from.x, from.y, from.z), b = InFrame(state, to.x, to.y, to.z);
    return PHYS_LineQuery(kProbeMaskCharacter, a, b, hit, Player(state));
}

// The free height over a point of the hang frame.
float FreeHeight(const PlayerStateMarkupHangA* state, float x, float y, float top, float bottom) {
    return PLAYER_ProbeVertical(InFrame(state, x, y, 0.0f), top, bottom);
}

// The shared way off the edge. The launch with no velocity gives her gravity back, the animation
// is played while the side is still at hand, and the change to the fall comes last.
void FallWithDropAnim(PlayerStateMarkupHangA* state) {
    Instance* player = Player(state);
    PLAYER_LaunchWithVelocity(player, kPhysGravity, 0.0f, 0.0f, 0.0f);
    PLAYER_PlaySideAnim(state->side(), state->owner, Tuning().Get(kTuningHangAnimDrop));
    state->owner->data.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    PLAYER_SetState(Machine(), kStateFall, 0);
    gPlayerDeferredState = -1;
}

bool HoldOptionOn() {
    return GAMEVAR_GetInt(kHoldOptionVariable) != 0;
}

// Takes an event that lies within reach and turns squarely enough.
bool TakeCorner(PlayerStateMarkupHangA* state, const PathEvent& e, float reach,
                float dir, uint32_t flag, uint32_t* flags) {
    // The reach is compared without sign, since events lie at negative distances when the scan
    // runs the other way.
    if (fabsf(e.distance) > reach) return false;
    // The facing out of the wall against the next edge's: a corner turns
    // squarely enough when they lie far enough apart.
    const Vector& facing = state->owner->data.markupTargetDirection;
    const float dot = fabsf(facing.x * e.direction.x + facing.y * e.direction.y);
    // With a corner angle of 30 the limit is cos 60, or 0.5: the two facings must be at least 60
    // degrees off parallel, whichever way they point. A nearly straight joint gives a dot near 1
    // and is refused.
    if (dot > cosf((90.0f - T(kTuningHangCornerAngle)) * kMathRadiansPerDegree)) return false;
    *flags |= flag;
    // How far the event lies inside the reach, with the sign of the direction. Reach 40 and
    // distance 30 give 10; going the other way, distance -30 gives -10.
    state->limitDistance = reach * dir - e.distance;
    state->cornerEvent = e;
    return true;
}

}  // namespace

// The hang state if she is hanging, else null. Index 54 is checked before the cast, as other local
// states share the slot.
PlayerStateMarkupHangA* PLAYER_HangBase() {
    PlayerStateMachine* machine = Machine();
    if (!machine || !machine->owner || !machine->owner->top) return nullptr;
    MachineState* base = machine->owner->top->local;
    return base && base->index == 54 ? static_cast<PlayerStateMarkupHangA*>(base) : nullptr;
}

PlayerStateMarkupHangA::PlayerStateMarkupHangA(PlayerObject* o) : PlayerLocalState(o) {
    // The time PLAYER_HangRequestDrop puts on the drop timer when the drop has to wait.
    localLimits[0] = 1.0f;
    localMode = 1;
    localCountA = 0;
    localCountB = kHangRoomStand;
    hangFrame = MATH_IdentityMatrix;
}

void PLAYER_PlaySideAnim(int32_t side, PlayerObject* owner, int32_t anim) {
    AnimSection* section = owner ? PLAYER_BaseSection(owner->instance) : nullptr;
    if (!section) return;
    // Side 2 is mirrored and side 1 is not. Side 0 keeps what the section has now, counting a
    // mirroring that was requested but has not yet taken effect.
    uint8_t mirror = side == 2 ? 1 : 0;
    if (side == 0) mirror = (section->flags & kSectionMirrorRequested) || section->IsMirrored() ? 1 : 0;
    section->ChangeState(anim, mirror);
}

void PLAYER_HangBuildFrame(PlayerStateMarkupHangA* state) {
    const PlayerData& d = state->owner->data;
    // The edge direction and the facing out of the wall, as the held link
    // keeps them.
    const Vector& e = d.markupTargetNormal;
    const Vector& n = d.markupTargetDirection;
    Vector up;
    // The order of the operands makes this point up: an edge direction of (-1, 0, 0) and a facing
    // of (0, 1, 0) give (0, 0, 1).
    MATH_CrossProduct(&up, n, e);
    Matrix& m = state->hangFrame;
    m = MATH_IdentityMatrix;
    // One axis to a row and the origin in the last, the layout MATH_TransformPoint is given. The
    // edge is negated so that x, y and z form a right-handed frame.
    const Vector rows[4] = {Vector(-e.x, -e.y, -e.z, 0.0f), Vector(n.x, n.y, n.z, 0.0f), Vector(up.x, up.y, up.z, 0.0f),
                           Vector(d.markupTargetPoint.x, d.markupTargetPoint.y, d.markupTargetPoint.z, 1.0f)};
    for (int i = 0; i < 4; ++i) {
        m.m[i][0] = rows[i].x;
        m.m[i][1] = rows[i].y;
        m.m[i][2] = rows[i].z;
        m.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
}

bool PLAYER_HangBodyPlace(const PlayerStateMarkupHangA* state, Vector* place) {
    // The hang frame's axes, but square to the edge itself: the frame's
    // facing follows her heading, which the re-anchoring turns square to the
    // edge only over the frames after the catch.
    const PlayerData& d = state->owner->data;
    Vector along(-d.markupTargetNormal.x, -d.markupTargetNormal.y, -d.markupTargetNormal.z, 0.0f);
    Vector out(-along.y, along.x, 0.0f, 0.0f);
    // A vertical edge has no flat direction to stand square to, so no place can be given; the
    // caller then leaves her where she is.
    if (along.IsNearZero() || out.IsNearZero()) return false;
    along.Normalize();
    out.Normalize();
    Vector up;
    MATH_CrossProduct(&up, out, Vector(-along.x, -along.y, -along.z, 0.0f));
    up.Normalize();
    // The offset leads from her body to her hands, hence the subtraction. With hands at (100, 200,
    // 500), along (1, 0, 0), out (0, 1, 0) and an offset of (0, -30, 150), she hangs at (100, 230,
    // 350): 30 out from the wall and 150 below.
    const Vector& o = state->bodyOffset;
    const Vector& hands = d.markupTargetPoint;
    *place = Vector(hands.x - along.x * o.x - out.x * o.y - up.x * o.z, hands.y - along.y * o.x - out.y * o.y - up.y * o.z,
                    hands.z - along.z * o.x - out.z * o.y - up.z * o.z, 0.0f);
    return true;
}

void PLAYER_HangHoldBody(PlayerStateMarkupHangA* state) {
    Instance* player = Player(state);
    Vector place;
    if (!player || !PLAYER_HangBodyPlace(state, &place)) return;
    Vector step(place.x - player->position.x, place.y - player->position.y, place.z - player->position.z, 0.0f);
    const float distance = step.Length();
    // Already in place. Leaving here also keeps the scaling below from dividing by zero when the
    // reach is 0.
    if (distance == 0.0f) return;
    const float reach = kHangSettleSpeed * g_gameTracker.timeMult;
    // Caps the step without changing its direction. At a timeMult of 1 a gap of 100 shrinks by 25
    // in this call; at 2 it shrinks by 50. A gap within reach is closed completely.
    if (distance > reach) step = Vector(step.x * reach / distance, step.y * reach / distance, step.z * reach / distance, 0.0f);
    player->position = Vector(player->position.x + step.x, player->position.y + step.y, player->position.z + step.z,
                              player->position.w);
    // The segments already stand in the world for this frame, so they get the same step; otherwise
    // the body would move and its pose stay behind.
    INSTANCE_TranslateSegments(player, step);
}

void PLAYER_HangSetStickAxes(PlayerStateMarkupHangA* state) {
    const PlayerData& d = state->owner->data;
    MarkupLink* link = HeldLink(d);
    Vector p, q;
    // On failure the stick keeps the axes it was last given.
    if (!link || !MARKUP_GetEdgeEnds(link, int32_t(d.markupTargetParam), &p, &q) || !Machine()) return;
    Vector a(q.x - p.x, q.y - p.y, q.z - p.z, 0.0f);
    if (a.IsNearZero()) return;
    a.Normalize();
    // The flat perpendicular of the edge; with the edge itself and straight up it lets the stick
    // be read as along or across the ledge.
    Vector b(-a.y, a.x, 0.0f, 0.0f);
    if (!b.IsNearZero()) b.Normalize();
    Machine()->stick.SetReferenceVectors(a, b, Vector(0.0f, 0.0f, 1.0f, 0.0f), d.markupTargetPoint);
}

// Finds out whether she could stand or crouch on the ledge and stores the free height in headroom,
// also in the case where something bars the way.
int32_t PLAYER_HangProbeRoom(PlayerStateMarkupHangA* state) {
    const float h = T(kTuningGrabRoomHeight), depth = T(kTuningGrabRoomDepth);
    const float stand = Tuning().Get(kTuningPlayerHeight), crouch = Tuning().Get(kTuningHangCrouchRoom);
    LineHit hit{};
    // From 80 in front of the wall to the tuned depth over the ledge, at the room height. A clear
    // line means her body could pass over the edge.
    if (!ProbeInFrame(state, Vector(0.0f, 80.0f, h), Vector(0.0f, -depth, h), &hit)) {
        // The ledge's surface under that line must lie near the edge's height.
        const float r = FreeHeight(state, 0.0f, -depth, -30.0f, h);
        if (fabsf(r) >= 30.0f) return kHangNoRoom;
        // Measured at half the depth. With a standing height of 180 and a crouch room of 100, a
        // headroom of 120 gives crouch and 90 gives no room.
        state->headroom = FreeHeight(state, 0.0f, -depth * 0.5f, stand, h);
        if (state->headroom >= stand) return kHangRoomStand;
        return state->headroom >= crouch ? kHangRoomCrouch : kHangNoRoom;
    }
    const Vector& o = state->owner->data.markupTargetPoint;
    const float dist = sqrtf((hit.point.x - o.x) * (hit.point.x - o.x) + (hit.point.y - o.y) * (hit.point.y - o.y));
    // Something stands on or over the ledge. The height is taken 20 short of it on her side: a hit
    // 50 from her hands is measured at y -30.
    state->headroom = FreeHeight(state, 0.0f, 20.0f - dist, stand, h);
    return kHangNoRoom;
}

bool PLAYER_HangProbeSide(PlayerStateMarkupHangA* state, int32_t side) {
    float x = T(kTuningHangEndReach) + 25.0f;
    // Side 1 goes along the edge direction, which is negative x because the frame's x is the
    // negated edge. The scan's dir of 1 for side 1 agrees with this.
    if (side == 1) x = -x;
    // Taking off the body offset's z turns a height above her body into one relative to her hands,
    // where the frame has its origin.
    const float y = T(kTuningHangSideDistance), z = T(kTuningHangSideHeight) - state->bodyOffset.z;
    LineHit hit{};
    return ProbeInFrame(state, Vector(0.0f, y, z), Vector(x, y, z), &hit);
}

uint32_t PLAYER_HangScanLimits(PlayerStateMarkupHangA* state, int32_t side) {
    // The low five bits are worked out afresh here; higher ones are carried over from the state.
    uint32_t flags = state->limitFlags & ~0x1Fu;
    const float room = T(kTuningHangHeadroom);
    // Anything but the full height back from the probe counts as something overhead.
    if (FreeHeight(state, 0.0f, -state->bodyOffset.y, room, 0.0f) != room) flags |= kHangNoHeadroom;
    const int32_t top = TopIndex();
    // Without a side, or while a corner state is already carrying her round, the path is not
    // scanned. The flags for ends, corners and blocked sides stay cleared.
    if (side == 0 || top == kCornerA || top == kCornerB) return flags;

    const float dir = side == 1 ? 1.0f : -1.0f;
    PathCursor cursor;
    PLAYER_SnapshotMarkupTarget(&cursor);
    // The crossing rays start at her hands, which follow her along the edge.
    cursor.position = state->owner->data.markupTargetPoint;
    PathQuery query{};
    query.cursor = &cursor;
    query.distance = dir * T(kTuningHangLookAhead);
    query.kindMask = kPathKindMask;
    MarkupCandidateList::Clear(&query);
    const int32_t n = cursor.link ? PLAYER_ScanPathAhead(&query) : 0;
    // The count is also held to the size of the events array.
    for (int32_t i = 0; i < n && i < kPathQueryEvents; ++i) {
        const PathEvent& e = query.events[i];
        const float reach = e.kind == kPathEventEnd ? T(kTuningHangEndReach) : 0.0f;
        if (e.kind == kPathEventEnd) {
            // An end beyond her reach does not stop her yet, so the later events are still looked
            // at.
            if (fabsf(e.distance) > reach) continue;
            flags |= kHangPathEnd;
            state->limitDistance = reach * dir - e.distance;
            break;
        }
        if (e.kind == kPathEventTurnRight || e.kind == kPathEventCrossRight) {
            if (TakeCorner(state, e, T(kTuningHangTurnReachRight), dir, kHangCornerRight, &flags)) break;
            continue;
        }
        if (e.kind == kPathEventTurnLeft || e.kind == kPathEventCrossLeft) {
            if (TakeCorner(state, e, T(kTuningHangTurnReachLeft), dir, kHangCornerLeft, &flags)) break;
            continue;
        }
        // A joint onto a link in line limits nothing. It is kept so that the next after-move can
        // pass it to PLAYER_FollowHeldLink and carry her across.
        if (e.kind == kPathEventInLine) {
            state->cornerEvent = e;
            break;
        }
    }
    // A wall to the side is what makes an inside corner, so the side probe counts only if no
    // corner was taken.
    if (!(flags & (kHangCornerRight | kHangCornerLeft)) && PLAYER_HangProbeSide(state, side)) flags |= kHangSideBlocked;
    return flags;
}

void PLAYER_HangRefresh(PlayerStateMarkupHangA* state) {
    // Here 0 means the forward probe found the wall, and 0 picks the braced shape below; ask for
    // 0, not 1, to know that she is braced.
    state->bracing() = PLAYER_ProbeForwardAtHeight(state->hangFrame) ? 0 : 1;
    state->hangKind() = PLAYER_HangProbeRoom(state);
    const PlayerProxyShape* shape;
    // localFlagB is set when PLAYER_HangActionUp has started a move. With just crouching room
    // above, the stance shape then replaces the hang shapes.
    if (state->localFlagB && state->hangKind() == kHangRoomCrouch)
        shape = Tuning().Get(kTuningStanceShape).Get();
    else if (state->bracing() == 0)
        shape = Tuning().Get(kTuningHangBracedShape).Get();
    else
        shape = Tuning().Get(kTuningHangFreeShape).Get();
    PLAYER_SetCollisionProxyShape(shape);
    state->limitFlags = PLAYER_HangScanLimits(state, state->side());
}

void PLAYER_HangSetSide(PlayerStateMarkupHangA* state) {
    const AnimSection* section = PLAYER_BaseSection(Player(state));
    // The reverse of the mapping in PLAYER_PlaySideAnim: mirrored is side 2, otherwise 1. It is
    // set before the refresh, whose scan looks along that side.
    state->side() = section && ((section->flags & kSectionMirrorRequested) || section->IsMirrored()) ? 2 : 1;
    PLAYER_HangBuildFrame(state);
    PLAYER_HangRefresh(state);
    // Applied once. The controller that turned her upper segment is stopped and the turn is put
    // into her heading, so the two do not add up.
    if (gHangPendingHeadingOffset) {
        Instance* player = Player(state);
        if (AnimSection* s = PLAYER_BaseSection(player))
            s->DeactivateController(Tuning().Get(kTuningUpperSegment), kControllerHeading);
        if (player) player->rotation.z += gHangPendingHeadingOffset[2];
        gHangPendingHeadingOffset = nullptr;
    }
}

bool PLAYER_HangDrop(PlayerStateMarkupHangA* state) {
    FallWithDropAnim(state);
    return true;
}

void PLAYER_HangRequestDrop(PlayerStateMarkupHangA* state) {
    PlayerData& d = state->owner->data;
    // While a transition holds the latch the drop is only noted, by giving the timer a value;
    // PLAYER_HangRunPendingDrop carries it out once the latch is free.
    if (d.transitionLatch) {
        d.stateTimers[kTimerDrop] = state->localLimits[0];
        return;
    }
    PLAYER_HangDrop(state);
}

bool PLAYER_HangRunPendingDrop(PlayerStateMarkupHangA* state) {
    PlayerData& d = state->owner->data;
    // A timer of 0 means that no drop is waiting, either because none was asked for or because its
    // time is over.
    if (d.transitionLatch || d.stateTimers[kTimerDrop] == 0.0f) return false;
    PLAYER_HangDrop(state);
    // Clears the drop timer and the three after it, so the same request cannot drop her again.
    for (int32_t t = kTimerDrop; t <= 15; ++t) d.stateTimers[t] = 0.0f;
    return true;
}

bool PLAYER_HangKindCanClimb(int32_t hangKind) {
    return hangKind == kHangRoomStand || hangKind == kHangRoomCrouch;
}

int32_t PLAYER_HangStickQuadrant() {
    const PlayerStateMachine* machine = Machine();
    // Below or at half deflection the stick counts as undecided and gives 0.
    return machine && machine->stick.deflection > 0.5f ? machine->stick.quadrant : 0;
}

// Returns whether she leaves the hang now. A press with room above starts the climb delay and
// returns false; the call with pressed false begins the climb itself.
bool PLAYER_HangActionUp(PlayerStateMarkupHangA* state, bool pressed) {
    PlayerData& d = state->owner->data;
    const PlayerStick* stick = Machine() ? &Machine()->stick : nullptr;
    const bool atRest = !stick || stick->deflection <= 0.0f;
    const int32_t quadrant = stick ? stick->quadrant : 0;
    bool r = false;
    // At rest, pushed to quadrant 1, or while shimmying whatever the stick says, the action means
    // upward.
    if (atRest || quadrant == 1 || TopIndex() == kHangShimmy) {
        if (state->limitFlags & kHangNoHeadroom) {
            r = false;
        } else if (state->hangKind() == kHangNoRoom) {
            // Nothing to climb onto: she can still jump up, but only with the wall in front of her
            // to push off from.
            if (state->bracing() == 0) {
                PLAYER_StartJump(Player(state), 10);
                r = true;
            }
        } else if (PLAYER_HangKindCanClimb(state->hangKind())) {
            if (pressed) {
                d.stateTimers[kTimerClimbUp] = T(kTuningHangClimbDelay);
            } else {
                PLAYER_ReplacePushedState(Machine(), kClimbUp, 0);
                r = true;
            }
        }
    } else if (quadrant == 2 && state->bracing() == 0) {
        // Turned square to the edge before the jump starts, so that it takes her off along the new
        // heading.
        if (Instance* player = Player(state))
            player->rotation.z = MATH_WrapAngle2Pi(MATH_HeadingOfVector(d.markupTargetNormal) + kHalfPi);
        PLAYER_StartJump(Player(state), 9);
        r = true;
    }
    // Remembered for PLAYER_HangRefresh, which chooses the collision shape by it. A press that
    // merely starts the delay leaves it 0.
    state->localFlagB = r ? 1 : 0;
    return r;
}

bool PLAYER_HangCanShimmy(PlayerStateMarkupHangA* state, int32_t quadrant) {
    if (quadrant != 3 && quadrant != 4) return false;
    if (TopIndex() == kHangShimmy) return false;
    if (state->limitFlags & (kHangSideBlocked | kHangCornerRight | kHangCornerLeft)) return false;
    // The end of the path stops her only when she hangs free; braced, she may still start.
    return !(state->limitFlags & kHangPathEnd) || state->bracing() == 0;
}

bool PLAYER_HangChooseSubState(PlayerStateMarkupHangA* state, int32_t quadrant) {
    const PlayerData& d = state->owner->data;
    if (d.transitionLatch) return false;
    const int32_t top = TopIndex();
    if (top == kHangGrab && PLAYER_HangGrabPromptPending()) return false;
    // Avoids entering a state again that is already there, but reports true either way, since the
    // choice has been made.
    auto ensure = [&](int32_t id, int32_t current) {
        if (current != id) PLAYER_ReplacePushedState(Machine(), id, 0);
        return true;
    };
    if (quadrant == 3 || quadrant == 4) {
        // Quadrant 4 is side 1 and quadrant 3 is side 2. The flags describe the old side, so a
        // change scans again before they are read.
        const int32_t s = quadrant == 4 ? 1 : 2;
        if (s != state->side()) {
            state->side() = s;
            state->limitFlags = PLAYER_HangScanLimits(state, s);
        }
        const int32_t above = state->above ? state->above->index : -1;
        if (state->limitFlags & kHangSideBlocked) return ensure(kHangIdle, top);
        if (PLAYER_HangCanShimmy(state, quadrant)) {
            PLAYER_ReplacePushedState(Machine(), kHangShimmy, uintptr_t(quadrant));
            return true;
        }
        // The order matters: a blocked side wins over moving, and a corner is tried after the
        // shimmy, which refuses when a corner flag is set. Already shimmying with no corner ahead
        // ends in false, and the shimmy goes on.
        if ((state->limitFlags & kHangCornerRight) && above != kCornerA) {
            PLAYER_ReplacePushedState(Machine(), kCornerA, 0);
            return true;
        }
        if (state->limitFlags & kHangCornerLeft) return ensure(kCornerB, above);
        return false;
    }
    return ensure(kHangIdle, top);
}

// --- local 54 --------------------------------------------------------------------------------

void PlayerStateMarkupHangA::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const auto* entry = reinterpret_cast<const MarkupArgument*>(message.data);
    holdKeyPending = 1;
    // The late-grip mark from the grip hang lasts only through these jump kinds; 24 is the one the
    // grip hang sets.
    if (d.jumpKind != 7 && d.jumpKind != 8 && d.jumpKind != 17 && d.jumpKind != 24) d.gripPrompt = 0;
    // With the hold option on she must already have the key down. The test comes before gravity,
    // camera and flags are touched, so a refused catch has nothing to undo.
    if (HoldOptionOn() && g_playerInputEnabled == 1 && !PLAYER_IsActionDown(kActionHold)) {
        PLAYER_SetState(Machine(), kStateFall, 0);
        gPlayerDeferredState = -1;
        return;
    }
    if (player) {
        // Saved here because Process zeroes the velocity while she hangs.
        entryVelocity = player->velocity;
        PLAYER_SetGravity(player, 0.0f);
        if (g_camera.flags & kCameraTargetFlag) {
            CAMERA_ReleaseTarget(&g_camera, player);
            CAMERA_ClearTargetFlag(&g_camera, player);
        }
    }
    gPlayerMoveFlags = 0xC0000041;
    d.contactFlags = 0x100;
    if (player) {
        PLAYER_SetControlMode(player, 0);
        // Starting from where she is now keeps the first frameDelta from including her way to the
        // ledge.
        lastPosition = player->position;
    }
    frameDelta = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    gPlayerMotionMode = 3;
    if (player) {
        player->flags &= ~0x40u;
        PLAYER_EnableAttachmentSet(player);
        player->flags &= ~0x40000u;
    }
    if (Machine()) {
        // Without an argument, or with a kind other than 5, she makes the normal grab. The
        // argument is passed on to the pushed state.
        Machine()->PushState(owner, entry && entry->kind == 5 ? kHangPassThrough : kHangGrab, message.data);
        PLAYER_SetupStick(&Machine()->stick, Preset(kTuningStickPresetStateC));
        // The preset goes in first, then the axes of the held edge, and only then is the stick
        // processed, so its first reading is already relative to the ledge.
        PLAYER_HangSetStickAxes(this);
        PLAYER_StickProcess(&Machine()->stick, true);
    }
    if (d.heldSlot != -1) PLAYER_PutAwayEquipment();
}

void PlayerStateMarkupHangA::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (HoldOptionOn()) {
        if (g_playerInputEnabled == 1) {
            // The first pass with input on just marks the key's bindings. After that, finding the
            // key up posts action 129.
            if (holdKeyPending) {
                holdKeyPending = 0;
                if (ActionMap* map = PAD_GetActionMap(0)) map->MarkActionBindings(kActionHold);
            } else if (!PLAYER_IsActionDown(kActionHold) && player) {
                INSTANCE_Post(player, MSG_ActionPressed(129), 1);
            }
        } else {
            // Input being off is not a release: when it comes back she gets the marking pass again
            // before the key is tested.
            holdKeyPending = 1;
        }
    }
    // Set anew here because the edge may have moved with what carries it.
    PLAYER_HangSetStickAxes(this);
    if (player) {
        frameDelta = Vector(player->position.x - lastPosition.x, player->position.y - lastPosition.y,
                            player->position.z - lastPosition.z, 0.0f);
        lastPosition = player->position;
        player->velocity.x = player->velocity.y = player->velocity.z = 0.0f;
    }
    gPlayerMotionMode = 3;
    const Vector& n = d.markupTargetDirection;
    const Vector& e = d.markupTargetNormal;
    // The flat cross product shows whether the edge can still be hung from. An edge (1, 0, 0) with
    // facing (0, 1, 0) gives 1; tilted to (0.6, 0, 0.8) it gives 0.6. At hangMinCross or below, or
    // when the link's flags read 0, she falls.
    const float c = fabsf(n.x * e.y - n.y * e.x);
    if (c > d.hangMinCross && MARKUP_GetLinkFlags(HeldLink(d))) return;
    FallWithDropAnim(this);
}

StateMessage* PlayerStateMarkupHangA::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgAfterMove: {
        const int32_t top = TopIndex();
        bool follow = true;
        const PathEvent* event = &cornerEvent;
        // Corners are not followed along the edge but still pass the stored event on; the climb-up
        // passes none.
        if (top == kCornerA || top == kCornerB) follow = false;
        if (top == kClimbUp) follow = false, event = nullptr;
        PLAYER_FollowHeldLink(follow, follow, event && event->link ? event : nullptr);
        // An event is good for one move. The refresh at the end of this case may store a new one
        // for the next.
        cornerEvent.link = nullptr;
        // Follow, frame, body, refresh: the frame needs the hand point that following has just
        // moved, and the probes need the new frame.
        PLAYER_HangBuildFrame(this);
        // The corners and the climb-up carry her by their own motion.
        if (follow) PLAYER_HangHoldBody(this);
        PLAYER_HangRefresh(this);
        return nullptr;
    }
    case kMsgGroundPlain:
        gPlayerMoveFlags &= ~0x8u;
        d.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        PLAYER_SetState(Machine(), kStateFall, 0);
        gPlayerDeferredState = -1;
        return nullptr;
    case kMsgWaterStatus: {
        const PlayerWaterStatus* record = MSG_Read<kMsgWaterStatus>(*message);
        // The hold on the link is given up first, then the contact record is handled, so the new
        // state does not start with a held target.
        if (record && (record->result & 0xF0)) {
            d.climbPhase = 0;
            PLAYER_ReleaseMarkupTarget(-1);
            PLAYER_ClearPreviousTarget();
            PLAYER_OnContactRecord(owner, record, 0);
        }
        return nullptr;
    }
    // Consumed here, so that missing ground, a steep slope or another ledge within reach does not
    // pull her out of the hang.
    case kMsgNoGround:
    case kMsgLedgeReachable:
    case kMsgGroundSteep:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateMarkupHangA::Exit(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    if (player) PLAYER_DisableAttachmentSet(player);
    // Her proxy stayed where the hang began while she hung and climbed.
    PLAYER_PlaceProxyWithBody(player);
    if (Machine()) {
        PlayerStick* stick = &Machine()->stick;
        // Gives back the normal stick set-up and heading, since Enter tied both to the edge.
        PLAYER_SetupStick(stick, Preset(kTuningStickPresetInit));
        PLAYER_UnlockStickHeading(stick);
    }
    if (AnimSection* section = PLAYER_BaseSection(player)) {
        const int32_t segment = Tuning().Get(kTuningBodySegment);
        if (section->IsControllerActive(segment, kControllerStick)) section->DeactivateController(segment, kControllerStick);
    }
    // Enter cleared this flag; it comes back only if her object's own flags carry it.
    if (player && owner->data.object && (owner->data.object->flags & 0x40)) player->flags |= 0x40u;
}

void PLAYER_CheckHangData(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    // Three shapes are recorded: the two that PLAYER_HangRefresh chooses between and the one for
    // the grab flight.
    bounds.Record(t.Get(kTuningHangBracedShape).Get(), "player tuning's braced hang shape", true);
    bounds.Record(t.Get(kTuningHangFreeShape).Get(), "player tuning's free hang shape", true);
    bounds.Record(t.Get(kTuningTargetShape).Get(), "player tuning's grab flight shape", true);
}
