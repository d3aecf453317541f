// The scene over the test renderer: the registry and the default group,
// cells and the visibility walk, objects and their links, lights with the
// renderer calls of a drawn frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/util/random.h"
#include "render/scene/scene.h"
#include "tests/render/scene/test_renderer.h"

namespace {

// A drawable that draws and is told of shadows into the renderer's log.
class TestDrawable final : public SceneDrawable {
public:
    enum Shape { kSphere, kBox, kNone };
    TestDrawable(TestRenderer* r, std::string name, Shape shape, float size, uint32_t flags = 0x40,
                 uint32_t mask = 0xFFFFFFFFu)
        : renderer(r), name(std::move(name)), shape(shape), size(size), flags(flags), mask(mask) {}
    void Release() override { delete this; }
    bool GetBoundingSphere(Vector* centre, float* radius) override {
        if (shape != kSphere) return false;
        *centre = Vector(0, 0, 0, 1);
        *radius = size;
        return true;
    }
    bool GetBoundingBox(Vector* minimum, Vector* maximum) override {
        if (shape != kBox) return false;
        *minimum = Vector(-size, -size, -size);
        *maximum = Vector(size, size, size);
        return true;
    }
    uint32_t GetFlags() override { return flags; }
    uint32_t GetLightMask() override { return mask; }
    void Draw(const Matrix& m) override {
        renderer->Note("draw " + name + " at " + std::to_string(int(m.m[3][0])) + "," + std::to_string(int(m.m[3][1])) +
                       "," + std::to_string(int(m.m[3][2])));
    }
    void Shadow(const Matrix&, SceneLight* light, int32_t a, int32_t b) override {
        renderer->Note("shadow " + name + " " +
                       static_cast<TestRendererLight*>(light->GetRendererLight())->Name() + " " + std::to_string(a) +
                       std::to_string(b));
    }

