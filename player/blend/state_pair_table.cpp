/*
 * Ties the state machine's states to the blend sets: a row's index is the set number, and its
 * columns hold the local state, the global state it requires and whether the set may be used. The
 * first rows are fixed at load, while PLAYER_InitStatePairTable fills in the rest, some of which
 * need state ids held in variables. Lookups run both ways, from a state pair to its row and from a
 * set back to its local state.
 */
#include "player/blend/state_pair_table.h"

#include "player/states/player_state_registry.h"

// Rows 16 to 36 are left to the initialiser.
StatePairRow g_statePairTable[kBlendSetCount + 1] = {
    {-1, -1, 0},  // no set
    {33, -1, 1},  // PlayerStateGroundMove
    {34, -1, 1},  // PlayerStateGroundMoveB
    {35, -1, 1},  // PlayerStateGroundWalkA
    {36, -1, 1},  // PlayerStateGroundWalkB
    {42, -1, 1},  // PlayerStateWallMove
    {29, -1, 1},  // PlayerStateLocoVariantC
    {37, -1, 1},  // PlayerStateJumpTakeoff
    {5, -1, 1},   // PlayerStateJumpLand
    {23, -1, 1},  // PlayerStateLocoStance
    {43, -1, 1},  // PlayerStateLowStance
    {26, -1, 1},  // PlayerStateLocoVariantA
    {27, -1, 1},  // PlayerStateLocoVariantB
    {24, -1, 1},  // PlayerStateLocoTargeted
    {25, -1, 1},  // PlayerStateLocoTargetedIdle
    {2, -1, 1},   // PlayerStateFall
};

void PLAYER_InitStatePairTable() {
    StatePairRow* t = g_statePairTable;
    // The ids are copied by value, so they must be assigned before this runs; a later change to
    // them would not reach the table.
    t[16] = {56, g_playerStateClimbRangeId, 1};    // PlayerStateMarkupHangB
    t[17] = {57, g_playerStateHeightLimitsId, 1};  // PlayerStateMarkupHangC
    t[18] = {58, g_playerStateMarkupMoveBId, 1};   // PlayerStateMarkupHangD
    t[19] = {3, -1, 1};                            // PlayerStateSlide
    t[20] = {39, -1, 1};                           // PlayerStateGrabObject
    t[21] = {40, -1, 1};                           // PlayerStatePhysicsHoldA
    t[22] = {41, -1, 1};                           // PlayerStatePhysicsHoldB
    // This row has to stand before the next one. Row 24 accepts any global state, so if it came
    // first it would also catch the hang grab and disable that set.
    t[23] = {54, g_playerStateHangGrabId, 1};      // PlayerStateMarkupHangA under the hang grab
    t[24] = {54, -1, 0};                           // PlayerStateMarkupHangA alone: no set
    t[25] = {12, -1, 1};                           // PlayerStateKnockdown
    t[26] = {17, -1, 1};                           // PlayerStateSwimA
    t[27] = {21, -1, 1};                           // PlayerStateSwimD
    t[28] = {18, -1, 1};                           // PlayerStateSwimB
    t[29] = {19, -1, 1};                           // PlayerStateWaterExit
    t[30] = {20, -1, 1};                           // PlayerStateSwimC
    t[31] = {30, -1, 1};                           // PlayerStateWeaponIdle
    t[32] = {31, -1, 1};                           // PlayerStateHoldObjectMove
    t[33] = {32, -1, 1};                           // PlayerStateLocoVariantD
    t[34] = {13, -1, 1};                           // PlayerStateActionAnimA
    t[35] = {22, -1, 1};                           // PlayerStateLand
    t[36] = {62, -1, 1};                           // PlayerStateMarkupHangE
    t[kBlendSetCount] = {-1, -1, 0};
}

// The first matching row wins, and a global of -1 in a row accepts any global state. Local state
// 56 without its required global finds no row and gives -1. The enabled column is not consulted,
// so that is left to the caller.
int32_t PLAYER_FindStatePairRow(int32_t localState, int32_t globalState) {
    for (int32_t row = 0; row < kBlendSetCount; ++row) {
        const StatePairRow& r = g_statePairTable[row];
        if (r.localState == localState && (r.globalState == -1 || r.globalState == globalState)) return row;
    }
    return -1;
}

int32_t PLAYER_StatePairLocalState(int32_t set) {
    // Set 0 is in range but also yields -1, the local state its row holds.
    if (set < 0 || set >= kBlendSetCount) return -1;
    return g_statePairTable[set].localState;
}
