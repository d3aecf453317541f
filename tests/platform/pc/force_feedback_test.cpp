// Force-feedback effects from a library made with the data kit, mixed into
// the motors of a scripted pad.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_driver.h"
#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/padshock_format.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"
#include "tools/input/padshock_writer.h"

namespace {

// Type 1 interpolates linearly between its points and type 2 holds a point's value as a step; each
// point is a time in seconds and a level.
PadShockWriterTrack Track(uint32_t type, std::vector<PadShockWriterPoint> points) {
    PadShockWriterTrack t;
    t.type = type;
    t.points = std::move(points);
    return t;
}

// Three effects with levels that are easy to work out: a steady 0.7 for one second, a loop from
// 0.5 s to 1.0 s whose points run on to 2.0 s, and a pair of tracks for both motors. The names mix
// upper and lower case for the lookup test.
std::vector<uint8_t> Library() {
    std::vector<PadShockWriterEffect> effects(3);
    effects[0].name = "Thud";
    effects[0].tracks = {Track(2, {{0.0f, 0.7f}, {1.0f, 0.7f}})};
    effects[1].name = "engine";
    effects[1].loop = true;
    effects[1].loopStart = 0.5f;
    effects[1].loopEnd = 1.0f;
    effects[1].tracks = {Track(1, {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.0f}})};
    effects[2].name = "Ramp";
    effects[2].tracks = {Track(1, {{0.0f, 0.0f}, {2.0f, 1.0f}}), Track(2, {{0.0f, 0.25f}, {2.0f, 0.25f}})};
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(PADSHOCK_WriteLibrary(effects, &bytes, &error)) << error;
    return bytes;
}

// Sends effects through the real pad code into a FakeHostInput and reads the motor values that
// arrive there. SetUp plugs in one pad and puts a library in use; a test then creates and starts
// effects, steps time with PADSHOCK_Update and looks at Motor.
class ForceFeedbackTest : public testing::Test {
protected:
    void SetUp() override {
        HOST_SetSettingsFolder(m_folder.Path().c_str());
        INPUT_SetHostInput(&m_host);
        // Captured until TearDown. Google Test allows one stderr capture at a time, so tests of
        // this fixture cannot start their own.
        testing::internal::CaptureStderr();
        // The pad is plugged in before the start and the rescan so that the rescan has a device to
        // find.
        m_host.PlugPad(0);
        PAD_Init();
        INPUT_Rescan();
        m_bytes = Library();
        m_library = PADSHOCK_LoadLibrary(m_bytes.data(), uint32_t(m_bytes.size()));
        ASSERT_NE(m_library, nullptr);
        PADSHOCK_UseLibrary(m_library);
        // The pads are global and outlive a test; a direct level left over from an earlier one
        // would add to the motors here.
        for (PadShockPad& pad : g_padShockPads) {
            pad.directTimer1 = pad.directTimer2 = pad.directLevel1 = pad.directLevel2 = 0.0f;
        }
        PADSHOCK_Enable();
    }
    // Effects stop and the library is withdrawn before it is freed, and the pads shut down while
    // m_host still exists, because the fixture's members are destroyed after this.
    void TearDown() override {
        PADSHOCK_StopAll(false);
        PADSHOCK_UseLibrary(nullptr);
        PADSHOCK_FreeLibrary(m_library);
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        testing::internal::GetCapturedStderr();
    }

    // Plays from a library of these effects in place of the usual one.
    void UseEffects(const std::vector<PadShockWriterEffect>& effects) {
        // Slots and the current library must let go of the old data before it is freed.
        PADSHOCK_StopAll(false);
        PADSHOCK_UseLibrary(nullptr);
        PADSHOCK_FreeLibrary(m_library);
        std::string error;
        ASSERT_TRUE(PADSHOCK_WriteLibrary(effects, &m_bytes, &error)) << error;
        m_library = PADSHOCK_LoadLibrary(m_bytes.data(), uint32_t(m_bytes.size()));
        ASSERT_NE(m_library, nullptr);
        PADSHOCK_UseLibrary(m_library);
    }

    // Scales the 16-bit motor value to 0 to 1. One unit is about 0.000015, well inside the
    // tolerance of 0.0001 used by the tests.
    float Motor(int32_t m) const { return float(m == 0 ? m_host.pads[0].left : m_host.pads[0].right) / 65535.0f; }

    TempFolder m_folder;
    FakeHostInput m_host;
    std::vector<uint8_t> m_bytes;
    PadShockLibrary* m_library = nullptr;
};

