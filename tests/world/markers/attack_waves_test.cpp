// The attack waves' records as level code, signals and the AI use them:
// counts, kept messages, the filter, the signal chains, zones, posts and
// routes.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/music_variables.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/markers/wave_test_kit.h"
#include "world/markers/attack_wave_update.h"
#include "world/units/enter_units.h"
#include "world/units/signals.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace wavetest;
using namespace worldtest;

// The fixture loads one unit, id 1, with two markers, two signals and three waves. No test here
// runs the frame update; each writes the wave records by hand and then asks the ATTACKWAVE
// functions about them. Waves 100 and 200 start on hold; 300 starts running and has no limit.
class AttackWavesTest : public WaveTest {
public:
    AttackWavesTest() {
        UnitDesc a = Unit("alpha", 1, {0.0f, 0.0f, 0.0f});
        a.markers = {Marker(5, {10.0f, 20.0f, 30.0f}), Marker(6, {-10.0f, 0.0f, 0.0f})};
        // Marker 6 is turned a quarter about z, so that the zone tests can see its rotation
        // carried into a box's yaw and a plane's normal.
        a.markers[1].rotation = {0.0f, 0.0f, float(M_PI / 2)};
        a.signals = {Signal(1), Signal(2)};
        UnitWaveDesc first = Wave(100, 4, 3);
        first.startFlags = kWaveOnHold;
        // The number is the signal's index in the unit's table, not its id: 0 is signal 1, and the
        // 1 given to the recall chain below is signal 2.
        first.signals[WAVESIGNAL_RELEASE] = 0;
        UnitWaveDesc second = Wave(200, 2, 2);
        second.startFlags = kWaveOnHold;
        second.filters = {3, 7};
        second.signals[WAVESIGNAL_RELEASE] = 0;
        second.signals[WAVESIGNAL_RECALL] = 1;
        // A total of 255 stands for no limit, so no spawned count can be derived from what
        // remains.
        UnitWaveDesc third = Wave(300, 255, 1);
        a.waves = {first, second, third};
        LoadUnits({a});
    }
    AttackWave* W(int32_t id) { return WaveOf(1, id); }
};

