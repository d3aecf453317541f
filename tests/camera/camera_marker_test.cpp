// Marker cameras: loading markers, the retry of a marker whose points are not
// loaded, the pull of the track camera, the path camera and the stack.
#include "tests/camera/camera_test_kit.h"

#include <cstring>

#include "camera/camera_marker.h"
#include "tools/anim/key_track_writer.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace {

using namespace camtest;

constexpr int32_t kUnitId = 88;

class MarkerTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        m_slot = &g_streamUnits[kStreamUnitCount - 2];
        m_saved = *m_slot;
        *m_slot = StreamUnit{};
        m_slot->unitId = kUnitId;
        m_slot->data = &m_data;
        m_data.intros = m_intros;
        m_data.introCount = 2;
        m_intros[0].introId = 501;
        m_intros[0].position = Vector(100.0f, 200.0f, 300.0f);
        m_intros[0].tag = 7;
        m_intros[1].introId = 502;
        m_intros[1].position = Vector(-100.0f, 50.0f, 0.0f);
        m_intros[1].tag = 9;
        Load(true);
    }
    void TearDown() override {
        *m_slot = m_saved;
        CAMERA_Init(&g_camera);
        CameraTest::TearDown();
    }
    void Load(bool loaded) { m_slot->state = loaded ? UNITSTATE_LOADED : UNITSTATE_FREE; }

    StreamUnit* m_slot = nullptr;
    StreamUnit m_saved{};
    StreamUnitData m_data{};
    Intro m_intros[2]{};
};

// A marker whose parameters are all 0 changes only the points it names.
TEST_F(MarkerTest, AllZeroParametersChangeOnlyThePoints) {
    CameraMarker marker{};
    marker.pointA[0] = 501;
    marker.pointB[2] = 502;
    CameraMarkerBlock before = g_camera.marker;
    const uint8_t cut = g_camera.cut;
    const int16_t fade = g_camera.fadeFrames;
    ASSERT_TRUE(CAMERA_LoadMarkerCamera(&g_camera, &marker));
    CameraMarkerBlock& after = g_camera.marker;
    EXPECT_EQ(after.sets[0].points[0].x, 100.0f);
    EXPECT_EQ(after.sets[0].points[0].z, 300.0f);
    EXPECT_EQ(after.sets[0].present, 1);
    EXPECT_EQ(after.sets[0].tags[0], 7);
    EXPECT_EQ(after.sets[1].points[2].x, -100.0f);
    EXPECT_EQ(after.sets[1].present, 4);
    EXPECT_EQ(after.unitId, kUnitId);
    // Everything else is as it was.
    after.sets[0] = before.sets[0];
    after.sets[1] = before.sets[1];
    after.unitId = before.unitId;
    after.mode = before.mode;
    EXPECT_EQ(memcmp(&after, &before, sizeof before), 0);
    EXPECT_EQ(g_camera.cut, cut);
    EXPECT_EQ(g_camera.fadeFrames, fade);
}

// A marker whose first point is not loaded waits; each update retries it,
// and once its unit is there it loads and its mode is entered.
TEST_F(MarkerTest, AMarkerIsRetriedUntilItsPointsAreLoaded) {
    Load(false);
    CameraMarker marker{};
    marker.pointA[0] = 501;
    marker.mode = 4;
    marker.leadFactor = 300;
    EXPECT_FALSE(CAMERA_LoadMarkerCamera(&g_camera, &marker));
    CAMERA_SetPendingMarker(&marker);
    marker.leadFactor = 0;  // the camera keeps its own copy
    for (int i = 0; i < 3; ++i) {
        CAMERA_Update(&g_camera);
        EXPECT_EQ(g_camera.mode, 0);
    }
    Load(true);
    CAMERA_Update(&g_camera);
    EXPECT_EQ(g_camera.mode, 4);
    EXPECT_EQ(g_camera.markerUnitId, kUnitId);
    EXPECT_EQ(g_camera.sets[0].points[0].y, 200.0f);
    // Entering took the block: it is empty again.
    EXPECT_EQ(g_camera.marker.sets[0].present, 0);
    EXPECT_FALSE(CAMERA_LoadPendingMarker(&g_camera));
}

