// Terrain on the fixed path: the variant numbers, light selection and
// constants, colour ramps, the sphere-tree walk against a known frustum pair,
// merging of meshes into items, keys, and a full merge table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/shadow_projector.h"
#include "camera/camera.h"
#include "render/port/port_lists.h"
#include "render/port/projected_shadows.h"
#include "render/pc/state_cache.h"
#include "render/port/terrain_draw.h"
#include "world/instance/instance.h"
#include "tests/render/port/port_test_kit.h"
#include "world/instance/lights.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_format.h"

namespace {

uint32_t Word(uint32_t klass, uint32_t blend, uint32_t slot = 0) {
    return slot | blend << MW_BLEND_SHIFT | klass << MW_CLASS_SHIFT;
}

TEST(TerrainVariants, NumbersFromLightsAndMaterialFlags) {
    struct Case {
        uint32_t lights;
        uint8_t flags;
        uint32_t variant;  // 4 a light up to six; 1 transformed, 2 reflected; 32, 64, ... the flag bits
        uint32_t depth;    // 3 or 67 with flag 2, plus 128, 256, 512 for the wave bits
    };
    const Case cases[] = {
        {0, 0x00, 0, 3},           {9, 0x00, 24, 3},           {2, 0x40, 9, 3},  {0, 0x80, 2, 3},
        {0, 0xC0, 0, 3},           {1, 0x7F, 4 + 1 + 992, 963}, {3, 0x41, 45, 3}, {0, 0x02, 64, 67},
        {0, 0x04, 128, 131},       {0, 0x08, 256, 259},        {0, 0x10, 512, 515}, {6, 0xBF, 24 + 2 + 1023 - 31, 963},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GFX_TerrainShaderVariant(c.lights, c.flags), c.variant) << c.lights << " " << int(c.flags);
        EXPECT_EQ(GFX_TerrainDepthShaderVariant(c.flags), c.depth) << int(c.flags);
        EXPECT_LT(GFX_TerrainDepthShaderVariant(c.flags), 1024u);
    }
}

TEST(TerrainRamp, EachEntryRisesToTheNextAndTheLastToTheFirst) {
    const float values[8] = {0.5f, 1.0f, 1.5f, 2.0f, 1.0f, 0.0f, 0.25f, 0.75f};
    float out[8][4];
    GFX_ColourRampConstants(values, out);
    const float steps[8] = {0.5f, 0.5f, 0.5f, -1.0f, -1.0f, 0.25f, 0.5f, -0.25f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i][0], values[i]);
        EXPECT_FLOAT_EQ(out[i][1] * 255.0f, steps[i]) << i;
        EXPECT_EQ(out[i][2], 0.0f);
        EXPECT_EQ(out[i][3], 1.0f);
    }
}

// The dynamic light slots, restored after each test.
class TerrainLights : public testing::Test {
protected:
    void SetUp() override { memcpy(saved, g_dynamicLights, sizeof saved); memset(g_dynamicLights, 0, sizeof saved); }
    void TearDown() override { memcpy(g_dynamicLights, saved, sizeof saved); }
    void Light(int i, float x, float y, float z, float radius, float r, float g, float b) {
        DynamicLight& l = g_dynamicLights[i];
        l.owner = reinterpret_cast<Instance*>(&owner);
        l.position[0] = x, l.position[1] = y, l.position[2] = z;
        l.radius = radius;
        l.colour[0] = r, l.colour[1] = g, l.colour[2] = b;
    }
    DynamicLight saved[kDynamicLightCount];
    uint64_t owner = 0;
};

