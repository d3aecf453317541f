/*
 * Ties each player state number to a name, a factory and a size. Local numbers 0 to 63 are
 * positions in three parallel tables fixed at compile time, while global numbers 64 to 116 come
 * from one table of rows that PLAYER_RegisterGlobalStates copies into the shared registry at run
 * time. Registration also writes each number into its id variable, so code that names a global
 * state by variable has to run after it. The largest size seen during registration is kept in the
 * registry and later combined with the local sizes.
 */
#include "player/states/player_state_registry.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/host/host.h"
#include "player/states/fall_states.h"
#include "player/states/hang/climbs.h"
#include "player/states/first_person_view.h"
#include "player/states/hang/grip_hang.h"
#include "player/states/ground_locomotion.h"
#include "player/states/hang/ledge_hang_states.h"
#include "player/states/held_states.h"
#include "player/states/object_hold_states.h"
#include "player/states/item_states.h"
#include "player/states/jump_flight.h"
#include "player/states/jump_takeoff.h"
#include "player/states/landing_states.h"
#include "player/states/damage_states.h"
#include "player/states/hang/ledge_hang.h"
#include "player/states/locomotion_variants.h"
#include "player/states/pole/pole_states.h"
#include "player/states/push_roll_states.h"
#include "player/states/rope/rope_states.h"
#include "player/states/script_states.h"
#include "player/states/slope_slide.h"
#include "player/states/trivial_states.h"
#include "player/states/water_states.h"
#include "world/messages/message_catalogue.h"

// Filled by PLAYER_RegisterGlobalStates. The factory of global number n sits at entries[n - 64],
// so number 76 is found at index 12.
PlayerGlobalStateRegistry g_playerGlobalRegistry;

// Starts at 64, the first global number, so it reads the same before and after registration. The
// id variables below start at -1 instead.
int32_t g_playerStateClimbRangeId = 64;
// From here on -1 means not registered yet, and that is no valid state number:
// PLAYER_StateClassName answers "?" for it. The order of these definitions has no effect on the
// numbers, which come from the row order in kGlobalClasses.
int32_t g_playerStateMarkupAlignAId = -1;
int32_t g_playerStateLadderLetGoId = -1;
int32_t g_playerStateHangIdleId = -1;
int32_t g_playerStateHangShimmyId = -1;
int32_t g_playerStateHangGrabId = -1;
// The pass-through ids end up as 70, 71 and, for the third one further down, 75. They differ as
// numbers although the same plain class is built for each.
int32_t g_playerStatePassThroughAId = -1;
int32_t g_playerStatePassThroughBId = -1;
int32_t g_playerStateQuadrantStepAId = -1;
int32_t g_playerStateQuadrantStepBId = -1;
int32_t g_playerStateHangClimbUpId = -1;
int32_t g_playerStatePassThroughCId = -1;
// The pole ids run without a gap from 76 here to 83 for the catch.
int32_t g_playerStatePoleIdleId = -1;
int32_t g_playerStatePoleTurnId = -1;
int32_t g_playerStatePoleSwingAId = -1;
int32_t g_playerStatePoleSwingBId = -1;
int32_t g_playerStatePoleSwingCId = -1;
int32_t g_playerStatePoleFlipAId = -1;
int32_t g_playerStatePoleFlipBId = -1;
int32_t g_playerStatePoleCatchId = -1;
int32_t g_playerStateAnimToStandDId = -1;
int32_t g_playerStateMarkupMoveBId = -1;
int32_t g_playerStateMarkupAlignBId = -1;
int32_t g_playerStateVerticalLetGoId = -1;
int32_t g_playerStateMarkupMoveCId = -1;
int32_t g_playerStateMarkupMoveDId = -1;
int32_t g_playerStateMarkupMoveEId = -1;
int32_t g_playerStateGripLetGoId = -1;
// Becomes 92 on registration, the row at index 28.
int32_t g_playerStateHeightLimitsId = -1;
int32_t g_playerStateMarkupAlignCId = -1;
int32_t g_playerStateWallLetGoId = -1;
// The roll and push ids take 95 to 100, with the two states that go from an animation to movement
// at 97 and 100.
int32_t g_playerStatePhysicsRollId = -1;
int32_t g_playerStatePhysicsRollStartId = -1;
int32_t g_playerStateAnimToMoveAId = -1;
int32_t g_playerStatePushPullId = -1;
int32_t g_playerStatePushPullStartId = -1;
int32_t g_playerStateAnimToMoveBId = -1;
// The rope ids start at 101 and run to the end of the table at 116, with the grapple swing among
// them at 114.
int32_t g_playerStateRopeEnterId = -1;
int32_t g_playerStateRopeSwingId = -1;
int32_t g_playerStateRopeSwingAId = -1;
int32_t g_playerStateRopeSwingBId = -1;
int32_t g_playerStateRopeClimbUpId = -1;
int32_t g_playerStateRopeClimbDownId = -1;
int32_t g_playerStateRopeTurnAId = -1;
int32_t g_playerStateRopeTurnBId = -1;
int32_t g_playerStateRopeShortenId = -1;
int32_t g_playerStateRopeAttachId = -1;
int32_t g_playerStateRopeMoveAId = -1;
int32_t g_playerStateRopeMoveBId = -1;
int32_t g_playerStateRopeDropId = -1;
int32_t g_playerStateGrappleSwingId = -1;
int32_t g_playerStateRopeMoveCId = -1;
int32_t g_playerStateRopeMoveDId = -1;

