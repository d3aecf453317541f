#pragma once
// A player state machine whose base state (and a pushed state over it) has
// the number a test chooses, for the code that asks the machine what the
// heroine does: the camera, the animation natives, level code's services.
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/player_state.h"

struct PlayerMachineStub {
    PlayerMachineStub() {
        machine.owner = &object;
        object.top = &base;
        g_playerStateMachine = &machine;
    }
    ~PlayerMachineStub() {
        if (g_playerStateMachine == &machine) g_playerStateMachine = nullptr;
        MSG_DestroyQueue(&object.pending);
        MSG_DestroyQueue(&object.deferred);
    }
    PlayerMachineStub(const PlayerMachineStub&) = delete;
    PlayerMachineStub& operator=(const PlayerMachineStub&) = delete;

    // The base state becomes n with nothing pushed over it (-1: no state at
    // all, as a stopped machine has none).
    void SetBase(int32_t n) {
        base.index = n;
        base.above = nullptr;
        object.top = n < 0 ? nullptr : &base;
    }
    // Global n pushed over the base.
    void Push(int32_t n) {
        pushed.index = n;
        pushed.below = &base;
        pushed.local = &base;
        base.above = &pushed;
        object.top = &pushed;
    }

    PlayerObject object;
    PlayerLocalStateStandIn base{&object};
    PlayerLocalStateStandIn pushed{&object};
    PlayerStateMachine machine;
};
