#pragma once
#include <cstdint>

#include "player/states/player_state.h"

// The heroine's 117 state numbers: locals 0 to 63 (the base of her stack)
// and globals 64 to 116 (pushed over it). The machine learns the local
// factories and sizes from the tables here and the global ones from the
// registry, which start-up fills once, before the machine is made and before
// the blend controller's state-pair rows read the id variables.

constexpr int32_t kPlayerGlobalStates = 53;
constexpr int32_t kPlayerStateCount = kPlayerLocalStates + kPlayerGlobalStates;
constexpr int32_t kPlayerGlobalRegistrySize = 256;

// Entry i builds global state 64 + i. Register stores a factory in the next
// entry, raises the largest size and answers the id it gave.
struct PlayerGlobalStateRegistry {
    int32_t Register(StateFactory factory, uint32_t size);

    StateFactory entries[kPlayerGlobalRegistrySize];
    int32_t count;
    uint32_t largestSize;
};
extern PlayerGlobalStateRegistry g_playerGlobalRegistry;

// The factory and object size of each local number.
extern const StateFactory g_playerLocalFactories[kPlayerLocalStates];
extern const uint32_t g_playerLocalSizes[kPlayerLocalStates];

// Empties the registry and registers the 53 global classes in number order,
// each registration storing its id in the class's id variable. Running it
// again gives the same ids.
void PLAYER_RegisterGlobalStates();
// The class name of a state number ("?" for none).
const char* PLAYER_StateClassName(int32_t number);
// The largest local or global class: what a local block of the machine
// must hold.
uint32_t PLAYER_LargestStateSize();
// Tells the classes' numbers and the largest size (start-up's line).
void PLAYER_ReportStateClasses();

// The id of each global class: code that pushes a global state or tests the
// one on top reads these. The first holds 64 from the start; the others get
// their ids from registration (-1 before it).

extern int32_t g_playerStateClimbRangeId;
extern int32_t g_playerStateMarkupAlignAId;
extern int32_t g_playerStateLadderLetGoId;
extern int32_t g_playerStateHangIdleId;
extern int32_t g_playerStateHangShimmyId;
extern int32_t g_playerStateHangGrabId;
extern int32_t g_playerStatePassThroughAId;
extern int32_t g_playerStatePassThroughBId;
extern int32_t g_playerStateQuadrantStepAId;
extern int32_t g_playerStateQuadrantStepBId;
extern int32_t g_playerStateHangClimbUpId;
extern int32_t g_playerStatePassThroughCId;
extern int32_t g_playerStatePoleIdleId;
extern int32_t g_playerStatePoleTurnId;
extern int32_t g_playerStatePoleSwingAId;
extern int32_t g_playerStatePoleSwingBId;
extern int32_t g_playerStatePoleSwingCId;
extern int32_t g_playerStatePoleFlipAId;
extern int32_t g_playerStatePoleFlipBId;
extern int32_t g_playerStatePoleCatchId;
extern int32_t g_playerStateAnimToStandDId;
extern int32_t g_playerStateMarkupMoveBId;
extern int32_t g_playerStateMarkupAlignBId;
extern int32_t g_playerStateVerticalLetGoId;
extern int32_t g_playerStateMarkupMoveCId;
extern int32_t g_playerStateMarkupMoveDId;
extern int32_t g_playerStateMarkupMoveEId;
extern int32_t g_playerStateGripLetGoId;
extern int32_t g_playerStateHeightLimitsId;
extern int32_t g_playerStateMarkupAlignCId;
extern int32_t g_playerStateWallLetGoId;
extern int32_t g_playerStatePhysicsRollId;
extern int32_t g_playerStatePhysicsRollStartId;
extern int32_t g_playerStateAnimToMoveAId;
extern int32_t g_playerStatePushPullId;
extern int32_t g_playerStatePushPullStartId;
extern int32_t g_playerStateAnimToMoveBId;
extern int32_t g_playerStateRopeEnterId;
extern int32_t g_playerStateRopeSwingId;
extern int32_t g_playerStateRopeSwingAId;
extern int32_t g_playerStateRopeSwingBId;
extern int32_t g_playerStateRopeClimbUpId;
extern int32_t g_playerStateRopeClimbDownId;
extern int32_t g_playerStateRopeTurnAId;
extern int32_t g_playerStateRopeTurnBId;
extern int32_t g_playerStateRopeShortenId;
extern int32_t g_playerStateRopeAttachId;
extern int32_t g_playerStateRopeMoveAId;
extern int32_t g_playerStateRopeMoveBId;
extern int32_t g_playerStateRopeDropId;
extern int32_t g_playerStateGrappleSwingId;
extern int32_t g_playerStateRopeMoveCId;
extern int32_t g_playerStateRopeMoveDId;