namespace {


// Names of the local classes, indexed by state number. The order must match g_playerLocalFactories
// and g_playerLocalSizes entry by entry: index 55 is PlayerStatePoleHang in all three. The
// compiler checks the length but not the order, so a swap made in one table alone would give a
// state the wrong name.
constexpr const char* kLocalNames[] = {
    "PlayerStateFirstPersonView",
    "PlayerStateJump",
    "PlayerStateFall",
    "PlayerStateSlide",
    "PlayerStateSteepFall",
    "PlayerStateJumpLand",
    "PlayerStateUseEquippedItem",
    "PlayerStateInteractObject",
    "PlayerStateInteractObjectSimple",
    "PlayerStateSwitchEquipment",
    "PlayerStateLevelScript",
    "PlayerStateLevelScriptMove",
    "PlayerStateKnockdown",
    "PlayerStateActionAnimA",
    "PlayerStateActionAnimB",
    "PlayerStateHitReaction",
    "PlayerStateDeath",
    "PlayerStateSwimA",
    "PlayerStateSwimB",
    "PlayerStateWaterExit",
    "PlayerStateSwimC",
    "PlayerStateSwimD",
    "PlayerStateLand",
    "PlayerStateLocoStance",
    "PlayerStateLocoTargeted",
    "PlayerStateLocoTargetedIdle",
    "PlayerStateLocoVariantA",
    "PlayerStateLocoVariantB",
    "PlayerStateTurnAround",
    "PlayerStateLocoVariantC",
    "PlayerStateWeaponIdle",
    "PlayerStateHoldObjectMove",
    "PlayerStateLocoVariantD",
    "PlayerStateGroundMove",
    "PlayerStateGroundMoveB",
    "PlayerStateGroundWalkA",
    "PlayerStateGroundWalkB",
    "PlayerStateJumpTakeoff",
    "PlayerStateProxyAnim",
    "PlayerStateGrabObject",
    "PlayerStatePhysicsHoldA",
    "PlayerStatePhysicsHoldB",
    "PlayerStateWallMove",
    "PlayerStateLowStance",
    "PlayerStateTurnWheel",
    "PlayerStateUseItemA",
    "PlayerStateUseItemB",
    "PlayerStateKnockback",
    "PlayerStateDrop",
    "PlayerStateGrabbedA",
    "PlayerStateGrabbedB",
    "PlayerStateGrabbedC",
    "PlayerStateGrabbedD",
    "PlayerStateGrabbedE",
    "PlayerStateMarkupHangA",
    "PlayerStatePoleHang",
    "PlayerStateMarkupHangB",
    "PlayerStateMarkupHangC",
    "PlayerStateMarkupHangD",
    "PlayerStateRopeGrab",
    "PlayerStatePhysicsPushA",
    "PlayerStatePhysicsPushB",
    "PlayerStateMarkupHangE",
    "PlayerStateNull",
};
// The array above takes its length from its initialisers, so a missing or extra name stops the
// build here instead of leaving a null pointer at the end.
static_assert(std::size(kLocalNames) == kPlayerLocalStates);


// The registrations, in the order that gives each class its number. The
// pass-through numbers register the plain class three times, each with its
// own id variable.
struct GlobalClass {
    // The number this row is expected to receive. Registration does not read it; NumberedInOrder
    // compares it with the row's position at compile time.
    int32_t id;
    // Returned by PLAYER_StateClassName for this row's number.
    const char* name;
    // Copied into the registry's entries. It builds the state in a block it is handed and returns
    // null when that block is null.
    StateFactory factory;
    // Must be the size of the class the factory builds, since it feeds the largest size reported
    // for state blocks. Too small a value here could hide the class that needs the most room.
    uint32_t size;
    // Receives the number at registration and is written without a null test, so each row needs a
    // real variable.
    int32_t* idVariable;
};

// A row's position decides its number: row 0 becomes 64 and row 52 becomes 116. A new class is
// best added at the end with the next id, its own id variable and a raised kPlayerGlobalStates,
// because a row put in the middle shifts the numbers of all rows after it. Within a row the
// factory and the size have to name the same class, which nothing here checks.
constexpr GlobalClass kGlobalClasses[] = {
    {64, "PlayerStateClimbRange", &PLAYER_MakeState<PlayerStateClimbRange>, sizeof(PlayerStateClimbRange), &g_playerStateClimbRangeId},
    {65, "PlayerStateMarkupAlignA", &PLAYER_MakeState<PlayerStateMarkupAlignA>, sizeof(PlayerStateMarkupAlignA), &g_playerStateMarkupAlignAId},
    {66, "PlayerStateLadderLetGo", &PLAYER_MakeState<PlayerStateLadderLetGo>, sizeof(PlayerStateLadderLetGo), &g_playerStateLadderLetGoId},
    {67, "PlayerStateHangIdle", &PLAYER_MakeState<PlayerStateHangIdle>, sizeof(PlayerStateHangIdle), &g_playerStateHangIdleId},
    {68, "PlayerStateHangShimmy", &PLAYER_MakeState<PlayerStateHangShimmy>, sizeof(PlayerStateHangShimmy), &g_playerStateHangShimmyId},
    {69, "PlayerStateHangGrab", &PLAYER_MakeState<PlayerStateHangGrab>, sizeof(PlayerStateHangGrab), &g_playerStateHangGrabId},
    {70, "PlayerStatePassThroughA", &PLAYER_MakeState<PlayerState>, sizeof(PlayerState), &g_playerStatePassThroughAId},
    {71, "PlayerStatePassThroughB", &PLAYER_MakeState<PlayerState>, sizeof(PlayerState), &g_playerStatePassThroughBId},
    {72, "PlayerStateQuadrantStepA", &PLAYER_MakeState<PlayerStateQuadrantStepA>, sizeof(PlayerStateQuadrantStepA), &g_playerStateQuadrantStepAId},
    {73, "PlayerStateQuadrantStepB", &PLAYER_MakeState<PlayerStateQuadrantStepB>, sizeof(PlayerStateQuadrantStepB), &g_playerStateQuadrantStepBId},
    {74, "PlayerStateHangClimbUp", &PLAYER_MakeState<PlayerStateHangClimbUp>, sizeof(PlayerStateHangClimbUp), &g_playerStateHangClimbUpId},
    {75, "PlayerStatePassThroughC", &PLAYER_MakeState<PlayerState>, sizeof(PlayerState), &g_playerStatePassThroughCId},
    {76, "PlayerStatePoleIdle", &PLAYER_MakeState<PlayerStatePoleIdle>, sizeof(PlayerStatePoleIdle), &g_playerStatePoleIdleId},
    {77, "PlayerStatePoleTurn", &PLAYER_MakeState<PlayerStatePoleTurn>, sizeof(PlayerStatePoleTurn), &g_playerStatePoleTurnId},
    {78, "PlayerStatePoleSwingA", &PLAYER_MakeState<PlayerStatePoleSwingA>, sizeof(PlayerStatePoleSwingA), &g_playerStatePoleSwingAId},
    {79, "PlayerStatePoleSwingB", &PLAYER_MakeState<PlayerStatePoleSwingB>, sizeof(PlayerStatePoleSwingB), &g_playerStatePoleSwingBId},
    {80, "PlayerStatePoleSwingC", &PLAYER_MakeState<PlayerStatePoleSwingC>, sizeof(PlayerStatePoleSwingC), &g_playerStatePoleSwingCId},
    {81, "PlayerStatePoleFlipA", &PLAYER_MakeState<PlayerStatePoleFlipA>, sizeof(PlayerStatePoleFlipA), &g_playerStatePoleFlipAId},
    {82, "PlayerStatePoleFlipB", &PLAYER_MakeState<PlayerStatePoleFlipB>, sizeof(PlayerStatePoleFlipB), &g_playerStatePoleFlipBId},
    {83, "PlayerStatePoleCatch", &PLAYER_MakeState<PlayerStatePoleCatch>, sizeof(PlayerStatePoleCatch), &g_playerStatePoleCatchId},
    {84, "PlayerStateAnimToStandD", &PLAYER_MakeState<PlayerStateAnimToStandD>, sizeof(PlayerStateAnimToStandD), &g_playerStateAnimToStandDId},
    {85, "PlayerStateMarkupMoveB", &PLAYER_MakeState<PlayerStateMarkupMoveB>, sizeof(PlayerStateMarkupMoveB), &g_playerStateMarkupMoveBId},
    {86, "PlayerStateMarkupAlignB", &PLAYER_MakeState<PlayerStateMarkupAlignB>, sizeof(PlayerStateMarkupAlignB), &g_playerStateMarkupAlignBId},
    {87, "PlayerStateVerticalLetGo", &PLAYER_MakeState<PlayerStateVerticalLetGo>, sizeof(PlayerStateVerticalLetGo), &g_playerStateVerticalLetGoId},
    {88, "PlayerStateMarkupMoveC", &PLAYER_MakeState<PlayerStateMarkupMoveC>, sizeof(PlayerStateMarkupMoveC), &g_playerStateMarkupMoveCId},
    {89, "PlayerStateMarkupMoveD", &PLAYER_MakeState<PlayerStateMarkupMoveD>, sizeof(PlayerStateMarkupMoveD), &g_playerStateMarkupMoveDId},
    {90, "PlayerStateMarkupMoveE", &PLAYER_MakeState<PlayerStateMarkupMoveE>, sizeof(PlayerStateMarkupMoveE), &g_playerStateMarkupMoveEId},
    {91, "PlayerStateGripLetGo", &PLAYER_MakeState<PlayerStateGripLetGo>, sizeof(PlayerStateGripLetGo), &g_playerStateGripLetGoId},
    {92, "PlayerStateHeightLimits", &PLAYER_MakeState<PlayerStateHeightLimits>, sizeof(PlayerStateHeightLimits), &g_playerStateHeightLimitsId},
    {93, "PlayerStateMarkupAlignC", &PLAYER_MakeState<PlayerStateMarkupAlignC>, sizeof(PlayerStateMarkupAlignC), &g_playerStateMarkupAlignCId},
    {94, "PlayerStateWallLetGo", &PLAYER_MakeState<PlayerStateWallLetGo>, sizeof(PlayerStateWallLetGo), &g_playerStateWallLetGoId},
    {95, "PlayerStatePhysicsRoll", &PLAYER_MakeState<PlayerStatePhysicsRoll>, sizeof(PlayerStatePhysicsRoll), &g_playerStatePhysicsRollId},
    {96, "PlayerStatePhysicsRollStart", &PLAYER_MakeState<PlayerStatePhysicsRollStart>, sizeof(PlayerStatePhysicsRollStart), &g_playerStatePhysicsRollStartId},
    {97, "PlayerStateAnimToMoveA", &PLAYER_MakeState<PlayerStateAnimToMoveA>, sizeof(PlayerStateAnimToMoveA), &g_playerStateAnimToMoveAId},
    {98, "PlayerStatePushPull", &PLAYER_MakeState<PlayerStatePushPull>, sizeof(PlayerStatePushPull), &g_playerStatePushPullId},
    {99, "PlayerStatePushPullStart", &PLAYER_MakeState<PlayerStatePushPullStart>, sizeof(PlayerStatePushPullStart), &g_playerStatePushPullStartId},
    {100, "PlayerStateAnimToMoveB", &PLAYER_MakeState<PlayerStateAnimToMoveB>, sizeof(PlayerStateAnimToMoveB), &g_playerStateAnimToMoveBId},
    {101, "PlayerStateRopeEnter", &PLAYER_MakeState<PlayerStateRopeEnter>, sizeof(PlayerStateRopeEnter), &g_playerStateRopeEnterId},
    {102, "PlayerStateRopeSwing", &PLAYER_MakeState<PlayerStateRopeSwing>, sizeof(PlayerStateRopeSwing), &g_playerStateRopeSwingId},
    {103, "PlayerStateRopeSwingA", &PLAYER_MakeState<PlayerStateRopeSwingA>, sizeof(PlayerStateRopeSwingA), &g_playerStateRopeSwingAId},
    {104, "PlayerStateRopeSwingB", &PLAYER_MakeState<PlayerStateRopeSwingB>, sizeof(PlayerStateRopeSwingB), &g_playerStateRopeSwingBId},
    {105, "PlayerStateRopeClimbUp", &PLAYER_MakeState<PlayerStateRopeClimbUp>, sizeof(PlayerStateRopeClimbUp), &g_playerStateRopeClimbUpId},
    {106, "PlayerStateRopeClimbDown", &PLAYER_MakeState<PlayerStateRopeClimbDown>, sizeof(PlayerStateRopeClimbDown), &g_playerStateRopeClimbDownId},
    {107, "PlayerStateRopeTurnA", &PLAYER_MakeState<PlayerStateRopeTurnA>, sizeof(PlayerStateRopeTurnA), &g_playerStateRopeTurnAId},
    {108, "PlayerStateRopeTurnB", &PLAYER_MakeState<PlayerStateRopeTurnB>, sizeof(PlayerStateRopeTurnB), &g_playerStateRopeTurnBId},
    {109, "PlayerStateRopeShorten", &PLAYER_MakeState<PlayerStateRopeShorten>, sizeof(PlayerStateRopeShorten), &g_playerStateRopeShortenId},
    {110, "PlayerStateRopeAttach", &PLAYER_MakeState<PlayerStateRopeAttach>, sizeof(PlayerStateRopeAttach), &g_playerStateRopeAttachId},
    {111, "PlayerStateRopeMoveA", &PLAYER_MakeState<PlayerStateRopeMoveA>, sizeof(PlayerStateRopeMoveA), &g_playerStateRopeMoveAId},
    {112, "PlayerStateRopeMoveB", &PLAYER_MakeState<PlayerStateRopeMoveB>, sizeof(PlayerStateRopeMoveB), &g_playerStateRopeMoveBId},
    {113, "PlayerStateRopeDrop", &PLAYER_MakeState<PlayerStateRopeDrop>, sizeof(PlayerStateRopeDrop), &g_playerStateRopeDropId},
    {114, "PlayerStateGrappleSwing", &PLAYER_MakeState<PlayerStateGrappleSwing>, sizeof(PlayerStateGrappleSwing), &g_playerStateGrappleSwingId},
    {115, "PlayerStateRopeMoveC", &PLAYER_MakeState<PlayerStateRopeMoveC>, sizeof(PlayerStateRopeMoveC), &g_playerStateRopeMoveCId},
    {116, "PlayerStateRopeMoveD", &PLAYER_MakeState<PlayerStateRopeMoveD>, sizeof(PlayerStateRopeMoveD), &g_playerStateRopeMoveDId},
};
// The loop in NumberedInOrder runs to kPlayerGlobalStates, so the table must have exactly that
// many rows for the check to cover it.
static_assert(std::size(kGlobalClasses) == kPlayerGlobalStates);
// Compares each written id with the number Register will hand out for that position. Row 6 must
// say 70, because 64 + 6 = 70. A row moved without its id being changed makes this false and stops
// the build.
constexpr bool NumberedInOrder() {
    for (int32_t i = 0; i < kPlayerGlobalStates; ++i)
        if (kGlobalClasses[i].id != kPlayerFirstGlobalState + i) return false;
    return true;
}
// Keeps the ids written in the table equal to those assigned at run time.
static_assert(NumberedInOrder());
// Register stores without testing for a full registry, so this bound is what lets the whole table
// be registered.
static_assert(kPlayerGlobalStates <= kPlayerGlobalRegistrySize);

}  // namespace

