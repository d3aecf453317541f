// The demo world drawn through the scene over the test renderer: from the
// hall's first cell the walk passes into its sub-cell, the hall's other half,
// and through the joined portal into the yard, each cell's mesh draws at its
// unit's place, and the hall's instances draw with their matrices.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/drawable_model.h"
#include "render/scene/scene.h"
#include "tests/render/scene/test_renderer.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/demo/demo_data.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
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
    // Draws the drawn unit's scene from a camera at `eye` in the unit's
    // space (moved by the group's offset), looking east (+x) or west, up +z.
    void DrawFrom(const StreamUnit* unit, const Vector& eye, bool east, float fov) {
        const Vector offset = unit->cellGroup->GetOffset();
        RenderViewDesc view;
        RENDER_InitViewDesc(&view);
        view.nearDistance = 1.0f;
        view.farDistance = 5000.0f;
        view.fieldOfView = fov;
        view.aspect = 1.0f;
        const float d = east ? 1.0f : -1.0f;
        view.camera.SetRows(Vector(0, -d, 0, 0), Vector(0, 0, 1, 0), Vector(d, 0, 0, 0),
                            Vector(eye.x + offset.x, eye.y + offset.y, eye.z + offset.z, 1.0f));
        renderer.currentView = &view;
        STREAM_ActivateCellGroup(nullptr);
        renderer.currentView = nullptr;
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

    // The plane tree sits in the unit's space while the group has moved:
    // points at either side of x 650 in the unit land in their halves.
    const Vector offset = hall->cellGroup->GetOffset();
    ASSERT_NE(offset.x, 0.0f);
    for (const auto& [x, cell] : {std::pair{475.0f, 0}, std::pair{640.0f, 0}, std::pair{660.0f, 1}, std::pair{800.0f, 1}})
        EXPECT_EQ(hall->cellGroup->Locator().FindCell(Vector(x + offset.x, 50.0f + offset.y, 100.0f + offset.z, 1.0f)),
                  hall->cellGroup->GetCell(cell))
            << x;

    // A camera in the west half looking east.
    DrawFrom(hall, Vector(475.0f, 50.0f, 100.0f), true, 1.2f);

    ASSERT_EQ(drawables[0].Draws().size(), 1u);  // the west half
    ASSERT_EQ(drawables[1].Draws().size(), 1u);  // the east half, through the opening
    ASSERT_EQ(drawables[2].Draws().size(), 1u);  // the yard, through the joined portal
    // Meshes draw at their group's place.
    EXPECT_EQ(drawables[0].Draws()[0].matrices[0].m[3][0], offset.x);
    EXPECT_EQ(drawables[2].Draws()[0].matrices[0].m[3][0], yard->cellGroup->GetOffset().x);

    // Looking west from the same place, the yard is behind the camera.
    DrawFrom(hall, Vector(475.0f, 50.0f, 100.0f), false, 1.2f);
    EXPECT_EQ(drawables[0].Draws().size(), 2u);
    EXPECT_EQ(drawables[1].Draws().size(), 1u);
    EXPECT_EQ(drawables[2].Draws().size(), 1u);
    for (const void* model : {hallModels[0], hallModels[1], yardModels[0]}) GFX_SetModelDrawable(model, nullptr);
}

TEST_F(DemoSceneTest, TheHallsInstancesDrawWithTheirMatrices) {
    kit = DEMO_World();
    Open();
    StreamUnit* hall = STREAM_EnterUnit("demo_hall", &g_gameTracker);
    PumpUntilIdle();
    g_gameTracker.drawUnitData = hall->data;
    for (int32_t i = 0; i < hall->data->introCount; ++i)
        INSTANCE_BirthFromIntro(&hall->data->intros.Get()[i], hall->unitId, 1);
    STREAM_UpdatePhysicsWorld();
    // A recording drawable for every model an instance of the hall draws;
    // instances of one object share their model's.
    std::vector<const ObjectModel*> models;
    std::vector<std::vector<const Instance*>> drawers;
    std::vector<DrawableModel*> drawables;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (!instance->sceneObject || instance->unitId != hall->unitId) continue;
        const ObjectModel* model = OBJECT_GetModel(instance->object, instance->drawModel);
        if (!model) continue;
        const size_t at = size_t(std::find(models.begin(), models.end(), model) - models.begin());
        if (at == models.size()) {
            models.push_back(model);
            drawers.emplace_back();
            drawables.push_back(new DrawableModel(0));
            GFX_SetModelDrawable(model, drawables.back());
        }
        drawers[at].push_back(instance);
    }
    ASSERT_FALSE(models.empty());
    // From the hall's west wall, looking east over the hall: every draw is
    // at the matrix of one of its model's instances.
    DrawFrom(hall, Vector(310.0f, 0.0f, 300.0f), true, 2.5f);
    int drawn = 0;
    for (size_t i = 0; i < models.size(); ++i) {
        for (const auto& draw : drawables[i]->Draws()) {
            ++drawn;
            ASSERT_FALSE(draw.matrices.empty());
            const Matrix& m = draw.matrices[0];
            bool found = false;
            for (const Instance* instance : drawers[i]) {
                const Matrix& at = instance->matrices[instance->centreSegment];
                found = found || (m.m[3][0] == at.m[3][0] && m.m[3][1] == at.m[3][1]);
            }
            EXPECT_TRUE(found) << "a draw at (" << m.m[3][0] << ", " << m.m[3][1] << ") of no instance";
        }
    }
    EXPECT_GT(drawn, 0);
    for (const ObjectModel* model : models) GFX_SetModelDrawable(model, nullptr);
    for (DrawableModel* d : drawables) delete d;
}

}  // namespace