// The track camera's pull leads the focus along the target's heading by a
// share of the eye's distance: none up to 512, and no farther than 2500
// counts.
TEST_F(MarkerTest, ThePullGrowsWithDistanceUpTo2500) {
    CAMERA_SetTarget(&g_camera, &s_target);
    s_target.rotation.z = 0.0f;  // heading +y
    g_camera.mode = CAMERA_MODE_TRACK;
    g_camera.markerTuning.focusSmoothing = 1024.0f;
    struct Case {
        float eyeDistance, pull;
    };
    // min(speed, 60) x d x 0.2 x 0.5 / 60 at speed 60.
    const Case cases[] = {{400.0f, 0.0f}, {1250.0f, 125.0f}, {2500.0f, 250.0f}, {3000.0f, 250.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eyeDistance);
        CAMERA_ResetPullState();
        Vector focus;
        CAMERA_ComputeFocus(&g_camera, &focus);
        g_camera.position = Vector(focus.x, focus.y - c.eyeDistance, focus.z);
        for (int i = 0; i < 200; ++i) {
            g_camera.targetSpeed = 60.0f;
            CAMERA_FollowUpdate(&g_camera);
        }
        EXPECT_NEAR(g_cameraModule.pullSpeed, c.pull, 0.05f);
        EXPECT_NEAR(g_camera.desiredFocus.y - focus.y, c.pull, 0.05f);
    }
}

// The path camera with neither an eye nor a look track is done at once.
TEST_F(MarkerTest, APathWithoutTracksIsDoneAtOnce) {
    CAMERA_SetMode(&g_camera, 4);
    EXPECT_FALSE(CAMERA_IsPathDone(&g_camera));
    CAMERA_Update(&g_camera);
    EXPECT_TRUE(CAMERA_IsPathDone(&g_camera));
    // Entering a marker mode again clears it.
    CAMERA_PopMode(&g_camera);
    CAMERA_SetMode(&g_camera, 4);
    EXPECT_FALSE(CAMERA_IsPathDone(&g_camera));
}

// Leaving the track camera for a cinematic keeps its state on the stack;
// popping back while its unit is loaded resumes it.
TEST_F(MarkerTest, PoppingBackResumesTheTrackCamera) {
    CameraMarker marker{};
    marker.pointA[0] = 501;
    marker.pointA[1] = 502;
    ASSERT_TRUE(CAMERA_LoadMarkerCamera(&g_camera, &marker));
    CAMERA_SetMode(&g_camera, 3);
    ASSERT_EQ(g_camera.mode, 3);
    g_camera.position = Vector(1.0f, 2.0f, 3.0f);
    g_camera.focus = Vector(4.0f, 5.0f, 6.0f);
    g_camera.blendTime = 0;
    CAMERA_SetMode(&g_camera, 12);
    g_camera.position = Vector(-7.0f, -8.0f, -9.0f);
    g_camera.sets[0] = CameraPointSet{};
    CAMERA_PopMode(&g_camera);
    EXPECT_EQ(g_camera.mode, 3);
    EXPECT_EQ(g_camera.position.x, 1.0f);
    EXPECT_EQ(g_camera.focus.z, 6.0f);
    EXPECT_EQ(g_camera.sets[0].points[1].x, -100.0f);
    EXPECT_EQ(g_camera.markerUnitId, kUnitId);
    EXPECT_EQ(CAMERA_GetMarkerPointTag(&g_camera), 7);
}

// A straight two-key track from (0, 0, 0) at frame 0 to (1000, 0, 0) at
// frame 100, playing once.
KitSplineSet StraightTrack(const Vector& from, const Vector& to, float frames) {
    KitVectorTrack track;
    track.flags = 1;
    const Vector along(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f);
    track.keys = {{0.0f, from, along, along}, {frames, to, along, along}};
    KitSplineSet set;
    set.position = track;
    return set;
}