// Indexed by local state number, in the order of kLocalNames. The declared length catches an entry
// too many, but one too few would compile and leave a null factory in the last place, so a class
// has to be added to or removed from the three local tables together.
const StateFactory g_playerLocalFactories[kPlayerLocalStates] = {
    &PLAYER_MakeState<PlayerStateFirstPersonView>,
    &PLAYER_MakeState<PlayerStateJump>,
    &PLAYER_MakeState<PlayerStateFall>,
    &PLAYER_MakeState<PlayerStateSlide>,
    &PLAYER_MakeState<PlayerStateSteepFall>,
    &PLAYER_MakeState<PlayerStateJumpLand>,
    &PLAYER_MakeState<PlayerStateUseEquippedItem>,
    &PLAYER_MakeState<PlayerStateInteractObject>,
    &PLAYER_MakeState<PlayerStateInteractObjectSimple>,
    &PLAYER_MakeState<PlayerStateSwitchEquipment>,
    &PLAYER_MakeState<PlayerStateLevelScript>,
    &PLAYER_MakeState<PlayerStateLevelScriptMove>,
    &PLAYER_MakeState<PlayerStateKnockdown>,
    &PLAYER_MakeState<PlayerStateActionAnimA>,
    &PLAYER_MakeState<PlayerStateActionAnimB>,
    &PLAYER_MakeState<PlayerStateHitReaction>,
    &PLAYER_MakeState<PlayerStateDeath>,
    &PLAYER_MakeState<PlayerStateSwimA>,
    &PLAYER_MakeState<PlayerStateSwimB>,
    &PLAYER_MakeState<PlayerStateWaterExit>,
    &PLAYER_MakeState<PlayerStateSwimC>,
    &PLAYER_MakeState<PlayerStateSwimD>,
    &PLAYER_MakeState<PlayerStateLand>,
    &PLAYER_MakeState<PlayerStateLocoStance>,
    &PLAYER_MakeState<PlayerStateLocoTargeted>,
    &PLAYER_MakeState<PlayerStateLocoTargetedIdle>,
    &PLAYER_MakeState<PlayerStateLocoVariantA>,
    &PLAYER_MakeState<PlayerStateLocoVariantB>,
    &PLAYER_MakeState<PlayerStateTurnAround>,
    &PLAYER_MakeState<PlayerStateLocoVariantC>,
    &PLAYER_MakeState<PlayerStateWeaponIdle>,
    &PLAYER_MakeState<PlayerStateHoldObjectMove>,
    &PLAYER_MakeState<PlayerStateLocoVariantD>,
    &PLAYER_MakeState<PlayerStateGroundMove>,
    &PLAYER_MakeState<PlayerStateGroundMoveB>,
    &PLAYER_MakeState<PlayerStateGroundWalkA>,
    &PLAYER_MakeState<PlayerStateGroundWalkB>,
    &PLAYER_MakeState<PlayerStateJumpTakeoff>,
    &PLAYER_MakeState<PlayerStateProxyAnim>,
    &PLAYER_MakeState<PlayerStateGrabObject>,
    &PLAYER_MakeState<PlayerStatePhysicsHoldA>,
    &PLAYER_MakeState<PlayerStatePhysicsHoldB>,
    &PLAYER_MakeState<PlayerStateWallMove>,
    &PLAYER_MakeState<PlayerStateLowStance>,
    &PLAYER_MakeState<PlayerStateTurnWheel>,
    &PLAYER_MakeState<PlayerStateUseItemA>,
    &PLAYER_MakeState<PlayerStateUseItemB>,
    &PLAYER_MakeState<PlayerStateKnockback>,
    &PLAYER_MakeState<PlayerStateDrop>,
    &PLAYER_MakeState<PlayerStateGrabbedA>,
    &PLAYER_MakeState<PlayerStateGrabbedB>,
    &PLAYER_MakeState<PlayerStateGrabbedC>,
    &PLAYER_MakeState<PlayerStateGrabbedD>,
    &PLAYER_MakeState<PlayerStateGrabbedE>,
    &PLAYER_MakeState<PlayerStateMarkupHangA>,
    &PLAYER_MakeState<PlayerStatePoleHang>,
    &PLAYER_MakeState<PlayerStateMarkupHangB>,
    &PLAYER_MakeState<PlayerStateMarkupHangC>,
    &PLAYER_MakeState<PlayerStateMarkupHangD>,
    &PLAYER_MakeState<PlayerStateRopeGrab>,
    &PLAYER_MakeState<PlayerStatePhysicsPushA>,
    &PLAYER_MakeState<PlayerStatePhysicsPushB>,
    &PLAYER_MakeState<PlayerStateMarkupHangE>,
    &PLAYER_MakeState<PlayerStateNull>,
};