TEST_F(TerrainLights, NineLightsReachANodeAndTheFirstSixAreSent) {
    // Nine lights around a node at group (10, 0, 0) of a group at x = 100;
    // slot 1 has no colour, slot 3 is too far, slot 12 has no owner.
    const float group[3] = {100.0f, 0.0f, 0.0f};
    TerrainNode node{{10.0f, 0.0f, 0.0f}, 5.0f, {}, 0, {}};
    const int lit[] = {0, 2, 4, 5, 7, 8, 9, 10, 11};
    for (int i : lit) Light(i, 110.0f + float(i), 0.0f, 0.0f, 20.0f, 255.0f, 51.0f, 0.0f);
    Light(1, 110.0f, 0.0f, 0.0f, 20.0f, 0.0f, 0.0f, 0.0f);
    Light(3, 110.0f, 30.0f, 0.0f, 20.0f, 255.0f, 0.0f, 0.0f);  // 30 apart, reach 25
    uint32_t expected = 0;
    for (int i : lit) expected |= 1u << i;
    EXPECT_EQ(GFX_NodeLightMask(&node, 0xFFFF, group), expected);
    EXPECT_EQ(GFX_NodeLightMask(&node, 0, group), 0u);
    EXPECT_EQ(GFX_TerrainShaderVariant(9, 0), GFX_TerrainShaderVariant(6, 0));

    float constants[12][4];
    ASSERT_EQ(GFX_TerrainLightConstants(expected, group, constants), 6);
    for (int k = 0; k < 6; ++k) {
        // Positions relative to the group; 255 on the slot scale is 1024,
        // over radius × 256: 1024 / 5120 = 0.2.
        EXPECT_FLOAT_EQ(constants[2 * k][0], 10.0f + float(lit[k])) << k;
        EXPECT_EQ(constants[2 * k][3], 20.0f);
        EXPECT_FLOAT_EQ(constants[2 * k + 1][0], 0.2f);
        EXPECT_FLOAT_EQ(constants[2 * k + 1][1], 0.04f);
        EXPECT_EQ(constants[2 * k + 1][2], 0.0f);
    }
}

// A group whose tree, materials and meshes live in vectors.
struct TerrainFixture {
    struct Mesh {
        int32_t material;
        std::vector<uint16_t> indices;
        int16_t centre[3];
    };
    struct Node {
        float centre[3];
        float radius;
        std::vector<int> children;  // node numbers
        std::vector<int> meshes;    // mesh numbers
    };
    std::vector<TerrainMaterial> materials;
    std::vector<Mesh> meshDescs;
    std::vector<Node> nodeDescs;

    void Build(uint32_t flags = 0) {
        table.assign(1 + 5 * materials.size(), 0);
        auto* head = reinterpret_cast<TerrainMaterialTable*>(table.data());
        head->count = int32_t(materials.size());
        visible.assign(materials.size(), std::vector<Ptr32<TerrainLeafMesh>>(meshDescs.size() + 1));
        for (size_t m = 0; m < materials.size(); ++m) {
            TerrainMaterialEntry& e = head->Entries()[m];
            e.material = &materials[m];
            e.visibleRoom = uint32_t(meshDescs.size());
            e.visible = visible[m].data();
            order.push_back(int16_t(m));
        }
        meshes.assign(meshDescs.size(), TerrainLeafMesh{});
        nodes.assign(nodeDescs.size(), TerrainNode{});
        children.assign(nodeDescs.size(), {});
        for (size_t n = 0; n < nodeDescs.size(); ++n) {
            const Node& d = nodeDescs[n];
            TerrainNode& node = nodes[n];
            memcpy(node.centre, d.centre, sizeof node.centre);
            node.radius = d.radius;
            node.childCount = int32_t(d.children.size());
            for (int c : d.children) children[n].push_back(&nodes[size_t(c)]);
            node.children = children[n].empty() ? nullptr : children[n].data();
            TerrainLeafMesh* previous = nullptr;
            for (int k : d.meshes) {
                TerrainLeafMesh& mesh = meshes[size_t(k)];
                const Mesh& md = meshDescs[size_t(k)];
                mesh.first = 1;
                mesh.material = md.material;
                mesh.indexCount = int32_t(md.indices.size());
                memcpy(mesh.centre, md.centre, sizeof mesh.centre);
                mesh.indices = const_cast<uint16_t*>(md.indices.data());
                if (previous)
                    previous->next = &mesh;
                else
                    node.leaves = &mesh;
                previous = &mesh;
            }
        }
        group.flags = flags;
        group.root = &nodes[0];
        group.materials = head;
        group.drawOrder = order.data();
        geometryGroup.terrain = &group;
    }
    std::vector<uint32_t> table;
    std::vector<std::vector<Ptr32<TerrainLeafMesh>>> visible;
    std::vector<int16_t> order;
    std::vector<TerrainLeafMesh> meshes;
    std::vector<TerrainNode> nodes;
    std::vector<std::vector<Ptr32<TerrainNode>>> children;
    TerrainGroup group{};
    GeometryGroup geometryGroup{};
    UnitGeometry unit{};
};