    TestRenderer* renderer;
    std::string name;
    Shape shape;
    float size;
    uint32_t flags;
    uint32_t mask;
};

Matrix At(float x, float y, float z) {
    Matrix m = MATH_IdentityMatrix;
    m.SetTranslation(Vector(x, y, z, 1.0f));
    return m;
}

// A camera at the point looking along +z (up +y), 90 degrees, near 1, far 1000.
RenderViewDesc ViewAt(float x, float y, float z) {
    RenderViewDesc view;
    RENDER_InitViewDesc(&view);
    view.nearDistance = 1.0f;
    view.farDistance = 1000.0f;
    view.fieldOfView = 1.5707964f;
    view.aspect = 1.0f;
    view.camera = At(x, y, z);
    return view;
}

// A square portal in the plane z = at, half size h around (cx, cy), its
// normal along -z (facing a camera at smaller z) or +z.
std::vector<Vector> PortalSquare(float at, float cx, float cy, float h, bool facesMinusZ) {
    std::vector<Vector> p = {Vector(cx - h, cy - h, at, 1), Vector(cx - h, cy + h, at, 1), Vector(cx + h, cy + h, at, 1),
                             Vector(cx + h, cy - h, at, 1)};
    if (!facesMinusZ) std::reverse(p.begin(), p.end());
    return p;
}

struct SceneFixture : testing::Test {
    TestRenderer renderer;
    Scene* scene = nullptr;
    void SetUp() override { scene = SCENE_CreateScene(&renderer, SceneKey{nullptr, 77}); }
    void TearDown() override {
        if (scene) scene->Release();
    }
    SceneObject* Object(const std::string& name, Cell* home, const Matrix& m, TestDrawable::Shape shape = TestDrawable::kSphere,
                        float size = 1.0f, uint32_t flags = 0x40, uint32_t mask = 0xFFFFFFFFu) {
        SceneObject* o = scene->CreateObject();
        o->SetMatrix(m);
        o->SetDrawable(new TestDrawable(&renderer, name, shape, size, flags, mask));
        o->SetHomeCell(home);
        return o;
    }
    std::vector<std::string> Draws() {
        std::vector<std::string> out;
        for (const std::string& line : renderer.Take())
            if (line.rfind("draw", 0) == 0) out.push_back(line);
        return out;
    }
};

// --- Registry and groups ----------------------------------------------------------

TEST(SceneRegistryTest, KeysTableAndUnkeyedList) {
    TestRenderer renderer;
    const int32_t before = SCENE_GetRegisteredCount();
    const int32_t unkeyed = SCENE_GetUnkeyedCount();
    Scene* first = SCENE_CreateScene(&renderer, SceneKey{nullptr, 5});
    Scene* second = SCENE_CreateScene(&renderer, SceneKey{nullptr, 5});
    EXPECT_EQ(SCENE_GetRegisteredCount(), before + 1);
    EXPECT_EQ(SCENE_FindScene(SceneKey{nullptr, 5}), second);
    Scene* named = SCENE_CreateScene(&renderer, SceneKey{"hall", 0});
    Scene* loose = SCENE_CreateScene(&renderer, kNoSceneKey);
    EXPECT_EQ(SCENE_GetUnkeyedCount(), unkeyed + 1);
    EXPECT_EQ(SCENE_FindScene(SceneKey{"hall", 9}), named);  // names compare, ids do not
    EXPECT_EQ(SCENE_FindScene(SceneKey{nullptr, 0}), nullptr);
    EXPECT_EQ(SCENE_FindScene(kNoSceneKey), nullptr);
    loose->Release();
    EXPECT_EQ(SCENE_GetUnkeyedCount(), unkeyed);
    second->Release();
    EXPECT_EQ(SCENE_FindScene(SceneKey{nullptr, 5}), nullptr);
    // The first scene lost its entry to the second; it is in no list.
    first->Release();
    named->Release();
    EXPECT_EQ(SCENE_GetRegisteredCount(), before);
}

TEST_F(SceneFixture, DefaultGroupLeavesAndComesBack) {
    ASSERT_EQ(scene->GetCellGroupCount(), 1);
    EXPECT_STREQ(scene->GetCellGroup(0)->GetName(), "Default CellGroup");
    EXPECT_EQ(scene->GetCellGroup(0)->GetCellCount(), 1);
    const CellTableHeader header{2, 2, 0};
    const CellTable table{&header, nullptr};
    CellGroup* a = scene->CreateCellGroup(&table);
    ASSERT_EQ(scene->GetCellGroupCount(), 1);
    EXPECT_EQ(scene->GetCellGroup(0), a);
    EXPECT_STREQ(a->GetName(), "CellGroup");
    EXPECT_EQ(a->GetCellCount(), 2);
    CellGroup* b = scene->CreateCellGroup(&table);
    EXPECT_EQ(scene->GetCellGroupCount(), 2);
    a->Release();
    b->Release();
    ASSERT_EQ(scene->GetCellGroupCount(), 1);
    EXPECT_STREQ(scene->GetCellGroup(0)->GetName(), "Default CellGroup");
    const int32_t warnings = SCENE_GetWarningCount();
    EXPECT_EQ(scene->GetCellGroup(1), nullptr);
    EXPECT_EQ(scene->GetCellGroup(0)->GetCell(1), nullptr);
    EXPECT_EQ(scene->GetCellGroup(0)->GetCell(0)->GetPortal(0), nullptr);
    EXPECT_EQ(SCENE_GetWarningCount(), warnings + 3);
}

TEST_F(SceneFixture, NothingDrawsWithoutAStartCell) {
    scene->SetLocateByCamera(false);
    Object("o", nullptr, At(0, 0, 10));
    scene->Render(ViewAt(0, 0, 0));
    EXPECT_TRUE(renderer.log.empty());
}

// --- Cells -----------------------------------------------------------------------

PlaneNode Node(float nx, float ny, float nz, float d, int32_t frontChild, int32_t frontCell, int32_t backChild,
               int32_t backCell) {
    PlaneNode n{};
    n.normal[0] = nx;
    n.normal[1] = ny;
    n.normal[2] = nz;
    n.distance = d;
    n.frontChild = frontChild;
    n.frontCell = frontCell;
    n.backChild = backChild;
    n.backCell = backCell;
    return n;
}

TEST_F(SceneFixture, FindingCells) {
    // Root splits at x = 0: front (x > 0) cell 0; back splits at z = 5:
    // front cell 1, back outside. Cell 0 has sub-cells 2 and 3 split at y = 0.
    const PlaneNode groupNodes[] = {Node(1, 0, 0, 0, -1, 0, 1, -1), Node(0, 0, 1, 5, -1, 1, -1, -1)};
    const CellTableHeader header{4, 2, 2};
    const CellTable table{&header, groupNodes};
    CellGroup* group = scene->CreateCellGroup(&table);
    const PlaneNode subNodes[] = {Node(0, 1, 0, 0, -1, 0, -1, -1)};
    CellRecord record{};
    record.subCellCount = 2;
    record.firstSubCell = 2;
    record.nodeCount = 1;
    record.nodes = subNodes;
    group->GetCell(0)->Setup(record, false);
    Cell* c0 = group->GetCell(0);
    struct Case {
        Vector p;
        Cell* cell;
    };
    const Case cases[] = {
        {Vector(1, 1, 0), group->GetCell(2)},   // sub-cell wins
        {Vector(1, -1, 0), c0},                 // no sub-cell holds it (back of y = 0 is outside): the cell itself
        {Vector(1, 0, 0), c0},                  // on the sub-cells' plane: back side
        {Vector(0, 0, 6), group->GetCell(1)},   // on the root plane: back side
        {Vector(-1, 0, 6), group->GetCell(1)},
        {Vector(-1, 0, 4), nullptr},            // outside every cell
    };
    for (const Case& c : cases) EXPECT_EQ(group->Locator().FindCell(c.p), c.cell) << c.p.x << " " << c.p.y << " " << c.p.z;
    // A tableless group answers its one cell everywhere.
    Scene* other = SCENE_CreateScene(&renderer, kNoSceneKey);
    CellGroup* plain = other->GetCellGroup(0);
    for (const Case& c : cases) EXPECT_EQ(plain->Locator().FindCell(c.p), plain->GetCell(0));
    other->Release();
}

// Three cells along +z joined by portals at z = 10 and z = 20, both ways.
struct Corridor {
    CellTableHeader header{3, 3, 0};
    CellTable table{&header, nullptr};
    CellGroup* group;
    Cell* cells[3];
    Portal* forward[2];
    Portal* back[2];
    explicit Corridor(Scene* scene) {
        group = scene->CreateCellGroup(&table);
        for (int i = 0; i < 3; ++i) cells[i] = group->GetCell(i);
        for (int i = 0; i < 2; ++i) {
            const float z = 10.0f * float(i + 1);
            const std::vector<Vector> f = PortalSquare(z, 0, 0, 2, true);
            const std::vector<Vector> b = PortalSquare(z, 0, 0, 2, false);
            forward[i] = cells[i]->CreatePortal(cells[i + 1], f.data(), 4);
            back[i] = cells[i + 1]->CreatePortal(cells[i], b.data(), 4);
        }
    }
};

TEST_F(SceneFixture, CorridorWalkInDiscoveryOrder) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    Object("a", c.cells[0], At(0, 0, 5));
    Object("b", c.cells[1], At(0, 0, 15));
    Object("c", c.cells[2], At(0, 0, 25));
    Object("hidden", c.cells[2], At(40, 0, 25));  // beside the opening, out of sight
    scene->SetCurrentCell(c.cells[0]);
    for (int frame = 0; frame < 2; ++frame) {
        // The stamps of the last frame are let go: the same again.
        scene->Render(ViewAt(0, 0, 0));
        EXPECT_EQ(Draws(), (std::vector<std::string>{"draw a at 0,0,5", "draw b at 0,0,15", "draw c at 0,0,25"}));
        EXPECT_EQ(c.cells[2]->SeenRegionCount(), 0);  // counted for the frame that was drawn
    }
}

