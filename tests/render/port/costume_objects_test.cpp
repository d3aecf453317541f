// The heroine's costume figures on the shader path: scene objects made once
// for the unit's instances whose object names say so, at their matrices.
#include "render/port/costume_objects.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "render/port/port.h"
#include "render/scene/scene.h"
#include "tests/render/scene/test_renderer.h"
#include "tests/world/units/world_test_kit.h"
#include "world/instance/instance.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/object_format.h"

namespace {

using namespace worldtest;

// Checks which object names count as costumes and which instances then get a scene object. A name
// counts when it contains either word in lower case, and a null or empty name does not. The
// fixture sets up a scene world with a test renderer, and the long test binds one unit's instances
// with the shader path off, then on, then once more. Scene objects are made by the first bind on
// the shader path and reused by the next, which only refreshes their matrices.
TEST(CostumeNamesTest, NamesThatHoldEitherWord) {
    const struct {
        const char* name;
        bool costume;
    } cases[] = {{"costume_nyra", true}, {"cine_nyra", true},     {"costume_nyra_gala", true},
                 {"x_cine_nyra_2", true}, {"nyra", false},         {"costume_ny", false},
                 {"cine-nyra", false},    {"COSTUME_NYRA", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(GFX_IsCostumeName(c.name), c.costume) << c.name;
    EXPECT_FALSE(GFX_IsCostumeName(nullptr));
}

// Objects of one model of one segment, each with its name.
struct NamedObject {
    // The object's name points at this array, so the text lives as long as the record does.
    char name[24];
    ModelSegment segment;
    ObjectModel model;
    Ptr32<ObjectModel> table[1];
    ObjectData object;
};
NamedObject s_objects[3];

ObjectData* Named(int index, const char* name) {
    NamedObject& o = s_objects[index];
    // Clears what an earlier use left in the slot. The pointers set below lead into this same
    // record, so it is filled in place and must not be copied elsewhere. Using an index again
    // changes the object handed out before.
    o = NamedObject{};
    snprintf(o.name, sizeof o.name, "%s", name);
    o.segment.parent = -1;
    o.model.version = kModelVersion;
    o.model.segmentCount = 1;
    o.model.segments = &o.segment;
    o.table[0] = &o.model;
    o.object.flags2 = kObjectNoAnimations;
    o.object.classIndex = -1;
    o.object.modelCount = 1;
    o.object.models = o.table;
    o.object.name = o.name;
    return &o.object;
}

class CostumeObjectsTest : public WorldTest {
protected:
    void SetUp() override {
        // The scene is enabled before its world is made, and TearDown undoes the two in reverse
        // order.
        SCENE_SetEnabled(true);
        SCENE_CreateWorldWith(&renderer);
    }
    void TearDown() override {
        // The shader path is a global switch, so it is turned off here for the tests that follow.
        GFX_SetShaderPath(false);
        SCENE_DestroyWorld();
        SCENE_SetEnabled(false);
    }
    static SceneObject* ObjectOf(const Instance* instance) { return static_cast<SceneObject*>(instance->sceneObject); }

    // As a member it outlives the world that uses it, which TearDown destroys first.
    TestRenderer renderer;
};

TEST_F(CostumeObjectsTest, TheUnitsCostumeFiguresGetSceneObjectsAtTheirMatrices) {
    kit.units = {Unit("room", 1), Unit("hall", 2)};
    Open();
    LoadStart("room");
    STREAM_RequestUnit("hall");
    PumpUntilIdle();
    ObjectData* costume = Named(0, "costume_nyra_gala");
    ObjectData* figure = Named(1, "cine_nyra");
    ObjectData* crate = Named(2, "crate");
    // The first two instances should be bound. Each of the others fails for one reason: hidden by
    // its flag, elsewhere by its unit, plain by its name.
    Instance* dressed = Bare(1, Vector(0, 0, 0), costume);
    Instance* shown = Bare(1, Vector(0, 0, 0), figure);
    Instance* hidden = Bare(1, Vector(0, 0, 0), figure);
    Instance* elsewhere = Bare(2, Vector(0, 0, 0), costume);
    Instance* plain = Bare(1, Vector(0, 0, 0), crate);
    for (Instance* i : {dressed, shown, hidden, elsewhere, plain}) ASSERT_NE(i->matrices, nullptr);
    hidden->flags |= INSTANCE_FLAG_HIDDEN;
    // The instance was placed at 0, so a 42 in the scene object can only come from this matrix.
    dressed->matrices[dressed->centreSegment].m[3][0] = 42.0f;

    GFX_BindCostumeObjects(1);  // the fixed path draws no scene
    for (Instance* i : {dressed, shown, hidden, elsewhere, plain}) EXPECT_EQ(i->sceneObject, nullptr);

    GFX_SetShaderPath(true);
    GFX_BindCostumeObjects(1);
    SceneObject* object = ObjectOf(dressed);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(ObjectOf(shown), nullptr);
    for (Instance* i : {hidden, elsewhere, plain}) EXPECT_EQ(i->sceneObject, nullptr);
    EXPECT_EQ(object->GetMatrix().m[3][0], 42.0f);
    EXPECT_EQ(object->GetMode(), SceneObject::kPerFrame);

    // Made once; every frame gives it the matrix again.
    dressed->matrices[dressed->centreSegment].m[3][0] = 43.0f;
    GFX_BindCostumeObjects(1);
    // The same pointer shows that the second bind kept the object instead of making another.
    EXPECT_EQ(ObjectOf(dressed), object);
    EXPECT_EQ(object->GetMatrix().m[3][0], 43.0f);
    for (Instance* i : {dressed, shown, hidden, elsewhere, plain}) INSTANCE_Remove(i, 0, 0);
}

}  // namespace