TEST_F(ForceFeedbackTest, EffectsAreFoundWithoutRegardToCase) {
    EXPECT_NE(PADSHOCK_FindEffect(nullptr, "THUD"), 0u);
    EXPECT_NE(PADSHOCK_FindEffect(nullptr, "Engine"), 0u);
    EXPECT_EQ(PADSHOCK_FindEffect(nullptr, "Missing"), 0u);
    EXPECT_TRUE(PADSHOCK_IsEffectLooping("engine", nullptr));
    EXPECT_FALSE(PADSHOCK_IsEffectLooping("thud", nullptr));
    // An unknown name gives handle 0. Real handles are odd and go up by two, so they cannot be
    // mistaken for it.
    EXPECT_EQ(PADSHOCK_Create(0, "Missing", nullptr), 0);
    const int32_t a = PADSHOCK_Create(0, "thud", nullptr);
    const int32_t b = PADSHOCK_Create(0, "thud", nullptr);
    EXPECT_EQ(a % 2, 1);
    EXPECT_EQ(b, a + 2);
}

TEST_F(ForceFeedbackTest, TheSeventeenthEffectTakesSlotZero) {
    std::vector<int32_t> handles;
    // Fills every slot of the pad. An effect counts as playing once it is created, even though
    // none of these is started.
    for (int32_t i = 0; i < kPadShockSlots; ++i) handles.push_back(PADSHOCK_Create(0, "thud", nullptr));
    const int32_t late = PADSHOCK_Create(0, "ramp", nullptr);
    ASSERT_NE(late, 0);
    // With no slot free, the newcomer replaces the effect in slot 0 and the others stay. The old
    // handle no longer matches that slot, so stopping it must not touch the new effect.
    EXPECT_EQ(g_padShockPads[0].slots[0].handle, late);
    EXPECT_FALSE(PADSHOCK_IsPlaying(handles[0]));
    EXPECT_TRUE(PADSHOCK_IsPlaying(handles[1]));
    PADSHOCK_Stop(handles[0], false);  // no longer there: ignored
    EXPECT_TRUE(PADSHOCK_IsPlaying(late));
}

TEST_F(ForceFeedbackTest, LevelsAddUpAndAreClamped) {
    const int32_t a = PADSHOCK_Create(0, "thud", nullptr);
    const int32_t b = PADSHOCK_Create(0, "thud", nullptr);
    PADSHOCK_Start(a);
    PADSHOCK_Update(0.1f);
    // Only a has been started, so b adds nothing yet although it holds a slot.
    EXPECT_NEAR(Motor(0), 0.7f, 1e-4);
    PADSHOCK_Start(b);
    PADSHOCK_Update(0.1f);
    // 0.7 + 0.7 makes 1.4, which is cut to full strength.
    EXPECT_EQ(Motor(0), 1.0f);
    // Scale and rate of one effect.
    PADSHOCK_Stop(b, false);
    PADSHOCK_SetScale(a, 0.5f);
    PADSHOCK_Update(0.1f);
    // With b stopped, a alone remains: 0.7 * 0.5 = 0.35.
    EXPECT_NEAR(Motor(0), 0.35f, 1e-4);
    // Off: the motors get 0 at once; the effect goes on.
    PADSHOCK_Disable();
    PADSHOCK_Update(0.1f);
    EXPECT_EQ(Motor(0), 0.0f);
    EXPECT_TRUE(PADSHOCK_IsPlaying(a));
    PADSHOCK_Enable();
    // Past its last point the effect is over and its slot freed.
    PADSHOCK_Update(1.0f);
    EXPECT_FALSE(PADSHOCK_IsPlaying(a));
    EXPECT_EQ(Motor(0), 0.0f);

    // Two tracks take both motors: the linear one interpolates.
    const int32_t ramp = PADSHOCK_Create(0, "ramp", nullptr);
    PADSHOCK_Start(ramp);
    PADSHOCK_Update(0.5f);
    // The first track climbs from 0 to 1 in 2 s, so 0.5 s gives 0.25; the second holds 0.25 on the
    // other motor.
    EXPECT_NEAR(Motor(0), 0.25f, 1e-4);
    EXPECT_NEAR(Motor(1), 0.25f, 1e-4);
    PADSHOCK_PauseAll();
    PADSHOCK_Update(0.5f);
    EXPECT_EQ(Motor(0), 0.0f);
    PADSHOCK_ResumeAll();
    PADSHOCK_Update(0.5f);
    // The half second spent paused does not count: the time is 1.0 s and the level 0.5. Had it
    // counted, 1.5 s would give 0.75.
    EXPECT_NEAR(Motor(0), 0.5f, 1e-4);
}

