#pragma once
#include <cstdint>

#include "world/statemachine/state_messages.h"

class PlayerStateMachine;
struct PlayerObject;

// The player's animation-blend controller, as far as the state machine
// tells it about state changes and messages: until its table of state-pair
// rows and its blend graph exist it keeps what it was last told and how
// often, and blends nothing (it is never active).
struct InterpoBlend {
    int32_t lastLocal = -2;
    int32_t lastPushed = -2;
    int32_t lastStart = 0;
    int32_t selections = 0;
    // The messages the machine showed it: the last code and how many.
    uint32_t lastMessage = 0;
    int32_t messages = 0;
    int32_t resets = 0;
    bool enabled = true;
    float weights[2] = {1.0f, 1.0f};

    // Starts the blend set of the first row for (local, pushed); -1 means the
    // current local state, or the pushed state on top. Answers whether a set
    // other than 0 was chosen: none while there is no table.
    bool SelectSetForState(int32_t localIndex, int32_t pushedIndex, int32_t start);
    bool IsActive() const { return false; }
    bool HasSetForState(int32_t, int32_t) const { return false; }
    void Reset(int32_t) { ++resets; }
    void Step(PlayerObject*, int32_t) {}
    void OnMessage(PlayerStateMachine*, const StateMessage& message) {
        lastMessage = message.code;
        ++messages;
    }
    void RequestTransition(int32_t) {}
    void SetFlagByte(int32_t) {}
    void SetWaterDepthClass(uint32_t) {}
    void SetObstacleRecord(const void*) {}
    void EnterObstacleHold() {}
};

extern InterpoBlend g_interpoBlend;
