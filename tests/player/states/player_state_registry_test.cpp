// The heroine's state classes: what registration gives the global numbers,
// that every number's factory builds the class it is named by in a block of
// the size the machine reserves, the links and the shared words a fresh
// state starts with, and the states that do nothing of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "player/blend/state_pair_table.h"
#include "player/states/player_state_registry.h"
#include "player/states/hang/climbs.h"
#include "player/states/trivial_states.h"
#include "tests/player/player_machine_stub.h"

namespace {

// The name a class is mangled under holds its plain name: the factory of a
// number must build the class the number is named by.
bool BuiltClassIs(const MachineState* state, const char* name) {
    const std::string mangled = typeid(*state).name();
    const std::string plain = std::to_string(strlen(name)) + name;
    return mangled == plain;
}

class StateRegistryTest : public testing::Test {
public:
    StateRegistryTest() { PLAYER_RegisterGlobalStates(); }
    ~StateRegistryTest() override { PLAYER_InitStatePairTable(); }
};

// Ids come from the order of registration, not from constants: the id
// variables hold nothing useful before it. The pass-through numbers share
// one factory, that of the plain base class.
TEST_F(StateRegistryTest, RegistrationGivesEachGlobalClassItsNumber) {
    g_playerStateHeightLimitsId = -1;
    g_playerStateHangGrabId = -1;
    g_playerStatePassThroughBId = -1;
    PLAYER_RegisterGlobalStates();
    EXPECT_EQ(g_playerGlobalRegistry.count, 53);
    EXPECT_EQ(g_playerGlobalRegistry.entries[0], &PLAYER_MakeState<PlayerStateClimbRange>);
    EXPECT_EQ(g_playerGlobalRegistry.entries[53], nullptr);
    const StateFactory passThrough = g_playerGlobalRegistry.entries[6];
    EXPECT_EQ(g_playerGlobalRegistry.entries[7], passThrough);
    EXPECT_EQ(g_playerGlobalRegistry.entries[11], passThrough);
    for (int32_t i = 0; i < 53; ++i)
        if (i != 6 && i != 7 && i != 11) EXPECT_NE(g_playerGlobalRegistry.entries[i], passThrough) << "entry " << i;

    struct Case {
        const int32_t* variable;
        int32_t id;
        const char* name;
    } cases[] = {
        {&g_playerStateClimbRangeId, 64, "PlayerStateClimbRange"},
        {&g_playerStateHangGrabId, 69, "PlayerStateHangGrab"},
        {&g_playerStatePassThroughAId, 70, "PlayerStatePassThroughA"},
        {&g_playerStatePassThroughBId, 71, "PlayerStatePassThroughB"},
        {&g_playerStatePassThroughCId, 75, "PlayerStatePassThroughC"},
        {&g_playerStateMarkupMoveBId, 85, "PlayerStateMarkupMoveB"},
        {&g_playerStateHeightLimitsId, 92, "PlayerStateHeightLimits"},
        {&g_playerStatePushPullStartId, 99, "PlayerStatePushPullStart"},
        {&g_playerStateRopeMoveDId, 116, "PlayerStateRopeMoveD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(*c.variable, c.id) << c.name;
        EXPECT_STREQ(PLAYER_StateClassName(c.id), c.name);
    }
    // Registering again (a second start-up in one process) gives the same.
    PLAYER_RegisterGlobalStates();
    EXPECT_EQ(g_playerGlobalRegistry.count, 53);
    EXPECT_EQ(g_playerStateHeightLimitsId, 92);
}

// The state-pair rows that name globals take the registered ids: the ledge
// hang plays set 23 only under the hang grab, the ladder's set only under
// the ladder climb.
TEST_F(StateRegistryTest, TheStatePairRowsReadTheRegisteredIds) {
    g_playerStateHangGrabId = -1;
    g_playerStateHeightLimitsId = -1;
    PLAYER_RegisterGlobalStates();
    PLAYER_InitStatePairTable();
    struct Case {
        int32_t local, global, row;
    } cases[] = {
        {54, 69, 23}, {54, 67, 24}, {54, -1, 24}, {56, 64, 16}, {56, -1, -1}, {57, 92, 17}, {58, 85, 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLAYER_FindStatePairRow(c.local, c.global), c.row) << c.local << " under " << c.global;
}

// Every one of the 117 numbers: null for a null block; in a block of the
// largest size the machine reserves (rounded as the machine rounds it, so
// the sanitizer sees any class that does not fit), the named class with a
// fresh state's links; Enter, a message, Process and Exit with the base
// behaviour; destroyed in place.
TEST_F(StateRegistryTest, EveryNumberBuildsItsClassInTheMachinesBlock) {
    PlayerMachineStub stub;
    const uint32_t blockSize = (PLAYER_LargestStateSize() + 15u) & ~15u;
    void* block = aligned_alloc(16, blockSize);
    ASSERT_NE(block, nullptr);
    for (int32_t n = 0; n < kPlayerStateCount; ++n) {
        SCOPED_TRACE(n);
        const StateFactory factory =
            n < kPlayerLocalStates ? g_playerLocalFactories[n] : g_playerGlobalRegistry.entries[n - 64];
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory(nullptr, 0), nullptr);
        memset(block, 0xA5, blockSize);
        MachineState* state = factory(block, 0);
        ASSERT_EQ(static_cast<void*>(state), block);
        const bool passThrough = n == 70 || n == 71 || n == 75;
        EXPECT_TRUE(BuiltClassIs(state, passThrough ? "PlayerState" : PLAYER_StateClassName(n)))
            << typeid(*state).name() << " for " << PLAYER_StateClassName(n);
        if (n < kPlayerLocalStates) EXPECT_LE(g_playerLocalSizes[n], blockSize);
        EXPECT_EQ(state->index, -1);
        EXPECT_EQ(state->below, nullptr);
        EXPECT_EQ(state->above, nullptr);
        EXPECT_EQ(state->local, state);
        EXPECT_EQ(static_cast<PlayerState*>(state)->owner, &stub.object);
        state->index = n;
        state->Enter(&stub.object, StateMessage{kStateEnterCode, 0});
        StateMessage message{0x123456, 7};
        EXPECT_EQ(state->HandleMessage(&stub.object, &message), &message);
        EXPECT_EQ(message.code, 0x123456u);
        state->Process(&stub.object, 0);
        state->Exit(&stub.object, StateMessage{kStateExitCode, 0});
        state->~MachineState();
    }
    free(block);
}

// A local class clears the pole vector its family shares and starts its
// shared words at their defaults; a global class and locals 50 and 51 have
// no shared words and leave the vector; every class clears the hold byte.
TEST_F(StateRegistryTest, OnlyLocalClassesCarryTheSharedWords) {
    PlayerMachineStub stub;
    PlayerData& data = stub.object.data;
    alignas(16) uint8_t block[1024];
    ASSERT_LE(PLAYER_LargestStateSize(), sizeof block);
    for (int32_t n : {33, 50, 51, 54, 63, 69, 70}) {
        SCOPED_TRACE(n);
        for (uint32_t& word : data.poleVector) word = 0x3F800000u;
        data.transitionLatch = 1;
        const StateFactory factory =
            n < kPlayerLocalStates ? g_playerLocalFactories[n] : g_playerGlobalRegistry.entries[n - 64];
        MachineState* state = factory(block, 0);
        const bool shared = n < kPlayerLocalStates && n != 50 && n != 51;
        const PlayerLocalState* local = dynamic_cast<const PlayerLocalState*>(state);
        EXPECT_EQ(local != nullptr, shared);
        EXPECT_EQ(data.poleVector[0] == 0 && data.poleVector[3] == 0, shared);
        EXPECT_EQ(data.transitionLatch, 0);
        if (local) {
            EXPECT_EQ(local->localPhase, 5);
            EXPECT_EQ(local->localLimits[3], 15.0f);
            EXPECT_EQ(local->localFlagC, 1);
        }
        state->~MachineState();
    }
}

// The null state gives every message back as it came and processes
// nothing, even with a state below it; the pass-through state hands
// everything to the state below.
TEST_F(StateRegistryTest, TheNullStatePassesEveryMessageAndThePassThroughHandsThemDown) {
    PlayerMachineStub stub;
    class Below : public PlayerState {
    public:
        using PlayerState::PlayerState;
        StateMessage* HandleMessage(StateContext*, StateMessage* m) override {
            ++seen;
            return m->code == 0x100025 ? nullptr : m;
        }
        void Process(StateContext*, uintptr_t) override { ++processed; }
        int seen = 0, processed = 0;
    } below{&stub.object};
    PlayerStateNull null{&stub.object};
    PlayerState passThrough{&stub.object};
    null.below = &below;
    passThrough.below = &below;
    const uint32_t codes[] = {0x100025, 0x40091, 0x80000055u, 0x10000000, 0};
    for (uint32_t code : codes) {
        StateMessage m{code, 3};
        EXPECT_EQ(null.HandleMessage(&stub.object, &m), &m) << std::hex << code;
        EXPECT_EQ(m.code, code);
        EXPECT_EQ(m.data, 3u);
    }
    null.Process(&stub.object, 0);
    EXPECT_EQ(below.seen, 0);
    EXPECT_EQ(below.processed, 0);
    for (uint32_t code : codes) {
        StateMessage m{code, 3};
        EXPECT_EQ(passThrough.HandleMessage(&stub.object, &m), code == 0x100025 ? nullptr : &m) << std::hex << code;
    }
    passThrough.Process(&stub.object, 0);
    EXPECT_EQ(below.seen, int(std::size(codes)));
    EXPECT_EQ(below.processed, 1);
}

TEST_F(StateRegistryTest, NumbersOutsideTheTableHaveNoName) {
    EXPECT_STREQ(PLAYER_StateClassName(-1), "?");
    EXPECT_STREQ(PLAYER_StateClassName(117), "?");
    EXPECT_STREQ(PLAYER_StateClassName(0), "PlayerStateFirstPersonView");
    EXPECT_STREQ(PLAYER_StateClassName(63), "PlayerStateNull");
}

}  // namespace
