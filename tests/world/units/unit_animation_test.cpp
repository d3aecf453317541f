// The units' level curves, the wave table and the geometry groups that ride
// on objects and fade.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"
#include "core/util/random.h"
#include "objects/families/water.h"
#include "objects/physical_objects.h"
#include "tools/objects/physob_kit.h"
#include "physics/game_world.h"
#include "tests/world/units/world_test_kit.h"
#include "world/units/unit_animation.h"

namespace {

using namespace worldtest;

LevelCurve Curve(float duration, uint32_t shape, std::vector<float> keys = {0, 1, 2, 3, 4, 5, 6, 7}) {
    LevelCurve curve{};
    curve.duration = duration;
    curve.shape = shape;
    for (size_t k = 0; k < 8; ++k) curve.keys[k] = keys[k];
    return curve;
}

// One pass over the eight keys in eight frames: the phase grows by 1 a frame.
constexpr float kOneKeyAFrame = 8.0f / 30.0f;

class UnitAnimationTest : public WorldTest {
protected:
    void SetUp() override {
        g_gameTracker.timeMult = 1.0f;
        camera.farDistance = 10000.0f;
    }

    // A unit with the curves and entries; answers its first entry.
    LevelCurveEntry* Load(std::vector<LevelCurve> curves, std::vector<UnitCurveEntryDesc> entries) {
        UnitDesc unit = Unit("curves", 1);
        unit.curves = std::move(curves);
        unit.curveEntries = std::move(entries);
        kit.units = {unit};
        Open();
        slot = LoadStart("curves");
        return &slot->data->geometry->curveEntries[0];
    }

    static const float* Outputs(const LevelCurveEntry& e) { return e.outputs[e.outputBuffer]; }

