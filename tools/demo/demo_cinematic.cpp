#include "tools/demo/demo_cinematic.h"

#include <cmath>

#include "core/loop/main_loop.h"
#include "tools/cine/cine_writer.h"
#include "tools/cine/movie_writer.h"

const char* const kDemoHallCineSubtitles[2] = {"The pendulum keeps the hall's time.", "Its swing never tires."};
const char* const kDemoHallMovieSubtitles[2] = {"The kit's own movie.", "Colour bands and a moving square."};

namespace {

constexpr float kPi = 3.14159265f;
// The blocking part's length in seconds; its stream then plays 3 s more.
constexpr float kSceneSeconds = 4.0f;
constexpr int32_t kStreamFrames = 90;
constexpr uint32_t kHallUnitId = 1;
// The lamp standing in the hall (the crate is a physical object, which its
// body carries, not a cinematic entity).
constexpr int32_t kLampIntro = 5;
constexpr int32_t kPendulumIntro = 6;
constexpr int32_t kPendulumSegments = 3;
// Track order: events (the camera's choice and the stream's start), the
// field of view, the third (ramped) event track, the camera, the lamp.
constexpr int32_t kCameraTrack = 3;
constexpr int32_t kLampTrack = 4;

// A point of the hall given in its unit coordinates, in the world (where a
// channel without anchors poses its objects and camera).
std::vector<float> Hall(float x, float y, float z) {
    return {x - kDemoHallShiftX, y, z};
}

// The rotation values of a channel camera at eye looking at target: the
// channel turns its cameras by -pi/2 about x first, so the pitch comes
// a quarter turn up.
void CameraLooking(const float eye[3], const float target[3], float out[3]) {
    const float dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
    out[0] = std::atan2(dz, std::sqrt(dx * dx + dy * dy)) + kPi / 2;
    out[1] = 0.0f;
    out[2] = -std::atan2(dx, dy);
}

}  // namespace

std::vector<uint8_t> DEMO_HallCineBlock() {
    CineKitBlock block;
    block.name = kDemoHallCine;
    CineKitCinematic stream;
    stream.unitId = kHallUnitId;
    stream.kind = 0;
    stream.takeCamera = 1;
    stream.placeAtEnd = 0;  // the objects go back where they were
    stream.streamName = kDemoHallCineStream;
    block.tracks.push_back(
        CINEKIT_EventTrack({{0.0f, {CINEKIT_CameraSelect(kCameraTrack)}}, {kSceneSeconds, {CINEKIT_Cinematic(stream)}}}));
    // The field of view narrows from 75 to 50 degrees.
    CineKitTrack fov;
    fov.kind = 2;
    const float wide = 75.0f * kPi / 180.0f, narrow = 50.0f * kPi / 180.0f;
    const float slope = (narrow - wide) / kSceneSeconds / 3.0f;
    fov.scalarKeys = {{wide, slope, 0.0f}, {narrow, slope, kSceneSeconds}};
    block.tracks.push_back(fov);
    // A last key after the stream's start: the cinematic must still play once
    // its stream does, which then holds it open to the stream's end.
    block.tracks.push_back(CINEKIT_EventTrack(
        {{0.0f, {CINEKIT_DebugText("hall scene", 30)}}, {kSceneSeconds + 1.0f, {CINEKIT_DebugText("stream", 30)}}}));
    // Its keys are in the hall's unit coordinates: the cinematic is placed
    // where the unit lies. The camera sweeps along the south side, high up,
    // turned to the lamp.
    CineKitTrack camera = CINEKIT_EntityTrack(
        0, {{400, -300, 250}, {650, -350, 300}, {900, -250, 250}}, {0.0f, kSceneSeconds / 2, kSceneSeconds});
    camera.label = "camera";
    camera.targetTrack = kLampTrack;
    block.tracks.push_back(camera);
    // The lamp is carried from where it stands across the hall's middle.
    CineKitTrack lamp = CINEKIT_EntityTrack(kLampIntro, {{800, -100, 0}, {700, 200, 0}}, {0.0f, kSceneSeconds});
    lamp.label = "lamp";
    block.tracks.push_back(lamp);
    return CINEKIT_Block(block);
}