// The size of the class that the factory at the same index builds. An entry left out would compile
// and put a zero at the end, and PLAYER_LargestStateSize would then overlook that class.
const uint32_t g_playerLocalSizes[kPlayerLocalStates] = {
    sizeof(PlayerStateFirstPersonView),
    sizeof(PlayerStateJump),
    sizeof(PlayerStateFall),
    sizeof(PlayerStateSlide),
    sizeof(PlayerStateSteepFall),
    sizeof(PlayerStateJumpLand),
    sizeof(PlayerStateUseEquippedItem),
    sizeof(PlayerStateInteractObject),
    sizeof(PlayerStateInteractObjectSimple),
    sizeof(PlayerStateSwitchEquipment),
    sizeof(PlayerStateLevelScript),
    sizeof(PlayerStateLevelScriptMove),
    sizeof(PlayerStateKnockdown),
    sizeof(PlayerStateActionAnimA),
    sizeof(PlayerStateActionAnimB),
    sizeof(PlayerStateHitReaction),
    sizeof(PlayerStateDeath),
    sizeof(PlayerStateSwimA),
    sizeof(PlayerStateSwimB),
    sizeof(PlayerStateWaterExit),
    sizeof(PlayerStateSwimC),
    sizeof(PlayerStateSwimD),
    sizeof(PlayerStateLand),
    sizeof(PlayerStateLocoStance),
    sizeof(PlayerStateLocoTargeted),
    sizeof(PlayerStateLocoTargetedIdle),
    sizeof(PlayerStateLocoVariantA),
    sizeof(PlayerStateLocoVariantB),
    sizeof(PlayerStateTurnAround),
    sizeof(PlayerStateLocoVariantC),
    sizeof(PlayerStateWeaponIdle),
    sizeof(PlayerStateHoldObjectMove),
    sizeof(PlayerStateLocoVariantD),
    sizeof(PlayerStateGroundMove),
    sizeof(PlayerStateGroundMoveB),
    sizeof(PlayerStateGroundWalkA),
    sizeof(PlayerStateGroundWalkB),
    sizeof(PlayerStateJumpTakeoff),
    sizeof(PlayerStateProxyAnim),
    sizeof(PlayerStateGrabObject),
    sizeof(PlayerStatePhysicsHoldA),
    sizeof(PlayerStatePhysicsHoldB),
    sizeof(PlayerStateWallMove),
    sizeof(PlayerStateLowStance),
    sizeof(PlayerStateTurnWheel),
    sizeof(PlayerStateUseItemA),
    sizeof(PlayerStateUseItemB),
    sizeof(PlayerStateKnockback),
    sizeof(PlayerStateDrop),
    sizeof(PlayerStateGrabbedA),
    sizeof(PlayerStateGrabbedB),
    sizeof(PlayerStateGrabbedC),
    sizeof(PlayerStateGrabbedD),
    sizeof(PlayerStateGrabbedE),
    sizeof(PlayerStateMarkupHangA),
    sizeof(PlayerStatePoleHang),
    sizeof(PlayerStateMarkupHangB),
    sizeof(PlayerStateMarkupHangC),
    sizeof(PlayerStateMarkupHangD),
    sizeof(PlayerStateRopeGrab),
    sizeof(PlayerStatePhysicsPushA),
    sizeof(PlayerStatePhysicsPushB),
    sizeof(PlayerStateMarkupHangE),
    sizeof(PlayerStateNull),
};

