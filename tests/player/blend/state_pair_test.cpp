// The state-pair table: which blend set a player state plays, with the
// global states that some rows need pushed.
#include <gtest/gtest.h>

#include "player/blend/interpo_blend.h"
#include "player/blend/state_pair_table.h"
#include "player/states/player_state_registry.h"
#include "tests/player/blend/blend_test_kit.h"

namespace {

// Rebuilds the table before each test and drops the state cache on both sides of it, so a lookup
// remembered under one test's ids cannot answer in another.
class StatePairTest : public testing::Test {
public:
    StatePairTest() {
        PLAYER_InitStatePairTable();
        BLEND_ForgetStateCache();
    }
    ~StatePairTest() override { BLEND_ForgetStateCache(); }
};

TEST_F(StatePairTest, LookupsFindTheFirstRowOfTheStateWithAMatchingGlobal) {
    struct Case {
        int32_t local, global;
        int32_t row;       // the first matching row, -1 none
        bool selects;      // SelectSetForState chose a set
    };
    // The first matching row wins: 54 with 69 stops at row 23, while 54 with -1 or 70 falls
    // through to row 24, which is found yet chooses no set. State 56 has no such fallback, so
    // without 64 it finds nothing.
    const Case cases[] = {
        {33, -1, 1, true},   {33, 80, 1, true},  // any global
        {54, 69, 23, true},                      // the hang grab pushed
        {54, -1, 24, false}, {54, 70, 24, false},  // the disabled row after it
        {56, 64, 16, true},  {56, -1, -1, false},  {57, 92, 17, true}, {58, 85, 18, true},
        {5, -1, 8, true},    {3, -1, 19, true},    {62, -1, 36, true}, {1, -1, -1, false},
    };
    InterpoBlend blend(nullptr, nullptr, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local << " with " << c.global);
        EXPECT_EQ(PLAYER_FindStatePairRow(c.local, c.global), c.row);
        // A disabled row still counts here, so 54 with -1 has a set but selects none.
        EXPECT_EQ(blend.HasSetForState(c.local, c.global), c.row >= 0);
        EXPECT_EQ(blend.SelectSetForState(c.local, c.global, false), c.selects);
    }
}

using MachineStatePairTest = blendtest::BlendTest;

TEST_F(MachineStatePairTest, MinusOneMeansTheMachinesBaseState) {
    Make({});
    struct Case {
        int32_t base;
        bool selects, hasSet;
    };
    // Nothing is pushed: the global is -1.
    const Case cases[] = {{54, false, true}, {56, false, false}, {35, true, true}, {0, false, false}};
    for (const Case& c : cases) {
        EnterState(c.base);
        ASSERT_EQ(Base(), c.base);
        // With nothing pushed, base state 54 reaches only its disabled row, and 56 lacks the
        // global its row needs.
        EXPECT_EQ(blend->SelectSetForState(-1, -1, false), c.selects) << c.base;
        EXPECT_EQ(blend->HasSetForState(-1, -1), c.hasSet) << c.base;
    }
}

TEST_F(StatePairTest, TheGlobalRowsFollowTheIdVariablesAtStartUp) {
    const int32_t saved = g_playerStateHangGrabId;
    g_playerStateHangGrabId = 100;
    // The rows take the id when the table is built, so the changed variable needs a rebuild; 69
    // then no longer matches row 23.
    PLAYER_InitStatePairTable();
    EXPECT_EQ(PLAYER_FindStatePairRow(54, 100), 23);
    EXPECT_EQ(PLAYER_FindStatePairRow(54, 69), 24);
    // Restore the variable before rebuilding, or the table would keep 100. The checks above are
    // EXPECTs, so a failure still reaches this.
    g_playerStateHangGrabId = saved;
    PLAYER_InitStatePairTable();
    EXPECT_EQ(g_statePairTable[kBlendSetCount].localState, -1) << "the terminator";
    EXPECT_EQ(PLAYER_StatePairLocalState(37), -1);
    EXPECT_EQ(PLAYER_StatePairLocalState(35), 22);
}

}  // namespace
