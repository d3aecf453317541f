// The player: which keys a step fires and in which mode, seeks, loops,
// ambient instances, entity evaluation and the camera entity.
#include <gtest/gtest.h>

#include <cmath>

#include "cine/cine_events.h"
#include "fx/cine_fx_calls.h"
#include "tests/cine/cine_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"

namespace {

using cinetest::CineTest;
using slotcall::NotedCalls;

constexpr int32_t kUnit = 6;

class CinePlayerTest : public CineTest {
protected:
    void SetUp() override {
        CineTest::SetUp();
        FakeUnit(kUnit);
    }
    // An effect-3 event that notes "FSFX_SetStrength 3 6 <strength>" when it
    // plays (mode 2 only).
    static CineKitEvent Marker(float strength) { return CINEKIT_Fsfx(1, 3, strength, kUnit); }
    static size_t Fired(const NotedCalls& noted) { return noted.Of({"FSFX_SetStrength"}).size(); }
};

// A single key fires in the step whose window [a, b) holds it: not in the
// step that ends on it, once in the step that starts on it.
TEST_F(CinePlayerTest, ASingleKeyFiresOnceWhenTheWindowStartsOnIt) {
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({{1.0f, {Marker(1)}}}));
    block.tracks.push_back(CINEKIT_EventTrack({{2.0f, {CINEKIT_DebugText("end", 1)}}}));
    CineInstance* instance = Play(Load(block));
    ASSERT_NE(instance, nullptr);
    CinePlayer* player = CINE_GetPlayer();
    NotedCalls noted;
    const size_t expected[] = {0, 0, 1, 1};  // windows [0, .5), [.5, 1), [1, 1.5), [1.5, 2)
    for (size_t step = 0; step < 4; ++step) {
        player->Advance(0.5f);
        EXPECT_EQ(Fired(noted), expected[step]) << "step " << step;
    }
}

// Seeking back replays every key up to the new time silently: states that
// events build (hidden actors) come back, effects do not start again.
TEST_F(CinePlayerTest, ABackwardSeekReplaysSilently) {
    Instance* actor = Actor(40);
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({{0.25f, {CINEKIT_HideActor(40, true), Marker(1)}},
                                               {0.5f, {CINEKIT_DebugText("x", 1)}},
                                               {3.0f, {CINEKIT_DebugText("end", 1)}}}));
    CineInstance* instance = Play(Load(block));
    CinePlayer* player = CINE_GetPlayer();
    NotedCalls noted;
    player->Advance(1.0f);
    EXPECT_TRUE(actor->flags & INSTANCE_FLAG_HIDDEN);
    EXPECT_EQ(Fired(noted), 1u);
    actor->flags &= ~INSTANCE_FLAG_HIDDEN;
    player->Seek(instance, 0.6f);
    EXPECT_FLOAT_EQ(instance->time, 0.6f);
    EXPECT_TRUE(actor->flags & INSTANCE_FLAG_HIDDEN) << "replayed";
    EXPECT_EQ(Fired(noted), 1u) << "in the silent mode";
}

// A looping cinematic wraps at its end: its time-0 keys fire again (the
// silent replay), and it keeps playing.
TEST_F(CinePlayerTest, ALoopRefiresItsStartSilentlyAndPlaysOn) {
    Instance* actor = Actor(41);
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack(
        {{0.0f, {CINEKIT_HideActor(41, true), Marker(1)}}, {1.0f, {CINEKIT_HideActor(41, false)}}}));
    CineInstance* instance = Play(Load(block), true);
    CinePlayer* player = CINE_GetPlayer();
    NotedCalls noted;
    player->Advance(0.5f);
    EXPECT_TRUE(actor->flags & INSTANCE_FLAG_HIDDEN);
    EXPECT_EQ(Fired(noted), 1u);
    player->Advance(0.6f);  // past the end: shown, then wrapped to 0
    EXPECT_EQ(player->current, instance) << "a loop does not finish";
    EXPECT_FLOAT_EQ(instance->time, 0.0f);
    EXPECT_TRUE(actor->flags & INSTANCE_FLAG_HIDDEN) << "the time-0 key replayed";
    EXPECT_EQ(Fired(noted), 1u) << "silently";
}