// The items of the port's lists that came from terrain, in list order.
std::vector<TerrainDrawItem*> Items(int list) {
    std::vector<TerrainDrawItem*> items;
    for (TransientListNode* node = GFX_GetPortList(list)->GetHead(); node; node = node->next)
        if (auto* item = dynamic_cast<TerrainDrawItem*>(node->item)) items.insert(items.begin(), item);
    return items;
}

std::vector<uint16_t> IndicesOf(const TerrainDrawItem* item) {
    const uint16_t* data = item->indices->GetData();
    return std::vector<uint16_t>(data, data + item->total);
}

class TerrainDrawTest : public testing::Test {
protected:
    void SetUp() override {
        memcpy(savedLights, g_dynamicLights, sizeof savedLights);
        memset(g_dynamicLights, 0, sizeof savedLights);
        Restart(UsableSettings());
        savedCamera = g_camera;
        // Depth is world y; the side planes are x + y, -x + y, z + y and
        // -z + y: a 90-degree view along y out to 1000.
        g_camera = Camera{};
        g_camera.frustumA = Matrix{{{0, 1, -1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
        g_camera.frustumB = Matrix{{{0, 0, 0, 0}, {1, 1, 0, 0}, {1, -1, 0, 0}, {0, 0, 0, 1}}};
        g_camera.farDistance = 1000.0f;
        g_camera.worldToScreen = Matrix{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
    }
    void TearDown() override {
        m_port.reset();
        g_camera = savedCamera;
        memcpy(g_dynamicLights, savedLights, sizeof savedLights);
    }
    void Restart(const GraphicsSettings& settings) {
        m_port.reset();
        m_port = std::make_unique<RecordedPort>(settings);
        ASSERT_TRUE(m_port->started);
        GFX_SetShaderPath(false);
    }
    std::unique_ptr<RecordedPort> m_port;
    Camera savedCamera;
    DynamicLight savedLights[kDynamicLightCount];
};

// Root straddles the near plane; its children, visited last to first: an
// inside leaf (mesh 0), an outside leaf (mesh 1), a leaf across a side plane
// (mesh 2), a node wholly inside whose child lies outside (mesh 3, taken
// untested), and another inside leaf (mesh 4). Meshes 0, 3 and 4 share
// material 0 and end in one item; mesh 2 has material 1.
TEST_F(TerrainDrawTest, TheWalkKeepsWhatTheFrustumPairSees) {
    TerrainFixture f;
    f.materials = {TerrainMaterial{Word(0, 0, 1), 0, {}, -1, 0.0f, 0}, TerrainMaterial{Word(0, 0, 2), 0, {}, -1, 0.0f, 0}};
    f.meshDescs = {{0, {0, 1, 2}, {}}, {0, {3, 4, 5}, {}}, {1, {6, 7, 8}, {}}, {0, {9, 10, 11}, {}}, {0, {12, 13, 14}, {}}};
    f.nodeDescs = {
        {{0, 500, 0}, 1000, {1, 2, 3, 4, 6}, {}},
        {{0, 100, 0}, 10, {}, {0}},
        {{0, -200, 0}, 10, {}, {1}},
        {{95, 100, 0}, 10, {}, {2}},
        {{0, 300, 0}, 50, {5}, {}},
        {{5000, 300, 0}, 1, {}, {3}},
        {{0, 200, 0}, 10, {}, {4}},
    };
    f.Build();
    GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
    auto* head = reinterpret_cast<TerrainMaterialTable*>(f.table.data());
    ASSERT_EQ(head->Entries()[0].visibleCount, 3);
    EXPECT_EQ(head->Entries()[0].visible.Get()[0].Get(), &f.meshes[4]);
    EXPECT_EQ(head->Entries()[0].visible.Get()[1].Get(), &f.meshes[3]);
    EXPECT_EQ(head->Entries()[0].visible.Get()[2].Get(), &f.meshes[0]);
    ASSERT_EQ(head->Entries()[1].visibleCount, 1);

    const std::vector<TerrainDrawItem*> items = Items(2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->material, &f.materials[0]);
    EXPECT_EQ(IndicesOf(items[0]), (std::vector<uint16_t>{12, 13, 14, 9, 10, 11, 0, 1, 2}));
    EXPECT_EQ(IndicesOf(items[1]), (std::vector<uint16_t>{6, 7, 8}));
    // A second frame starts from empty arrays.
    GFX_EndFrame(0);
    GFX_BeginFrame(0);
    GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
    EXPECT_EQ(head->Entries()[0].visibleCount, 3);
}

// Blended class-0 items are keyed by their mesh's view depth plus its bias;
// reflected groups (with reflections on) push the key back by 2000000; an
// additive class-4 material is drawn unchanged in colour at 1005000.
TEST_F(TerrainDrawTest, BlendedItemsGetTheirKeys) {
    GraphicsSettings settings = UsableSettings();
    settings.enableReflection = 1;
    Restart(settings);
    struct Case {
        const char* what;
        uint32_t word;
        uint32_t groupFlags;
        int list;
        float key;
        uint32_t drawnWord;
    };
    const Case cases[] = {
        {"alpha", Word(0, 2, 5), 0, 13, 240.0f + 7.5f, Word(0, 2, 5)},
        {"reflected", Word(0, 2, 5), kTerrainReflection, 11, 2000247.5f, Word(0, 2, 5)},
        {"class 4 additive", Word(4, 2, 5), 0, 13, 1005000.0f, Word(0, 6, 5) | MW_STENCIL_REPLACE},
        {"fog off", Word(0, 2, 5), kTerrainFogOff, 13, 247.5f, Word(0, 2, 5) | MW_NO_FOG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_EndFrame(0);
        GFX_BeginFrame(0);
        TerrainFixture f;
        f.materials = {TerrainMaterial{c.word, 0, {}, -1, 0.0f, 0}};
        f.meshDescs = {{0, {0, 1, 2}, {0, 240, 0}}};
        f.nodeDescs = {{{0, 240, 0}, 10, {}, {0}}};
        f.Build(c.groupFlags);
        f.meshes[0].depthBias = 7.5f;
        GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
        const std::vector<TerrainDrawItem*> items = Items(c.list);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->sortDepth, c.key);
        EXPECT_EQ(items[0]->modeWord, c.drawnWord);
    }
}

// Every material different: the table fills to its reserve, the rest are
// queued alone; every mesh is still drawn with its own indices.
TEST_F(TerrainDrawTest, AFullMergeTableStillDrawsEveryMesh) {
    TerrainFixture f;
    const int n = int(kTerrainTableSize);
    for (int m = 0; m < n; ++m) {
        f.materials.push_back(TerrainMaterial{Word(0, 0, uint32_t(m % 2000)), 0, {}, -1, float(m), 0});
        f.meshDescs.push_back({m, {uint16_t(m), uint16_t(m + 1), uint16_t(m + 2)}, {}});
    }
    TerrainFixture::Node root{{0, 100, 0}, 10, {}, {}};
    for (int m = 0; m < n; ++m) root.meshes.push_back(m);
    f.nodeDescs = {root};
    f.Build();
    GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
    const std::vector<TerrainDrawItem*> items = Items(2);
    ASSERT_EQ(items.size(), size_t(n));
    std::vector<bool> drawn(static_cast<size_t>(n), false);
    for (const TerrainDrawItem* item : items) {
        ASSERT_EQ(item->total, 3u);
        const uint16_t first = item->indices->GetData()[0];
        EXPECT_EQ(IndicesOf(item), (std::vector<uint16_t>{first, uint16_t(first + 1), uint16_t(first + 2)}));
        drawn[first] = true;
    }
    for (int m = 0; m < n; ++m) EXPECT_TRUE(drawn[size_t(m)]) << m;
}

// Nothing on the shader path, nor for a reflected group without reflections.
TEST_F(TerrainDrawTest, GroupsThatAreNotDrawn) {
    GraphicsSettings settings = UsableSettings();
    settings.enableReflection = 0;
    Restart(settings);
    TerrainFixture f;
    f.materials = {TerrainMaterial{Word(0, 0, 1), 0, {}, -1, 0.0f, 0}};
    f.meshDescs = {{0, {0, 1, 2}, {}}};
    f.nodeDescs = {{{0, 100, 0}, 10, {}, {0}}};
    f.Build(kTerrainReflection);
    GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
    EXPECT_TRUE(Items(8).empty());
    f.group.flags = 0;
    GFX_SetShaderPath(true);
    GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
    GFX_SetShaderPath(false);
    EXPECT_TRUE(Items(2).empty());
    GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
    EXPECT_EQ(Items(2).size(), 1u);
}

// A light 50 above z = 0 looking down (depth 50 - z from near 1 to range
// 64) whose side planes keep x within 20 and y from 80 to 130. Caster space:
// w' = 50 - z, x' = x + w' / 2, y' = y - 100 + w' / 2.
void LightAbove(ShadowProjector* p) {
    static Instance caster;  // instances live below 4 GB
    p->instance = &caster;
    p->intensity = 0.5f;  // grey 32
    p->nearDistance = 1.0f;
    p->range = 64.0f;
    p->textureProjection = Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {-0.5f, -0.5f, 0, -1}, {25, -75, 0, 50}}};
    // Planes 0 to 3 in column form: 50 - z, x + 20, 20 - x, y - 80.
    const float planes[4][4] = {{0, 1, -1, 0}, {0, 0, 0, 1}, {-1, 0, 0, 0}, {50, 20, 20, -80}};
    memcpy(p->planes, planes, sizeof planes);
    const float fourth[4] = {0, -1, 0, 130};  // 130 - y
    memcpy(p->fourthPlane, fourth, sizeof fourth);
}

// A floor quad (z = 0, x and y from -10 to 10, a node of radius 15) under
// the light: placed where the light reaches, its leaf becomes a receiver and
// the frame's shadows draw both of its triangles into the projector's
// receiver list; placed past each bound (all in view), it is no receiver.
TEST_F(TerrainDrawTest, AFloorReceivesTheProjectorsShadow) {
    GraphicsSettings settings = UsableSettings();
    settings.enableShadows = 1;
    Restart(settings);
    static ShadowProjectorList list;
    list = ShadowProjectorList{};
    list.count = 1;
    LightAbove(&list.projectors[0]);
    ShadowProjectorList* saved = g_shadowProjectorList;
    g_shadowProjectorList = &list;

    TerrainFixture f;
    f.materials = {TerrainMaterial{Word(0, 0, 1), 0, {}, -1, 0.0f, 0}};
    // Counter-clockwise seen from above.
    f.meshDescs = {{0, {0, 1, 2, 0, 2, 3}, {}}};
    f.nodeDescs = {{{0, 0, 0}, 15, {}, {0}}};
    f.Build();
    TerrainShortVertex corners[4] = {};
    const int16_t xy[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    for (int i = 0; i < 4; ++i) {
        corners[i].position[0] = xy[i][0];
        corners[i].position[1] = xy[i][1];
    }
    UnitTerrainVertices vertices{};
    vertices.shortCount = 4;
    vertices.shortVertices = corners;
    f.unit.terrainVertices = &vertices;

    const struct {
        const char* what;
        float x, y, z;
    } outside[] = {
        {"left of plane 1", -50, 100, 0}, {"right of plane 2", 50, 100, 0}, {"short of plane 3", 0, 60, 0},
        {"past the fourth plane", 0, 160, 0}, {"before the near distance", 0, 100, 70},
        {"past the range", 0, 100, -40},
    };
    for (const auto& c : outside) {
        SCOPED_TRACE(c.what);
        GFX_EndFrame(0);
        GFX_BeginFrame(0);
        f.group.position[0] = c.x;
        f.group.position[1] = c.y;
        f.group.position[2] = c.z;
        GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
        EXPECT_EQ(Items(2).size(), 1u);  // in view
        EXPECT_EQ(GFX_GetTerrainShadowReceiverCount(), 0u);
    }
    GFX_EndFrame(0);
    GFX_BeginFrame(0);
    f.group.position[0] = f.group.position[2] = 0.0f;
    f.group.position[1] = 100.0f;
    GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
    EXPECT_EQ(GFX_GetTerrainShadowReceiverCount(), 1u);
    EXPECT_EQ(GFX_GetShadowReceiverMask(), 1u);
    GFX_DrawUnitShadows(&list);
    g_shadowProjectorList = saved;

    std::vector<PortShadowBatch*> shadows;
    for (TransientListNode* node = GFX_GetPortList(5)->GetHead(); node; node = node->next)
        if (auto* batch = dynamic_cast<PortShadowBatch*>(node->item)) shadows.push_back(batch);
    ASSERT_EQ(shadows.size(), 1u);
    std::vector<PortVertex2> drawn;
    for (TransientListNode* node = shadows[0]->receivers->GetHead(); node; node = node->next) {
        auto* batch = dynamic_cast<PortBatch*>(node->item);
        ASSERT_NE(batch, nullptr);
        const auto* span = reinterpret_cast<const PortVertex2*>(batch->vertices->GetData());
        const uint16_t* indices = batch->indices->GetData();
        for (uint32_t i = 0; i < batch->count; ++i) drawn.push_back(span[indices[i]]);
    }
    ASSERT_EQ(drawn.size(), 6u);
    // Corner k of the quad in the drawn order 0 1 2 0 2 3: seen by the camera
    // at (x, -z, y) = (x, 0, 100 + y); caster coordinates (x + 25, y + 25,
    // w' 50); alpha 128 - 50.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const float x = xy[order[i]][0], y = xy[order[i]][1];
        EXPECT_FLOAT_EQ(drawn[size_t(i)].x, x);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].y, 0.0f);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].z, 100.0f + y);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].u, x + 25.0f);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].v, y + 25.0f);
        EXPECT_FLOAT_EQ(drawn[size_t(i)].t, 50.0f);
        EXPECT_EQ(drawn[size_t(i)].colour, 78u << 24 | 0x202020u);
    }
}