TEST_F(SceneFixture, PortalsNotCrossedEdgeOnOrBarelyInFront) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    Object("b", c.cells[1], At(0, 0, 15));
    scene->SetCurrentCell(c.cells[0]);
    struct Case {
        float cameraZ;
        bool seen;
    };
    // A camera exactly in the portal plane, or 0.00005 in front of it, does
    // not pass; one clearly in front does.
    const Case cases[] = {{10.0f, false}, {9.99995f, false}, {9.0f, true}};
    for (const Case& k : cases) {
        RenderViewDesc view = ViewAt(0, 0, k.cameraZ);
        view.nearDistance = 0.01f;
        scene->Render(view);
        EXPECT_EQ(Draws().size(), k.seen ? 1u : 0u) << k.cameraZ;
    }
}

TEST_F(SceneFixture, PortalsPastTheFarPlaneAreNotWalked) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    // Drawn whenever the walk enters the last cell.
    Object("everywhere", c.cells[2], At(0, 0, 0), TestDrawable::kNone);
    scene->SetCurrentCell(c.cells[0]);
    struct Case {
        float far;
        size_t draws;
    };
    const Case cases[] = {{19.0f, 0u}, {21.0f, 1u}};  // the portal into the last cell stands at z 20
    for (const Case& k : cases) {
        RenderViewDesc view = ViewAt(0, 0, 0);
        view.farDistance = k.far;
        scene->Render(view);
        EXPECT_EQ(Draws().size(), k.draws) << k.far;
    }
}

