// Key-track sets on instances and terrain objects: the frame a jump selects,
// the target, range and bounce rules of moving objects, attaching to a
// segment (in place, or following segment 0 without a marker), a saved
// instance coming back at its frame, and the demo's lift and piece.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "anim/spline_sets.h"
#include "render/port/texture_anim.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tools/anim/key_track_writer.h"
#include "tools/demo/demo_data.h"
#include "tools/units/terrain_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_motion.h"
#include "world/save/saved_memory.h"
#include "world/save/unit_records.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_format.h"

namespace {

using instancetest::ExpectNear;

// x = 10 units a frame over `length` frames.
KitVectorTrack Straight(float length) {
    KitVectorTrack t;
    const Vector along(10.0f * length, 0.0f, 0.0f, 0.0f);
    t.keys = {{0.0f, Vector(0.0f, 0.0f, 0.0f, 0.0f), along, along}, {length, along, along, along}};
    return t;
}

class SplineSetsTest : public instancetest::InstanceTest {
public:
    SplineSetsTest() { g_gameTracker.timeMult = 1.0f; }
    ~SplineSetsTest() override { g_gameTracker.timeMult = 1.0f; }

    // A hall with one terrain object on a straight track of 100 frames,
    // loaded; answers the object.
    TerrainObject* LoadObject(uint32_t flags, float length = 100.0f) {
        UnitDesc hall = worldtest::Unit("hall", 1);
        UnitTerrainObjectDesc object;
        object.id = 1;
        object.flags = flags;
        object.splineSet = KitSplineSet{Straight(length), {}, {}, 0.0f};
        hall.terrainObjects = {object};
        kit.units = {hall};
        Open();
        slot = LoadStart("hall");
        geometry = slot->data->geometry;
        return &geometry->objects[0];
    }

    void Frame(float factor = 1.0f) {
        g_gameTracker.timeMult = factor;
        SPLINE_UpdateUnitObjects(geometry, nullptr);
    }

