// Camera markers: the start unit's file, checked when it arrives; then each
// of its markers (and one past them) is loaded by index as level code does,
// its mode entered as a signal does, and the camera runs 40 frames of it
// with the stick pushed as the input decides, popping back once a path is
// done.
#include <random>

#include "camera/camera.h"
#include "camera/camera_marker.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/camera/camera_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/units/unit_writer.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

constexpr char kPath[] = "PC-W\\demo_hall.drm";
constexpr int kFrames = 40;
constexpr uint32_t kMostMarkers = 8;

uint32_t Hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

void RunMarker(StreamUnitData* unit, uint32_t index, std::minstd_rand& rng) {
    Camera* camera = &g_camera;
    CAMERA_LoadMarkerByIndex(camera, unit, int32_t(index));
    if (index < SIGNAL_Count(unit)) {
        const int16_t mode = unit->signals[index].defaultCamera.mode;
        if (mode && mode != -1) CAMERA_SetMode(camera, mode);
    }
    std::uniform_real_distribution<float> axis(-1.0f, 1.0f);
    for (int frame = 0; frame < kFrames; ++frame) {
        g_cameraPad = CameraPadInput{};
        if (rng() % 2) {
            g_cameraPad.rightX = axis(rng);
            g_cameraPad.rightY = axis(rng);
            g_cameraPad.leftX = axis(rng);
            g_cameraPad.leftY = axis(rng);
        }
        g_gameTracker.timeMult = float(rng() % 5) * 0.5f;
        CAMERA_FollowTarget(camera, camera->target);
        CAMERA_Update(camera);
        if (camera->mode == CAMERA_MODE_PATH && CAMERA_IsPathDone(camera)) CAMERA_PopMode(camera);
    }
}

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    FUZZ_LoadStartUnit(kDemoStartUnit);
    StreamUnit* slot = STREAM_FindUnitByName(kDemoStartUnit);
    if (!slot || !slot->data) return;
    CAMERA_Init(&g_camera);
    if (g_instanceActiveList) CAMERA_SetTarget(&g_camera, g_instanceActiveList);
    std::minstd_rand rng(Hash(data, size));
    const uint32_t count = SIGNAL_Count(slot->data);
    for (uint32_t i = 0; i <= count && i < kMostMarkers; ++i) RunMarker(slot->data, i, rng);
}

void FUZZ_Finish(const char* fatal) {
    g_cameraPad = CameraPadInput{};
    g_gameTracker.timeMult = 1.0f;
    CAMERA_Init(&g_camera);
    FUZZ_ResetWorld(fatal);
}

namespace {

KitSplineSet Line(const Vector& from, const Vector& to, uint8_t flags) {
    KitVectorTrack track;
    track.flags = flags;
    const Vector along(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f);
    track.keys = {{0.0f, from, along, along}, {30.0f, to, along, along}};
    return KitSplineSet{track, {}, {}, 0.0f};
}

// A hall whose signals carry every kind of marker: a path with an eye and a
// look track, a track camera with a second point set and every parameter
// set, one whose points are missing, and one that names no point.
std::vector<uint8_t> MarkerHall() {
    UnitDesc hall;
    hall.name = kDemoStartUnit;
    hall.id = 1;
    hall.objectIds = {1, 2};
    hall.intros = {{2, 4, {0.0f, 0.0f, 0.0f}, 0, Line(Vector(0, -500, 300), Vector(600, -500, 300), 1)},
                   {2, 5, {0.0f, 0.0f, 0.0f}, 0, Line(Vector(0, 0, 0), Vector(600, 0, 0), 1)},
                   {2, 6, {300.0f, 100.0f, 50.0f}, 0, Line(Vector(0, 100, 50), Vector(600, 100, 50), kTrackBezier | 2)},
                   {1, 7, {300.0f, 0.0f, 0.0f}, 0}};
    SignalCameraRecord track = CAMKIT_TrackMarker(4, 5, 6);
    track.pointB[0] = 6;
    track.pointB[1] = 5;
    track.hasTurnRate = 1;
    track.cut = 1;
    track.track[0] = 200;
    track.track[1] = 400;
    track.track[2] = -100;
    track.track[3] = 300;
    track.maxDistance = 2000;
    track.minDistance = 300;
    track.eyeSmoothing = 2048;
    track.focusSmoothing = 1800;
    track.fadeFrames = 3;
    track.lookAt = 7;
    track.leanWeight = 2048;
    track.has432 = 1;
    track.value431 = -5;
    SignalCameraRecord alternate = track;
    alternate.mode = 9;
    SignalCameraRecord missing = CAMKIT_PathMarker(40, 41);
    std::vector<SignalCameraRecord> markers = {CAMKIT_PathMarker(4, 6), track, alternate, missing, CAMKIT_Marker()};
    for (size_t i = 0; i < markers.size(); ++i) {
        UnitSignalDesc signal;
        signal.id = int16_t(10 + i);
        signal.camera = markers[i];
        hall.signals.push_back(signal);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    UNIT_Build(hall).Write(&bytes, &error);
    return bytes;
}

}  // namespace

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("demo-hall.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("marker-hall.drm", MarkerHall());
}