TEST_F(SceneFixture, MutualPortalsWalkedOncePerPath) {
    scene->SetLocateByCamera(false);
    // Two cells each with a portal into the other, both facing the camera:
    // the walk must end, each cell and object once.
    const CellTableHeader header{2, 2, 0};
    const CellTable table{&header, nullptr};
    CellGroup* group = scene->CreateCellGroup(&table);
    Cell* a = group->GetCell(0);
    Cell* b = group->GetCell(1);
    const std::vector<Vector> p = PortalSquare(10, 0, 0, 5, true);
    const std::vector<Vector> q = PortalSquare(20, 0, 0, 5, true);
    a->CreatePortal(b, p.data(), 4);
    b->CreatePortal(a, q.data(), 4);
    b->CreatePortal(a, p.data(), 4);
    Object("a", a, At(0, 0, 5));
    Object("b", b, At(0, 0, 15));
    scene->SetCurrentCell(a);
    scene->Render(ViewAt(0, 0, 0));
    EXPECT_EQ(Draws(), (std::vector<std::string>{"draw a at 0,0,5", "draw b at 0,0,15"}));
}

TEST_F(SceneFixture, TranslationMovesPortalsAndObjects) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    Object("b", c.cells[1], At(0, 0, 15));
    scene->SetCurrentCell(c.cells[0]);
    scene->Translate(Vector(100, 0, 0));
    EXPECT_EQ(c.group->GetOffset().x, 100.0f);
    EXPECT_EQ(c.forward[0]->Polygon().points[0].x, 98.0f);
    scene->Render(ViewAt(100, 0, 0));
    EXPECT_EQ(Draws(), (std::vector<std::string>{"draw b at 100,0,15"}));
    scene->Render(ViewAt(0, 0, 0));  // the old place sees nothing through the moved opening
    EXPECT_TRUE(Draws().empty());
}

// --- Objects ---------------------------------------------------------------------

TEST_F(SceneFixture, ObjectsAndTheirCells) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    scene->SetCurrentCell(c.cells[0]);
    // Without a sphere or a box: everything; seen whatever the view.
    SceneObject* all = Object("all", c.cells[0], At(0, 0, -50), TestDrawable::kNone);
    EXPECT_EQ(all->Shape().kind, BOUND_EVERYTHING);
    scene->Render(ViewAt(0, 0, 0));
    EXPECT_EQ(Draws(), (std::vector<std::string>{"draw all at 0,0,-50"}));
    // Homing it again in the same cell changes nothing; disabling takes it
    // out of its cell at once; enabling puts it back.
    all->SetHomeCell(c.cells[0]);
    EXPECT_EQ(c.cells[0]->Objects().size(), 1u);
    all->SetEnabled(false);
    EXPECT_TRUE(c.cells[0]->Objects().empty());
    std::vector<Cell*> cells;
    EXPECT_EQ(all->GetCells(&cells), 0);
    all->SetEnabled(true);
    EXPECT_EQ(all->GetCells(&cells), 1);
    EXPECT_EQ(cells[0], c.cells[0]);
    // Moved to another cell.
    all->SetHomeCell(c.cells[2]);
    EXPECT_TRUE(c.cells[0]->Objects().empty());
    EXPECT_EQ(c.cells[2]->Objects().size(), 1u);
    // A box is placed with the matrix.
    SceneObject* box = Object("box", c.cells[1], At(3, 4, 15), TestDrawable::kBox, 2.0f);
    EXPECT_EQ(box->Shape().kind, BOUND_ORIENTED_BOX);
    EXPECT_TRUE(BOUND_PointInShape(box->Shape(), Vector(4.9f, 5.9f, 16.9f)));
    EXPECT_FALSE(BOUND_PointInShape(box->Shape(), Vector(5.1f, 4, 15)));
    box->Release();
    EXPECT_TRUE(c.cells[1]->Objects().empty());
}