// The state cache knows vertex buffers by address: a unit's buffer released
// while bound must not stay bound, or a new buffer at its address would be
// taken as bound and never sent (drawing from nothing).
TEST_F(TerrainDrawTest, ReleasedVertexBuffersAreNotLeftBound) {
    TerrainFixture f;
    f.materials = {TerrainMaterial{Word(0, 0, 1), 0, {}, -1, 0.0f, 0}};
    f.meshDescs = {{0, {0, 1, 2}, {}}};
    f.nodeDescs = {{{0, 100, 0}, 10, {}, {0}}};
    f.Build();
    TerrainShortVertex corners[3] = {};
    UnitTerrainVertices vertices{};
    vertices.shortCount = 3;
    vertices.shortVertices = corners;
    f.unit.terrainVertices = &vertices;
    static StreamUnitData data;  // below 4 GB
    data = StreamUnitData{};
    data.geometry = &f.unit;
    GFX_CreateUnitVertexBuffers(&data);
    ASSERT_TRUE(GFX_HasUnitVertexBuffers(&f.unit));
    GFX_DrawUnitGroup(&f.unit, &f.geometryGroup);
    const std::vector<TerrainDrawItem*> items = Items(2);
    ASSERT_EQ(items.size(), 1u);
    items[0]->Draw(0, nullptr);
    HostGfxDevice* device = RENDER_GetStateCache()->GetDevice();
    HostGfxBuffer* bound = nullptr;
    uint32_t offset = 0, stride = 0;
    device->GetStreamSource(0, &bound, &offset, &stride);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(stride, sizeof(TerrainShortVertex));
    GFX_ReleaseUnitVertexBuffers(&data);
    device->GetStreamSource(0, &bound, &offset, &stride);
    EXPECT_EQ(bound, nullptr);
}

}  // namespace