TEST_F(ForceFeedbackTest, ReleasedLoopPlaysToItsEnd) {
    const int32_t h = PADSHOCK_Create(0, "engine", nullptr);
    EXPECT_TRUE(PADSHOCK_IsLooping(h));
    PADSHOCK_Start(h);
    // Three seconds go past the last point at 2.0 s, so the effect can only still be playing
    // because it loops; its time stays below the loop's end at 1.0 s.
    for (int32_t i = 0; i < 30; ++i) PADSHOCK_Update(0.1f);
    EXPECT_TRUE(PADSHOCK_IsPlaying(h));
    EXPECT_LT(g_padShockPads[0].slots[0].time, 1.0f);
    PADSHOCK_Stop(h, true);
    // Released with true, it runs on past the loop's end. Nine steps add 0.9 s to a time below 1.0
    // s, which cannot reach the last point at 2.0 s; twelve more bring the total to 2.1 s, which
    // passes it from any starting time.
    for (int32_t i = 0; i < 9; ++i) PADSHOCK_Update(0.1f);
    EXPECT_TRUE(PADSHOCK_IsPlaying(h));
    for (int32_t i = 0; i < 12; ++i) PADSHOCK_Update(0.1f);
    EXPECT_FALSE(PADSHOCK_IsPlaying(h));
}

TEST_F(ForceFeedbackTest, TestRumbleAndTheMenuPause) {
    // The level is out of 255 and the duration of 61440 is half a second.
    PADSHOCK_SetDirectMotor2(180, 61440);
    PADSHOCK_Update(0.1f);
    EXPECT_EQ(Motor(0), 0.0f);
    EXPECT_NEAR(Motor(1), 180.0f / 255.0f, 1e-4);
    PAD_PushState();
    PADSHOCK_Update(0.1f);
    EXPECT_EQ(Motor(1), 0.0f);
    // Far longer than the rumble's half second, yet it returns after the pop, so its timer stands
    // still while the state is pushed.
    PADSHOCK_Update(5.0f);
    PAD_PopState();
    PADSHOCK_Update(0.1f);
    EXPECT_NEAR(Motor(1), 180.0f / 255.0f, 1e-4);
    // Half a second in all: 0.3 s are left.
    PADSHOCK_Update(0.25f);
    EXPECT_GT(Motor(1), 0.0f);
    PADSHOCK_Update(0.06f);
    // 0.1 + 0.1 + 0.25 s leave 0.05 s, and this step of 0.06 s uses them up.
    EXPECT_EQ(Motor(1), 0.0f);
    EXPECT_EQ(g_padShockPads[0].directLevel2, 0.0f);

    // For the first motor a level of 1 already means full strength, not 1/255. The duration is
    // twice that of the rumble above, so one second, and half of it has passed at the check.
    PADSHOCK_SetDirectRumble(1, 122880, 0, 0);
    PADSHOCK_Update(0.5f);
    EXPECT_EQ(Motor(0), 1.0f);
}

// Once the sound layer is up, the sound driver's tick drives the pads: its
// step (twice the frame factor) is 1/30 s per frame.
TEST_F(ForceFeedbackTest, TheSoundDriversTickDrivesThePads) {
    SOUND_Init();
    PADSHOCK_SetDirectMotor2(180, 61440);  // half a second
    // Fourteen frames of 1/30 s are 0.467 s, just short of the half second; two more make 0.533 s
    // and end the rumble.
    for (int frame = 0; frame < 14; ++frame) SNDDRV_Update(2.0f);
    EXPECT_GT(Motor(1), 0.0f);
    for (int frame = 0; frame < 2; ++frame) SNDDRV_Update(2.0f);
    EXPECT_EQ(Motor(1), 0.0f);
    // The driver's callback is global and would go on driving the pads after this test has shut
    // them down.
    SNDDRV_SetUpdateCallback(nullptr);
}

PadShockWriterEffect Effect(const char* name, std::vector<PadShockWriterTrack> tracks) {
    PadShockWriterEffect e;
    e.name = name;
    e.tracks = std::move(tracks);
    return e;
}