    StreamUnit* slot = nullptr;
    UnitGeometry* geometry = nullptr;
};

TEST_F(SplineSetsTest, FrameMinusOneSelectsTheDuration) {
    TerrainObject* object = LoadObject(0);
    SPLINE_SetObjectFrame(object, -1);
    EXPECT_EQ(SPLINE_GetCurrentFrame(object->splineSet), 100);
    EXPECT_FLOAT_EQ(object->world.m[3][0], 1000.0f);

    KitSplineMemory set(KitSplineSet{Straight(100.0f), {}, {}, 0.0f});
    Intro intro{};
    intro.splineSet = set.Set();
    Instance* instance = worldtest::Bare(1);
    instance->intro = &intro;
    EXPECT_EQ(SPLINE_GetInstanceDuration(instance), 100);
    SPLINE_SetInstanceTime(instance, -1);
    EXPECT_EQ(SPLINE_GetCurrentFrame(set.Set()), 100);
    EXPECT_FLOAT_EQ(instance->position.x, 1000.0f);
    instance->intro = nullptr;
    EXPECT_EQ(SPLINE_GetInstanceDuration(instance), 0);
}

TEST_F(SplineSetsTest, ATargetCrossedStopsThereWithoutEndOfTravel) {
    TerrainObject* object = LoadObject(kTerrainObjMoving | kTerrainObjStopAtTarget | kTerrainObjBounce);
    object->targetFrame = 40;
    SPLINE_SetObjectFrame(object, 38);
    Frame(3.0f);
    EXPECT_EQ(SPLINE_GetCurrentFrame(object->splineSet), 40);
    EXPECT_FLOAT_EQ(object->world.m[3][0], 400.0f);
    EXPECT_EQ(object->flags & (kTerrainObjMoving | kTerrainObjStopAtTarget), 0u);
    EXPECT_EQ(object->flags & kTerrainObjBackward, 0u) << "a bounce would have turned it round";
}

TEST_F(SplineSetsTest, ARangeWrapsALoopingObjectAndEndsTheOthers) {
    const struct {
        const char* what;
        uint32_t mode;
        int32_t frame;
        uint32_t flags;  // moving and backward afterwards
    } cases[] = {
        {"looping", kTerrainObjWrap, 10, kTerrainObjMoving},
        {"once", 0, 50, 0},
        {"bouncing", kTerrainObjBounce, 50, kTerrainObjMoving | kTerrainObjBackward},
    };
    TerrainObject* object = LoadObject(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        object->flags = kTerrainObjMoving | kTerrainObjKeepInRange | c.mode;
        SPLINE_InitObject(object);  // the play mode goes to the tracks
        object->rangeStart = 10;
        object->rangeEnd = 50;
        SPLINE_SetObjectFrame(object, 48);
        Frame(3.0f);
        EXPECT_EQ(SPLINE_GetCurrentFrame(object->splineSet), c.frame);
        EXPECT_EQ(object->flags & (kTerrainObjMoving | kTerrainObjBackward), c.flags);
    }
}

// A looping object keeps going round, also when a step lands exactly on the
// end of its track.
TEST_F(SplineSetsTest, ALoopingObjectKeepsLooping) {
    TerrainObject* object = LoadObject(kTerrainObjMoving | kTerrainObjWrap, 20.0f);
    for (int frame = 1; frame <= 50; ++frame) {
        Frame();
        ASSERT_EQ(SPLINE_GetCurrentFrame(object->splineSet), frame % 20) << frame;
    }
    EXPECT_NE(object->flags & kTerrainObjMoving, 0u);
}

TEST_F(SplineSetsTest, ABouncingObjectTurnsAtEachEnd) {
    TerrainObject* object = LoadObject(kTerrainObjMoving | kTerrainObjBounce, 20.0f);
    int position = 0, direction = 1;  // a ball between 0 and 20
    for (int frame = 0; frame < 70; ++frame) {
        Frame();
        position += direction;
        if (position == 0 || position == 20) direction = -direction;
        ASSERT_EQ(SPLINE_GetCurrentFrame(object->splineSet), position) << frame;
        ASSERT_EQ((object->flags & kTerrainObjBackward) != 0, direction < 0) << frame;
    }
    EXPECT_NE(object->flags & kTerrainObjMoving, 0u);
}

// An object without a set, placed by its base matrix, and an instance of a
// three-segment rig.
class AttachTest : public SplineSetsTest {
public:
    void SetUp() override {
        UnitDesc hall = worldtest::Unit("hall", 1);
        UnitTerrainObjectDesc object;
        object.base.FromEulerZYX(Vector(0.2f, -0.1f, 0.7f));
        object.base.SetTranslation(Vector(100.0f, 50.0f, 20.0f));
        object.pivot = {5.0f, -3.0f, 2.0f};
        hall.terrainObjects = {object};
        kit.units = {hall};
        ObjectDesc rig = worldtest::Object("rig", 20);
        rig.segments = 3;
        kit.objects = {rig};
        Open();
        slot = LoadStart("hall");
        geometry = slot->data->geometry;
        instance = Born(Load(20));
        ASSERT_NE(instance->matrices, nullptr);
        for (int s = 0; s < 3; ++s) {
            instance->matrices[s].FromEulerZYX(Vector(0.1f * float(s), 0.3f, -0.5f));
            instance->matrices[s].SetTranslation(Vector(10.0f * float(s), 200.0f, -40.0f));
        }
    }