TEST_F(AttackWavesTest, CountsFollowWhatWasSpawnedAndWhatLives) {
    AttackWave* w = W(100);
    Instance* alive = Member(1);
    Seat(w, 0, alive);
    w->remaining = 1;  // three spawned, one of them alive
    // Spawned is the total less what remains, 4 - 1 = 3; killed is that less the living, 3 - 1 =
    // 2.
    EXPECT_EQ(ATTACKWAVE_GetSpawnedCount(Data(1), 100), 3);
    EXPECT_EQ(ATTACKWAVE_GetKilledCount(Data(1), 100), 2);
    EXPECT_FALSE(ATTACKWAVE_IsExhausted(Data(1), 100));
    EXPECT_FALSE(ATTACKWAVE_IsRunning(Data(1), 100));
    // With nothing left to spawn the wave is exhausted, but it is defeated only once no member
    // lives either.
    w->remaining = 0;
    EXPECT_TRUE(ATTACKWAVE_IsExhausted(Data(1), 100));
    EXPECT_FALSE(ATTACKWAVE_IsDefeated(Data(1), 100));
    INSTANCE_Kill(alive);  // the slot keeps a dead member's id until released
    ATTACKWAVE_ReleaseMember(alive, ATTACKWAVE_IndexOf(Data(1), 100));
    EXPECT_TRUE(ATTACKWAVE_IsDefeated(Data(1), 100));
    // Without a limit nothing is counted; an inactive wave answers 0.
    EXPECT_EQ(ATTACKWAVE_GetSpawnedCount(Data(1), 300), 0);
    // Remaining is still 0 here, so the blocked state alone turns the exhausted answer to false.
    w->state = kWaveBlocked;
    EXPECT_EQ(ATTACKWAVE_GetKilledCount(Data(1), 100), 0);
    EXPECT_FALSE(ATTACKWAVE_IsExhausted(Data(1), 100));

    // Flags, cursor and a second seat are moved off their start values, so that the reset has
    // something to restore: the full total of 4, the hold and cursor 0, with no member counted.
    w->state = 0;
    w->flags = 0;
    w->cursor = 2;
    Seat(w, 1, Member(1));
    ATTACKWAVE_Reset(Data(1), 100);
    EXPECT_EQ(w->remaining, 4);
    EXPECT_EQ(w->flags, kWaveOnHold);
    EXPECT_EQ(w->cursor, 0);
    EXPECT_EQ(ATTACKWAVE_CountLive(w), 0);
    // Asking whether a missing wave runs is fatal, so the call is made in a child process. Posting
    // to a missing wave just answers 0.
    EXPECT_EXIT(ATTACKWAVE_IsRunning(Data(1), 9), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Attack wave 9 does not exist!");
    EXPECT_EQ(ATTACKWAVE_PostById(Data(1), 9, 1, 2, 1), 0);
}

// Kept messages reach members born later; a code sent again replaces its
// data; at most six are kept.
TEST_F(AttackWavesTest, KeptMessagesAreReplayedToNewMembers) {
    AttackWave* w = W(100);
    Instance* first = Member(1);
    Seat(w, 0, first);
    // Codes of the catalogue that carry a value: a kept message is replayed
    // through the guard of level code's messages.
    const uint32_t codes[8] = {kMsgMoveX, kMsgMoveY, kMsgMoveZ, kMsgCounterState,
                               kMsgTimeScale, kMsgGiveItemKind, kMsgRemoveSlot, kMsgSelectItem};
    // The last argument decides whether a message is kept for later members; 0 delivers it to the
    // present ones alone, so the station mode is absent from the replay below.
    ATTACKWAVE_PostToMembers(w, kMsgHoldFor, 1, 1);
    ATTACKWAVE_PostToMembers(w, kMsgStationMode, 2, 0);
    ATTACKWAVE_PostToMembers(w, kMsgHoldFor, 3, 1);
    for (uint32_t code : codes) ATTACKWAVE_PostToMembers(w, code, 0, 1);
    // Delivery does not depend on room in the kept list: all 3 + 8 messages arrive, though only
    // the hold and the first five codes are kept.
    EXPECT_EQ(CodesHeardBy(first).size(), 11u);
    EXPECT_EQ(w->messageCount, 6u);
    // The repeated code keeps its first place in the order and takes the newer data, 3 instead of
    // 1.
    EXPECT_EQ(w->messages[0].code, kMsgHoldFor.code);
    EXPECT_EQ(w->messages[0].data, 3u);
    Instance* later = Member(1);
    ATTACKWAVE_ReplayMessages(w, later);
    EXPECT_EQ(CodesHeardBy(later), (std::vector<uint32_t>{kMsgHoldFor, codes[0], codes[1], codes[2], codes[3], codes[4]}));
    ATTACKWAVE_ForgetMessages(Data(1), 100);
    EXPECT_EQ(w->messageCount, 0u);
    ATTACKWAVE_ForgetMessages(Data(1), 9);  // a missing wave is passed over
}

// Waves with filter values take part only under one of their values.
TEST_F(AttackWavesTest, TheFilterExcludesWavesWithoutTheValue) {
    EXPECT_EQ(W(100)->flags & kWaveExcluded, 0);
    EXPECT_NE(W(200)->flags & kWaveExcluded, 0);  // linked with filter 0
    // Setting the value judges the loaded waves again at once and writes it to saved memory; 7 is
    // one of wave 200's values, while 4 below is not.
    ATTACKWAVE_SetFilterValue(7);
    EXPECT_EQ(LE_GetS32(g_savedMemoryLive, kSaveFilterValue), 7);
    EXPECT_EQ(ATTACKWAVE_GetFilterValue(), 7);
    EXPECT_EQ(W(200)->flags & kWaveExcluded, 0);
    ATTACKWAVE_SetFilterValue(4);
    EXPECT_NE(W(200)->flags & kWaveExcluded, 0);
    ATTACKWAVE_SetFilterValue(0);
}

// A signal releases, holds and recalls the waves of its chains, each chain
// from the wave last in the table.
TEST_F(AttackWavesTest, SignalsRunTheirChains) {
    StreamUnitData* data = Data(1);
    StreamSignal* release = SIGNAL_Find(data, 1);
    StreamSignal* recall = SIGNAL_Find(data, 2);
    // Waves 100 and 200 share this signal. The later one heads the chain and links back to the
    // earlier, whose own link ends it.
    ASSERT_EQ(release->waveChains[WAVESIGNAL_RELEASE].Get(), W(200));
    EXPECT_EQ(ATTACKWAVE_NextInChain(W(200), WAVESIGNAL_RELEASE), W(100));
    EXPECT_EQ(ATTACKWAVE_NextInChain(W(100), WAVESIGNAL_RELEASE), nullptr);
    EXPECT_EQ(release->waveChains[WAVESIGNAL_HOLD].Get(), nullptr);
    EXPECT_EQ(recall->waveChains[WAVESIGNAL_RECALL].Get(), W(200));

    Instance* member = Member(1);
    Seat(W(200), 0, member);
    W(200)->remaining = 1;
    Instance* walker = Member(1);
    SIGNAL_Fire(walker, data, release, 0);
    EXPECT_EQ(W(100)->flags & kWaveOnHold, 0);
    EXPECT_EQ(W(200)->flags & kWaveOnHold, 0);
    // Releasing a wave tells its living members to join it again.
    EXPECT_EQ(CodesHeardBy(member), (std::vector<uint32_t>{kMsgJoinWave}));
    SIGNAL_Fire(walker, data, recall, 0);
    EXPECT_NE(member->flags & INSTANCE_FLAG_DEAD, 0u);
    // The recalled member dies and counts as still to come: 1 + 1 = 2.
    EXPECT_EQ(W(200)->remaining, 2);
    MUSIC_SetVariable(53, 0);
}

// Whatever a unit's file leaves in its signals' chain words, the chains hold
// the unit's own waves alone.
TEST_F(WaveTest, ChainsAreBuiltAfreshWhenAUnitLoads) {
    UnitDesc u = Unit("alpha", 1);
    u.signals = {Signal(1), Signal(2)};
    UnitWaveDesc wave = Wave(100, 1, 1);
    wave.signals[WAVESIGNAL_HOLD] = 0;
    u.waves = {wave};
    // The junk is written into the unit's file before it is opened, one word for each of the three
    // chains of both signals, so the loader has to replace every head.
    AddUnit(u, [](UnitFile& f) {
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t chain = 0; chain < 3; ++chain)
                f.Section().PutWord(f.signals + s * sizeof(StreamSignal) + offsetof(StreamSignal, waveChains) + 4 * chain,
                                    0xDEAD0000u);
    });
    Open();
    LoadStart("alpha");
    const StreamSignal* first = SIGNAL_Find(Data(1), 1);
    const StreamSignal* second = SIGNAL_Find(Data(1), 2);
    EXPECT_EQ(first->waveChains[WAVESIGNAL_HOLD].Get(), WaveOf(1, 100));
    EXPECT_EQ(first->waveChains[WAVESIGNAL_RELEASE].Get(), nullptr);
    // A null link shows that the junk head was not hung behind the wave. Signal 2, which no wave
    // uses, must have its heads emptied too.
    EXPECT_EQ(ATTACKWAVE_NextInChain(WaveOf(1, 100), WAVESIGNAL_HOLD), nullptr);
    for (const Ptr32<AttackWave>& head : second->waveChains) EXPECT_EQ(head.Get(), nullptr);
}