TEST_F(SceneFixture, LocatingByCameraLinksThroughThePlaneTree) {
    // Cells 0 (x > 0) and 1 (x <= 0).
    const PlaneNode nodes[] = {Node(1, 0, 0, 0, -1, 0, -1, 1)};
    const CellTableHeader header{2, 2, 1};
    const CellTable table{&header, nodes};
    CellGroup* group = scene->CreateCellGroup(&table);
    struct Case {
        float x;
        TestDrawable::Shape shape;
        std::vector<int> cells;
    };
    const Case cases[] = {
        {3.0f, TestDrawable::kSphere, {0}},
        {0.5f, TestDrawable::kSphere, {1, 0}},  // touching the plane from the front by less than its radius
        {-0.5f, TestDrawable::kSphere, {1, 0}},
        {-3.0f, TestDrawable::kSphere, {1}},
        {0.5f, TestDrawable::kBox, {1, 0}},
        {-1.5f, TestDrawable::kBox, {1}},
        {0.0f, TestDrawable::kNone, {}},  // everything is linked by no walk
    };
    // The group moved by 10 along x takes the tree with it: the same cases
    // 10 further on land in the same cells.
    for (const float shift : {0.0f, 10.0f}) {
        group->Translate(Vector(shift, 0, 0));
        for (const Case& k : cases) {
            SceneObject* o = scene->CreateObject();
            o->SetMatrix(At(k.x + shift, 0, 0));
            o->SetDrawable(new TestDrawable(&renderer, "o", k.shape, 1.0f));
            o->SetHomeCell(group->GetCell(0));  // ignored while locating by camera
            EXPECT_EQ(o->GetHomeCell(), nullptr);
            std::vector<Cell*> cells;
            o->GetCells(&cells);
            std::vector<int> got;
            for (Cell* cell : cells) got.push_back(cell == group->GetCell(0) ? 0 : 1);
            EXPECT_EQ(got, k.cells) << k.x << " shifted by " << shift;
            o->Release();
        }
    }
    group->Translate(Vector(-10, 0, 0));
    // The start cell is found from the camera.
    SceneObject* o = scene->CreateObject();
    o->SetMatrix(At(-5, 0, 10));
    o->SetDrawable(new TestDrawable(&renderer, "left", TestDrawable::kSphere, 1.0f));
    scene->Render(ViewAt(-5, 0, 0));
    EXPECT_EQ(Draws(), (std::vector<std::string>{"draw left at -5,0,10"}));
    scene->Render(ViewAt(5, 0, 0));
    EXPECT_TRUE(Draws().empty());
}

// --- Lights ----------------------------------------------------------------------

struct LightFixture : SceneFixture {
    std::vector<RenderLightSource*> sources;
    void TearDown() override {
        SceneFixture::TearDown();
        scene = nullptr;
        for (RenderLightSource* s : sources) s->Release();
        EXPECT_EQ(renderer.liveLights, 0);
        EXPECT_EQ(renderer.liveSources, 0);
    }
    // The default group's cell, set up with the one mesh entry.
    Cell* CellWithMesh(const MeshEntry* entry) {
        CellRecord record{};
        record.meshCount = 1;
        record.meshes = entry;
        Cell* cell = scene->GetCellGroup(0)->GetCell(0);
        cell->Setup(record, false);
        return cell;
    }
    SceneLight* Light(const LightDescription& d, Cell* home, const Matrix& m, int32_t mode) {
        sources.push_back(renderer.CreateLightSource(d));
        SceneLight* light = scene->CreateLight(sources.back());
        light->SetMode(mode);
        light->SetMatrix(m);
        light->SetHomeCell(home);
        return light;
    }
};

TEST_F(LightFixture, PerFrameLightsReachObjectsAndAnObjectWithoutLightsGetsAClear) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    scene->SetCurrentCell(c.cells[0]);
    Object("near", c.cells[0], At(0, 0, 5));
    Object("far", c.cells[1], At(0, 0, 15));
    Light(TEST_LightDescription(LIGHTKIND_POINT, 3.0f), c.cells[0], At(0, 0, 7), SceneObject::kPerFrame);  // L0
    renderer.Take();
    scene->Render(ViewAt(0, 0, 0));
    EXPECT_EQ(renderer.Take(), (std::vector<std::string>{"clear", "set L0", "draw near at 0,0,5", "clear",
                                                          "draw far at 0,0,15"}));
}

TEST_F(LightFixture, LightMasksChooseWhatIsLit) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    scene->SetCurrentCell(c.cells[0]);
    Object("o", c.cells[0], At(0, 0, 5), TestDrawable::kSphere, 1.0f, 0x40, 0x2);
    SceneLight* light = Light(TEST_LightDescription(LIGHTKIND_POINT, 3.0f), c.cells[0], At(0, 0, 7), SceneObject::kPerFrame);
    struct Case {
        uint32_t lightMask;
        uint32_t sceneMask;
        bool lit;
    };
    const Case cases[] = {{0x2, 0xFFFFFFFFu, true}, {0x1, 0xFFFFFFFFu, false}, {0x2, 0x1, false}, {0x3, 0x2, true}};
    for (const Case& k : cases) {
        light->SetMask(k.lightMask);
        scene->SetLightMask(k.sceneMask);
        renderer.Take();
        scene->Render(ViewAt(0, 0, 0));
        const std::vector<std::string> log = renderer.Take();
        EXPECT_EQ(std::count(log.begin(), log.end(), "set L0"), k.lit ? 1 : 0) << k.lightMask << " " << k.sceneMask;
    }
}

