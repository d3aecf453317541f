// The unit scene glue over the scene and a test renderer: cell groups with
// the units' cells, portals, meshes and lights, portal links, activation
// and its listeners, shifts, placement of geometry groups, and the upkeep of
// lights and instance objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "cine/cine_lighting.h"
#include "render/drawable_model.h"
#include "render/light_description.h"
#include "render/pc/render_device.h"
#include "render/port/port.h"
#include "render/scene/scene.h"
#include "tests/render/recorded_manager.h"
#include "tests/render/scene/test_renderer.h"
#include "tests/world/units/world_test_kit.h"
#include "world/instance/lights.h"
#include "world/scene/scene_proxies.h"
#include "world/scene/scene_state.h"
#include "world/scene/unit_cells.h"
#include "world/scene/unit_scene_glue.h"

namespace {

using namespace worldtest;

// Units are loaded through the streaming code with a scene standing over a test renderer, and the
// tests then read back what reached the scene, the renderer's lights and the shared state in
// g_sceneGlue. The scene world must exist before a unit loads, or the unit gets no cell group.
// Later changes to the camera, instances, lights or a unit's hidden mark mostly reach the scene
// with the next STREAM_UpdatePhysicsWorld, so tests change something, run that upkeep and look
// again. Drawing is checked through recording drawables attached to the models.
class SceneGlueTest : public WorldTest {
protected:
    void SetUp() override {
        SCENE_SetEnabled(true);
        SCENE_CreateWorldWith(&renderer);
        // The pointer belongs to the world made here. Tests that destroy this world do not use it
        // afterwards, even when they make another.
        scene = SCENE_GetScene();
    }
    // The world goes first, because it holds a point and a spot source of its own; the counts can
    // reach zero only after that. The cinematic override is not part of the world and is reset
    // separately, so that it does not carry over into the next test.
    void TearDown() override {
        SCENE_DestroyWorld();
        SCENE_SetEnabled(false);
        CINE_SetLightingOverride(false, nullptr);
        EXPECT_EQ(renderer.liveLights, 0);
        EXPECT_EQ(renderer.liveSources, 0);
    }

    static const PtrVector<PendingPortalLink>& Pending() { return g_sceneGlue.lists->pendingLinks; }
    // The cast is unchecked. It holds for lights made through the test renderer, which is what the
    // fixture's scene uses.
    static TestRendererLight* Lit(const SceneLight* light) {
        return static_cast<TestRendererLight*>(light->GetRendererLight());
    }

    // The renderer is a member, so it outlives the world that uses it: TearDown destroys the world
    // before the members go.
    TestRenderer renderer;
    Scene* scene = nullptr;
};

// A cell with one mesh of one node.
UnitCellDesc OneMeshCell() {
    UnitCellDesc cell;
    UnitCellMeshDesc mesh;
    MeshNode node{};
    node.maximum[0] = node.maximum[1] = node.maximum[2] = 10;
    node.flags = 1;
    mesh.nodes = {node};
    cell.meshes = {mesh};
    return cell;
}

// A unit with everything its scene holds.
UnitDesc SceneUnit() {
    UnitDesc unit = Unit("lit", 1);
    unit.worldOffset = {1000.0f, 2000.0f, 3000.0f};
    unit.portals = {worldtest::Portal("a", 8, 1, 1, {0, 0, 0}), worldtest::Portal("b", 9, 2, 1, {50, 0, 0})};
    unit.signals = {Signal(1), Signal(2)};
    unit.groups = {
        {1, 0, {}, false}, {2, kGroupFollowsCamera, {}, false}, {3, kGroupNeverDrawn, {}, false}, {4, 0, {}, false}};
    // Three groups carry a cell, but the third is marked as not drawn and gives none in the scene.
    // With the two extra cells that makes five records here and four cells in the loaded group.
    unit.groups[0].cell = unit.groups[1].cell = unit.groups[2].cell = true;
    unit.extraCells = 2;
    unit.cells = {OneMeshCell(), OneMeshCell(), OneMeshCell(), OneMeshCell(), OneMeshCell()};
    unit.lightDescriptions = {{LIGHTKIND_POINT, 5, 3.0f}, {LIGHTKIND_SPOT, 6, 1.0f}};
    UnitLightDesc plain;
    plain.position = {10, 20, 30};
    plain.castsShadow = 1;
    // The options are wider than what arrives in the scene: 0x3F comes out as the light mask 0xF.
    plain.options = 0x3F;
    plain.flags = kUnitLightHasRange | kUnitLightHasColours | kUnitLightHasIntensity;
    plain.range = 700.0f;
    plain.intensity = 2.0f;
    plain.colours[0][0] = 51;
    UnitLightDesc shared;
    shared.position = {0, 0, 0};
    unit.lights = {plain, shared};
    // The 77 is an integer whose bits later turn up unchanged as the mesh's radius.
    unit.meshes = {{{1, 2, 3}, {0.5f, 0, 0}, 77, 0}};
    return unit;
}

TEST_F(SceneGlueTest, ALoadedUnitHasItsCellGroupLightsCellsAndMeshes) {
    kit.units = {SceneUnit()};
    Open();
    StreamUnit* slot = LoadStart("lit");
    CellGroup* group = slot->cellGroup;
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetName(), "lit");
    // The group stands at the negative of the unit's world offset: 1000 becomes -1000.
    EXPECT_EQ(group->GetOffset().x, -1000.0f);
    EXPECT_EQ(group->GetOffset().z, -3000.0f);
    EXPECT_NE(group->GetUserObject(), nullptr);
    EXPECT_EQ(scene->GetCellGroupCount(), 1);
    // The first unit's group takes the place of the default group, which comes back at the end of
    // this test when the unit is dumped.
    EXPECT_FALSE(scene->HasDefaultGroup());
    // One cell per drawn cell record: two groups, two extra cells.
    ASSERT_EQ(group->GetCellCount(), 4);
    Cell* cell0 = group->GetCell(0);
    // The unit's portals: closed portal objects of four corners.
    ASSERT_EQ(cell0->GetPortalCount(), 2);
    EXPECT_FALSE(cell0->GetPortal(0)->IsOpen());
    EXPECT_EQ(cell0->GetPortal(1)->Polygon().points.size(), 4u);
    EXPECT_EQ(cell0->GetPortal(1)->Polygon().points[0].x, 50.0f - 1000.0f);  // moved with the group

