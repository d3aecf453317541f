#pragma once
#include <cstdint>

#include "player/blend/blend_graph.h"

// Binds each blend set to the player state it plays in: row n is set n,
// {local state, pushed global id or -1 for any, enabled}. Rows are scanned
// from set 0 upward and the first match wins, so a row with a global id must
// come before the row of the same local state without one.
struct StatePairRow {
    int32_t localState;
    int32_t globalState;
    uint8_t enabled;
};

// Sets 0 to 36 and the terminator row after them, outside every scan.
extern StatePairRow g_statePairTable[kBlendSetCount + 1];

// Writes rows 16 to 36 and the terminator; the rows that involve global
// states read their ids from the classes' id variables, so this runs once
// at start-up after the global states are registered.
void PLAYER_InitStatePairTable();

// The first row for (local, global): its local state equal and its global
// -1 or equal to global. -1 when none.
int32_t PLAYER_FindStatePairRow(int32_t localState, int32_t globalState);
// The local state of set's row, -1 outside the table.
int32_t PLAYER_StatePairLocalState(int32_t set);