TEST_F(LightFixture, CachedLightsReachThroughPortalsThatFaceThem) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    scene->SetCurrentCell(c.cells[0]);
    SceneObject* a = Object("a", c.cells[0], At(0, 0, 5));
    SceneObject* b = Object("b", c.cells[1], At(0, 0, 12));
    a->SetMode(0);
    b->SetMode(0);
    // A cached light in the middle cell passes both portals of its cell:
    // each faces it (the one at z 10 belongs to cell 1 and faces +z).
    SceneLight* light = Light(TEST_LightDescription(LIGHTKIND_POINT, 20.0f), c.cells[1], At(0, 0, 15), 0);
    const std::vector<Cell*>& reached = light->ReachedCells();
    EXPECT_EQ(reached.size(), 3u);
    scene->Render(ViewAt(0, 0, 0));
    // Objects link to cached lights once they have been drawn: after the
    // relink both carry the light.
    scene->RelinkLights();
    renderer.Take();
    scene->Render(ViewAt(0, 0, 0));
    EXPECT_EQ(renderer.Take(), (std::vector<std::string>{"clear", "set L0", "draw a at 0,0,5", "clear", "set L0",
                                                          "draw b at 0,0,12"}));
    // A light exactly on the plane of the portal at z 10 does not pass it.
    SceneLight* onPlane = Light(TEST_LightDescription(LIGHTKIND_POINT, 20.0f), c.cells[1], At(0, 0, 10), 0);
    EXPECT_EQ(std::find(onPlane->ReachedCells().begin(), onPlane->ReachedCells().end(), c.cells[0]),
              onPlane->ReachedCells().end());
    EXPECT_NE(std::find(onPlane->ReachedCells().begin(), onPlane->ReachedCells().end(), c.cells[2]),
              onPlane->ReachedCells().end());
}

TEST_F(LightFixture, ShadowLightsEnterThroughRegionsThatMoveWithTheScene) {
    scene->SetLocateByCamera(false);
    Corridor c(scene);
    // A shadow-casting light in cell 1 reaches cell 0 through the opening at
    // z 10 (corners 4.9 away), which its sphere of 4.5 does not hold whole:
    // the reach has the region from the light through the opening, from the
    // opening to the light's range.
    SceneLight* light = Light(TEST_LightDescription(LIGHTKIND_POINT, 4.5f, 0.0f, true), c.cells[1], At(0, 0, 14), 0);
    const LightReach* reach = nullptr;
    for (const LightReach& r : c.cells[0]->Reaches())
        if (r.light == light) reach = &r;
    ASSERT_NE(reach, nullptr);
    ASSERT_EQ(reach->regions.size(), 1u);
    const ConvexRegion& region = reach->regions[0];
    EXPECT_EQ(region.apex.z, 14.0f);
    BoundingShape seen;
    seen.SetKind(BOUND_REGION);
    seen.region = region;
    EXPECT_TRUE(BOUND_PointInShape(seen, Vector(1.9f, 0, 9.8f)));  // behind the opening
    EXPECT_FALSE(BOUND_PointInShape(seen, Vector(2.3f, 0, 9.8f)));  // beside it
    EXPECT_FALSE(BOUND_PointInShape(seen, Vector(0, 0, 9.4f)));     // past the range
    const Vector before = region.points[0];
    scene->Translate(Vector(100, 0, 0));
    EXPECT_EQ(reach->regions[0].points[0].x, before.x + 100.0f);
    EXPECT_EQ(reach->regions[0].apex.x, 100.0f);
    EXPECT_EQ(light->Volume().point.x, 100.0f);
}

TEST_F(LightFixture, ALightMovedIntoASubCellLeavesNoReachBehind) {
    // Cell 0 takes cell 1 as its one sub-cell, with no plane tree: its
    // lights move down into cell 1 when it is set up.
    scene->SetLocateByCamera(false);
    const CellTableHeader header{2, 1, 0};
    const CellTable table{&header, nullptr};
    CellGroup* group = scene->CreateCellGroup(&table);
    Cell* outer = group->GetCell(0);
    Cell* inner = group->GetCell(1);
    SceneLight* light = Light(TEST_LightDescription(LIGHTKIND_POINT, 5.0f), outer, At(0, 0, 5), 0);
    auto reaches = [light](Cell* cell) {
        return std::count_if(cell->Reaches().begin(), cell->Reaches().end(),
                             [light](const LightReach& r) { return r.light == light; });
    };
    ASSERT_EQ(reaches(outer), 1);
    CellRecord record{};
    record.subCellCount = 1;
    record.firstSubCell = 1;
    outer->Setup(record, false);
    EXPECT_EQ(reaches(outer), 0);
    EXPECT_TRUE(std::find(outer->Lights().begin(), outer->Lights().end(), light) == outer->Lights().end());
    light->Release();
    EXPECT_EQ(reaches(outer), 0);
    EXPECT_EQ(reaches(inner), 0);
    scene->SetCurrentCell(outer);
    renderer.Take();
    scene->Render(ViewAt(0, 0, 0));  // would touch the released light through a stale reach
    const std::vector<std::string> log = renderer.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "set L0"), 0);
}