// A track is read only at its own points, whatever time the slot has come
// to: before the first point it holds that point's value, and a time past
// the last point, or one that is no number, ends the effect.
TEST_F(ForceFeedbackTest, TracksAreReadWithinTheirPoints) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        uint32_t type;
        std::vector<PadShockWriterPoint> points;
        float rate;
        float step;
        float motor;  // motor 0 after the step
        bool playing;
    };
    // The linear row at 0.25 s gives 0.2 + 0.25 * 0.4 = 0.3. At a rate of -2 the same step leads
    // to -0.5 s, before the first point, where that point's 0.3 holds.
    const Case cases[] = {
        {"step, the only point ahead", 2, {{1.0f, 0.6f}}, 1.0f, 0.25f, 0.6f, true},
        {"linear, the only point ahead", 1, {{1.0f, 0.6f}}, 1.0f, 0.25f, 0.6f, true},
        {"the only point passed", 2, {{0.2f, 0.6f}}, 1.0f, 0.25f, 0.0f, false},
        {"backwards before the only point", 2, {{0.0f, 0.5f}}, -1.0f, 0.25f, 0.5f, true},
        {"backwards before the first point", 1, {{0.0f, 0.3f}, {1.0f, 0.9f}}, -2.0f, 0.25f, 0.3f, true},
        {"linear between two points", 1, {{0.0f, 0.2f}, {1.0f, 0.6f}}, 1.0f, 0.25f, 0.3f, true},
        {"a rate that is no number", 1, {{0.0f, 0.3f}, {1.0f, 0.9f}}, kNaN, 0.25f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PadShockWriterTrack track;
        track.type = c.type;
        track.points = c.points;
        // A new library for each case, which also stops the effect of the case before.
        UseEffects({Effect("probe", {track})});
        const int32_t h = PADSHOCK_Create(0, "probe", nullptr);
        PADSHOCK_Start(h);
        PADSHOCK_SetRate(h, c.rate);
        PADSHOCK_Update(c.step);
        EXPECT_NEAR(Motor(0), c.motor, 1e-4);
        EXPECT_EQ(PADSHOCK_IsPlaying(h), c.playing);
        // Backwards the time only falls: the level holds.
        PADSHOCK_Update(c.step);
        // Only the backward rows are read a second time; the forward ones may have moved on or
        // ended by now.
        if (c.playing && c.rate < 0.0f) {
            EXPECT_NEAR(Motor(0), c.motor, 1e-4);
        }
    }
}

// The file's values and level code's scales can be anything: the motors get
// 0 to 1, and nothing for a level that is no number.
TEST_F(ForceFeedbackTest, MotorLevelsStayWithinTheirRange) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float value;  // of a step track
        float scale;  // the slot's
        float motor;
    };
    // The level is value times scale, then cut to the range: 0.5 * 1.5 = 0.75 passes through,
    // while 0.5 * -2 = -1 becomes 0.
    const Case cases[] = {
        {"far below", -1e30f, 1.0f, 0.0f},     {"far above", 1e30f, 1.0f, 1.0f},      {"no number", kNaN, 1.0f, 0.0f},
        {"negative scale", 0.5f, -2.0f, 0.0f}, {"scale no number", 0.5f, kNaN, 0.0f}, {"within", 0.5f, 1.5f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PadShockWriterTrack track;
        track.type = 2;
        // The points span 5 s, so the single 0.1 s step stays inside the track and the level
        // depends on value and scale alone.
        track.points = {{0.0f, c.value}, {5.0f, c.value}};
        UseEffects({Effect("probe", {track})});
        const int32_t h = PADSHOCK_Create(0, "probe", nullptr);
        PADSHOCK_Start(h);
        PADSHOCK_SetScale(h, c.scale);
        PADSHOCK_Update(0.1f);
        EXPECT_NEAR(Motor(0), c.motor, 1e-4);
    }
}

// The pads' shutdown deletes the device the effects were sent to: the next
// start must not reach it.
TEST_F(ForceFeedbackTest, AShutdownForgetsTheDevice) {
    const int32_t h = PADSHOCK_Create(0, "thud", nullptr);
    PADSHOCK_Start(h);
    PADSHOCK_Update(0.1f);
    // The device is remembered once an update has sent levels to it; without this check the loop
    // below could pass for the wrong reason.
    ASSERT_NE(g_padShockPads[0].device, nullptr);
    PAD_Shutdown();
    for (const PadShockPad& pad : g_padShockPads) EXPECT_EQ(pad.device, nullptr);
    // This second start is matched by the shutdown in TearDown.
    PAD_Init();
    INPUT_Rescan();
    PADSHOCK_UseLibrary(m_library);
    const int32_t again = PADSHOCK_Create(0, "thud", nullptr);
    PADSHOCK_Start(again);
    PADSHOCK_Update(0.1f);
    EXPECT_NEAR(Motor(0), 0.7f, 1e-4);
}