// The track camera finds the target's nearest point on the track line; a
// one-key track gives its one value wherever the target is.
TEST_F(MarkerTest, NearestOnTheTrack) {
    KitSplineMemory line(StraightTrack(Vector(0, 0, 0), Vector(1000, 0, 0), 100.0f));
    int32_t segment = -1;
    Vector nearest;
    float time = 0.0f;
    const float fraction =
        CAMERA_NearestOnTrack(&g_camera, line.Set(), Vector(300.0f, 200.0f, 0.0f), &segment, &nearest, &time);
    EXPECT_EQ(segment, 0);
    EXPECT_NEAR(nearest.x, 300.0f, 2.0f);
    EXPECT_NEAR(nearest.y, 0.0f, 1e-3f);
    EXPECT_NEAR(time, 30.0f, 0.3f);
    EXPECT_NEAR(fraction, 0.3f, 0.003f);
    // Beyond the end: the end.
    CAMERA_NearestOnTrack(&g_camera, line.Set(), Vector(1500.0f, -50.0f, 0.0f), &segment, &nearest, &time);
    EXPECT_NEAR(nearest.x, 1000.0f, 1e-2f);
    KitSplineSet one;
    one.position = KitVectorTrack{1, {{0.0f, Vector(70.0f, 80.0f, 90.0f, 0.0f)}}, {}};
    KitSplineMemory single(one);
    for (const Vector& p : {Vector(0, 0, 0), Vector(5000, -300, 20)}) {
        CAMERA_NearestOnTrack(&g_camera, single.Set(), p, &segment, &nearest, &time);
        EXPECT_EQ(nearest.x, 70.0f);
        EXPECT_EQ(nearest.z, 90.0f);
        EXPECT_EQ(time, 0.0f);
    }
    // A segment millions of frames long walks in wider steps and still finds
    // the point on a straight line.
    KitSplineMemory longLine(StraightTrack(Vector(0, 0, 0), Vector(1.0e6f, 0, 0), 1.0e7f));
    const float far = CAMERA_NearestOnTrack(&g_camera, longLine.Set(), Vector(3.0e5f, 500.0f, 0.0f), &segment,
                                            &nearest, &time);
    EXPECT_NEAR(nearest.x, 3.0e5f, 50.0f);
    EXPECT_NEAR(time, 3.0e6f, 500.0f);
    EXPECT_NEAR(far, 0.3f, 1e-4f);
}

// The path camera rides its eye track, looking at the look point, and is
// done once the track has run out.
TEST_F(MarkerTest, ThePathCameraRidesItsEyeTrack) {
    KitSplineMemory eye(StraightTrack(Vector(0, -1000, 300), Vector(600, -1000, 300), 30.0f));
    g_camera.marker.sets[0].splines[0] = eye.Set();
    g_camera.marker.sets[0].present = 1 | 2;
    g_camera.marker.sets[0].points[1] = Vector(300.0f, 0.0f, 100.0f);  // the look point
    g_camera.cut = 1;
    CAMERA_SetMode(&g_camera, 4);
    int frames = 0;
    float lastX = -1.0f;
    while (!CAMERA_IsPathDone(&g_camera) && frames < 100) {
        CAMERA_Update(&g_camera);
        g_camera.cut = 0;
        ++frames;
        if (CAMERA_IsPathDone(&g_camera)) break;
        EXPECT_GE(g_camera.position.x, lastX - 1e-3f) << frames;
        EXPECT_NEAR(g_camera.position.y, -1000.0f, 1e-2f);
        EXPECT_EQ(g_camera.focus.x, 300.0f);
        lastX = g_camera.position.x;
    }
    EXPECT_NEAR(lastX, 600.0f, 1e-2f);
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 33);
}

TEST_F(MarkerTest, ParametersByNumber) {
    struct Case {
        int32_t id, value;
        float CameraMarkerTuning::*field;
        float expected;
    };
    const Case cases[] = {
        {220, 70, &CameraMarkerTuning::eyeSpeed, 70.0f},
        {223, 2048, &CameraMarkerTuning::focusSmoothing, 2048.0f},
        {336, 900, &CameraMarkerTuning::maxDistance, 900.0f},
        {424, 90, &CameraMarkerTuning::turnRate, 0.25f},
        {425, 2048, &CameraMarkerTuning::leanWeight, 2048.0f},
    };
    for (const Case& c : cases) {
        CAMERA_SetMarkerParameter(&g_camera, c.id, c.value);
        EXPECT_FLOAT_EQ(g_camera.marker.tuning.*c.field, c.expected) << c.id;
    }
    // Outside the numbers nothing changes.
    const CameraMarkerBlock before = g_camera.marker;
    for (int32_t id : {0, 219, 437, -5}) CAMERA_SetMarkerParameter(&g_camera, id, 1234);
    EXPECT_EQ(memcmp(&before, &g_camera.marker, sizeof before), 0);
    // 268 is the marker's lead factor; entering the follow camera takes it.
    CAMERA_SetMarkerParameter(&g_camera, 268, 450);
    CAMERA_SetMode(&g_camera, 2);
    EXPECT_EQ(g_camera.leadFactor, 450.0f);
}