TEST_F(CinePlayerTest, AStreamOutlastingTheKeysKeepsThePlayerGoing) {
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({{0.5f, {CINEKIT_DebugText("end", 1)}}}));
    CineInstance* instance = Play(Load(block));
    CinePlayer* player = CINE_GetPlayer();
    // A playback without an end record plays until stopped.
    CineKitChannel channel;
    channel.frames = {{0, {}, ""}};
    channel.endRecord = false;
    std::vector<uint8_t> image = CINEKIT_StreamImage(channel, 30);
    CINE_StartPlayback("image", 0, false, true, 0, image.data(), image.size());
    for (int i = 0; i < 4; ++i) player->Advance(0.4f);
    ASSERT_EQ(player->current, instance);
    EXPECT_FLOAT_EQ(instance->time, 1.6f);
    EXPECT_FLOAT_EQ(instance->endTime, 1.61f) << "the end stays just ahead";
    CINE_StopCurrentPlayback();
    player->Advance(0.4f);
    EXPECT_EQ(player->current, nullptr) << "finished once nothing outlasts it";
}

TEST_F(CinePlayerTest, AnAmbientCinematicPlaysOnceAtATime) {
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({{1.0f, {CINEKIT_DebugText("end", 1)}}}));
    CineData* cine = Load(block);
    CinePlayer* player = CINE_GetPlayer();
    player->StartAmbient(cine, false, nullptr);
    player->StartAmbient(cine, false, nullptr);
    EXPECT_EQ(player->startList.size(), 1u);
    player->Advance(0.1f);
    ASSERT_EQ(player->ambientList.size(), 1u);
    player->StartAmbient(cine, false, nullptr);
    EXPECT_TRUE(player->startList.empty()) << "ignored while the first plays";
    player->Advance(0.6f);
    player->Advance(0.6f);
    EXPECT_TRUE(player->ambientList.empty()) << "removed at its end";
    player->StartAmbient(cine, false, nullptr);
    EXPECT_EQ(player->startList.size(), 1u) << "and then it may start again";
}

