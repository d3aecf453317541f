// The portal pass and the unit draws: portals clipped against the camera's
// frustum into clip rectangles, units seen through them or in the whole
// view, and what is drawn of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera/camera.h"
#include "render/port/terrain_draw.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/units/terrain_kit.h"
#include "world/instance/draw_list.h"
#include "world/units/unit_drawing.h"

namespace {

using namespace worldtest;

// A camera at the origin looking along +z (view x right, y down), its
// projection plane 256 away: a point (x, y, z) lands at
// (256 + 256 x / z, 224 + 256 y / z) in the 512 by 448 drawing space.
Camera ForwardCamera() {
    Camera camera{};
    camera.viewToWorld = MATH_IdentityMatrix;
    camera.worldToView = MATH_IdentityMatrix;
    camera.projectionDistance = 256.0f;
    camera.viewRight = 512.0f;
    camera.viewBottom = 384.0f;
    camera.scaleX = camera.scaleY = 1.0f;
    CAMERA_UpdateFrustum(&camera);
    return camera;
}

StreamPortal Quad(Vector c0, Vector c1, Vector c2, Vector c3, Vector normal) {
    StreamPortal portal{};
    portal.corners[0] = c0;
    portal.corners[1] = c1;
    portal.corners[2] = c2;
    portal.corners[3] = c3;
    portal.normal = normal;
    return portal;
}

constexpr int16_t kEmpty[4] = {512, 448, -512, -448};

TEST(PortalClipTest, PortalsWidenTheRectangleByWhatTheCameraSeesOfThem) {
    const Camera camera = ForwardCamera();
    const Vector toCamera(0.0f, 0.0f, -1.0f);
    struct Case {
        const char* what;
        StreamPortal portal;
        int16_t before[4];
        int32_t result;
        int16_t after[4];
    };
    const Case cases[] = {
        {"a square in front of the camera",
         Quad({-50, -50, 100}, {50, -50, 100}, {50, 50, 100}, {-50, 50, 100}, toCamera),
         {512, 448, -512, -448},
         1,
         {128, 96, 256, 256}},
        {"facing away: skipped, the rectangle left alone",
         Quad({-50, -50, 100}, {50, -50, 100}, {50, 50, 100}, {-50, 50, 100}, Vector(0, 0, 1)),
         {7, 8, 9, 10},
         0,
         {7, 8, 9, 10}},
        {"wholly behind the camera: widens nothing",
         Quad({-50, -50, -100}, {50, -50, -100}, {50, 50, -100}, {-50, 50, -100}, Vector(0, 0, 1)),
         {512, 448, -512, -448},
         0,
         {512, 448, -512, -448}},
        {"past the right edge: cut at the side of the frustum",
         Quad({0, -50, 100}, {300, -50, 100}, {300, 50, 100}, {0, 50, 100}, toCamera),
         {512, 448, -512, -448},
         1,
         {256, 96, 256, 256}},
        {"half behind the camera: cut at the camera's plane, then at the sides",
         Quad({-50, -50, -100}, {-50, -50, 100}, {-50, 50, 100}, {-50, 50, -100}, Vector(1, 0, 0)),
         // The view's top and bottom planes lie 192 lines (of 384) off its
         // middle: 0.75 of the 256 projection distance, lines 32 to 416.
         {512, 448, -512, -448},
         1,
         {0, 32, 128, 384}},
        {"a second portal widens the first one's rectangle",
         Quad({100, 0, 200}, {150, 0, 200}, {150, 20, 200}, {100, 20, 200}, toCamera),
         {128, 96, 256, 256},
         1,
         {128, 96, 320, 256}},
        {"edge-on (the camera in its plane): opens to the right side",
         Quad({0, -50, 100}, {0, -50, 200}, {0, 50, 200}, {0, 50, 100}, Vector(1, 0, 0)),
         {512, 448, -512, -448},
         1,
         {256, 96, 256, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t rect[4] = {c.before[0], c.before[1], c.before[2], c.before[3]};
        EXPECT_EQ(STREAM_ClipPortal(&c.portal, rect, &camera), c.result);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], c.after[i], 1) << i;
    }
}

TEST(PortalClipTest, PointsBehindTheCameraAreNotProjected) {
    const Camera camera = ForwardCamera();
    ClipRect rect{512, 448, 0, 0};
    STREAM_ExtendClipRect(Vector(10.0f, 10.0f, 0.0f), &rect, &camera);
    STREAM_ExtendClipRect(Vector(10.0f, 10.0f, -5.0f), &rect, &camera);
    EXPECT_EQ(rect.left, 512);
    EXPECT_EQ(rect.right, 0);
    // Far off to the side the projection still converts to an integer.
    STREAM_ExtendClipRect(Vector(1.0e30f, 0.0f, 1.0f), &rect, &camera);
    EXPECT_GT(rect.right, 512);
    EXPECT_EQ(rect.top, 224);
}

class UnitDrawingTest : public WorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(port.started);
        g_gameTracker.debugFlags = 0;
    }
    void TearDown() override { g_gameTracker.debugFlags = 0; }

    // Every group of the unit gets a small terrain quad on the axis of the
    // camera placed at kEye, 1000 ahead of it, and the unit an instance
    // record, a box there whose index part carries the unit's id as its
    // value: what the port's lists hold then tells which units and groups
    // were drawn.
    static constexpr float kEye[3] = {100, 200, 300};
    static void Drawable(UnitDesc* unit) {
        KitTerrainVertices vertices;
        const float x = kEye[0], y = kEye[1], z = kEye[2] + 1000;
        for (UnitGroupDesc& g : unit->groups) {
            KitTerrainGroup terrain;
            terrain.materials = {KitTerrainMaterial{}};
            const float corners[4][3] = {
                {x - 10, y - 10, z}, {x + 10, y - 10, z}, {x + 10, y + 10, z}, {x - 10, y + 10, z}};
            TERRAINKIT_AddQuad(&vertices, &terrain, 0, corners, 0x80808080u, 1.0f);
            TERRAINKIT_BuildTree(&terrain, vertices);
            g.terrain = terrain;
        }
        unit->terrainVertices = vertices;
        UnitTerrainObjectDesc box;
        box.id = 1;
        box.base.m[3][0] = x;
        box.base.m[3][1] = y;
        box.base.m[3][2] = z;
        const float half[3] = {5, 5, 5};
        box.model = TERRAINKIT_BoxModel(half, 0, 0x80808080u);
        for (KitInstancePart& part : box.model->parts) part.value = float(unit->id);
        box.sphere[3] = 10.0f;
        unit->terrainObjects = {box};
    }

    // The units drawn, as (unit id, group id), instance records as group -1,
    // in the order they were queued (the port's heap hands out its records
    // upwards), read from the port's lists; a new frame is begun for what
    // comes next.
    std::vector<std::pair<int32_t, int32_t>> Draws() {
        std::vector<const DrawItem*> items;
        for (int list = 0; list < kPortListCount; ++list)
            for (TransientListNode* node = GFX_GetPortList(list)->GetHead(); node; node = node->next)
                items.push_back(node->item);
        std::sort(items.begin(), items.end());
        std::vector<std::pair<int32_t, int32_t>> draws;
        for (const DrawItem* item : items) {
            std::pair<int32_t, int32_t> draw{-1, -1};
            if (const auto* terrain = dynamic_cast<const TerrainDrawItem*>(item)) {
                for (const StreamUnit& slot : g_streamUnits) {
                    if (!slot.data || slot.data->geometry.Get() != terrain->unit) continue;
                    draw.first = slot.unitId;
                    const UnitGeometry& geometry = *slot.data->geometry;
                    for (int32_t g = 0; g < geometry.groupCount; ++g)
                        if (geometry.groups[g].terrain.Get() == terrain->group) draw.second = geometry.groups[g].id;
                }
            } else if (const auto* batch = dynamic_cast<const PortBatch*>(item)) {
                draw.first = int32_t(batch->value);
            }
            if (draws.empty() || draws.back() != draw) draws.push_back(draw);
        }
        GFX_EndFrame(0);
        GFX_BeginFrame(0);
        return draws;
    }

    RecordedPort port;
};

