// The demo world drawn through the scene over the test renderer: from the
// hall's first cell the walk passes into the hall's other half and through
// the joined portal into the yard, and each cell's mesh draws at its unit's
// place.
#include <gtest/gtest.h>

#include "render/drawable_model.h"
#include "render/scene/scene.h"
#include "tests/render/scene/test_renderer.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/demo/demo_data.h"
#include "world/scene/unit_cells.h"
#include "world/scene/unit_scene_glue.h"

namespace {

using namespace worldtest;

class DemoSceneTest : public WorldTest {
protected:
    void SetUp() override {
        SCENE_SetEnabled(true);
        SCENE_CreateWorldWith(&renderer);
    }
    void TearDown() override {
        SCENE_DestroyWorld();
        SCENE_SetEnabled(false);
    }
    TestRenderer renderer;
};

// The model records of a unit's cell meshes, in cell order.
std::vector<const void*> CellModels(const StreamUnit* slot) {
    std::vector<UnitCellEntry> cells;
    UNIT_CollectCells(slot->data->geometry, &cells);
    std::vector<const void*> models;
    for (const UnitCellEntry& cell : cells) {
        const UnitCellMesh* mesh = reinterpret_cast<const UnitCellMesh*>(cell.record->meshes.Get()[0].mesh.Get());
        models.push_back(mesh->model.Get());
    }
    return models;
}

TEST_F(DemoSceneTest, TheWalkFromTheHallSeesBothHalvesAndTheYard) {
    kit = DEMO_World();
    Open();
    StreamUnit* hall = STREAM_EnterUnit("demo_hall", &g_gameTracker);
    PumpUntilIdle();
    StreamUnit* yard = STREAM_FindUnitByName("demo_yard");
    ASSERT_NE(yard, nullptr);
    g_gameTracker.drawUnitData = hall->data;
    STREAM_UpdatePhysicsWorld();
    ASSERT_EQ(hall->cellGroup->GetCellCount(), 2);
    ASSERT_EQ(yard->cellGroup->GetCellCount(), 1);

    const std::vector<const void*> hallModels = CellModels(hall);
    const std::vector<const void*> yardModels = CellModels(yard);
    DrawableModel drawables[3] = {DrawableModel(0), DrawableModel(0), DrawableModel(0)};
    GFX_SetModelDrawable(hallModels[0], &drawables[0]);
    GFX_SetModelDrawable(hallModels[1], &drawables[1]);
    GFX_SetModelDrawable(yardModels[0], &drawables[2]);

    // A camera in the west half looking east along +x, at the unit's place.
    const Vector offset = hall->cellGroup->GetOffset();
    RenderViewDesc view;
    RENDER_InitViewDesc(&view);
    view.nearDistance = 1.0f;
    view.farDistance = 5000.0f;
    view.fieldOfView = 1.2f;
    view.aspect = 1.0f;
    view.camera.SetRows(Vector(0, -1, 0, 0), Vector(0, 0, 1, 0), Vector(1, 0, 0, 0),
                        Vector(475.0f + offset.x, 50.0f + offset.y, 100.0f + offset.z, 1.0f));
    renderer.currentView = &view;
    STREAM_ActivateCellGroup(nullptr);
    renderer.currentView = nullptr;

    ASSERT_EQ(drawables[0].Draws().size(), 1u);  // the west half
    ASSERT_EQ(drawables[1].Draws().size(), 1u);  // the east half, through the opening
    ASSERT_EQ(drawables[2].Draws().size(), 1u);  // the yard, through the joined portal
    // Meshes draw at their group's place.
    EXPECT_EQ(drawables[0].Draws()[0].matrices[0].m[3][0], offset.x);
    EXPECT_EQ(drawables[2].Draws()[0].matrices[0].m[3][0], yard->cellGroup->GetOffset().x);

    // Looking west from the same place, the yard is behind the camera.
    view.camera.SetRows(Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(-1, 0, 0, 0),
                        Vector(475.0f + offset.x, 50.0f + offset.y, 100.0f + offset.z, 1.0f));
    renderer.currentView = &view;
    STREAM_ActivateCellGroup(nullptr);
    renderer.currentView = nullptr;
    EXPECT_EQ(drawables[0].Draws().size(), 2u);
    EXPECT_EQ(drawables[1].Draws().size(), 1u);
    EXPECT_EQ(drawables[2].Draws().size(), 1u);
    for (const void* model : {hallModels[0], hallModels[1], yardModels[0]}) GFX_SetModelDrawable(model, nullptr);
}

}  // namespace