    Instance* instance = nullptr;
};

TEST_F(AttachTest, AttachingInPlaceKeepsTheObjectWhereItIsAndThenFollows) {
    TerrainObject* object = &geometry->objects[0];
    const Matrix placed = object->world;
    TERRAINOBJ_AttachKeepingPlace(object, instance, 1);
    EXPECT_EQ(object->attached.Get(), instance);
    EXPECT_LT(object->attachment, 0) << "it follows a marker of its own";
    Frame();
    ExpectNear(object->world, placed);
    // The segment moves by (30, 0, 0): so does the object.
    instance->matrices[1].m[3][0] += 30.0f;
    Frame();
    Matrix moved = placed;
    moved.m[3][0] += 30.0f;
    ExpectNear(object->world, moved);
    TERRAINOBJ_Detach(object);
    instance->matrices[1].m[3][0] += 30.0f;
    Frame();
    ExpectNear(object->world, moved);
}

TEST_F(AttachTest, WithoutAMarkerTheObjectFollowsSegmentZero) {
    TerrainObject* object = &geometry->objects[0];
    instance->model = -1;  // no model: no marker can be added
    TERRAINOBJ_AttachKeepingPlace(object, instance, 2);
    instance->model = 0;
    EXPECT_EQ(object->attachment, 0);
    Frame();
    // The pivot carried by segment 0.
    Vector expected;
    instance->matrices[0].MulPoint(&expected, Vector(5.0f, -3.0f, 2.0f));
    ExpectNear(instancetest::At(object->world), expected);
}

TEST_F(SplineSetsTest, ASavedInstanceComesBackAtItsFrame) {
    UnitDesc hall = worldtest::Unit("hall", 1);
    hall.objectIds = {20};
    // A platform kept in saved memory that plays from its birth.
    hall.intros = {{20, 9, {0.0f, 0.0f, 0.0f}, 0x20000000 | 0x200, KitSplineSet{Straight(100.0f), {}, {}, 0.0f}}};
    kit.units = {hall};
    kit.objects = {worldtest::Object("platform", 20)};
    Open();
    slot = LoadStart("hall");
    SAVE_InitSavedMemory();
    Load(20);
    Instance* instance = INSTANCE_FindByIntroId(9);
    if (!instance) instance = INSTANCE_BirthFromIntro(&slot->data->intros[0], 1, 0);
    ASSERT_NE(instance, nullptr);
    SplineSet* set = SPLINE_GetInstanceSplineSet(instance);
    ASSERT_NE(set, nullptr);
    SPLINE_SetInstanceTime(instance, 37);
    SAVE_WriteInstanceRecord(instance);

    SPLINE_SetInstanceTime(instance, 0);
    INSTANCE_StartSpline(instance);
    EXPECT_EQ(SPLINE_GetCurrentFrame(set), 37);
    EXPECT_FLOAT_EQ(instance->position.x, 370.0f);
    EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u) << "it was playing when saved";
}