TEST_F(AttackWavesTest, ZonesPostsAndRoutesComeFromMarkers) {
    // The values are marker, unit, inner and outer radius. An outer radius below the inner is
    // raised to it, so 40 becomes 100; a seventh circle is dropped.
    const int32_t circle[] = {5, 1, 100, 40};
    for (int i = 0; i < 7; ++i) ATTACKWAVE_AddCircleZone(100, 1, circle);
    EXPECT_EQ(W(100)->circleCount, 6u);
    EXPECT_EQ(W(100)->circles[0].centre[2], 30.0f);
    EXPECT_EQ(W(100)->circles[0].innerRadius, 100.0f);
    EXPECT_EQ(W(100)->circles[0].outerRadius, 100.0f);
    const int32_t missing[] = {9, 1, 1, 2};
    ATTACKWAVE_AddCircleZone(200, 1, missing);
    EXPECT_EQ(W(200)->circleCount, 0u);

    // A box names its wave first, then unit, marker and the marker's unit, then four sizes, the
    // inner depth last.
    const int32_t box[] = {200, 1, 6, 1, 40, 50, 60, 70};
    ATTACKWAVE_AddBoxZone(box);
    EXPECT_EQ(W(200)->boxes[0].yaw, float(M_PI / 2));
    EXPECT_EQ(W(200)->boxes[0].innerDepth, 70);
    const int32_t plane[] = {6, 1};
    const int32_t otherPlane[] = {5, 1};
    ATTACKWAVE_SetPlaneZone(200, 1, plane);
    // A wave holds one plane and the first stays: the point's x remains -10 from marker 6, not 10
    // from marker 5.
    ATTACKWAVE_SetPlaneZone(200, 1, otherPlane);
    EXPECT_EQ(W(200)->planeCount, 1u);
    EXPECT_EQ(W(200)->plane.point[0], -10.0f);
    EXPECT_NEAR(W(200)->plane.normal[0], 1.0f, 1e-6f);  // -y turned a quarter about z
    EXPECT_NEAR(W(200)->plane.normal[1], 0.0f, 1e-6f);
    ATTACKWAVE_ClearZones(200, 1);
    EXPECT_EQ(W(200)->planeCount + W(200)->boxCount + W(200)->circleCount, 0u);

    Instance* member = Member(1);
    Seat(W(100), 0, member);
    const int32_t post[] = {5, 1, 33, 11, 22};
    ATTACKWAVE_AddPost(100, 1, post);
    const int32_t index = ATTACKWAVE_IndexOf(Data(1), 100);
    EXPECT_EQ(ATTACKWAVE_GetPostCount(index, 1), 1);
    EXPECT_EQ(ATTACKWAVE_GetPostA(index, 1, 0), 11);
    EXPECT_EQ(ATTACKWAVE_GetPostB(index, 1, 0), 22);
    EXPECT_EQ(MARKER_GetWaveMember(index, 1, 0), 33);
    // An index past the last post answers 0.
    EXPECT_EQ(ATTACKWAVE_GetPostA(index, 1, 1), 0);
    ATTACKWAVE_ClearPosts(100, 1);
    EXPECT_EQ(ATTACKWAVE_GetPostCount(index, 1), 0);
    EXPECT_EQ(CodesHeardBy(member), (std::vector<uint32_t>{0x200000D}));

    const int32_t route[] = {5, 1, 6, 1, 1, 2, 3};
    // A second marker of -1 makes a route with one end: its flag and second point come back as 0,
    // but its three values are still kept.
    const int32_t halfRoute[] = {5, 1, -1, 1, 4, 5, 6};
    ATTACKWAVE_AddRoute(100, 1, route);
    ATTACKWAVE_AddRoute(100, 1, halfRoute);
    ATTACKWAVE_SetRouteValue(100, 1, 9);
    // This getter answers the number of routes, 2; the value set above is read through the next
    // one.
    EXPECT_EQ(MARKER_GetWaveValue(index, 1), 2);
    EXPECT_EQ(ATTACKWAVE_GetRouteValue(index, 1), 9);
    Vector a, b;
    int32_t hasSecond, va, vb, vc;
    ASSERT_TRUE(ATTACKWAVE_GetRoute(index, 1, 1, &a, &b, &hasSecond, &va, &vb, &vc));
    EXPECT_EQ(hasSecond, 0);
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(vc, 6);
    ASSERT_TRUE(ATTACKWAVE_GetRoute(index, 1, 0, &a, &b, &hasSecond, &va, &vb, &vc));
    EXPECT_EQ(hasSecond, 1);
    EXPECT_EQ(b.x, -10.0f);
    EXPECT_FALSE(ATTACKWAVE_GetRoute(index, 1, 2, &a, &b, &hasSecond, &va, &vb, &vc));

    // They move with their unit.
    STREAM_MoveUnit(STREAM_FindUnit(1), Vector(1.0f, 2.0f, 3.0f));
    // The shift of (1, 2, 3) reaches both ends of a route and even the last circle: 10 + 1 = 11, 0
    // + 2 = 2 and 30 + 3 = 33.
    Vector at;
    ASSERT_TRUE(ATTACKWAVE_GetRoute(index, 1, 0, &at, &b, &hasSecond, &va, &vb, &vc));
    EXPECT_EQ(at.x, 11.0f);
    EXPECT_EQ(b.y, 2.0f);
    EXPECT_EQ(W(100)->circles[5].centre[2], 33.0f);
}

}  // namespace