// The stick leans the track camera's view: the kit's general data lets yaw
// go to 45 degrees (36 after the 0.8) and pitch to 22.5, each changing by at
// most 64 x pi/8192 x 2 a frame; the offsets come back when the stick
// rests, and a quarter deflection does nothing.
TEST_F(MarkerTest, TheStickLeansTheTrackCameraAndLetsGo) {
    CAMERA_SetMode(&g_camera, 3);
    ASSERT_EQ(g_camera.mode, 3);
    const float step = 64.0f * kPi / 8192.0f * 2.0f;
    struct Case {
        float rightX, rightY;  // as the pad gives them
        float yaw, pitch;      // where the offsets settle
    };
    // A full right push turns the view left (negative yaw); up tilts it
    // down. 0.36 lies just inside the quarter once the dead zone is taken.
    const Case cases[] = {{1.0f, 0.0f, -0.8f * kPi / 4.0f, 0.0f},
                          {-1.0f, -1.0f, 0.8f * kPi / 4.0f, kPi / 8.0f},
                          {0.36f, 0.25f, 0.0f, 0.0f},
                          {0.0f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rightX << ", " << c.rightY);
        g_cameraPad = CameraPadInput{};
        g_cameraPad.rightX = c.rightX;
        g_cameraPad.rightY = c.rightY;
        float lastYaw = g_cameraModule.viewYawOffset;
        CAMERA_FollowTarget(&g_camera, nullptr);
        EXPECT_LE(std::fabs(g_cameraModule.viewYawOffset - lastYaw), step + 1e-5f);
        for (int i = 0; i < 300; ++i) CAMERA_FollowTarget(&g_camera, nullptr);
        EXPECT_NEAR(g_cameraModule.viewYawOffset, c.yaw, 1e-3f);
        EXPECT_NEAR(g_cameraModule.viewPitchOffset, c.pitch, 1e-3f);
        EXPECT_EQ(g_camera.mode, 3);
    }
    // The first frame of a full push from rest moves by the whole step.
    g_cameraPad = CameraPadInput{};
    g_cameraPad.rightX = 1.0f;
    CAMERA_FollowTarget(&g_camera, nullptr);
    EXPECT_NEAR(g_cameraModule.viewYawOffset, -step, 1e-5f);
    // The follow camera leaves them alone unless the player asks for them.
    CAMERA_SetMode(&g_camera, 0);
    EXPECT_EQ(g_cameraModule.viewYawOffset, 0.0f);
    CAMERA_FollowTarget(&g_camera, nullptr);
    EXPECT_EQ(g_cameraModule.viewYawOffset, 0.0f);
    g_cameraPad = CameraPadInput{};
}

// A marker with a turn rate gives way to the stick: the track camera hands
// over to the follow camera for good (no return when the target aims and
// stops); without a turn rate the marker keeps the camera.
TEST_F(MarkerTest, AMarkerWithATurnRateGivesWayToTheStick) {
    CAMERA_SetTarget(&g_camera, &s_target);
    for (const bool turns : {false, true}) {
        SCOPED_TRACE(turns);
        CAMERA_Init(&g_camera);
        CAMERA_SetTarget(&g_camera, &s_target);
        CameraMarker marker{};
        marker.pointA[0] = 501;
        marker.pointA[1] = 502;
        marker.hasTurnRate = turns;
        marker.cut = 90;  // the turn rate's value
        ASSERT_TRUE(CAMERA_LoadMarkerCamera(&g_camera, &marker));
        CAMERA_SetMode(&g_camera, 3);
        g_cameraPad = CameraPadInput{};
        g_cameraPad.rightY = 0.9f;
        CAMERA_FollowTarget(&g_camera, &s_target);
        g_cameraPad = CameraPadInput{};
        CAMERA_Update(&g_camera);
        if (!turns) {
            EXPECT_EQ(g_camera.mode, 3);
            continue;
        }
        EXPECT_EQ(g_camera.mode, 0);
        EXPECT_EQ(g_camera.returnToMarker, 0);
        EXPECT_EQ(g_camera.targetDistance, 1700.0f);
        EXPECT_EQ(g_cameraModule.giveWay, 0);
        // The marker waits on the stack below the follow camera.
        ASSERT_GE(g_camera.modeStackTop, 0);
        EXPECT_EQ(g_camera.modeStack[g_camera.modeStackTop], 3);
        for (int i = 0; i < 5; ++i) CAMERA_Update(&g_camera);
        EXPECT_EQ(g_camera.mode, 0);
    }
}

}  // namespace