std::vector<uint8_t> DEMO_HallCineStream() {
    CineKitChannel channel;
    channel.unitId = int32_t(kHallUnitId);
    CineKitObject pendulum;
    pendulum.introId = kPendulumIntro;
    pendulum.segments = kPendulumSegments;
    channel.objects = {pendulum};
    channel.cameraCount = 1;
    const int32_t objectAt = CINEKIT_ObjectValue(channel, 0);
    const int32_t cameraAt = CINEKIT_CameraValue(channel, 0);
    const std::vector<float> hook = Hall(700, 0, 150);
    const std::vector<float> bob = Hall(700, 0, 50);
    for (int32_t f = 0; f < kStreamFrames; ++f) {
        CineKitFrame frame;
        frame.number = f;
        frame.values.assign(size_t(CINEKIT_ValueCount(channel)), 0.0f);
        float* v = frame.values.data();
        v[objectAt] = -1.0f;  // no soft-body part
        v[objectAt + 1] = 0.0f;
        // Per segment: scale, rotation, translation from its parent, flags.
        const float swing = 0.6f * std::sin(2.0f * kPi * float(f) / 45.0f);
        const float segments[kPendulumSegments][4] = {
            {0.0f, hook[0], hook[1], hook[2]}, {swing, 0.0f, 0.0f, -40.0f}, {0.0f, 0.0f, 0.0f, -60.0f}};
        for (int32_t s = 0; s < kPendulumSegments; ++s) {
            float* seg = v + objectAt + 2 + 10 * s;
            seg[0] = seg[1] = seg[2] = 1.0f;
            seg[3] = segments[s][0];
            seg[6] = segments[s][1];
            seg[7] = segments[s][2];
            seg[8] = segments[s][3];
        }
        // The camera slides along the pendulum's south, looking at the bob.
        const float eye[3] = {bob[0] - 150.0f + 300.0f * float(f) / float(kStreamFrames - 1), -300.0f, 220.0f};
        float* cam = v + cameraAt;
        cam[0] = cam[1] = cam[2] = 1.0f;
        CameraLooking(eye, bob.data(), cam + 3);
        cam[6] = eye[0];
        cam[7] = eye[1];
        cam[8] = eye[2];
        cam[9] = 60.0f * kPi / 180.0f;
        cam[10] = 4.0f;  // the active camera
        if (f == 10) frame.text = std::string("0 ") + kDemoHallCineSubtitles[0] + "\r";
        if (f == 50) frame.text = std::string("0 ") + kDemoHallCineSubtitles[1] + "\r";
        channel.frames.push_back(frame);
    }
    return CINEKIT_StreamFile(channel, float(kStreamFrames));
}

std::string DEMO_HallMovieScript() {
    return std::string("lang_english \"\\(0.5)") + kDemoHallMovieSubtitles[0] + "\\(2.0)" + kDemoHallMovieSubtitles[1] +
           "\"\n";
}

std::string DEMO_HallMovieScriptPath() {
    return std::string("\\ZOVE\\local\\strings\\movies\\") + kDemoHallMovie + "_5.sch";
}

bool DEMO_WriteHallMovie(const std::string& folder, std::string* error) {
    return MOVIEKIT_Write(folder + "/" + kDemoHallMovie + ".bik", MovieKitDesc{}, error);
}

bool DEMO_WriteChainMovies(const std::string& folder, std::string* error) {
    // A fifth of a second each: the kit's test picture stands in for them.
    MovieKitDesc desc;
    desc.frames = 6;
    for (const MovieChainRow& row : g_movieChainTable) {
        if (row.kind != MOVIECHAIN_MOVIE) continue;
        std::string why;
        if (!MOVIEKIT_Write(folder + "/" + row.name + ".bik", desc, &why)) {
            *error = std::string(row.name) + ": " + why;
            return false;
        }
    }
    return true;
}