// Bad sets from a unit's file are dropped at load (the owner has none), a
// track without keys alone, a cursor past its keys starts at key 0; the
// unit loads either way.
TEST_F(SplineSetsTest, BadSetsAreDroppedAtLoad) {
    enum Outcome { KEPT, DROPPED, SCALE_DROPPED };
    struct Case {
        const char* what;
        std::function<void(UnitFile&, const KitSplineSetPlace&)> change;
        Outcome outcome;
    };
    const auto word = [](UnitFile& f, uint32_t at, uint32_t value) { f.Section().PutWord(at, value); };
    const auto real = [](UnitFile& f, uint32_t at, float value) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        f.Section().PutWord(at, bits);
    };
    const uint32_t key1 = 16 + sizeof(VectorKey);
    const Case cases[] = {
        {"sound", [](UnitFile&, const KitSplineSetPlace&) {}, KEPT},
        {"set outside the data",
         [&](UnitFile& f, const KitSplineSetPlace&) {
             word(f, f.intros + offsetof(Intro, splineSet), f.sectionSize + 256);
         },
         DROPPED},
        {"set off its boundary",
         [&](UnitFile& f, const KitSplineSetPlace& p) { word(f, f.intros + offsetof(Intro, splineSet), p.set + 4); },
         DROPPED},
        {"keys past the data", [&](UnitFile& f, const KitSplineSetPlace& p) { word(f, p.position, 60000); }, DROPPED},
        {"negative length", [&](UnitFile& f, const KitSplineSetPlace& p) { real(f, p.position + 4, -1.0f); }, DROPPED},
        {"infinite length", [&](UnitFile& f, const KitSplineSetPlace& p) { real(f, p.position + 4, INFINITY); },
         DROPPED},
        {"NaN key time",
         [&](UnitFile& f, const KitSplineSetPlace& p) { real(f, p.position + 16 + offsetof(VectorKey, start), NAN); },
         DROPPED},
        {"key time of 2^24 frames",
         [&](UnitFile& f, const KitSplineSetPlace& p) {
             real(f, p.position + key1 + offsetof(VectorKey, end), 16777216.0f);
         },
         DROPPED},
        {"rotation keys past the data", [&](UnitFile& f, const KitSplineSetPlace& p) { word(f, p.rotation, 60000); },
         DROPPED},
        {"scale without keys", [&](UnitFile& f, const KitSplineSetPlace& p) { word(f, p.scale, 0); }, SCALE_DROPPED},
    };
    UnitDesc hall = worldtest::Unit("hall", 1);
    KitSplineSet desc{Straight(100.0f), KitRotationTrack{0, {{0.0f, {}}, {100.0f, {}}}, {}}, Straight(100.0f), 0.0f};
    hall.intros = {{20, 9, {0.0f, 0.0f, 0.0f}, 0, desc}};
    UnitTerrainObjectDesc object;
    object.splineSet = desc;
    hall.terrainObjects = {object};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hall.name = "hall" + std::to_string(n++);
        AddUnit(hall, [&](UnitFile& f) {
            c.change(f, f.introSets[0]);
            // Garbage in the run-time slots of the object: a cursor past its
            // keys and an attached instance.
            word(f, f.objectSets[0].set + offsetof(SplineSet, positionCursor) + 4, 9);
            word(f, f.terrainObjects + offsetof(TerrainObject, attached), 0x12345670);
        });
    }
    Open();
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamUnit* unit = LoadStart(("hall" + std::to_string(n++)).c_str());
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(unit->state, UNITSTATE_LOADED);
        const SplineSet* set = unit->data->intros[0].splineSet;
        EXPECT_EQ(set == nullptr, c.outcome == DROPPED);
        if (set) {
            EXPECT_NE(set->position.Get(), nullptr);
            EXPECT_EQ(set->scale.Get() == nullptr, c.outcome == SCALE_DROPPED);
        }
        const TerrainObject& o = unit->data->geometry->objects[0];
        ASSERT_NE(o.splineSet.Get(), nullptr);
        EXPECT_EQ(o.splineSet->positionCursor.key, 0);
        EXPECT_EQ(o.attached.Get(), nullptr);
        STREAM_DumpUnit(unit, false);
        STREAM_FlushPendingReleases();
    }
}

// Each frame the unit's terrain groups animate their textures. A scroll of
// 2 turns a second stands at 0.5 after a quarter second and at 0.25 after
// 0.625 s (1.25 turns); a flip of four frames at 8 a second runs a cycle in
// half a second, so it shows index 2 at a quarter second and index 1 at
// 0.625 s, in the slot bits of the material's mode word only.
TEST_F(SplineSetsTest, TerrainGroupsAnimateTheirTextures) {
    UnitDesc hall = worldtest::Unit("hall", 1);
    KitTerrainVertices vertices;
    KitTerrainGroup terrain;
    terrain.materials = {{0, 0, -1, 0.0f}, {0xABC00000u | 11u, 0, -1, 0.0f}};
    const float floor[4][3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    TERRAINKIT_AddQuad(&vertices, &terrain, 0, floor, 0x80808080u, 16.0f);
    const float wall[4][3] = {{0, 0, 0}, {0, 100, 0}, {0, 100, 50}, {0, 0, 50}};
    TERRAINKIT_AddQuad(&vertices, &terrain, 1, wall, 0x80808080u, 16.0f);
    terrain.scrolledMaterial = 0;
    terrain.scrollRate = 2.0f;
    terrain.flippedMaterial = 1;
    terrain.flipFrames = {11u, 12u, 13u, 14u};
    terrain.flipRate = 8.0f;
    TERRAINKIT_BuildTree(&terrain, vertices);
    UnitGroupDesc group;
    group.id = 3;
    group.terrain = terrain;
    hall.groups = {group};
    hall.terrainVertices = vertices;
    // The frames' textures, so that each frame has a slot of its own.
    for (uint32_t id = 11; id <= 14; ++id)
        hall.textures.push_back({id, TextureDesc{21, 1, 1, 1, 0, TEXKIT_SolidTexels(1, 1, 1, 0xFF000000u | id)}});
    kit.units = {hall};
    Open();
    slot = LoadStart("hall");
    geometry = slot->data->geometry;
    ASSERT_EQ(geometry->groupCount, 1);
    TerrainGroup* g = geometry->groups[0].terrain;
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->frames, nullptr);
    float* scrolled = &g->materials->Entries()[0].material->value;
    uint32_t* word = &g->materials->Entries()[1].material->modeWord;
    const uint32_t* frames = g->frames->First()->frames->Words();
    std::set<uint32_t> slots;
    for (int k = 0; k < 4; ++k) slots.insert(frames[k] & kTextureSlotBits);
    ASSERT_EQ(slots.size(), 4u);
    struct Case {
        uint32_t ticks;
        float scroll;
        int frame;
    };
    for (const Case c : {Case{30720, 0.5f, 2}, Case{76800, 0.25f, 1}, Case{0, 0.0f, 0}}) {
        g_gameTracker.timeTicks = c.ticks;
        Frame();
        EXPECT_FLOAT_EQ(*scrolled, c.scroll) << c.ticks;
        EXPECT_EQ(*word & kTextureSlotBits, frames[c.frame] & kTextureSlotBits) << c.ticks;
        EXPECT_EQ(*word & ~kTextureSlotBits, 0xABC00000u) << c.ticks;
    }
}