// Appends one factory and returns its state number. Numbers depend purely on the order of calls
// since count was last zero: the first call gives 64, the second 65. The same factory may be added
// more than once and gets a new number each time, which is how the pass-through class comes to
// have three. The caller must make sure there is still a free entry.
int32_t PlayerGlobalStateRegistry::Register(StateFactory factory, uint32_t size) {
    // The maximum is gathered here because the registry keeps the factories but not their separate
    // sizes.
    largestSize = std::max(largestSize, size);
    entries[count] = factory;
    // The increment comes after the value is used, so the number returned matches the index just
    // written.
    return kPlayerFirstGlobalState + count++;
}

// Starts from an empty registry, so a second call yields the same numbers again and does not
// append another 53 entries. States should not be looked up through the registry while this runs,
// since its entries are null for a time.
void PLAYER_RegisterGlobalStates() {
    PlayerGlobalStateRegistry& registry = g_playerGlobalRegistry;
    // Clears the whole array, so entries past the last registered class hold null and not a
    // leftover factory.
    for (StateFactory& entry : registry.entries) entry = nullptr;
    registry.count = 0;
    registry.largestSize = 0;
    // Rows are taken in table order, which is what makes the ids proved at compile time come true.
    // Each id variable gets its number here.
    for (const GlobalClass& c : kGlobalClasses) *c.idVariable = registry.Register(c.factory, c.size);
}