    UnitGeometry* geometry = slot->data->geometry;
    const SceneLight* light = geometry->lights[0].sceneLight;
    ASSERT_NE(light, nullptr);
    // Loading makes the light but leaves it off; switching it on is the work of the upkeep.
    EXPECT_FALSE(light->IsEnabled());
    EXPECT_EQ(light->GetMode(), 0);
    EXPECT_EQ(light->GetHomeCell(), cell0);
    EXPECT_TRUE(light->StaysInCell());
    EXPECT_EQ(light->GetRange(), 700.0f);
    EXPECT_EQ(Lit(light)->intensity, 2.0f);
    // The colour byte 51 becomes 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(Lit(light)->colours[0].x, 0.2f);
    EXPECT_EQ(Lit(light)->colours[0].w, 1.0f);
    EXPECT_EQ(light->GetMask(), 0xFu);
    // Here the world offset is added, 10 + 1000 and 30 + 3000, whereas the portal points above
    // have it taken away.
    EXPECT_EQ(light->GetMatrix().m[3][0], 1010.0f);
    EXPECT_EQ(light->GetMatrix().m[3][2], 3030.0f);
    // Both lights share the first description: one light source, made once.
    RenderLightSource* made = geometry->lights[0].description->runtimeSource;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDescription().textureId, 5u);
    EXPECT_EQ(geometry->lights[1].sceneLight->GetSource(), made);

    // The cells are set up from the records: their mesh entries carry the
    // entry's mask word (a group following the camera 0, another group 1,
    // the first extra cell 2, the others 1) and the geometry group.
    const uint32_t masks[4] = {1, 0, 2, 1};
    // Extra cells come from no geometry group, so the user pointer of their mesh entries is null.
    const GeometryGroup* groups[4] = {&geometry->groups[0], &geometry->groups[1], nullptr, nullptr};
    for (int i = 0; i < 4; ++i) {
        const CellRecord& record = group->GetCell(i)->Record();
        ASSERT_EQ(record.meshCount, 1) << i;
        EXPECT_EQ(record.meshes.Get()[0].lightMask, masks[i]) << i;
        EXPECT_EQ(record.meshes.Get()[0].user.Get(), groups[i]) << i;
        EXPECT_EQ(group->GetCell(i)->MeshLightRecords()[0].boxes.size(), 1u);
    }
    SceneObject* mesh = geometry->meshes[0].sceneObject;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHomeCell(), cell0);
    Vector centre;
    float radius = 0.0f;
    EXPECT_TRUE(mesh->GetDrawable()->GetBoundingSphere(&centre, &radius));
    // The radius is compared by its bits, since the record's 77 was stored as an integer. Copying
    // the bytes reads them without converting the value.
    uint32_t word;
    memcpy(&word, &radius, sizeof word);
    EXPECT_EQ(word, 77u);
    EXPECT_EQ(mesh->GetDrawable()->GetFlags(), 64u);
    EXPECT_EQ(mesh->GetDrawable()->GetLightMask(), 2u);

    // The next upkeep updates the scene and relinks its lights once.
    EXPECT_TRUE(g_sceneGlue.dirty);
    EXPECT_TRUE(g_sceneGlue.relinkPending);
    STREAM_UpdatePhysicsWorld();
    EXPECT_FALSE(g_sceneGlue.dirty);
    EXPECT_FALSE(g_sceneGlue.relinkPending);

    // Released scene data takes the meshes away and clears the cells; the
    // unit's dump the rest.
    StreamUnitDataDumped(slot);
    EXPECT_EQ(geometry->meshes[0].sceneObject, nullptr);
    EXPECT_EQ(cell0->Record().meshCount, 0);
    STREAM_DumpUnit(slot, false);
    EXPECT_EQ(slot->cellGroup, nullptr);
    EXPECT_TRUE(scene->HasDefaultGroup());
    EXPECT_STREQ(scene->GetCellGroup(0)->GetName(), "Default CellGroup");
    EXPECT_TRUE(scene->Lights().empty());
    EXPECT_EQ(geometry->lights[0].description->runtimeSource, nullptr);
    EXPECT_EQ(renderer.liveSources, 2);  // the world's point and spot sources
    // The slot has lost its cell group by now. The statement runs in a child process, so its exit
    // is seen by the test without ending it.
    EXPECT_EXIT(StreamUnitDataLoaded(slot), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "StreamUnitDataLoaded: No cellgroup for streamunit!");
    EXPECT_EXIT(StreamUnitDataDumped(slot), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "StreamUnitDataDumped: No cellgroup for streamunit!");
}

TEST_F(SceneGlueTest, WithTheSceneOffAUnitsLightsStayOffAndItsCellsUnset) {
    // The world from SetUp still stands, so the unit does get a cell group with cells. What is
    // left out is filling those cells from the records.
    SCENE_SetEnabled(false);
    kit.units = {SceneUnit()};
    Open();
    StreamUnit* slot = LoadStart("lit");
    EXPECT_EQ(slot->cellGroup->GetCell(0)->Record().meshCount, 0);
    EXPECT_FALSE(slot->data->geometry->lights[0].sceneLight->IsEnabled());
}

TEST_F(SceneGlueTest, NoLightComesOfARendererWithoutLightSources) {
    // The fixture's world has to go before one without a renderer takes its place. TearDown then
    // destroys this second world.
    SCENE_DestroyWorld();
    SCENE_CreateWorldWith(nullptr);
    kit.units = {SceneUnit()};
    Open();
    StreamUnit* slot = LoadStart("lit");
    EXPECT_EQ(slot->data->geometry->lights[0].sceneLight, nullptr);
    EXPECT_EQ(SCENE_GetPointLightSource(), nullptr);
    EXPECT_EQ(SCENE_MakeFrameLight(1, false), nullptr);
}