    // Every sphere with a huge radius is in this camera's view.
    Camera camera{};
    StreamUnit* slot = nullptr;
};

UnitCurveEntryDesc Entry(float phase, uint16_t flags = 0, float value = 1.0f) {
    UnitCurveEntryDesc e;
    e.phase = phase;
    e.flags = flags;
    e.value = e.targetValue = value;
    e.radius = 1.0e9f;
    return e;
}

TEST_F(UnitAnimationTest, CurveShapesSampleEightPositionsFromThePhase) {
    struct Case {
        uint32_t shape;
        float outputs[8];
    };
    // Phase 1 becomes 2 in the update.
    const float s = 0.85355339f;  // (sin(3 pi / 4) + 1) / 2
    const float t = 0.14644661f;  // (sin(7 pi / 4) + 1) / 2
    const Case cases[] = {
        {0, {2, 3, 4, 5, 6, 7, 0, 1}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1}},
        {2, {1, s, 0.5f, t, 0, t, 0.5f, s}},
        {3, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {4, {0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0.25f}},
        {5, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}},
        {6, {0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 0, 0.125f}},
        {7, {0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f}},
        {8, {0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 1, 0.875f}},
        {9, {0, 0, 0, 0, 0, 0, 0, 0}},
        {10, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    std::vector<LevelCurve> curves;
    std::vector<UnitCurveEntryDesc> entries;
    for (const Case& c : cases) {
        curves.push_back(Curve(kOneKeyAFrame, c.shape));
        entries.push_back(Entry(1.0f, 0, 2.0f));
        entries.back().curve = uint8_t(c.shape);
    }
    LevelCurveEntry* entry = Load(curves, entries);
    STREAM_UpdateLevelCurves(slot->data, &camera);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const LevelCurveEntry& e = entry[c.shape];
        EXPECT_FLOAT_EQ(e.phase, 2.0f);
        EXPECT_EQ(e.outputBuffer, 1);
        EXPECT_EQ(e.flags & kCurveOutputsDue, 0);
        for (int o = 0; o < 8; ++o) EXPECT_NEAR(Outputs(e)[o], 2.0f * c.outputs[o], 1e-5f) << o;
    }
}

TEST_F(UnitAnimationTest, SmoothCurvesAreFlatAtPeaksAndTroughs) {
    // Keys 0, 4, 0, ...: key 1 is a peak (flat), key 0 a trough (flat).
    LevelCurveEntry* entry = Load({Curve(0.0f, 0, {0, 4, 0, 0, 0, 0, 0, 0})}, {Entry(0.5f, kCurveSmooth)});
    STREAM_UpdateLevelCurves(slot->data, &camera);
    // t = 0.5 with flat tangents: the midpoint, 2.
    EXPECT_FLOAT_EQ(Outputs(*entry)[0], 2.0f);
    // Keys 1, 2, 3 rising: key 2 has tangent (3 - 1) / 2 = 1.
    entry->phase = 1.5f;
    LevelCurve& curve = slot->data->geometry->curves[0];
    for (int k = 0; k < 8; ++k) curve.keys[k] = float(k);
    STREAM_UpdateLevelCurves(slot->data, &camera);
    // Between keys 1 (tangent 1) and 2 (tangent 1): the straight line.
    EXPECT_FLOAT_EQ(Outputs(*entry)[0], 1.5f);
    // Between key 7 (a peak: tangent 0) and key 0 (a trough: tangent 0).
    EXPECT_FLOAT_EQ(Outputs(*entry)[6], 3.5f);
    // A whole phase samples the keys themselves.
    entry->phase = 3.0f;
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_FLOAT_EQ(Outputs(*entry)[0], 3.0f);
}

TEST_F(UnitAnimationTest, EntriesStopLoopFreezeAndWaitForTheView) {
    LevelCurveEntry* entry = Load({Curve(kOneKeyAFrame, 0)}, {Entry(6.5f, kCurvePlaysOnce)});
    // A once-only entry stops when its phase first reaches 7, and its
    // outputs are written for phase 8.
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_NE(entry->flags & kCurveStopped, 0);
    EXPECT_EQ(entry->phase, 8.0f);
    EXPECT_EQ(Outputs(*entry)[0], 0.0f);
    EXPECT_EQ(Outputs(*entry)[7], 7.0f);
    // Stopped, it neither moves nor writes; selecting a curve restarts the
    // phase but leaves it stopped.
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_EQ(entry->outputBuffer, 1);
    STREAM_SelectLevelCurve(nullptr, entry, 0);
    EXPECT_EQ(entry->phase, 0.0f);
    EXPECT_NE(entry->flags & kCurveStopped, 0);

    // A looping entry wraps past 8.
    entry->flags = 0;
    entry->phase = 7.5f;
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_FLOAT_EQ(entry->phase, 0.5f);

    // The value moves toward its target by its speed and stops there; value
    // 0 writes zeros whatever the curve.
    entry->value = 0.0f;
    entry->targetValue = 1.0f;
    entry->speed = 0.75f;
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_EQ(entry->value, 0.75f);
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_EQ(entry->value, 1.0f);
    entry->value = entry->targetValue = 0.0f;
    STREAM_UpdateLevelCurves(slot->data, &camera);
    for (int o = 0; o < 8; ++o) EXPECT_EQ(Outputs(*entry)[o], 0.0f);

    // A duration of 0 freezes the phase; the outputs are still written.
    slot->data->geometry->curves[0].duration = 0.0f;
    entry->value = entry->targetValue = 1.0f;
    entry->phase = 3.0f;
    const uint8_t buffer = entry->outputBuffer;
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_EQ(entry->phase, 3.0f);
    EXPECT_NE(entry->outputBuffer, buffer);
    EXPECT_EQ(Outputs(*entry)[0], 3.0f);

    // Out of the view the outputs wait, due, until it comes into view.
    entry->radius = 1.0f;
    entry->centre[2] = -100.0f;
    camera.frustumA.m[2][0] = 1.0f;  // forward is +z from the origin
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_NE(entry->flags & kCurveOutputsDue, 0);
    EXPECT_EQ(entry->outputBuffer, buffer ^ 1);
    entry->centre[2] = 100.0f;
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_EQ(entry->flags & kCurveOutputsDue, 0);

    // An unknown shape writes nothing: the flipped buffer keeps what it had,
    // scaled by the value once more.
    slot->data->geometry->curves[0].shape = 11;
    entry->value = entry->targetValue = 2.0f;
    const uint8_t before = entry->outputBuffer;
    const float old = entry->outputs[before ^ 1][0];
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_EQ(entry->outputs[before ^ 1][0], 2.0f * old);

    // A negative duration runs the phase backwards: the keys wrap below 0.
    LevelCurve& backwards = slot->data->geometry->curves[0];
    backwards = Curve(-kOneKeyAFrame, 0);
    entry->value = entry->targetValue = 1.0f;
    entry->phase = -0.5f;
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_FLOAT_EQ(entry->phase, -1.5f);
    // Position -1 is key 7, then key 0: 7 + (0 - 7) x -0.5.
    EXPECT_FLOAT_EQ(Outputs(*entry)[0], 10.5f);

    // A curve that lies outside the unit's file is never read: the entry
    // is left alone.
    STREAM_SelectLevelCurve(nullptr, entry, 255);
    entry->phase = 1.0f;
    STREAM_UpdateLevelCurves(slot->data, &camera);
    EXPECT_EQ(entry->phase, 1.0f);
}

TEST_F(UnitAnimationTest, CurvesTheEntriesSelectMustLieInTheFile) {
    const BadUnitCase cases[] = {
        {"no curves", [](UnitDesc* u) { u->curveEntries = {Entry(0.0f)}; }, [](UnitFile&) {},
         "Bad data in unit bad: level curves are missing"},
        {"a curve past the file",
         [](UnitDesc* u) {
             u->curveEntries = {Entry(0.0f)};
             u->curveEntries[0].curve = 255;
             u->curves = {Curve(1.0f, 0)};
         },
         [](UnitFile&) {}, "Bad data in unit bad: level curves lies outside"},
    };
    for (const BadUnitCase& c : cases) ExpectLoadFails(c);
}

class WaveTableTest : public WorldTest {
protected:
    void SetUp() override {
        g_waveTable = WaveTable{};
        g_randSeed = 0;
        g_gameTracker.frameTimeMs = 33;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_gameTracker.gameFlags2 = 0;
    }
    void TearDown() override { g_waveTable = WaveTable{}; }
};

TEST_F(WaveTableTest, BuiltInWavesRunOnTheCounterAndTheBoundsFollow) {
    g_waveTable.entries[0].w = 7.0f;
    STREAM_UpdateWaveTable();
    // The first draw of the seed from 0 is 0: the counter grows by 4 x 33 - 4.
    EXPECT_EQ(g_waveTable.counter, 128);
    const float a = 128.0f * 0.0002f;
    EXPECT_FLOAT_EQ(g_waveTable.entries[0].x, sinf(a) * 5.0f);
    EXPECT_FLOAT_EQ(g_waveTable.entries[0].y, cosf(a) * 50.0f);
    EXPECT_EQ(g_waveTable.entries[0].z, 0.0f);
    EXPECT_EQ(g_waveTable.entries[0].w, 7.0f);
    const float a6 = float(128 - 10) * 0.00014285714f;
    EXPECT_FLOAT_EQ(g_waveTable.entries[6].x, sinf(a6) * 5.0f);
    EXPECT_EQ(g_waveTable.maximum.w, 7.0f);
    EXPECT_EQ(g_waveTable.minimum.w, 0.0f);
    float highest = -1e9f;
    for (const Vector& e : g_waveTable.entries) highest = std::max(highest, e.y);
    EXPECT_EQ(g_waveTable.maximum.y, highest);

    // Paused, with gameFlags2 0x1000, or in a mode that holds, nothing moves.
    const WaveTable before = g_waveTable;
    g_gameTracker.playState = PLAYSTATE_PAUSED;
    STREAM_UpdateWaveTable();
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    g_gameTracker.gameFlags2 = 0x1000;
    STREAM_UpdateWaveTable();
    g_gameTracker.gameFlags2 = 0;
    STREAM_SetWaveMode(3);
    STREAM_UpdateWaveTable();
    EXPECT_EQ(g_waveTable.counter, before.counter);
    EXPECT_EQ(g_waveTable.entries[1].x, before.entries[1].x);
    // Mode 2 sets the counter back.
    STREAM_SetWaveMode(2);
    EXPECT_EQ(g_waveTable.counter, 0);
}

TEST_F(WaveTableTest, UnitWavesComeFromTheUnitTheCameraLooksAt) {
    UnitDesc unit = Unit("sea", 1);
    unit.settings = true;
    UnitWaveEntry wave{};
    wave.amplitude[0] = 10.0f;
    wave.phase[0] = 0.5f;
    wave.period[0] = 100.0f;
    unit.renderWaves = {wave};
    kit.units = {unit, Unit("dry", 2)};
    Open();
    LoadStart("sea");
    g_waveTable.entries[0].y = 3.0f;
    STREAM_SetWaveMode(8);
    STREAM_UpdateWaveTable();
    // The counter grows by 2 x 33 - 4 and the draw's low bits (0).
    EXPECT_EQ(g_waveTable.counter, 62);
    EXPECT_FLOAT_EQ(g_waveTable.entries[0].x, cosf(62.0f / 100.0f + 0.5f) * 10.0f);
    // An axis without a period keeps its value.
    EXPECT_EQ(g_waveTable.entries[0].y, 3.0f);

    // Without settings the table stays as it is.
    StreamUnit* dry = STREAM_RequestUnit("dry");
    PumpUntilIdle();
    g_gameTracker.currentUnitId = dry->unitId;
    STREAM_UpdateWaveTable();
    EXPECT_EQ(g_waveTable.counter, 62);
}

class UnitGroupsTest : public WorldTest {
protected:
    void SetUp() override {
        g_gameTracker.timeMult = 1.0f;
        UnitDesc unit = Unit("deck", 1);
        unit.groups = {{1, kGroupFrameMark, {10, 20, 30}, true}, {2, 0, {}, true}, {-1, 0, {}, false}};
        KIT_AddFloorFaces(&unit.groups[0].mesh, 0.0f, 0.0f, 0.0f, 10.0f, 1);
        KIT_AddFloorFaces(&unit.groups[1].mesh, 0.0f, 0.0f, 50.0f, 10.0f, 1);
        unit.groups[1].fadeLevel = 50.0f;
        unit.groups[1].fadeSpeed = -100.0f;
        unit.groups[2].fadeSpeed = 5.0f;
        kit.units = {unit};
        Open();
        PHYS_CreateGameWorld();
        slot = LoadStart("deck");
        groups = slot->data->geometry->groups;
    }
    void TearDown() override {
        PHYS_DestroyGameWorld();
    }

