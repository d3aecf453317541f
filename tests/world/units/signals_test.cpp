// Portals and signals: portals find their signals, units join at them, the
// fired-signal list, and instances crossing into other units.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/music_variables.h"
#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/tick.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/camera/camera_kit.h"
#include "world/instance/attachment.h"

namespace {

// A base camera settings record (900), so that the stack takes pushes, and
// the records the signals push (31 and 41), which change nothing.
std::vector<ResourceSection> CameraRecords() {
    return {CAMKIT_Section(900, CAMKIT_SteadyFollow()), CAMKIT_Section(31, CAMKIT_KeepAll()),
            CAMKIT_Section(41, CAMKIT_KeepAll())};
}

using namespace worldtest;

using SignalsTest = WorldTest;

// Portals are numbered in the order the unit lists them, whatever the order of the signals. Here
// portal 0 names signal 20 and portal 1 names signal 10, while the signals stand as 5, 10, 20.
TEST_F(SignalsTest, PortalsRecordTheirIndexInTheirOwnSignals) {
    UnitDesc a = Unit("alpha", 1);
    a.portals = {Portal("beta", 2, 20, 1, {}), Portal("gamma", 3, 10, 1, {})};
    a.signals = {Signal(5), Signal(10), Signal(20)};
    kit.units = {a};
    Open();
    StreamUnitData* data = LoadStart("alpha")->data;
    EXPECT_EQ(SIGNAL_Find(data, 20)->portalIndex, 0);
    EXPECT_EQ(SIGNAL_Find(data, 10)->portalIndex, 1);
    // No portal names signal 5, so its index stays at -1.
    EXPECT_EQ(SIGNAL_Find(data, 5)->portalIndex, -1);
    EXPECT_EQ(SIGNAL_Find(data, 5), &data->signals[0]);
    // An unknown id gives null from the plain lookup but ends the program in the event code lookup
    // below, so the two cannot be swapped freely.
    EXPECT_EQ(SIGNAL_Find(data, 99), nullptr);
    EXPECT_EQ(SIGNAL_FindForEventCode(data, 10), &data->signals[1]);
    EXPECT_EXIT(SIGNAL_FindForEventCode(data, 99), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Can't find signal 99 for event code, unit alpha");
}

TEST_F(SignalsTest, ASignalTheUserCrossedIsMarkedUntilTheCountDownAfterTheNextFrame) {
    // One signal more than the list holds, so that the last one meets a full list.
    std::vector<StreamSignal> signals(kFiredSignalCount + 1);
    SIGNAL_NoteFired(&signals[0]);
    EXPECT_NE(signals[0].flags & kSignalFiredByPlayer, 0);
    SIGNAL_CountDownFired();  // the frame it was fired in
    EXPECT_NE(signals[0].flags & kSignalFiredByPlayer, 0);
    SIGNAL_CountDownFired();  // the next frame
    EXPECT_EQ(signals[0].flags & kSignalFiredByPlayer, 0);
    // The entry leaves the list together with its mark, so the loop below starts from an empty
    // list.
    EXPECT_EQ(SIGNAL_GetFiredCount(), 0);

    // A full list notes no more, and marks no more: the mark would never go.
    for (StreamSignal& signal : signals) SIGNAL_NoteFired(&signal);
    EXPECT_EQ(SIGNAL_GetFiredCount(), kFiredSignalCount);
    EXPECT_EQ(signals[kFiredSignalCount].flags & kSignalFiredByPlayer, 0);
    // The list reaches these signals by address, and the vector dies with the test, so the list
    // must be emptied first.
    SIGNAL_ClearFired();
    EXPECT_EQ(SIGNAL_GetFiredCount(), 0);
}

// The two portals name each other's signals, 10 to 20 and 20 to 10. A missing link therefore comes
// from the flag set on beta and not from a mismatch.
TEST_F(SignalsTest, AComponentUnitIsNeitherLinkedNorAligned) {
    UnitDesc a = Unit("alpha", 1);
    a.portals = {Portal("beta", 2, 10, 20, {100.0f, 0.0f, 0.0f})};
    a.signals = {Signal(10)};
    UnitDesc b = Unit("beta", 2, {5.0f, 6.0f, 7.0f});
    b.portals = {Portal("alpha", 1, 20, 10, {-50.0f, 0.0f, 0.0f})};
    b.signals = {Signal(20)};
    kit.units = {a, b};
    Open();
    StreamUnit* alpha = LoadStart("alpha");
    StreamUnit* beta = STREAM_RequestUnit("beta");
    // Set after the request has given the slot and before the pump completes the load, so that the
    // steps after loading already see the flag.
    beta->flags |= UNITFLAG_KEEP;
    PumpUntilIdle();

    EXPECT_EQ(alpha->data->geometry->portals[0].destSlot, nullptr);
    EXPECT_EQ(beta->data->geometry->portals[0].destSlot, nullptr);
    // Only parked out of the way.
    const Vector& origin = beta->data->geometry->origin->origin;
    // Parking moves the unit by 32000, 32000 and -32000: 5, 6, 7 become 32005, 32006, -31993.
    // Joining would instead need a shift of 150 in x, from beta's portal at -50 to alpha's at 100.
    EXPECT_EQ(origin.x, 32005.0f);
    EXPECT_EQ(origin.y, 32006.0f);
    EXPECT_EQ(origin.z, -31993.0f);
    // The portal's box moves with the origin: -50 + 32000 = 31950.
    EXPECT_EQ(beta->data->geometry->portals[0].boxMin.x, 31950.0f);
}

TEST_F(SignalsTest, ANeighbourWithoutTheMatchingSignalCannotBeJoined) {
    UnitDesc a = Unit("alpha", 1);
    // Alpha's portal expects signal 20 on the far side, but beta has just signal 21.
    a.portals = {Portal("beta", 2, 10, 20, {})};
    a.signals = {Signal(10, kSignalLinked)};
    UnitDesc b = Unit("beta", 2);
    b.portals = {Portal("alpha", 1, 21, 10, {})};
    b.signals = {Signal(21)};
    kit.units = {a, b};
    Open();
    // Both loads stand inside the statement, so the fatal exit happens in the death test's child
    // process and this process keeps its state.
    EXPECT_EXIT(
        {
            LoadStart("alpha");
            STREAM_LoadUnit("beta", &STREAM_FindUnit(1)->data->geometry->portals[0], 1);
            PumpUntilIdle();
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
        "Can't find signal20 in unit beta.\nUnit alpha is trying to hook up to it at signal10");
}

TEST_F(SignalsTest, FiringSetsTheSoundEnvironmentAndMusicForAnyInstance) {
    UnitDesc a = Unit("alpha", 1);
    UnitSignalDesc music = Signal(5);
    music.musicVariable = 53;
    music.musicValue = 2;
    a.signals = {music};
    kit.units = {a};
    Open();
    StreamUnitData* data = LoadStart("alpha")->data;
    SIGNAL_Fire(Bare(1), data, SIGNAL_Find(data, 5), 0);
    EXPECT_EQ(MUSIC_GetVariable(53), 2);
    // Music variables are set through a free function and not through the kit, so the test puts
    // the value back itself.
    MUSIC_SetVariable(53, 0);
}

struct HeardMessage {
    uint32_t code;
    uint32_t payload;
};
// Filled by Hear and emptied before each firing, so it holds the messages of one case at a time.
std::vector<HeardMessage> s_heard;

// The handler is a plain function with no state of its own, which is why it records into s_heard.
uint64_t Hear(Instance*, uint32_t code, uint32_t payload) {
    s_heard.push_back({code, payload});
    return 0;
}

// Any instance crossing a signal hears what the signal's flags and fields
// ask for, in order; the enemy message only reaches enemies.
TEST_F(SignalsTest, FiringPostsTheSignalsMessagesInOrder) {
    UnitDesc a = Unit("alpha", 1);
    UnitSignalDesc loud = Signal(5);
    // These bits ask for two of the four messages. The other two come from the payload fields set
    // below, and signal 6, with neither, sends nothing.
    loud.flags = 0x4000 | 0x2000;
    a.signals = {loud, Signal(6)};
    kit.units = {a};
    Open();
    StreamUnitData* data = LoadStart("alpha")->data;
    static uint32_t s_payload[4];
    StreamSignal* signal = SIGNAL_Find(data, 5);
    signal->payload4000005 = s_payload;
    signal->enemyMessage = s_payload;
    // The enemy flag is set on a copy, so the object that BareObject returns stays as it is.
    ObjectData enemy = *BareObject();
    enemy.flags2 |= kObjectEnemy;
    // A message carries 32 bits, so the expected payload is the low 32 bits of the address.
    const uint32_t payload = uint32_t(reinterpret_cast<uintptr_t>(s_payload));
    struct Case {
        const char* what;
        ObjectData* object;
        StreamSignal* signal;
        std::vector<uint32_t> codes;
    };
    const Case cases[] = {
        {"enemy", &enemy, signal, {0x4000006, 0x4000005, 0x200008, 0x200001A}},
        {"other", nullptr, signal, {0x4000006, 0x4000005, 0x200008}},
        {"quiet signal", &enemy, SIGNAL_Find(data, 6), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* crossing = Bare(1, Vector(0.0f, 0.0f, 0.0f), c.object);
        crossing->messageHandler = Hear;
        s_heard.clear();
        SIGNAL_Fire(crossing, data, c.signal, 0);
        std::vector<uint32_t> codes;
        for (const HeardMessage& m : s_heard) {
            codes.push_back(m.code);
            // The enemy message arrives with payload 0 although its field holds the same address:
            // a set field asks for the message, but its value is not sent.
            EXPECT_EQ(m.payload, m.code == 0x4000005 ? payload : 0u) << std::hex << m.code;
        }
        EXPECT_EQ(codes, c.codes);
        // Removed within the round, since the instance was made with an object that is local to
        // this test.
        INSTANCE_Remove(crossing, 0, 1);
    }
}

// Leaving a signal pops the camera settings its firing pushed, with those of
// its linked signal, for the player and its carrier only; settings of modes
// 1 and 2 stay.
TEST_F(SignalsTest, LeavingPopsTheCameraSettingsFiringPushed) {
    UnitDesc a = Unit("alpha", 1);
    UnitSignalDesc first = Signal(10);
    first.cameraSettingsId = 31;
    // An index into the unit's signal list: 1 is the second signal, id 20.
    first.linkedSignal = 1;
    UnitSignalDesc second = Signal(20);
    second.cameraSettingsId = 41;
    a.signals = {first, second};
    a.extraSections = CameraRecords();
    kit.units = {a};
    Open();
    StreamUnitData* data = LoadStart("alpha")->data;
    StreamSignal* signal = SIGNAL_Find(data, 10);
    Instance* player = Bare(1);
    Instance* carrier = Bare(1);
    Instance* walker = Bare(1);
    // The child comes first: the player hangs on the carrier.
    INSTANCE_Attach(player, carrier, 0);
    g_gameTracker.playerInstance = player;
    struct Case {
        const char* what;
        Instance* leaving;
        uint8_t mode;
        int32_t left;  // settings still pushed
    };
    // Two settings are pushed before each case, so 0 left means that both were popped and 2 that
    // neither was. The base record is not part of the count.
    const Case cases[] = {
        {"player", player, 0, 0}, {"carrier", carrier, 0, 0}, {"other", walker, 0, 2},
        {"mode 1", player, 1, 2}, {"mode 2", player, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAMERA_Init(&g_camera);
        CAMERA_SetBaseSettingsById(900, nullptr, 1);
        // The second argument is the key that a pop looks for. The 7 here matches the 7 given to
        // SIGNAL_Leave below; it is not the signal's own id, 10.
        CAMERA_PushSettingsById(31, 7, 0, 0);
        CAMERA_PushSettingsById(41, 20, 0, 0);  // the linked signal's, keyed by its id
        signal->cameraSettingsMode = c.mode;
        SIGNAL_Leave(c.leaving, data, signal, 7);
        EXPECT_EQ(g_cameraSettings.count, c.left);
    }
    // The tracker is global, so it must not keep pointing at an instance of this test.
    g_gameTracker.playerInstance = nullptr;
    CAMERA_Init(&g_camera);
}

// alpha (id 1) has a hand-over signal 10 at its portal to beta (id 2).
class HandOverTest : public WorldTest {
public:
    // Alpha is loaded here, while beta is merely known to the kit. Whether beta is absent, still
    // loading or loaded is what the tests vary, so they request it themselves.
    void SetUp() override {
        UnitDesc a = Unit("alpha", 1);
        a.portals = {Portal("beta", 2, 10, 20, {})};
        UnitSignalDesc handOver = Signal(10);
        handOver.handOver = 1;
        a.signals = {handOver};
        UnitDesc b = Unit("beta", 2);
        b.portals = {Portal("alpha", 1, 20, 10, {})};
        b.signals = {Signal(20)};
        a.extraSections = CameraRecords();
        kit.units = {a, b};
        Open();
        data = LoadStart("alpha")->data;
        signal = SIGNAL_Find(data, 10);
        walker = Bare(1);
        child = Bare(1);
        // Attached to the walker, to show that what an instance carries shares its fate.
        INSTANCE_Attach(child, walker, 0);
    }

    // This and the signal point into alpha's loaded data and hold good while alpha stays loaded.
    StreamUnitData* data = nullptr;
    StreamSignal* signal = nullptr;
    Instance* walker = nullptr;
    Instance* child = nullptr;
};

TEST_F(HandOverTest, AnInstanceCrossingIntoALoadedUnitMovesIntoIt) {
    STREAM_RequestUnit("beta");
    PumpUntilIdle();
    SIGNAL_HandOver(walker, signal);
    EXPECT_EQ(walker->unitId, 2);
    EXPECT_EQ(child->unitId, 2);
    EXPECT_EQ(walker->flags & INSTANCE_FLAG_DEAD, 0u);
}

TEST_F(HandOverTest, AnInstanceCrossingIntoAnAbsentUnitGoesToSavedMemory) {
    // Beta has no slot to move into, and the walker is not made the player, so the call does not
    // wait. The unit id stays 1, and the walker and its child both leave the world.
    SIGNAL_HandOver(walker, signal);
    EXPECT_EQ(walker->unitId, 1);
    EXPECT_NE(walker->flags & INSTANCE_FLAG_DEAD, 0u);
    EXPECT_NE(child->flags & INSTANCE_FLAG_DEAD, 0u);
}

TEST_F(HandOverTest, ThePlayerWaitingForAUnitThatNeverComesCanStillQuit) {
    g_gameTracker.playerInstance = walker;
    // Bounds the wait to a few frames, as nothing else here would end it. The tick is reset after
    // each change of the variable, so that it starts over under the new setting.
    setenv("HALCYRA_FRAMES", "3", 1);
    PC_ResetTick();
    SIGNAL_HandOver(walker, signal);  // beta is never requested
    unsetenv("HALCYRA_FRAMES");
    PC_ResetTick();
    // Giving up leaves the player alive in alpha, unlike another instance, which would go to saved
    // memory.
    EXPECT_EQ(walker->unitId, 1);
    EXPECT_EQ(walker->flags & INSTANCE_FLAG_DEAD, 0u);
}

// The unit is there but still loading: the player's crossing waits through
// loading frames, each ticking the platform and the pads.
TEST_F(HandOverTest, ThePlayerWaitsForTheUnitBehindThePortal) {
    g_gameTracker.playerInstance = walker;
    STREAM_RequestUnit("beta");  // requested, not yet loaded
    static int s_ticks;
    // Assigned apart from the declaration, because a static's initialiser runs once per process
    // and a repeated test would go on counting.
    s_ticks = 0;
    g_callRecorder = [](const char* name) { s_ticks += std::string(name) == "PAD_UpdateAll"; };
    // There is no pump before this call: the wait inside it has to bring the load to its end.
    SIGNAL_HandOver(walker, signal);
    g_callRecorder = nullptr;
    EXPECT_EQ(walker->unitId, 2);
    EXPECT_EQ(child->unitId, 2);
    EXPECT_EQ(STREAM_FindUnit(2)->state, UNITSTATE_LOADED);
    EXPECT_GT(s_ticks, 0);
}

// Firing a signal pushes its camera settings only for the player and the
// instance that carries the player; anyone may set the music.
TEST_F(HandOverTest, OnlyThePlayerAndItsCarrierMoveTheCamera) {
    // With hand-over on, firing would also send the crossing instance to beta, which is absent
    // here, and the walker would not survive its case.
    signal->handOver = 0;
    signal->cameraSettingsIds[0] = 31;
    signal->musicVariable = 53;
    signal->musicValue = 1;
    Instance* player = Bare(1);
    Instance* carrier = Bare(1);
    Instance* passenger = Bare(1);
    INSTANCE_Attach(player, carrier, 0);
    // The chain runs from passenger to player to carrier. Riding on the player does not count;
    // carrying the player does.
    INSTANCE_Attach(passenger, player, 0);
    g_gameTracker.playerInstance = player;
    struct Case {
        Instance* crossing;
        bool camera;
    };
    const Case cases[] = {{player, true}, {carrier, true}, {passenger, false}, {walker, false}};
    for (const Case& c : cases) {
        CAMERA_Init(&g_camera);
        CAMERA_ResetSettingsStack();
        CAMERA_SetBaseSettingsById(900, nullptr, 1);
        // Cleared in each round, so that the 1 read below comes from this firing and not from the
        // case before.
        MUSIC_SetVariable(53, 0);
        SIGNAL_Fire(c.crossing, data, signal, 7);
        EXPECT_EQ(g_cameraSettings.count, c.camera ? 1 : 0);
        EXPECT_EQ(MUSIC_GetVariable(53), 1);
    }
    MUSIC_SetVariable(53, 0);
    CAMERA_Init(&g_camera);
}

// The signal's camera record: its blend time, pitch, yaw and signal height
// go to the camera; its mode is taken at once, or waits for the next pop
// while the target aims.
TEST_F(HandOverTest, TheCameraRecordSetsTheCameraAndItsModeWaitsWhileAiming) {
    signal->handOver = 0;
    signal->defaultCamera.blendTime = 12;
    signal->defaultCamera.pitch = 90;  // degrees, turned the camera's way: 270
    signal->defaultCamera.yaw = 180;
    signal->defaultCamera.signalHeight = 40;
    signal->defaultCamera.mode = 12;
    Instance* player = Bare(1);
    g_gameTracker.playerInstance = player;
    struct Case {
        bool aims;
        int16_t mode;
        uint8_t pending;
    };
    for (const Case& c : {Case{false, 12, kCameraNoPendingMode}, Case{true, 0, 12}}) {
        // Wipes what the previous round left, and has to come before the aiming flag is set on the
        // camera.
        CAMERA_Init(&g_camera);
        if (c.aims) g_camera.flags |= CAMERA_FLAG_TARGET_AIMS;
        SIGNAL_Fire(player, data, signal, 7);
        EXPECT_EQ(g_camera.blendTime, 12);
        // 90 degrees come out as 270, which is 1.5 pi. The yaw of 180 gives pi whichever way it is
        // turned, so the pitch alone shows the turning.
        EXPECT_NEAR(g_camera.settingsPitch, 1.5f * float(M_PI), 1e-4f);
        EXPECT_NEAR(g_camera.settingsYaw, float(M_PI), 1e-4f);
        EXPECT_EQ(g_camera.signalHeight, 40.0f);
        // While the target aims, the mode stays 0 and 12 waits in pendingMode; otherwise 12 is
        // taken and nothing is left waiting.
        EXPECT_EQ(g_camera.mode, c.mode) << c.aims;
        EXPECT_EQ(g_camera.pendingMode, c.pending) << c.aims;
    }
    g_gameTracker.playerInstance = nullptr;
    CAMERA_Init(&g_camera);
}

}  // namespace