TEST_F(SceneGlueTest, APortalLinkWaitsUntilBothUnitsSceneDataHasArrived) {
    // Loaded without a scene, the units get their cell groups by hand.
    SCENE_DestroyWorld();
    UnitDesc near = Unit("near", 1);
    near.portals = {worldtest::Portal("far", 9, 1, 1, {})};
    near.signals = {Signal(1)};
    kit.units = {near, Unit("far", 2)};
    Open();
    StreamUnit* a = LoadStart("near");
    StreamUnit* b = STREAM_RequestUnit("far");
    PumpUntilIdle();
    SCENE_CreateWorldWith(&renderer);
    STREAM_CreateCellGroup(a);
    STREAM_CreateCellGroup(b);

    STREAM_LinkPortalCells(a, 0, b);
    // Asking for the same link twice leaves one entry in the waiting list.
    STREAM_LinkPortalCells(a, 0, b);
    ASSERT_EQ(Pending().Count(), 1u);
    // The link outlives its place in the waiting list: it is still read below after the list has
    // become empty.
    PendingPortalLink* link = Pending()[0];
    EXPECT_EQ(link->owner, a);
    EXPECT_EQ(link->target, b->cellGroup);
    // The data of one side is not enough, so the link keeps waiting. It is joined when the second
    // unit reports its data, whichever call that is.
    StreamUnitDataLoaded(a);
    EXPECT_EQ(link->joined, nullptr);
    EXPECT_EQ(Pending().Count(), 1u);
    StreamUnitDataLoaded(b);
    ASSERT_NE(link->joined, nullptr);
    EXPECT_EQ(Pending().Count(), 0u);
    // Joined: an open portal object of a's cell toward b's cell.
    EXPECT_EQ(link->joined->GetCell(), a->cellGroup->GetCell(0));
    EXPECT_EQ(link->joined->GetTarget(), b->cellGroup->GetCell(0));
    EXPECT_TRUE(link->joined->IsOpen());

    // A waiting link to a unit that goes is dropped, and a link toward it
    // loses its target.
    STREAM_LinkPortalCells(b, 0, a);
    ASSERT_EQ(Pending().Count(), 1u);
    PendingPortalLink* back = Pending()[0];
    STREAM_DestroyCellGroup(a);
    EXPECT_EQ(Pending().Count(), 0u);
    EXPECT_EQ(back->target, nullptr);
    // Without a cell group on either side there is nothing to link.
    STREAM_LinkPortalCells(b, 0, a);
    EXPECT_EQ(Pending().Count(), 0u);
}

TEST_F(SceneGlueTest, UnitsLoadedTogetherAreJoinedAtTheirPortals) {
    UnitDesc alpha = Unit("alpha", 1);
    // The two portals mirror each other: alpha's names its own signal 10 and beta's 20, beta's
    // names 20 and then 10. The signals carry the linked flag, and here the loading itself joins
    // the units, without a call from the test.
    alpha.portals = {worldtest::Portal("beta", 2, 10, 20, {100.0f, 0.0f, 0.0f})};
    alpha.signals = {Signal(10, kSignalLinked)};
    UnitDesc beta = Unit("beta", 2);
    beta.portals = {worldtest::Portal("alpha", 1, 20, 10, {-50.0f, 0.0f, 0.0f})};
    beta.signals = {Signal(20, kSignalLinked)};
    kit.units = {alpha, beta};
    Open();
    StreamUnit* a = LoadStart("alpha");
    StreamUnit* b = STREAM_RequestUnit("beta");
    PumpUntilIdle();
    // Each cell 0: the closed portal of the unit, then the joined one.
    for (StreamUnit* from : {a, b}) {
        StreamUnit* to = from == a ? b : a;
        Cell* cell = from->cellGroup->GetCell(0);
        ASSERT_EQ(cell->GetPortalCount(), 2);
        EXPECT_FALSE(cell->GetPortal(0)->IsOpen());
        EXPECT_TRUE(cell->GetPortal(1)->IsOpen());
        EXPECT_EQ(cell->GetPortal(1)->GetTarget(), to->cellGroup->GetCell(0));
    }
    EXPECT_EQ(Pending().Count(), 0u);
}

class CountingListener final : public CellGroupListener {
public:
    void OnCellGroup(CellGroup* group) override { told.push_back(group); }
    // Release just counts. The listeners live on the test's stack, so they must not delete
    // themselves here.
    void Release() override { ++released; }
    std::vector<CellGroup*> told;
    int released = 0;
};

TEST_F(SceneGlueTest, ListenersHearTheActivatedCellGroupOnceAndAreReleased) {
    kit.units = {Unit("one", 1), Unit("two", 2)};
    Open();
    StreamUnit* one = LoadStart("one");
    StreamUnit* two = STREAM_RequestUnit("two");
    PumpUntilIdle();
    g_gameTracker.drawUnitData = two->data;
    CountingListener first, second;
    STREAM_AddCellGroupListener(&first);
    STREAM_AddCellGroupListener(&second);
    const uint32_t frame = scene->GetFrame();

    // Null stands for the group of the drawn unit, which is why two's cell becomes current
    // although one was loaded first.
    STREAM_ActivateCellGroup(nullptr);
    EXPECT_EQ(scene->GetCurrentCell(), two->cellGroup->GetCell(0));
    EXPECT_EQ(first.told, std::vector<CellGroup*>{two->cellGroup});
    EXPECT_EQ(second.told, std::vector<CellGroup*>{two->cellGroup});
    EXPECT_EQ(first.released, 1);
    EXPECT_EQ(second.released, 1);
    // Without a view from the renderer the scene is not drawn.
    EXPECT_EQ(scene->GetFrame(), frame);

    // The renderer's open view.
    RenderViewDesc desc;
    RENDER_InitViewDesc(&desc);
    renderer.currentView = &desc;
    // The first activation has used up the listeners, so this one reaches neither of them. With a
    // view open the frame number goes up by one.
    STREAM_ActivateCellGroup(one->cellGroup);
    EXPECT_EQ(scene->GetCurrentCell(), one->cellGroup->GetCell(0));
    EXPECT_EQ(first.told.size(), 1u);
    EXPECT_EQ(first.released, 1);
    EXPECT_EQ(scene->GetFrame(), frame + 1);
    // The view is a local of this test, so the renderer lets go of it before the world is
    // destroyed.
    renderer.currentView = nullptr;

    // Without a scene a listener is released at once.
    SCENE_DestroyWorld();
    CountingListener late;
    STREAM_AddCellGroupListener(&late);
    EXPECT_EQ(late.released, 1);
    STREAM_ActivateCellGroup(nullptr);
    EXPECT_TRUE(late.told.empty());
}