// Turns a state number into a name for display and accepts any value. Number 33 is local and gives
// PlayerStateGroundMove; 70 gives index 6 and PlayerStatePassThroughA; 117 gives index 53, one
// past the end, and so "?". The names come from the constant tables, so this works before
// registration too.
const char* PLAYER_StateClassName(int32_t number) {
    if (number >= 0 && number < kPlayerLocalStates) return kLocalNames[number];
    const int32_t i = number - kPlayerFirstGlobalState;
    // The lower bound matters for negative numbers, which fail the local test and arrive here as
    // negative indices: -1 becomes -65.
    if (i >= 0 && i < kPlayerGlobalStates) return kGlobalClasses[i].name;
    return "?";
}

// The room a block needs to hold any of the player's states. The global share is what Register has
// gathered, so the result covers the global classes once PLAYER_RegisterGlobalStates has run; the
// local sizes are constant and count at any time.
uint32_t PLAYER_LargestStateSize() {
    uint32_t largest = g_playerGlobalRegistry.largestSize;
    for (uint32_t size : g_playerLocalSizes) largest = std::max(largest, size);
    return largest;
}

// Writes one line with the class counts and the largest size to the host's debug output. The
// global count is read from the registry and not from the constant, so it shows what has really
// been registered.
void PLAYER_ReportStateClasses() {
    // Enough for the text with three numbers of full 32-bit width, about 80 characters; snprintf
    // would cut a longer line and still end it with a zero.
    char line[96];
    snprintf(line, sizeof line, "Player states: %d local, %d global, largest %u bytes\n", int(kPlayerLocalStates),
             int(g_playerGlobalRegistry.count), PLAYER_LargestStateSize());
    HOST_DebugOutput(line);
}