// The marks a mesh's boxes would carry for the lights, worked out from
// scratch with the box test.
struct FlatMesh final : SceneMesh {
    std::vector<MeshNode> nodes;
    std::vector<std::string>* log;
    void Release() override {}
    void BeginDraw(const Matrix&) override { log->push_back("begin"); }
    void EndDraw() override { log->push_back("end"); }
    const MeshNode* GetNodes() override { return nodes.data(); }
    int32_t GetNodeCount() override { return int32_t(nodes.size()); }
    void GetDequantization(Vector* scale, Vector* offset) override {
        *scale = Vector(1, 1, 1);
        *offset = Vector(0, 0, 0);
    }
    void DrawNode(const MeshNode* n) override { log->push_back("node " + std::to_string(n - nodes.data())); }
    void DrawNodeShadow(const MeshNode* n, RendererLight* const* lights, uint32_t count) override {
        std::string line = "shadow " + std::to_string(n - nodes.data());
        for (uint32_t i = 0; i < count; ++i) line += " " + static_cast<TestRendererLight*>(lights[i])->Name();
        log->push_back(line);
    }
};

MeshNode MeshBox(int16_t x0, int16_t x1, int16_t z0, int16_t z1, uint16_t first, uint8_t children, uint8_t flags) {
    MeshNode n{};
    n.minimum[0] = x0;
    n.minimum[1] = -5;
    n.minimum[2] = z0;
    n.maximum[0] = x1;
    n.maximum[1] = 5;
    n.maximum[2] = z1;
    n.firstChild = first;
    n.childCount = children;
    n.flags = flags;
    return n;
}

// A root over a row of 8 leaves along x, each 10 wide, at z 20 to 30.
FlatMesh Row(std::vector<std::string>* log) {
    FlatMesh mesh;
    mesh.log = log;
    mesh.nodes.push_back(MeshBox(-40, 40, 20, 30, 1, 8, 0));
    for (int i = 0; i < 8; ++i) mesh.nodes.push_back(MeshBox(int16_t(-40 + 10 * i), int16_t(-30 + 10 * i), 20, 30, 0, 0, 1));
    return mesh;
}

TEST_F(LightFixture, RemovingCachedLightsKeepsNodeMasksAsIfMadeAfresh) {
    scene->SetLocateByCamera(false);
    std::vector<std::string> log;
    FlatMesh mesh = Row(&log);
    const MeshEntry entry{&mesh, 0, 0xFFFFFFFFu, nullptr};
    Cell* cell = CellWithMesh(&entry);
    RandomGenerator rng;
    rng.Seed(65537);
    std::vector<SceneLight*> lights;
    for (int i = 0; i < 12; ++i) {
        const float x = float(int(rng.Next() % 90) - 45);
        const float r = float(3 + rng.Next() % 12);
        SceneLight* l = Light(TEST_LightDescription(LIGHTKIND_POINT, r), cell, At(x, 0, 25), 0);
        l->SetEnabled(true);
        lights.push_back(l);
    }
    while (!lights.empty()) {
        const size_t pick = rng.Next() % lights.size();
        lights[pick]->Release();
        lights.erase(lights.begin() + long(pick));
        const MeshLights& m = cell->MeshLightRecords()[0];
        ASSERT_EQ(m.lights.size(), [&] {
            size_t n = 0;
            for (SceneLight* l : lights)
                n += BOUND_ShapeOverlapsBox(l->Volume(), m.boxes[0].box) != BOX_APART;
            return n;
        }());
        for (const MeshNodeBox& box : m.boxes) {
            uint64_t expected = 0;
            for (size_t bit = 0; bit < m.lights.size(); ++bit) {
                const int32_t root = BOUND_ShapeOverlapsBox(m.lights[bit]->Volume(), m.boxes[0].box);
                const int32_t own = &box == &m.boxes[0] || root == BOX_INSIDE
                                        ? root
                                        : BOUND_ShapeOverlapsBox(m.lights[bit]->Volume(), box.box);
                if (own != BOX_APART) expected |= uint64_t(1) << bit;
            }
            EXPECT_EQ(box.mask, expected);
            EXPECT_EQ((box.flags & kBoxOwnLight) != 0, expected != 0);
        }
    }
}

