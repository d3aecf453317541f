#pragma once
// The heroine born from the data kit's object, with her state machine's
// local and global numbers taken by states that log what they are told:
// their entries and exits, the messages they see and whether they were
// destroyed. A state's handling of a message is the test's to choose.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/states/player_state_registry.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tools/player/player_kit.h"
#include "tools/units/section_builder.h"
#include "world/game_tracker.h"

namespace playertest {

inline std::vector<std::string> g_stateLog;
// What a test state does with a message; null answers: consumed.
inline std::function<StateMessage*(MachineState*, StateMessage*)> g_onMessage;

inline std::string Hex(uint32_t code) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", code);
    return text;
}

class LoggingState : public PlayerState {
public:
    LoggingState(PlayerObject* owner, uintptr_t data) : PlayerState(owner), built(data) {}
    ~LoggingState() override { g_stateLog.push_back("destroy " + std::to_string(index)); }
    StateMessage* HandleMessage(StateContext*, StateMessage* m) override {
        g_stateLog.push_back(std::to_string(index) + " sees " + Hex(m->code));
        return g_onMessage ? g_onMessage(this, m) : m;
    }
    void Process(StateContext*, uintptr_t) override { g_stateLog.push_back("process " + std::to_string(index)); }
    void Enter(StateContext*, const StateMessage& m) override {
        g_stateLog.push_back("enter " + std::to_string(index) + " " + std::to_string(m.data));
    }
    void Exit(StateContext*, const StateMessage& m) override {
        g_stateLog.push_back("exit " + std::to_string(index) + " " + std::to_string(m.data));
    }

    uintptr_t built;
    int32_t marker = 0x5A5A;  // still readable while the state is constructed
};

inline MachineState* MakeLoggingState(void* block, uintptr_t data) {
    return block ? new (block) LoggingState(PLAYER_FactoryOwner(), data) : nullptr;
}

// Lets the next player init make a machine afresh (with the registry as it
// stands then).
inline void DropStateMachine() {
    if (PlayerStateMachine* machine = g_playerStateMachine) {
        g_playerStateMachine = nullptr;
        machine->~PlayerStateMachine();
        MEM_Free(machine);
    }
}

// The tuning bytes the kit writes, as a loaded block would hold them (its
// address slots are not filled in).
inline std::vector<uint8_t> TuningBytes(const PlayerKitTuning& tuning = {}) {
    SectionBuilder b;
    const uint32_t block = PLAYERKIT_PutTuning(b, tuning);
    return std::vector<uint8_t>(b.At(block), b.At(block) + kPlayerTuningSize);
}

constexpr int32_t kNyra = 2;
constexpr int32_t kCrate = 1;
constexpr int32_t kGroundMove = 33;

class PlayerTest : public instancetest::InstanceTest {
public:
    PlayerTest() {
        g_stateLog.clear();
        g_onMessage = nullptr;
        gPlayerMoveFlags = 0;
        DropStateMachine();
        // Every global number is a logging state; blocks fit it.
        for (int32_t i = 0; i < kPlayerGlobalRegistrySize; ++i) g_playerGlobalRegistry.entries[i] = nullptr;
        for (int32_t i = 0; i < 53; ++i) g_playerGlobalRegistry.entries[i] = MakeLoggingState;
        g_playerGlobalRegistry.largestSize = sizeof(LoggingState);
    }
    ~PlayerTest() override {
        g_onMessage = nullptr;
        // The player goes with the world; the machine with its test states.
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        DropStateMachine();
        PLAYER_RegisterGlobalStates();
        g_gameTracker.playerInstance = nullptr;
        gPlayerMoveFlags = 0;
        gPlayerDeferredState = -1;
    }

    // The heroine born by code at a place of unit 1 and two frames old;
    // every local number a logging state from then on (she began in the
    // stand-in of 33).
    // Objects the test needs beside her come in `others`.
    Instance* Birth(const PlayerKitTuning& tuning = {}, Vector at = Vector(0.0f, 0.0f, 0.0f),
                    const std::vector<ObjectDesc>& others = {}) {
        kit.objects = {worldtest::Object("crate", kCrate), PLAYERKIT_Object("nyra", kNyra, tuning)};
        if (dressHer) dressHer(&kit.objects[1]);
        kit.objects.insert(kit.objects.end(), others.begin(), others.end());
        Open();
        player = Born(Load(kNyra), at);
        EXPECT_NE(player, nullptr);
        machine = g_playerStateMachine;
        EXPECT_NE(machine, nullptr);
        if (!machine) return player;
        // Two frames: the message her birth posted reaches the stand-in.
        machine->Step();
        machine->Step();
        for (StateFactory& f : machine->localFactoryTable) f = MakeLoggingState;
        object = machine->owner;
        g_stateLog.clear();
        return player;
    }
    // Enters local n as the base (from the stand-in or a logging state).
    void Base(int32_t n, uintptr_t data = 0) {
        PLAYER_SetState(machine, n, data);
        g_stateLog.clear();
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_stateLog);
        return out;
    }
    // The codes queued, oldest first.
    static std::vector<uint32_t> Codes(const StateMessageQueue& q) {
        std::vector<uint32_t> out;
        for (const StateMessageNode* n = q.head->next; n != q.tail; n = n->next) out.push_back(n->message.code);
        return out;
    }

    // What a test adds to her object before it is written (none: the kit's
    // plain heroine).
    std::function<void(ObjectDesc*)> dressHer;
    Instance* player = nullptr;
    PlayerStateMachine* machine = nullptr;
    PlayerObject* object = nullptr;
};

}  // namespace playertest
