#pragma once
#include <cstdint>

#include "world/statemachine/state_machine.h"

struct Instance;

// The player machine's context: the base's record and the two words of the
// animation request its states make.
struct PlayerStateContext : StateContext {
    int32_t animRequestRow = -1;
    void* animRequestData = nullptr;
};

// What the animation system reads of the player's state machine until it
// exists: the current state, its data record and the base state.
struct PlayerStateRecord {
    uint8_t flags;  // the first flag byte (native 5)
    int32_t firstWord;
    int32_t secondWord;
    int32_t type;
};

struct PlayerStateMachine {
    int32_t currentState;
    const PlayerStateRecord* currentRecord;
    int32_t baseState;
    bool stickActive;  // what the stick processor reports
    Instance* grabbedObject;
    bool grabbedTargetable;
    bool condition55;
    int16_t stateWord;  // written by some states; level code reads it
};

// Null until the player exists.
extern PlayerStateMachine* g_playerStateMachine;

bool PLAYER_StickTest(const PlayerStateMachine* machine);
bool PLAYER_TestAnimCondition55();
// The object the player holds, or null; whether it can be targeted.
Instance* PLAYER_GetGrabbedObject();
bool PLAYER_IsGrabbedObjectTargetable(const Instance* object);