TEST_F(LightFixture, TreesBuiltDeeperThanLoadsAllowStopAtTheLimit) {
    // A scene built in code, not from a unit: a mesh of 9000 nested nodes and
    // a plane tree of 9000 nested planes neither overflow the stack.
    constexpr int kLevels = 9000;
    scene->SetLocateByCamera(false);
    std::vector<std::string> log;
    FlatMesh mesh;
    mesh.log = &log;
    for (int i = 0; i < kLevels; ++i)
        mesh.nodes.push_back(MeshBox(-40, 40, 20, 30, uint16_t(i + 1 < kLevels ? i + 1 : 0), i + 1 < kLevels ? 1 : 0, 1));
    const MeshEntry entry{&mesh, 0, 0xFFFFFFFFu, nullptr};
    std::vector<PlaneNode> planes;
    for (int i = 0; i < kLevels; ++i) planes.push_back(Node(1, 0, 0, -float(i), i + 1 < kLevels ? i + 1 : -1, 0, -1, -1));
    const CellTableHeader header{2, 1, 0};
    const CellTable table{&header, nullptr};
    CellGroup* group = scene->CreateCellGroup(&table);
    CellRecord record{};
    record.meshCount = 1;
    record.meshes = &entry;
    record.subCellCount = 1;
    record.firstSubCell = 1;
    record.nodeCount = kLevels;
    record.nodes = planes.data();
    Cell* cell = group->GetCell(0);
    cell->Setup(record, false);
    ASSERT_EQ(cell->MeshLightRecords().size(), 1u);
    EXPECT_EQ(cell->MeshLightRecords()[0].boxes.size(), size_t(kMaxTreeDepth));
    Light(TEST_LightDescription(LIGHTKIND_POINT, 10.0f), cell, At(0, 0, 25), 0);
    Light(TEST_LightDescription(LIGHTKIND_POINT, 10.0f, 0.0f, true), cell, At(5, 0, 25), SceneObject::kPerFrame);
    Object("o", cell, At(0, 0, 25));
    scene->SetCurrentCell(cell);
    scene->Render(ViewAt(0, 0, 0));
    EXPECT_EQ(log.front(), "begin");
    EXPECT_EQ(log.back(), "end");
    EXPECT_EQ(std::count(log.begin(), log.end(), "node " + std::to_string(kMaxTreeDepth - 1)), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "node " + std::to_string(kMaxTreeDepth)), 0);
}

TEST_F(LightFixture, MeshNodesDrawWithTheirLightsAndShadowsOutsideTheView) {
    scene->SetLocateByCamera(false);
    std::vector<std::string> log;
    FlatMesh mesh = Row(&log);
    const MeshEntry entry{&mesh, 0, 0xFFFFFFFFu, nullptr};
    Cell* cell = CellWithMesh(&entry);
    scene->SetCurrentCell(cell);
    // A per-frame light over leaf 4 (x 0 to 10), and a shadow-casting one
    // whose hull from the view reaches leaf 0 (x -40 to -30), out of sight.
    Light(TEST_LightDescription(LIGHTKIND_POINT, 4.0f), cell, At(5, 0, 25), SceneObject::kPerFrame);
    Light(TEST_LightDescription(LIGHTKIND_POINT, 65.0f, 0.0f, true), cell, At(-60, 0, 25), SceneObject::kPerFrame);
    RenderViewDesc view = ViewAt(0, 0, 0);
    view.fieldOfView = 0.6f;  // half width 0.31 d: leaves within |x| < 6 at z 20
    renderer.Take();
    scene->Render(view);
    EXPECT_EQ(log.front(), "begin");
    EXPECT_EQ(log.back(), "end");
    EXPECT_NE(std::find(log.begin(), log.end(), "node 5"), log.end());  // x 0 to 10: seen
    EXPECT_EQ(std::find(log.begin(), log.end(), "node 1"), log.end());  // x -40 to -30: not seen
    EXPECT_NE(std::find(log.begin(), log.end(), "shadow 1 L1"), log.end());  // but its shadow is drawn
    const std::vector<std::string> calls = renderer.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "set L0 L1"), calls.end());  // node 5 lit by both
}

}  // namespace
