// Key tracks: the start unit's file, checked when it arrives; then every
// key-track set of its intros and every terrain object is played for 200
// frames with frames, steps, directions and flags drawn from the input.
#include <random>

#include "anim/spline_sets.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/demo/demo_data.h"
#include "tools/units/unit_writer.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

constexpr char kPath[] = "PC-W\\demo_hall.drm";
constexpr int kFrames = 200;

// The 32-bit FNV-1a hash. It turns the input into the random seed, so the choices depend on the
// file's bytes alone and a repeated input is played with the same seed.
uint32_t Hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// Moves the set's time in one of four ways, then evaluates its tracks at wherever that left it.
// The set keeps its state between calls, so each frame goes on from the one before.
void PlaySet(SplineSet* set, std::minstd_rand& rng) {
    // The seeds' keys run from 0 to 45, so steps this wide often land before the first key or past
    // the last.
    std::uniform_real_distribution<float> step(-300.0f, 300.0f);
    Vector v;
    Quaternion q;
    switch (rng() % 4) {
        case 0:
            SPLINE_SetTime(set, step(rng));
            break;
        case 1:
            SPLINE_AdvanceTime(set, step(rng));
            break;
        case 2:
            SPLINE_SetTimeNearest(set, &v, Vector(step(rng), step(rng), step(rng)));
            break;
        default:
            // The cast to int comes before the subtraction, so a remainder of 0 gives -1 and not a
            // huge unsigned number. The step is -1, 0 or 1.
            SPLINE_AdvanceTime(set, float(int(rng() % 3) - 1));
            break;
    }
    SPLINE_EvalPosition(set, &v);
    SPLINE_EvalOrientation(set, &q);
    SPLINE_EvalScale(set, &v);
    // Unlike the calls above, this one takes the track itself, so a set without a position track
    // has to be passed over.
    if (set->position) SPLINE_EvalVectorTrackVelocity(set->position, &v, &set->positionCursor);
}

void PlayObject(TerrainObject* object, std::minstd_rand& rng) {
    // An object without a key-track set counts as 0 frames long, which still leaves a modulus of
    // 10 below.
    const int32_t duration = object->splineSet ? SPLINE_GetDuration(object->splineSet) : 0;
    switch (rng() % 4) {
        case 0:
            // Flips one of the low 16 flags and leaves it so; later frames see the flags pile up
            // in new combinations.
            object->flags ^= 1u << (rng() % 16);
            break;
        case 1:
            // Draws from 5 frames before the start to 4 past the end: a duration of 45 gives -5 to
            // 49, and 0 gives -5 to 4.
            SPLINE_SetObjectFrame(object, int32_t(rng() % uint32_t(duration + 10)) - 5);
            break;
        case 2:
            object->targetFrame = int16_t(int32_t(rng() % uint32_t(duration + 10)) - 5);
            // The two ends are drawn apart from each other, so the range may be reversed or empty.
            object->rangeStart = int16_t(int32_t(rng() % uint32_t(duration + 10)) - 5);
            object->rangeEnd = int16_t(int32_t(rng() % uint32_t(duration + 10)) - 5);
            break;
        default:
            if (object->splineSet) SPLINE_StepObject(object, object->splineSet, int32_t(rng() % 3) - 1);
            break;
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
    // A file that was turned away can leave no unit to play.
    if (!slot || !slot->data) return;
    StreamUnitData* unit = slot->data;
    UnitGeometry* geometry = unit->geometry;
    std::minstd_rand rng(Hash(data, size));
    for (int frame = 0; frame < kFrames; ++frame) {
        // One of 0, 0.5, 1, 1.5 and 2, set before anything moves so that the whole frame shares
        // it; 0 makes time stand still.
        g_gameTracker.timeMult = float(rng() % 5) * 0.5f;
        for (int32_t i = 0; i < unit->introCount; ++i)
            if (SplineSet* set = unit->intros[i].splineSet) PlaySet(set, rng);
        // A unit without geometry still has its intros played in each frame.
        if (!geometry) continue;
        for (int32_t i = 0; i < geometry->objectCount; ++i) PlayObject(&geometry->objects[i], rng);
        // Comes after PlayObject, so the update works on the flags, targets and ranges just drawn.
        SPLINE_UpdateUnitObjects(geometry, nullptr);
    }
    // The multiplier is global, so it is put back to 1 for whatever runs next.
    g_gameTracker.timeMult = 1.0f;
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ResetWorld(fatal);
}

namespace {

KitSplineSet Seed(uint8_t positionFlags, bool rotation) {
    KitVectorTrack position;
    position.flags = positionFlags;
    position.keys = {{0.0f, Vector(0, 0, 0, 0), Vector(40, 0, 0, 0), Vector(-40, 0, 0, 0)},
                     {20.0f, Vector(200, 0, 0, 0), Vector(160, 0, 0, 0), Vector(240, 0, 0, 0)},
                     {45.0f, Vector(200, 300, 50, 0), Vector(200, 260, 50, 0), Vector(200, 340, 50, 0)}};
    KitSplineSet set{position, {}, {}, 3.0f};
    if (rotation) {
        KitRotationTrack r;
        // Only the mode bits pass to the rotation; other bits in positionFlags concern the
        // position track alone.
        r.flags = positionFlags & kTrackModeMask;
        // No turn, a quarter turn and a half turn about z, at the same times as the position keys.
        r.keys = {{0.0f, Quaternion(0, 0, 0, 1)},
                  {20.0f, Quaternion(0, 0, 0.7071068f, 0.7071068f)},
                  {45.0f, Quaternion(0, 0, 1, 0)}};
        set.rotation = r;
    }
    return set;
}

std::vector<uint8_t> TrackHall() {
    UnitDesc hall;
    // The name must be the start unit's, since FUZZ_Run looks the unit up by it.
    hall.name = kDemoStartUnit;
    hall.id = 1;
    hall.intros = {{1, 4, {0.0f, 0.0f, 0.0f}, 0}, {1, 5, {100.0f, 0.0f, 0.0f}, 0}};
    hall.intros[0].splineSet = Seed(kTrackBezier | 2, true);
    hall.intros[1].splineSet = Seed(1, false);
    // Two objects with key tracks, one given a target frame and one a range from 10 to 40 within
    // its 45 frames, and a third with none, which takes PlayObject through its zero duration.
    UnitTerrainObjectDesc bouncing, wrapping, still;
    bouncing.id = 1;
    bouncing.flags = 0x0200 | 0x0080 | 0x0001;
    bouncing.targetFrame = 30;
    bouncing.pivot = {10.0f, 0.0f, 0.0f};
    bouncing.splineSet = Seed(kTrackBezier | 1, true);
    wrapping.id = 2;
    wrapping.flags = 0x0200 | 0x0020 | 0x0002;
    wrapping.rangeStart = 10;
    wrapping.rangeEnd = 40;
    wrapping.splineSet = Seed(2, false);
    still.id = 3;
    still.source = false;
    hall.terrainObjects = {bouncing, wrapping, still};
    std::vector<uint8_t> bytes;
    std::string error;
    UNIT_Build(hall).Write(&bytes, &error);
    return bytes;
}

}  // namespace

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("demo-hall.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("track-hall.drm", TrackHall());
}