    StreamUnit* slot = nullptr;
    GeometryGroup* groups = nullptr;
};

TEST_F(UnitGroupsTest, GroupsRideTheirObjectsAndCarryWhatStandsOnThem) {
    Instance* boat = Bare(1, Vector(100, 0, 0));
    boat->previousPosition = Vector(98, 1, 0);
    groups[0].rideInstance = boat;
    // Standing on the group: carried. Born by another (holding its creator
    // awake), or on another group: not.
    // A ground surface is a face of a group's collision mesh.
    CollisionFace* own = &groups[0].physicsLink->faces[1];
    CollisionFace* other = &groups[1].physicsLink->faces[0];
    Instance* rider = Bare(1, Vector(5, 5, 5));
    rider->groundSurface = own;
    Instance* held = Bare(1, Vector(5, 5, 5));
    held->groundSurface = own;
    held->creatorIntroId = 7;
    Instance* elsewhere = Bare(1, Vector(5, 5, 5));
    elsewhere->groundSurface = other;

    STREAM_UpdateUnitGroups(slot);
    EXPECT_EQ(groups[0].position.x, 12.0f);
    EXPECT_EQ(groups[0].position.y, 19.0f);
    EXPECT_EQ(groups[0].offset.x, 2.0f);
    EXPECT_EQ(groups[0].flags & kGroupFrameMark, 0u);
    EXPECT_NE(slot->data->geometry->flags & kGeometryGroupMoved, 0u);
    EXPECT_EQ(rider->position.x, 7.0f);
    EXPECT_EQ(rider->position.y, 4.0f);
    EXPECT_EQ(held->position.x, 5.0f);
    EXPECT_EQ(elsewhere->position.x, 5.0f);

    // A rider that moved less than 0.0001 on every axis moves nothing.
    slot->data->geometry->flags = 0;
    boat->previousPosition = Vector(100.00005f, -0.00005f, 0.0f);
    STREAM_UpdateUnitGroups(slot);
    EXPECT_EQ(groups[0].position.x, 12.0f);
    EXPECT_EQ(rider->position.x, 7.0f);
    EXPECT_EQ(slot->data->geometry->flags, 0u);

    // On a water volume the group follows the water level, not the volume.
    const std::vector<uint8_t> water = PHYSOBKIT_DataBlock(kPhysobWaterVolume);
    boat->objectBlock = const_cast<uint8_t*>(water.data());
    WaterRecord level{};
    level.level = 42.0f;
    boat->classData = &level;
    boat->previousPosition = Vector(0, 0, 0);
    STREAM_UpdateUnitGroups(slot);
    EXPECT_EQ(groups[0].position.x, 12.0f);
    EXPECT_EQ(groups[0].position.z, 42.0f);
    EXPECT_EQ(rider->position.x, 7.0f);
    EXPECT_NE(slot->data->geometry->flags & kGeometryGroupMoved, 0u);
    boat->classData = nullptr;
    boat->objectBlock = nullptr;
}

TEST_F(UnitGroupsTest, GroupFadesRunToTheirEndsAndStop) {
    STREAM_UpdateUnitGroups(slot);
    EXPECT_EQ(groups[1].fadeLevel, 0.0f);
    EXPECT_EQ(groups[1].fadeSpeed, 0.0f);
    // Groups with a negative id are passed over.
    EXPECT_EQ(groups[2].fadeLevel, 0.0f);
    groups[1].fadeLevel = 4000.0f;
    groups[1].fadeSpeed = 60.0f;
    STREAM_UpdateUnitGroups(slot);
    EXPECT_EQ(groups[1].fadeLevel, 4060.0f);
    STREAM_UpdateUnitGroups(slot);
    EXPECT_EQ(groups[1].fadeLevel, 4096.0f);
    EXPECT_EQ(groups[1].fadeSpeed, 0.0f);
}

}  // namespace