TEST(PadShockLibraryFile, DamagedFilesGiveNoEffects) {
    std::vector<uint8_t> good;
    std::string error;
    std::vector<PadShockWriterEffect> effects(1);
    effects[0].name = "thud";
    effects[0].tracks = {Track(2, {{0.0f, 0.5f}, {1.0f, 0.5f}})};
    ASSERT_TRUE(PADSHOCK_WriteLibrary(effects, &good, &error));
    // With a single effect, its record follows the header and one directory entry, and its track
    // record follows the effect. Adding a second effect would move both offsets.
    const uint32_t effectAt = sizeof(PadShockHeader) + sizeof(PadShockDirectoryEntry);
    const uint32_t trackAt = effectAt + sizeof(PadShockEffect);
    struct Case {
        const char* what;
        uint32_t offset;  // where a word is overwritten, or the new size when cut
        uint32_t value;
        bool cut;
        const char* warning;
    };
    // Each row breaks one thing in an otherwise good file. An effect offset of 0xFFFFFFF0 wraps
    // around if a size is added to it in 32 bits, and an offset of 0 lies within the file but on
    // the header, so both need their own check.
    const Case cases[] = {
        {"short header", 6, 0, true, "shorter than its header"},
        {"directory past the end", 4, 0x20000000, false, "directory runs past"},
        {"effect past the end", 12, 0xFFFFFFF0u, false, "outside the file"},
        {"effect at the header", 12, 0, false, "outside the file"},
        {"too many tracks", effectAt + 72, 2, false, "track lies outside"},
        {"points past the end", trackAt, 0x40000000, false, "points lie outside"},
        {"cut inside the points", uint32_t(good.size()) - 4, 0, true, "points lie outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.cut)
            bytes.resize(c.offset);
        else
            memcpy(bytes.data() + c.offset, &c.value, sizeof c.value);
        testing::internal::CaptureStderr();
        PadShockLibrary* library = PADSHOCK_LoadLibrary(bytes.data(), uint32_t(bytes.size()));
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(library, nullptr);
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        // Matters only when a case fails and a library was loaded after all.
        PADSHOCK_FreeLibrary(library);
    }
    std::vector<uint8_t> unterminated = good;
    // Overwrites the whole name field, so no zero byte is left to end the name.
    memset(unterminated.data() + effectAt + 8, 'x', kPadShockNameSize);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PADSHOCK_LoadLibrary(unterminated.data(), uint32_t(unterminated.size())), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not terminated"), std::string::npos);
    // The undamaged bytes must load, which shows that the refusals above come from the damage.
    PadShockLibrary* library = PADSHOCK_LoadLibrary(good.data(), uint32_t(good.size()));
    EXPECT_NE(library, nullptr);
    PADSHOCK_FreeLibrary(library);
}

TEST(PadShockLibraryFile, InitReadsTheLibraryFromTheDataFolder) {
    TempFolder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    std::vector<PadShockWriterEffect> effects(1);
    // Given no tracks: the name is all that the lookups below need.
    effects[0].name = "thud";
    ASSERT_TRUE(PADSHOCK_WriteLibrary(effects, &bytes, &error));
    FILE_SetDataPrefix("pc-w\\");
    FILE_CreateFileLoader(folder.Path().c_str());
    testing::internal::CaptureStderr();
    PADSHOCK_Init();
    // With the file absent, the start only warns and goes on without effects; the second start,
    // made once the file exists, picks it up.
    EXPECT_EQ(PADSHOCK_FindEffect(nullptr, "thud"), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);
    WriteTestFile(folder / "pc-w/padshocklib.tfb", bytes);
    PADSHOCK_Init();
    EXPECT_NE(PADSHOCK_FindEffect(nullptr, "thud"), 0u);
    PADSHOCK_Shutdown();
    EXPECT_EQ(PADSHOCK_FindEffect(nullptr, "thud"), 0u);
    // The file system and the data prefix are global and are put back for the tests that follow.
    FILE_DestroyFileSystems();
    FILE_SetDataPrefix("");
}

}  // namespace
