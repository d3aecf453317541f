/*
 * Checks the registry of trace channels and the table of static initialisers that fills it. A
 * channel takes a slot when registered and gets its effective level from its own setting or, when
 * that is 0, from its parent. The tests share one registry and rely on the initialisers having run
 * before them, so those that register channels or change the root's level put things back, and 20
 * registered channels is the common starting point. Tests that run exit handlers do so in a child
 * process, which leaves this registry alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/constants.h"
#include "core/trace/static_init.h"
#include "core/trace/trace.h"

namespace {

struct ChannelLevel {
    const TraceChannel* channel;
    int level;
};

void ExpectLevels(const ChannelLevel* rows, size_t count) {
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(TRACE_GetEffectiveLevel(rows[i].channel), rows[i].level) << rows[i].channel->name;
}

TEST(Trace, ProgramChannelsAreRegisteredWithTheirParents) {
    struct Row {
        const TraceChannel* channel;
        const char* name;
        const TraceChannel* parent;
    };
    // A null parent marks a channel outside the root's tree; Render is one, so the root's level
    // does not reach it.
    const Row rows[] = {
        {&g_traceMultiplexStream, "MultiplexStream", &g_traceSound},
        {&g_traceCine, "Cine", &g_traceRoot},
        {&g_traceIBFootLocks, "IB Foot Locks", &g_traceInterpoBlend},
        {&g_traceEdgeDeflection, "Edge Deflection", &g_traceRoot},
        {&g_traceTrackStream, "TrackStream", &g_traceRoot},
        {&g_traceRoot, "", nullptr},
        {&g_traceRender, "Render", nullptr},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(TRACE_IsRegistered(r.channel)) << r.name;
        EXPECT_STREQ(r.channel->name, r.name);
        EXPECT_EQ(r.channel->parent, r.parent) << r.name;
    }
    EXPECT_EQ(TRACE_GetRegisteredCount(), 20);
    // Registered in initialiser order into slots 1, 2, ...
    EXPECT_EQ(g_traceMultiplexStream.slot, 1);
    EXPECT_EQ(g_traceRender.slot, 20);
}

TEST(Trace, LevelsPropagateFromTheRoot) {
    const ChannelLevel byDefault[] = {
        {&g_traceCine, 1},   {&g_traceMarkup, 1}, {&g_traceSound, 1},  {&g_traceMultiplexStream, 1},
        {&g_traceIBState, 1}, {&g_traceRender, 1}, {&g_traceMemCard, 1}, {&g_traceSave, 1},
    };
    ExpectLevels(byDefault, std::size(byDefault));

    TRACE_SetLevel(&g_traceRoot, 2);  // what -NOTRACE does
    // Sound follows the root, and MultiplexStream follows through Sound. The last four keep level
    // 1 because a change of the root does not reach them.
    const ChannelLevel raised[] = {
        {&g_traceCine, 2},     {&g_traceSound, 2},   {&g_traceMultiplexStream, 2}, {&g_traceIBState, 2},
        {&g_traceSave, 2},     {&g_traceMarkup, 1},  {&g_traceHPole, 1},           {&g_traceMemCard, 1},
        {&g_traceRender, 1},
    };
    ExpectLevels(raised, std::size(raised));

    // Restores the level for the tests that follow, and shows that lowering it propagates as
    // raising it does.
    TRACE_SetLevel(&g_traceRoot, 1);
    ExpectLevels(byDefault, std::size(byDefault));
}

TEST(Trace, ChildRegisteredBeforeItsParentTakesTheLevelWhenTheParentArrives) {
    TraceChannel parent{}, child{}, grandchild{};
    // The last argument is the channel's own level; 0 means it takes its parent's. With the parent
    // not registered yet there is nothing to take, so both start at 0.
    TRACE_Register(&child, "child", &parent, 0);
    TRACE_Register(&grandchild, "grandchild", &child, 0);
    EXPECT_EQ(TRACE_GetEffectiveLevel(&child), 0);
    EXPECT_EQ(TRACE_GetEffectiveLevel(&grandchild), 0);

    // Registering the parent brings the root's level 1 down through child to grandchild, although
    // both were registered earlier.
    TRACE_Register(&parent, "parent", &g_traceRoot, 0);
    EXPECT_EQ(TRACE_GetEffectiveLevel(&parent), 1);
    EXPECT_EQ(TRACE_GetEffectiveLevel(&child), 1);
    EXPECT_EQ(TRACE_GetEffectiveLevel(&grandchild), 1);

    TRACE_SetLevel(&child, 3);
    EXPECT_EQ(TRACE_GetEffectiveLevel(&grandchild), 3);
    // Setting 0 does not silence the channel but returns it to inheriting, so the grandchild drops
    // from 3 back to 1.
    TRACE_SetLevel(&child, 0);
    EXPECT_EQ(TRACE_GetEffectiveLevel(&grandchild), 1);

    // The channels are locals, so they have to leave the registry before the test returns.
    TRACE_Unregister(&grandchild);
    TRACE_Unregister(&child);
    TRACE_Unregister(&parent);
    EXPECT_EQ(TRACE_GetRegisteredCount(), 20);
}

TEST(Trace, FullSlotRunWrapsAndAFullRegistryRefuses) {
    // Static storage starts zeroed and keeps an array this large off the stack.
    static TraceChannel extra[kTraceSlotCount];
    const int before = TRACE_GetRegisteredCount();
    ASSERT_EQ(before, 20);
    // Slots 21 to 1023 fill in order; the next candidate wraps to slot 0.
    int n = 0;
    // Stops one short of full: from 20 to 1023 channels takes 1003 registrations, so extra[0] to
    // extra[1002] fill slots 21 to 1023, and extra[1003] is the one that wraps.
    for (; TRACE_GetRegisteredCount() < kTraceSlotCount - 1; ++n) TRACE_Register(&extra[n], "x", nullptr, 1);
    EXPECT_EQ(extra[0].slot, 21);
    EXPECT_EQ(extra[n - 1].slot, 1023);
    TRACE_Register(&extra[n], "wraps", nullptr, 1);
    EXPECT_EQ(extra[n].slot, 0);
    EXPECT_EQ(TRACE_GetSlot(0), &extra[n]);
    ++n;

    // A freed slot in the middle is found by the search from the counter.
    TRACE_Unregister(&extra[100]);
    TRACE_Register(&extra[100], "again", nullptr, 1);
    EXPECT_EQ(extra[100].slot, 121);

    testing::internal::CaptureStderr();
    TRACE_Register(&extra[n], "refused", nullptr, 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("trace registry is full"), std::string::npos);
    EXPECT_FALSE(TRACE_IsRegistered(&extra[n]));
    // The refused channel holds no slot, so this must not lower the count; the final comparison
    // with the starting count would show it.
    TRACE_Unregister(&extra[n]);

    for (int i = 0; i < n; ++i) TRACE_Unregister(&extra[i]);
    EXPECT_EQ(TRACE_GetRegisteredCount(), before);
}

TEST(StaticInit, RowsRunInTheirFixedOrder) {
    int count = 0;
    const StaticInitialiser* rows = STATIC_GetInitialisers(&count);
    ASSERT_GT(count, 0);
    // Strictly ascending row numbers also rule out duplicates.
    for (int i = 1; i < count; ++i) EXPECT_LT(rows[i - 1].row, rows[i].row) << rows[i].what;
    for (int i = 0; i < count; ++i) EXPECT_NE(rows[i].initialise, nullptr) << rows[i].what;
}

// The root channel's row and the math constants' row follow each other, and
// the constants are in place once the rows have run.
TEST(StaticInit, RootChannelAndMathConstants) {
    int count = 0;
    const StaticInitialiser* rows = STATIC_GetInitialisers(&count);
    int at43 = -1;
    for (int i = 0; i < count; ++i)
        if (rows[i].row == 43) at43 = i;
    ASSERT_GE(at43, 0);
    // Makes sure there is a following row before it is read.
    ASSERT_LT(at43 + 1, count);
    EXPECT_EQ(rows[at43 + 1].row, 44);
    EXPECT_TRUE(TRACE_IsRegistered(&g_traceRoot));
    // The fourth component of g_mathOnes is 0, not 1. Exact comparison works because 0 and 1 have
    // exact float values.
    EXPECT_EQ(std::vector<float>({g_mathOnes.x, g_mathOnes.y, g_mathOnes.z, g_mathOnes.w}),
              std::vector<float>({1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(std::vector<float>({g_mathZero.x, g_mathZero.y, g_mathZero.z, g_mathZero.w}),
              std::vector<float>(4, 0.0f));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(g_mathIdentity.m[r][c], r == c ? 1.0f : 0.0f) << r << c;
}

TEST(StaticInitDeathTest, ExitHandlersRunNewestFirstBeforeTheInitialisersTeardowns) {
    // The statement runs in a child process and its stderr is matched. The value root=1 shows that
    // the root channel is still registered while the handlers run, so the teardowns come after
    // them.
    EXPECT_EXIT(
        {
            STATIC_AtExit([] { fprintf(stderr, "first-registered root=%d\n", TRACE_IsRegistered(&g_traceRoot)); });
            STATIC_AtExit([] { fputs("second-registered\n", stderr); });
            exit(0);
        },
        testing::ExitedWithCode(0), "second-registered\nfirst-registered root=1\n");
}

TEST(StaticInitDeathTest, TeardownsUndoEveryInitialiser) {
    EXPECT_EXIT(
        {
            STATIC_RunExitHandlers();
            fprintf(stderr, "registered=%d\n", TRACE_GetRegisteredCount());
            _exit(0);
        },
        testing::ExitedWithCode(0), "registered=0\n");
}

}  // namespace