// Keys from hand-computed Béziers: straight handles give a straight line at
// constant speed; the ends clamp with no motion.
TEST_F(CinePlayerTest, KeysEvaluateAsBeziers) {
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EntityTrack(0, {{0, 0, 0}, {10, -20, 4}}, {0.0f, 2.0f}));
    CineKitTrack roll;
    roll.kind = 2;
    roll.scalarKeys = {{1.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 2.0f}};
    block.tracks.push_back(roll);
    CineData* cine = Load(block);
    const auto& keys = cine->tracks[0]->positionKeys;
    struct Case {
        float t;
        Vector value, slope;
    };
    const Case cases[] = {
        {1.0f, {5, -10, 2, 0}, {5, -10, 2, 0}},
        {0.5f, {2.5f, -5, 1, 0}, {5, -10, 2, 0}},
        {-1.0f, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {3.0f, {10, -20, 4, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vector v, d;
        ASSERT_TRUE(CINE_EvaluateVectorKeys(keys, c.t, &v, &d));
        EXPECT_NEAR(v.x, c.value.x, 1e-4) << c.t;
        EXPECT_NEAR(v.y, c.value.y, 1e-4) << c.t;
        EXPECT_NEAR(v.z, c.value.z, 1e-4) << c.t;
        EXPECT_NEAR(d.x, c.slope.x, 1e-4) << c.t;
        EXPECT_NEAR(d.y, c.slope.y, 1e-4) << c.t;
        EXPECT_NEAR(d.z, c.slope.z, 1e-4) << c.t;
    }
    // Flat slopes from 1 to 3 over 2 s: the Bézier (1, 1, 3, 3) at one half
    // is 2, its slope 3 per unit of u, 1.5 per second.
    float v, d;
    ASSERT_TRUE(CINE_EvaluateScalarKeys(cine->tracks[1]->scalarKeys, 1.0f, &v, &d));
    EXPECT_FLOAT_EQ(v, 2.0f);
    EXPECT_FLOAT_EQ(d, 1.5f);
    ASSERT_TRUE(CINE_EvaluateScalarKeys(cine->tracks[1]->scalarKeys, 0.5f, &v, &d));
    EXPECT_FLOAT_EQ(v, 1.0f + 2.0f * (3 * 0.75f * 0.25f * 0.25f + 0.25f * 0.25f * 0.25f));
    EXPECT_FALSE(CINE_EvaluateScalarKeys({}, 1.0f, &v, &d));
}

// An entity moves and faces along its path or toward its target; a target
// straight above leaves it unturned, and one moving along a single axis
// turns too.
TEST_F(CinePlayerTest, EntitiesFaceTheirMotionOrTarget) {
    EXPECT_EQ(CINE_FacingRotation(Vector(0, 0, 5, 0), 0.3f).x, 0.0f);
    EXPECT_EQ(CINE_FacingRotation(Vector(0, 0, 5, 0), 0.3f).y, 0.0f) << "straight up: (0, 0, 0)";

    Instance* walker = Actor(50);
    Instance* looker = Actor(51);
    CineKitBlock block;
    // Track 0 walks along x; track 1 stands at the origin looking at a point
    // straight above it (track 2).
    block.tracks.push_back(CINEKIT_EntityTrack(50, {{0, 0, 0}, {30, 0, 0}}, {0.0f, 3.0f}));
    CineKitTrack still = CINEKIT_EntityTrack(51, {{0, 0, 0}, {0, 0, 0}}, {0.0f, 3.0f});
    still.targetTrack = 2;
    block.tracks.push_back(still);
    block.tracks.push_back(CINEKIT_EntityTrack(0, {{0, 0, 100}, {0, 0, 100}}, {0.0f, 3.0f}));
    Play(Load(block));
    CINE_GetPlayer()->Advance(1.5f);
    EXPECT_NEAR(walker->position.x, 15.0f, 1e-3);
    // Facing +x: yaw -atan2(x, y) = -pi/2, and the entity adds pi.
    EXPECT_NEAR(walker->rotation.z, float(M_PI) - float(M_PI) / 2, 1e-4);
    EXPECT_NEAR(walker->rotation.x, 0.0f, 1e-6);
    EXPECT_NEAR(looker->rotation.x, 0.0f, 1e-6);
    EXPECT_NEAR(looker->rotation.z, float(M_PI), 1e-6) << "(0, 0, 0) turned by the entity's half turn";
}

// Track 1 is the camera's field of view; the entity "CameraSelect" names is
// where mode 12 looks from.
TEST_F(CinePlayerTest, TheCameraEntityAndTrackOneDriveModeTwelve) {
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_CameraSelect(2)}}, {2.0f, {}}}));
    CineKitTrack fov;
    fov.kind = 2;
    fov.scalarKeys = {{1.0f, 0.0f, 0.0f}};
    block.tracks.push_back(fov);
    block.tracks.push_back(CINEKIT_EntityTrack(0, {{100, 200, 300}, {100, 260, 300}}, {0.0f, 2.0f}));
    Play(Load(block));
    CINE_GetPlayer()->Advance(0.5f);
    EXPECT_EQ(g_camera.mode, 12);
    EXPECT_EQ(CINE_GetPlayer()->cameraEntity, 2);
    CINE_CameraFromCine(&g_camera);
    EXPECT_FLOAT_EQ(g_camera.position.x, 100.0f);
    EXPECT_NEAR(g_camera.position.y, 215.0f, 1e-3);
    // 17.5 / tan(0.5) units of 0.03207493 x 512.
    EXPECT_NEAR(g_camera.projectionDistance, 17.5f / std::tan(0.5f) * 0.03207493f * 512.0f, 0.01f);

    // A field of view of 0 (or less, or not a number) keeps the projection.
    for (float bad : {0.0f, -1.0f, NAN}) {
        g_camera.projectionDistance = 777.0f;
        CINE_GetPlayer()->camera.fov = bad;
        CINE_CameraFromCine(&g_camera);
        EXPECT_EQ(g_camera.projectionDistance, 777.0f) << bad;
    }
    CINE_GetPlayer()->Advance(2.0f);
    EXPECT_EQ(CINE_GetPlayer()->current, nullptr);
    EXPECT_NE(g_camera.mode, 12) << "the camera is handed back at the end";
}

}  // namespace
