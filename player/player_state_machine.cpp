/*
 * Read-only queries on the player's state machine; each tests the pointers it follows first, so
 * until the player exists the answers are simply false or null.
 */
#include "player/player_state_machine.h"

PlayerStateMachine* g_playerStateMachine;

bool PLAYER_StickTest(const PlayerStateMachine* machine) {
    return machine && machine->stickActive;
}

bool PLAYER_TestAnimCondition55() {
    return g_playerStateMachine && g_playerStateMachine->condition55;
}

Instance* PLAYER_GetGrabbedObject() {
    return g_playerStateMachine ? g_playerStateMachine->grabbedObject : nullptr;
}

bool PLAYER_IsGrabbedObjectTargetable(const Instance* object) {
    return object && g_playerStateMachine && g_playerStateMachine->grabbedTargetable;
}