// The demo hall: the lift loops its Bezier track and turns with it; the
// piece rides to each end of its track and back.
TEST_F(SplineSetsTest, TheDemoLiftLoopsAndThePieceBounces) {
    kit = DEMO_World();
    Open();
    slot = LoadStart(kDemoStartUnit);
    geometry = slot->data->geometry;
    StreamUnitData* data = slot->data;
    Intro* lift = nullptr;
    for (int32_t i = 0; i < data->introCount; ++i)
        if (data->intros[i].splineSet && data->intros[i].introId != kDemoCameraPathIntro) lift = &data->intros[i];
    ASSERT_NE(lift, nullptr);
    // The bouncing piece, then the two pillars.
    ASSERT_EQ(geometry->objectCount, 3);
    TerrainObject* piece = &geometry->objects[0];

    Instance* instance = worldtest::Bare(1);
    instance->intro = lift;
    SPLINE_ApplyToNewInstance(instance);
    INSTANCE_StartSpline(instance);
    SplineSet* set = lift->splineSet;
    // The loop's corners, a turn's thirds.
    const Vector corners[4] = {Vector(850, 250, 150), Vector(950, 250, 250), Vector(950, -250, 250),
                               Vector(850, -250, 150)};
    ExpectNear(instance->position, corners[0]);
    for (int frame = 1; frame <= 240; ++frame) {
        INSTANCE_UpdateSplinePlayback(instance, set);
        SPLINE_UpdateUnitObjects(geometry, nullptr);
        if (frame % 30 == 0) ExpectNear(instance->position, corners[frame / 30 % 4]);
        if (frame % 40 == 0) {
            const float angle = 2.0f * 3.14159265f * float(frame % 120) / 120.0f;
            EXPECT_NEAR(set->matrix.m[0][0], std::cos(angle), 1e-4) << frame;
            EXPECT_NEAR(std::fabs(set->matrix.m[0][1]), std::fabs(std::sin(angle)), 1e-4) << frame;
        }
        // The piece: from y -300 to 300 in 60 frames and back.
        const int phase = frame % 120;
        const float along = phase <= 60 ? float(phase) : float(120 - phase);
        EXPECT_NEAR(piece->world.m[3][1], -300.0f + 10.0f * along, 1e-2) << frame;
        EXPECT_NEAR(piece->world.m[3][0], 400.0f, 1e-3) << frame;
    }
    EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u) << "the lift never stops";
    EXPECT_NE(piece->flags & kTerrainObjMoving, 0u) << "nor does the piece";
}

}  // namespace
