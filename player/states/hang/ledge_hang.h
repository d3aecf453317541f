#pragma once
// Hanging by her hands from a ledge (a markup link of kind 0x40000000): the
// base state under which the grab, idle, shimmy, corner and climb-up states
// run. The base owns what they share: the hang frame, the probes that
// decide whether she can climb up, the scan of what lies ahead along the
// edge, the choice of the next behaviour from the stick, the drop, and the
// re-anchoring on the edge after every move.
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "player/blend/interpo_blend.h"
#include "player/markup/path_geometry.h"
#include "player/states/player_state.h"

// The hang enters with a MarkupArgument (what the grab found, and its kind:
// 1 a probe's grab, 4 a blend or moving grab, 5 no grab state).

// Limit flags of the scan ahead along the edge.
constexpr uint32_t kHangSideBlocked = 0x1;
constexpr uint32_t kHangNoHeadroom = 0x2;
constexpr uint32_t kHangPathEnd = 0x4;
constexpr uint32_t kHangCornerRight = 0x8;  // event kinds 2 and 4
constexpr uint32_t kHangCornerLeft = 0x10;  // event kinds 3 and 5

// Hang kinds of the room probe.
constexpr int32_t kHangNoRoom = 0;
constexpr int32_t kHangRoomStand = 1;
constexpr int32_t kHangRoomCrouch = 4;

// Local 54. The inherited words: localPhase the behaviours' phase (5 idle,
// 2 looking up, 3 looking down, 6 action 85, 0 or 1 the end-of-edge pose),
// localLimits[0] the drop delay, localMode the side (1, or 2 mirrored),
// localCountA the bracing (0 a wall under the ledge, 1 free hanging),
// localCountB the hang kind, localFlagA the climb-up request, localFlagB
// acting (a jump, climb-up or drop the hang chose is under way).
class PlayerStateMarkupHangA : public PlayerLocalState {
public:
    explicit PlayerStateMarkupHangA(PlayerObject* owner);
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;

    int32_t& side() { return localMode; }
    int32_t& bracing() { return localCountA; }
    int32_t& hangKind() { return localCountB; }

    // Rows: minus the edge direction, the facing out of the wall, up; the
    // hands' point. Every hang probe is given in this frame.
    Matrix hangFrame;
    float limitDistance = 0.0f;
    PathEvent cornerEvent{};  // the corner or crossing ahead (null link: none)
    uint32_t limitFlags = 0;
    float headroom = 0.0f;
    Vector frameDelta{};
    Vector lastPosition{};
    Vector entryVelocity{};
    // Her hands from her body, in the hang frame: she hangs at minus it.
    Vector bodyOffset{};
    uint8_t holdKeyPending = 0;
};

// The hang base under the state on top, or null when local 54 is not the base.
PlayerStateMarkupHangA* PLAYER_HangBase();

// Plays a hang animation (a graph state) on her base section: side 2
// mirrored, side 1 not, side 0 as the section is or asks to be.
void PLAYER_PlaySideAnim(int32_t side, PlayerObject* owner, int32_t anim);
void PLAYER_HangBuildFrame(PlayerStateMarkupHangA* state);
// Where her body hangs from the hands the frame sits on; false while the
// held edge has no run across (an upright one).
bool PLAYER_HangBodyPlace(const PlayerStateMarkupHangA* state, Vector* place);
// Brings her body to that place, however long the frame: straight there once
// it lies within a frame's settling, else that far toward it (a grab caught
// away from the place draws her in over a few frames).
void PLAYER_HangHoldBody(PlayerStateMarkupHangA* state);
void PLAYER_HangSetStickAxes(PlayerStateMarkupHangA* state);
// Bracing, hang kind, collision shape and limit flags afresh.
void PLAYER_HangRefresh(PlayerStateMarkupHangA* state);
int32_t PLAYER_HangProbeRoom(PlayerStateMarkupHangA* state);
uint32_t PLAYER_HangScanLimits(PlayerStateMarkupHangA* state, int32_t side);
bool PLAYER_HangProbeSide(PlayerStateMarkupHangA* state, int32_t side);
void PLAYER_HangSetSide(PlayerStateMarkupHangA* state);
bool PLAYER_HangDrop(PlayerStateMarkupHangA* state);
// A drop while the transition latch is set waits for timer 12.
void PLAYER_HangRequestDrop(PlayerStateMarkupHangA* state);
bool PLAYER_HangRunPendingDrop(PlayerStateMarkupHangA* state);
bool PLAYER_HangActionUp(PlayerStateMarkupHangA* state, bool pressed);
bool PLAYER_HangChooseSubState(PlayerStateMarkupHangA* state, int32_t quadrant);
bool PLAYER_HangCanShimmy(PlayerStateMarkupHangA* state, int32_t quadrant);
bool PLAYER_HangKindCanClimb(int32_t hangKind);
int32_t PLAYER_HangStickQuadrant();

// Written by the idle and shimmy behaviours; nothing reads it yet.
extern int32_t gLedgeEventWord;
// The swim states' pending heading offset (its third float is added to her
// heading when she takes the hang side); null when none.
extern const float* gHangPendingHeadingOffset;

class SectionBounds;
// The load check of the hang's tuning: its shape records (and the one of the
// flight to a grab) lie inside the file.
void PLAYER_CheckHangData(const SectionBounds& bounds, const uint8_t* tuning);