// The camera's unit "here" has a portal onto "there"; "far" is seen through
// no portal but has a group for the whole view.
TEST_F(UnitDrawingTest, UnitsAreSeenThroughPortalsOrInTheWholeView) {
    UnitDesc here = Unit("here", 1);
    // Its destination is set by hand below: loading would align the units.
    here.portals = {Portal("there", 9, 1, 1, {-50.0f, -50.0f, 100.0f})};
    here.portals[0].size = {100.0f, 100.0f, 0.0f};
    here.groups = {{1, 0, {}, false}, {2, kGroupFollowsCamera, {}, false}, {3, kGroupNeverDrawn, {}, false}};
    here.groups[1].offset = {5.0f, 6.0f, 7.0f};
    here.signals = {Signal(1)};
    UnitDesc there = Unit("there", 2);
    there.groups = {{10, 0, {}, false}, {11, kGroupDisabledA, {}, false}, {12, kGroupFollowsCamera, {}, false}};
    UnitDesc far = Unit("far", 3);
    far.groups = {{20, 0, {}, false}, {21, kGroupWholeView, {}, false}};
    UnitDesc hidden = Unit("hidden", 4);
    hidden.groups = {{30, kGroupWholeView, {}, false}};
    for (UnitDesc* unit : {&here, &there, &far, &hidden}) Drawable(unit);
    kit.units = {here, there, far, hidden};
    Open();
    StreamUnit* a = LoadStart("here");
    StreamUnit* b = STREAM_RequestUnit("there");
    StreamUnit* c = STREAM_RequestUnit("far");
    StreamUnit* d = STREAM_RequestUnit("hidden");
    PumpUntilIdle();
    d->hidden = 1;
    StreamPortal& portal = a->data->geometry->portals[0];
    // The writer's portals stand upright; this one faces the camera.
    portal.corners[0] = Vector(-50, -50, 100);
    portal.corners[1] = Vector(50, -50, 100);
    portal.corners[2] = Vector(50, 50, 100);
    portal.corners[3] = Vector(-50, 50, 100);
    portal.normal = Vector(0, 0, -1);
    portal.destSlot = b;
    g_camera = ForwardCamera();
    g_camera.farDistance = 5000.0f;
    g_camera.position = Vector(0, 0, 0);
    g_gameTracker.drawUnitData = a->data;
    g_gameTracker.drawCount = 41;

    STREAM_UpdatePortalVisibility(a);
    EXPECT_EQ(a->visibility, 1);
    EXPECT_EQ(b->visibility, 1);
    EXPECT_EQ(c->visibility, 2);
    EXPECT_EQ(d->visibility, 2);
    const int16_t full[4] = {0, 0, 512, 448};
    const int16_t seen[4] = {128, 96, 256, 256};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a->clipRect[i], full[i]);
        EXPECT_NEAR(b->clipRect[i], seen[i], 1);
        EXPECT_EQ(c->clipRect[i], kEmpty[i]);
    }

    g_camera.position = Vector(kEye[0], kEye[1], kEye[2]);
    // The frame empties the instance draw list before the units draw it.
    INSTANCE_ResetDrawList();
    STREAM_DrawVisibleUnits(a);
    using Draw = std::pair<int32_t, int32_t>;
    // The camera's unit: records, its groups (the one following the camera
    // too); the unit behind the portal: its groups, not the disabled one nor
    // the one following the camera in another unit; the whole-view unit: its
    // whole-view group only; the hidden unit nothing.
    EXPECT_EQ(Draws(), (std::vector<Draw>{{1, -1}, {1, 1}, {1, 2}, {2, -1}, {2, 10}, {3, 21}}));
    const GeometryGroup& follower = a->data->geometry->groups[1];
    EXPECT_EQ(follower.position.x, 105.0f);
    EXPECT_EQ(follower.position.z, 307.0f);
    EXPECT_EQ(a->passMark, 41u);
    EXPECT_EQ(b->passMark, 41u);
    EXPECT_EQ(c->passMark, 41u);
    // The clip window is the whole view again.
    EXPECT_EQ(g_camera.viewRight, 512.0f);
    EXPECT_EQ(g_camera.viewBottom, 384.0f);

    // Debug flag 0x8000 leaves out the camera's unit, not what lies behind
    // its portals.
    g_gameTracker.debugFlags = 0x8000;
    STREAM_DrawVisibleUnits(a);
    EXPECT_EQ(Draws(), (std::vector<Draw>{{2, -1}, {2, 10}, {3, 21}}));

    // A portal whose unit is not ready is ignored: the unit is not seen.
    b->flags &= ~UNITFLAG_READY;
    STREAM_UpdatePortalVisibility(a);
    EXPECT_EQ(b->visibility, 0);
    b->flags |= UNITFLAG_READY;
    // A rectangle thinner than the camera's clip scale draws nothing.
    STREAM_UpdatePortalVisibility(a);
    g_camera.scaleX = 300.0f;
    g_gameTracker.debugFlags = 0;
    STREAM_DrawVisibleUnits(a);
    EXPECT_EQ(Draws(), (std::vector<Draw>{{1, -1}, {1, 1}, {1, 2}, {3, 21}}));
}

}  // namespace