TEST_F(SceneGlueTest, GeometryGroupsArePlacedForTheScenesDraw) {
    UnitDesc unit = Unit("placed", 1);
    unit.worldOffset = {100.0f, 200.0f, 300.0f};
    unit.groups = {{1, 0, {}, false}, {2, kGroupDisabledA, {}, false}, {3, kGroupFollowsCamera, {}, false}};
    unit.groups[0].offset = {1, 2, 3};
    unit.groups[2].offset = {10, 20, 30};
    unit.groups[2].cameraOffset = {1, 1, 1};
    kit.units = {unit};
    Open();
    StreamUnit* slot = LoadStart("placed");
    GeometryGroup* groups = slot->data->geometry->groups;
    g_camera.position = Vector(1000, 1000, 1000);
    g_gameTracker.drawUnitData = slot->data;
    struct Case {
        const char* what;
        GeometryGroup* group;
        bool hidden;
        const StreamUnitData* drawn;
        bool placed;
        float x;  // the translation's x afterwards, from 5
    };
    // The matrix starts with an x of 5, and a group's own offset is added: 5 + 1 = 6. For the
    // group following the camera the result is 1000 - 1 + 10 - 100 = 909, from the camera, the
    // camera offset, the group's offset and the unit's world offset; the 5 plays no part. A
    // refused placement leaves the matrix as it was.
    const Case cases[] = {
        {"a cell without a group", nullptr, false, slot->data, true, 5.0f},
        {"moved by the group's offset", &groups[0], false, slot->data, true, 6.0f},
        {"a disabled group", &groups[1], false, slot->data, false, 5.0f},
        {"a hidden unit", &groups[0], true, slot->data, false, 5.0f},
        {"following the camera in the drawn unit", &groups[2], false, slot->data, true, 909.0f},
        {"following the camera in another unit", &groups[2], false, nullptr, false, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the hidden mark and the drawn unit are set afresh for each case, so no case
        // inherits the state of the one before.
        slot->hidden = c.hidden ? 1 : 0;
        g_gameTracker.drawUnitData = const_cast<StreamUnitData*>(c.drawn);
        Matrix m = MATH_IdentityMatrix;
        m.m[3][0] = 5.0f;
        EXPECT_EQ(SCENE_PlaceGeometryGroup(nullptr, c.group, &m), c.placed);
        EXPECT_EQ(m.m[3][0], c.x);
    }
    // A group of a unit that is not loaded is not drawn.
    slot->hidden = 0;
    // Changing the slot's id makes unit 1 impossible to find while its data stays in memory, so
    // the group can still be passed in. The id is put back before the test ends.
    slot->unitId = 5;
    Matrix m = MATH_IdentityMatrix;
    EXPECT_FALSE(SCENE_PlaceGeometryGroup(nullptr, &groups[0], &m));
    slot->unitId = 1;
}

TEST_F(SceneGlueTest, ShiftsMoveTheSceneAndWhatLagsBehindItLater) {
    UnitDesc moved = SceneUnit();
    moved.meshes.clear();
    kit.units = {moved, Unit("other", 2)};
    Open();
    StreamUnit* a = LoadStart("lit");
    StreamUnit* b = STREAM_RequestUnit("other");
    PumpUntilIdle();
    const Vector d(100, 0, 0);
    // Entering a unit shifts the world; the entered unit moves by the same
    // amount, another unit by more.
    SCENE_ShiftWorld(d);
    SCENE_ShiftCellGroup(a, d);
    SCENE_ShiftCellGroup(b, Vector(130, 5, 0));
    EXPECT_EQ(a->cellGroup->GetOffset().x, -900.0f);
    EXPECT_EQ(b->cellGroup->GetOffset().x, 100.0f);
    SceneLight* light = a->data->geometry->lights[0].sceneLight;
    EXPECT_EQ(light->GetMatrix().m[3][0], 1110.0f);
    STREAM_UpdatePhysicsWorld();
    EXPECT_EQ(a->cellGroup->GetOffset().x, -900.0f);
    EXPECT_EQ(b->cellGroup->GetOffset().x, 130.0f);
    EXPECT_EQ(b->cellGroup->GetOffset().y, 5.0f);
    // The light went from 1010 to 1110 with the world shift and must not be moved a second time by
    // the upkeep.
    EXPECT_EQ(light->GetMatrix().m[3][0], 1110.0f);
    EXPECT_FALSE(g_sceneGlue.shiftPending);
    // The portals moved with their groups.
    EXPECT_EQ(a->cellGroup->GetCell(0)->GetPortal(0)->Polygon().points[0].x,
              a->data->geometry->portals[0].corners[0].x - 1000.0f + 100.0f);

    // With the scene off a cell group moves at once and the world not.
    SCENE_SetEnabled(false);
    // With the scene off the world shift does nothing, so a stays at -900. The group's own shift
    // then applies in full and immediately: 130 + 100 = 230.
    SCENE_ShiftWorld(d);
    SCENE_ShiftCellGroup(b, d);
    EXPECT_EQ(a->cellGroup->GetOffset().x, -900.0f);
    EXPECT_EQ(b->cellGroup->GetOffset().x, 230.0f);
    EXPECT_FALSE(g_sceneGlue.shiftPending);
}

TEST_F(SceneGlueTest, UnitLightsFollowTheCameraDistanceAndTheCinematicLightSet) {
    UnitDesc unit = Unit("lamps", 1);
    unit.lightDescriptions = {{LIGHTKIND_POINT, 0, 3.0f}, {LIGHTKIND_SPOT, 0, 1.0f}};
    UnitLightDesc faded;  // point: reach 1000 + 200 - 100 = 1100, fading from 900
    faded.flags = kUnitLightDistanceFade | kUnitLightHasIntensity;
    faded.intensity = 2.0f;
    faded.range = 1000.0f;
    faded.fade = 200.0f;
    faded.radius = 50.0f;
    UnitLightDesc spot = faded;  // its axis: from the origin 500 along z
    spot.description = 1;
    // The copied intensity of 2 is still in the record, but without its flag it does not count,
    // and the template's 1 is used.
    spot.flags = kUnitLightDistanceFade;
    spot.axisLength = 500.0f;
    UnitLightDesc steady;  // no distance fade, the template's intensity
    steady.description = 0;
    steady.flags = kUnitLightInLightSet;
    steady.lightSet = "dusk";
    UnitLightDesc anySet = steady;
    anySet.lightSet = "";
    // Not enabled, so it stays dark in the distance cases. A cinematic's light set turns it on
    // regardless.
    anySet.enabled = 0;
    unit.lights = {faded, spot, steady, anySet};
    kit.units = {unit};
    Open();
    StreamUnit* slot = LoadStart("lamps");
    g_gameTracker.drawUnitData = slot->data;
    const UnitLight* lights = slot->data->geometry->lights;
    struct Case {
        const char* what;
        Vector camera;
        bool on[4];
        float intensity[2];
    };
    // At 1050 the point light has (1150 - 1050) / 200 = 0.5 of its 2, the spot (1100 - 1050) / 200
    // = 0.25 of its 1. In the last case the point light is about 1030.8 away, giving 0.596 of 2.
    // The spot measures to its axis, which covers z 250, so its distance is 1000 and its share
    // 0.5.
    const Case cases[] = {
        {"near: the light's own intensity, or its template's", {500, 0, 0}, {true, true, true, false}, {2.0f, 1.0f}},
        {"half way through the fade", {1050, 0, 0}, {true, true, true, false}, {1.0f, 0.25f}},
        {"beyond the reach", {1150, 0, 0}, {false, false, true, false}, {0.0f, 0.0f}},
        {"beside the spot's axis", {0, 1000, 250}, {true, true, true, false}, {1.19224f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_camera.position = c.camera;
        STREAM_UpdatePhysicsWorld();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(lights[i].sceneLight->IsEnabled(), c.on[i]) << i;
        for (int i = 0; i < 2; ++i) {
            // The intensity of a light that is off is not compared; being off is what counts
            // there.
            if (c.on[i]) {
                EXPECT_NEAR(Lit(lights[i].sceneLight)->intensity, c.intensity[i], 1e-4f) << i;
            }
        }
    }
    // The cinematic's light set: only lights of a set, of that name or of
    // none, whether enabled or not.
    g_camera.position = Vector(500, 0, 0);
    CINE_SetLightingOverride(true, "dusk");
    STREAM_UpdatePhysicsWorld();
    EXPECT_FALSE(lights[0].sceneLight->IsEnabled());
    EXPECT_TRUE(lights[2].sceneLight->IsEnabled());
    EXPECT_TRUE(lights[3].sceneLight->IsEnabled());
    CINE_SetLightingOverride(true, "dawn");
    STREAM_UpdatePhysicsWorld();
    EXPECT_FALSE(lights[2].sceneLight->IsEnabled());
    EXPECT_TRUE(lights[3].sceneLight->IsEnabled());
    // A hidden unit's lights are all off.
    CINE_SetLightingOverride(false, nullptr);
    // The override is ended first, so that the hidden unit is the one reason left for the lights
    // to be off.
    slot->hidden = 1;
    STREAM_UpdatePhysicsWorld();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(lights[i].sceneLight->IsEnabled());
}

// An object of one model of two segments, drawn by a recording drawable.
ModelSegment s_segments[2];
ObjectModel s_models[3];
Ptr32<ObjectModel> s_modelTable[3];
ObjectData s_object;

// Each call resets the shared object, models and segments, so an object from an earlier call is
// changed along with it. They live outside the function because the object points to its model
// table, the table to the models, and the three models to one set of segments.
ObjectData* DrawnObject() {
    s_object = ObjectData{};
    s_object.flags2 = kObjectNoAnimations | kObjectFadesNearCamera;
    s_object.classIndex = -1;
    s_object.modelCount = 3;
    for (int i = 0; i < 3; ++i) {
        s_models[i] = ObjectModel{};
        s_models[i].version = kModelVersion;
        s_models[i].segmentCount = 2;
        s_models[i].segments = s_segments;
        s_modelTable[i] = &s_models[i];
    }
    s_segments[0] = ModelSegment{};
    s_segments[1] = ModelSegment{};
    s_segments[0].parent = -1;
    s_segments[1].offset = Vector(0, 0, 10);
    s_segments[1].parent = 0;
    s_object.models = s_modelTable;
    return &s_object;
}

TEST_F(SceneGlueTest, InstanceObjectsFollowTheirInstancesAndUnits) {
    kit.units = {Unit("room", 1), Unit("hall", 2)};
    Open();
    StreamUnit* room = LoadStart("room");
    StreamUnit* hall = STREAM_RequestUnit("hall");
    PumpUntilIdle();
    g_gameTracker.drawUnitData = room->data;
    Instance* instance = Bare(1, Vector(0, 0, 0), DrawnObject());
    Instance* lost = Bare(7);
    ASSERT_NE(instance->matrices, nullptr);
    // The scene object takes its matrix from the centre segment, so a mark is set there to be
    // found again after the upkeep.
    instance->matrices[instance->centreSegment].m[3][0] = 42.0f;

    STREAM_UpdatePhysicsWorld();
    SceneObject* object = static_cast<SceneObject*>(instance->sceneObject);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetHomeCell(), room->cellGroup->GetCell(0));
    EXPECT_TRUE(object->IsEnabled());
    EXPECT_EQ(object->GetMatrix().m[3][0], 42.0f);
    EXPECT_EQ(object->GetDrawable()->GetFlags(), 65u);
    EXPECT_EQ(object->GetDrawable()->GetLightMask(), 4u);
    // An instance of a unit that is not loaded gets no object.
    EXPECT_EQ(lost->sceneObject, nullptr);

    instance->flags |= INSTANCE_FLAG_HIDDEN;
    STREAM_UpdatePhysicsWorld();
    EXPECT_FALSE(object->IsEnabled());
    // A disabled object is also taken out of its cell's list, not just marked as off.
    EXPECT_TRUE(room->cellGroup->GetCell(0)->Objects().empty() ||
                std::find(room->cellGroup->GetCell(0)->Objects().begin(), room->cellGroup->GetCell(0)->Objects().end(),
                          object) == room->cellGroup->GetCell(0)->Objects().end());
    instance->flags &= ~INSTANCE_FLAG_HIDDEN;
    room->hidden = 1;
    STREAM_UpdatePhysicsWorld();
    EXPECT_FALSE(object->IsEnabled());
    room->hidden = 0;

    // The same scene object is switched on again; hiding the instance or its unit did not discard
    // it.
    STREAM_UpdatePhysicsWorld();
    EXPECT_TRUE(object->IsEnabled());
    // The move to another unit's cell happens within this call, without an upkeep in between.
    INSTANCE_SetUnit(instance, 2);
    EXPECT_EQ(object->GetHomeCell(), hall->cellGroup->GetCell(0));
    INSTANCE_Remove(instance, 0, 0);
    // The object may be gone by now, so its address is only looked for in the list and not
    // followed.
    EXPECT_TRUE(std::find(scene->Objects().begin(), scene->Objects().end(), object) == scene->Objects().end());
}

TEST_F(SceneGlueTest, InstancesFadeNearTheCamera) {
    Instance instance{};
    ObjectData* object = DrawnObject();
    instance.object = object;
    struct Case {
        const char* what;
        float distance;
        int32_t cameraMode;
        float fade;
        int32_t style;
    };
    // The near fade runs over 1024 - 480 = 544 units, with 4096 meaning unseen. At 752 it is (1024
    // - 752) / 544 = 0.5, or 2048; at 800 it is 224 / 544, or about 1686.6. Where the instance's
    // own fade holds, 0.25 gives 1024. The rows within the band have style 0, the others keep the
    // instance's 5.
    const Case cases[] = {
        {"within 480 units: unseen", 300.0f, 0, 4096.0f, 5},
        {"at 752 units: half faded", 752.0f, 0, 2048.0f, 0},
        {"at 800 units", 800.0f, 0, 1686.6f, 0},
        {"beyond 1024 units: its own fade", 2000.0f, 0, 1024.0f, 5},
        {"camera pass 11: no near fade", 300.0f, 11, 1024.0f, 5},
        {"camera pass 12: no near fade", 300.0f, 12, 1024.0f, 5},
    };
    instance.fade = 0.25f;
    instance.fadeMode = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        instance.cameraDistanceSq = c.distance * c.distance;
        const InstanceDrawFade f = SCENE_InstanceDrawFade(&instance, c.cameraMode);
        EXPECT_NEAR(f.fade, c.fade, 0.1f);
        EXPECT_EQ(f.style, c.style);
    }
    // Objects that do not ask keep their own fade, clamped.
    object->flags2 &= ~kObjectFadesNearCamera;
    // Taken as it is, 2 would come to 8192; the result stops at 4096.
    instance.fade = 2.0f;
    instance.cameraDistanceSq = 0.0f;
    EXPECT_EQ(SCENE_InstanceDrawFade(&instance, 0).fade, 4096.0f);
}

TEST_F(SceneGlueTest, AnInstanceIsDrawnWithItsFadeAmbientTintLightsAndDetail) {
    kit.units = {Unit("room", 1)};
    Open();
    LoadStart("room");
    ObjectData* object = DrawnObject();
    DrawableModel drawables[3] = {DrawableModel(0), DrawableModel(0), DrawableModel(0)};
    for (int i = 0; i < 3; ++i) GFX_SetModelDrawable(&s_models[i], &drawables[i]);
    Instance* instance = Bare(1, Vector(0, 0, 0), object);
    instance->filterMask = 0x1;
    instance->filterMask2 = 0x4;
    instance->flags2 |= INSTANCE_FLAG2_MARKED_DRAW;  // tinted
    instance->tint[0] = 51;
    GFX_SetUnitBlendColor(Vector(10, 20, 30, 0));
    InstanceProxy proxy(instance);
    const Matrix given = MATH_IdentityMatrix;

    // At this distance the near fade is one half, so the model is drawn with an alpha of 1 - 0.5.
    instance->cameraDistanceSq = 752.0f * 752.0f;
    proxy.Draw(given);
    EXPECT_NE(instance->flags & INSTANCE_FLAG_DRAWN, 0u);
    ASSERT_EQ(drawables[0].Draws().size(), 1u);
    // This refers into the drawable's own record of draws, and it is read before the proxy draws
    // again.
    const DrawableModel::Draw& draw = drawables[0].Draws()[0];
    EXPECT_NEAR(draw.alpha, 0.5f, 1e-4f);
    // The unit's colour comes in at 0.3 of its value, 10 to 3 and 20 to 6, and the tint is added
    // to it: 51 / 255 = 0.2 in x, nothing in y.
    EXPECT_FLOAT_EQ(draw.colour.x, 3.0f + 0.2f);
    EXPECT_FLOAT_EQ(draw.colour.y, 6.0f);
    EXPECT_EQ(draw.colour.w, 1.0f);
    EXPECT_EQ(draw.lightGroups, 0x5u);  // groups 1 and 3
    // The draw above was recorded with alpha 0.5 and groups 0x5, yet the drawable itself reads 1
    // and 0 again. Its settings hold for one draw and do not reach the next instance that shares
    // the model.
    EXPECT_EQ(drawables[0].Alpha(), 1.0f);
    EXPECT_EQ(drawables[0].LightGroups(), 0u);

    // Near the camera, with every light group masked, or of an object never
    // queued: not drawn.
    instance->cameraDistanceSq = 300.0f * 300.0f;
    proxy.Draw(given);
    // The instance moves far away first, so that the near fade cannot be what keeps it from being
    // drawn in the following two calls.
    instance->cameraDistanceSq = 2000.0f * 2000.0f;
    instance->filterMask = 0xFFFFFFFFu;
    proxy.Draw(given);
    instance->filterMask = 0;
    object->flags |= kObjectNeverQueued;
    // The flag is cleared to show that the call sets it even when nothing is drawn.
    instance->flags &= ~INSTANCE_FLAG_DRAWN;
    proxy.Draw(given);
    EXPECT_NE(instance->flags & INSTANCE_FLAG_DRAWN, 0u);
    EXPECT_EQ(drawables[0].Draws().size(), 1u);
    object->flags &= ~kObjectNeverQueued;

    // Level of detail: beyond 1000 the first model, beyond 3000 the second.
    object->flags |= kObjectUsesDetail;
    object->detailDistances[0] = 1000;
    object->detailDistances[1] = 3000;
    object->detailModels[0] = 1;
    object->detailModels[1] = 2;
    instance->cameraDistanceSq = 2000.0f * 2000.0f;
    proxy.Draw(given);
    EXPECT_EQ(instance->drawModel, 1);
    EXPECT_EQ(drawables[1].Draws().size(), 1u);
    instance->cameraDistanceSq = 4000.0f * 4000.0f;
    proxy.Draw(given);
    EXPECT_EQ(instance->drawModel, 2);
    // 0xFF means there is no model for this level, so the distance of 4000 falls back to the level
    // before it, model 1.
    object->detailModels[1] = 0xFF;
    proxy.Draw(given);
    EXPECT_EQ(instance->drawModel, 1);
    // A fully faded instance keeps its model.
    instance->fade = 1.0f;
    // 500 lies short of the first detail distance of 1000, and still the model chosen before
    // stays, because nothing of the instance can be seen.
    instance->cameraDistanceSq = 500.0f * 500.0f;
    proxy.Draw(given);
    EXPECT_EQ(instance->drawModel, 1);
    // The models are shared by the tests while the drawables are locals of this one, so the links
    // are cut before the drawables go.
    for (int i = 0; i < 3; ++i) GFX_SetModelDrawable(&s_models[i], nullptr);
}

// The scene lights the upkeep made for the dynamic lights this frame.
const PtrVector<SceneLight>& FrameLights() {
    // The upkeep replaces these lights, so a pointer or reference taken from the list is good
    // until the next upkeep.
    return g_sceneGlue.lists->frameLights;
}

Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

TEST_F(SceneGlueTest, DynamicLightsReachTheSceneAsPointSpotAndProjectedLights) {
    kit.units = {Unit("room", 1)};
    Open();
    StreamUnit* slot = LoadStart("room");
    g_gameTracker.drawUnitData = slot->data;
    Instance* owner = Bare(1, Vector(100.0f, 0.0f, 0.0f));
    LIGHT_InitAll();
    // Colours above 255 are split: the largest, 510, gives the intensity 510 / 255 = 2, and the
    // colours are divided by it to 1, 0.5 and 0. The spot below stays under 255, so its colours
    // are 0.2 and 0.4 and its intensity stays 1.
    INSTANCE_AddDynamicLight(owner, kLightFixed, 510, 255, 0, 300.0f, 1, -1, 1, 0, false);
    DynamicLight* spot = INSTANCE_AddDynamicLight(owner, kLightFixed, 51, 102, 0, 400.0f, 1, -1, 1, 0, false);
    // The cone's direction is in units of 4096, so this value is a length of 1 along z.
    spot->cone[2] = 4096;  // looking along +z
    spot->cone[3] = 3000;
    spot->cone[4] = 2000;
    DynamicLight* projected = INSTANCE_AddDynamicLight(owner, kLightFixed, 0, 0, 0, 100.0f, 1, -1, 1, 0, false);
    LightDescription description{};
    description.enabled[0] = 1;
    LIGHT_AttachRendererLight(projected, &description);
    // Renderer byte 0: the scene does not show it.
    INSTANCE_AddDynamicLight(owner, kLightFixed, 255, 255, 255, 100.0f, 1, -1, 0, 0, false);
    LIGHT_UpdateAll();
    STREAM_UpdatePhysicsWorld();

    // Four lights were added and one is left out. The others keep the order in which they were
    // added, which the indices below rely on.
    ASSERT_EQ(FrameLights().Count(), 3u);
    const SceneLight& p = *FrameLights()[0];
    EXPECT_EQ(p.GetSource(), SCENE_GetPointLightSource());
    EXPECT_EQ(p.GetHomeCell(), slot->cellGroup->GetCell(0));
    for (const Vector& colour : Lit(&p)->colours) {
        EXPECT_FLOAT_EQ(colour.x, 1.0f);
        EXPECT_FLOAT_EQ(colour.y, 0.5f);
        EXPECT_FLOAT_EQ(colour.z, 0.0f);
    }
    EXPECT_FLOAT_EQ(Lit(&p)->intensity, 2.0f);
    EXPECT_EQ(p.GetRange(), 300.0f);
    EXPECT_EQ(Lit(&p)->Range(), 300.0f);
    EXPECT_EQ(Translation(p.GetMatrix()).x, 100.0f);
    EXPECT_EQ(Translation(Lit(&p)->GetMatrix()).x, 100.0f);

    const SceneLight& s = *FrameLights()[1];
    EXPECT_EQ(s.GetSource(), SCENE_GetSpotLightSource());
    EXPECT_FLOAT_EQ(Lit(&s)->colours[0].x, 0.2f);
    EXPECT_FLOAT_EQ(Lit(&s)->colours[0].y, 0.4f);
    EXPECT_FLOAT_EQ(Lit(&s)->intensity, 1.0f);
    EXPECT_EQ(s.GetRange(), 400.0f);
    EXPECT_EQ(Lit(&s)->cone[0], 3000.0f);
    EXPECT_EQ(Lit(&s)->cone[1], 2000.0f);
    EXPECT_FLOAT_EQ(s.GetMatrix().m[2][2], 1.0f);  // its axis
    EXPECT_EQ(Translation(s.GetMatrix()).x, 100.0f);
    EXPECT_EQ(s.Volume().kind, BOUND_CONE);

    const SceneLight& j = *FrameLights()[2];
    EXPECT_EQ(j.GetSource(), projected->rendererLight.Get());
    EXPECT_EQ(j.GetHomeCell(), slot->cellGroup->GetCell(0));
    EXPECT_EQ(Translation(j.GetMatrix()).x, 100.0f);

    // Each upkeep replaces the last frame's lights; a hidden unit gets none.
    const size_t sceneLights = scene->Lights().size();
    // The total must not grow here: the three lights of the last frame go as three new ones come.
    STREAM_UpdatePhysicsWorld();
    EXPECT_EQ(FrameLights().Count(), 3u);
    EXPECT_EQ(scene->Lights().size(), sceneLights);
    slot->hidden = 1;
    STREAM_UpdatePhysicsWorld();
    EXPECT_EQ(FrameLights().Count(), 0u);
    EXPECT_EQ(scene->Lights().size(), sceneLights - 3);
    EXPECT_EQ(SCENE_MakeFrameProjectedLight(1, projected->rendererLight), nullptr);
    // The unit is shown again, so that the missing light source is now the reason for getting no
    // light.
    slot->hidden = 0;
    EXPECT_EQ(SCENE_MakeFrameProjectedLight(1, nullptr), nullptr);
    LIGHT_InitAll();
}

// A spot projector on an item the player carries shows only where the
// unit's settings allow it and stands 570 units
// behind the item, looking along the item's forward axis.
TEST_F(SceneGlueTest, ACarriedProjectorNeedsTheUnitsLeave) {
    UnitDesc room = Unit("room", 1);
    room.settings = true;
    room.projectorAllowed = 1;
    room.projectorValue = 7;
    kit.units = {room};
    Open();
    StreamUnit* slot = LoadStart("room");
    g_gameTracker.drawUnitData = slot->data;
    Instance* player = Bare(1);
    Instance* lamp = Bare(1, Vector(100.0f, 0.0f, 0.0f));
    g_gameTracker.playerInstance = player;
    // The parent is what makes the lamp an item carried by the player.
    lamp->parent = player;
    LIGHT_InitAll();
    DynamicLight* light = INSTANCE_AddDynamicLight(lamp, kLightFixed, 0, 0, 0, 100.0f, 1, -1, 1, 0, false);
    LightDescription description{};
    description.kind = LIGHTKIND_SPOT;
    description.enabled[1] = 1;
    LIGHT_AttachRendererLight(light, &description);
    LIGHT_UpdateAll();

    STREAM_UpdatePhysicsWorld();
    ASSERT_EQ(FrameLights().Count(), 1u);
    const SceneLight& j = *FrameLights()[0];
    // Without a direction the item's forward axis is minus its second row:
    // -y for an item without matrices.
    EXPECT_FLOAT_EQ(j.GetMatrix().m[2][1], -1.0f);
    // The first two rows complete the frame: (1, 0, 0) crossed with (0, 0, 1) gives the axis (0,
    // -1, 0).
    EXPECT_FLOAT_EQ(j.GetMatrix().m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(j.GetMatrix().m[1][2], 1.0f);
    EXPECT_EQ(Translation(j.GetMatrix()).x, 100.0f);
    // Standing 570 behind an item that looks along -y means going 570 toward +y from the item's 0.
    EXPECT_EQ(Translation(j.GetMatrix()).y, 570.0f);

    // Only the unit's setting changes between the two upkeeps, so it alone accounts for the light
    // going away.
    slot->data->settings->projectorAllowed = 0;
    STREAM_UpdatePhysicsWorld();
    EXPECT_EQ(FrameLights().Count(), 0u);
    LIGHT_InitAll();
    lamp->parent = nullptr;
}

TEST(SceneBonesTest, BonesTakeTheSegmentRotationAndTheTranslationOfMinusThePivot) {
    ModelSegment segments[3] = {};
    segments[0].offset = Vector(1, 0, 0);
    segments[0].parent = -1;
    segments[1].offset = Vector(0, 2, 0);
    segments[1].parent = 0;
    segments[2].offset = Vector(0, 0, 3);
    segments[2].parent = 2;  // not an earlier segment: taken as none
    Matrix matrices[3];
    for (Matrix& m : matrices) m = MATH_IdentityMatrix;
    matrices[1].RotateZ(1.5707964f);
    matrices[1].m[3][0] = 10.0f;
    GrowableArray<Matrix> bones;
    // Four bones: the one past the three segments is the identity.
    SCENE_ConvertBones(matrices, segments, 3, 4, &bones);
    ASSERT_EQ(bones.Count(), 4u);
    EXPECT_EQ(bones[0].m[3][0], -1.0f);
    // Bone 1: pivot (1, 2, 0) turned a quarter about z, then moved by 10.
    EXPECT_NEAR(bones[1].m[3][0], 10.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(bones[1].m[3][1], -1.0f, 1e-5f);
    EXPECT_NEAR(bones[1].m[0][1], 1.0f, 1e-6f);
    EXPECT_EQ(bones[2].m[3][2], -3.0f);
    EXPECT_EQ(memcmp(&bones[3], &MATH_IdentityMatrix, sizeof(Matrix)), 0);
    // Three bones of a two-segment model: bone 2 lies past the segments.
    matrices[2].m[3][2] = 99.0f;
    SCENE_ConvertBones(matrices, segments, 2, 3, &bones);
    EXPECT_EQ(memcmp(&bones[2], &MATH_IdentityMatrix, sizeof(Matrix)), 0);
}

}  // namespace
