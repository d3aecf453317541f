// Unit instance records on the fixed path: detail levels, waves, light
// selection and vertex lighting, and what a record leaves in the port's
// lists (hidden records, culling, receivers, batches and their keys).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "anim/shadow_projector.h"
#include "camera/camera.h"
#include "render/port/port_lists.h"
#include "render/port/projected_shadows.h"
#include "render/port/terrain_draw.h"
#include "render/port/unit_instances.h"
#include "tests/render/port/port_test_kit.h"
#include "world/instance/instance.h"
#include "world/instance/lights.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_animation.h"
#include "world/units/unit_format.h"

namespace {

TEST(UnitInstanceDetail, LevelsByTheSphereNearSide) {
    UnitInstanceMesh meshes[3] = {};
    struct Case {
        float nearDepth;
        float thresholds[2];
        bool level1, level2;
        int32_t level;
    };
    const Case cases[] = {
        {-5.0f, {0.5f, 0.1f}, true, true, 0},    // reaching the eye: m = 1
        {0.0f, {2.0f, 0.1f}, true, true, 1},     // m = 1 below a threshold above 1
        {4.0f, {0.5f, 0.1f}, true, true, 1},     // m = 0.25
        {20.0f, {0.5f, 0.1f}, true, true, 2},    // m = 0.05
        {20.0f, {0.5f, 0.1f}, true, false, 1},   // no level-2 mesh
        {20.0f, {0.5f, 0.1f}, false, false, 0},  // neither
        {1.0f, {0.5f, 0.1f}, true, true, 0},     // m = 1
    };
    for (const Case& c : cases) {
        UnitInstanceModel model{};
        model.meshes[0] = &meshes[0];
        if (c.level1) model.meshes[1] = &meshes[1];
        if (c.level2) model.meshes[2] = &meshes[2];
        model.thresholds[0] = c.thresholds[0];
        model.thresholds[1] = c.thresholds[1];
        model.scale = 1.0f;
        EXPECT_EQ(GFX_InstanceDetailLevel(&model, c.nearDepth), c.level) << c.nearDepth;
    }
}

TEST(UnitInstanceWaves, TheWaveWordMovesAVertexAlongItsWave) {
    const WaveTable saved = g_waveTable;
    g_waveTable.entries[3] = Vector(1024.0f, -2048.0f, 0.0f);
    g_waveTable.entries[0] = Vector(99.0f, 99.0f, 99.0f);
    // Amplitude 8 (word 8 << 3 | 3): 8 × 0.000976801 of the wave.
    const Vector moved = GFX_WaveVertex(10, 20, 30, uint16_t(8 << 3 | 3));
    EXPECT_NEAR(moved.x, 10.0f + 1024.0f * 8 * 0.000976801f, 1e-4);
    EXPECT_NEAR(moved.y, 20.0f - 2048.0f * 8 * 0.000976801f, 1e-4);
    EXPECT_EQ(moved.z, 30.0f);
    // Negative amplitudes (the upper 13 bits are signed).
    const Vector back = GFX_WaveVertex(0, 0, 0, uint16_t(0xFFF8 | 3));
    EXPECT_NEAR(back.x, -1024.0f * 0.000976801f, 1e-5);
    // Word 0: wave 0 with amplitude 0 leaves the vertex alone.
    const Vector still = GFX_WaveVertex(10, 20, 30, 0);
    EXPECT_EQ(still.x, 10.0f);
    EXPECT_EQ(still.y, 20.0f);
    EXPECT_EQ(still.z, 30.0f);
    g_waveTable = saved;
}

TEST(UnitInstanceLighting, LightsAddAndNeverLowerTheBakedColour) {
    // A light of radius 10 at the origin with channel colours 20, 10, 0 a
    // unit of reach.
    const InstanceLight light{{0, 0, 0}, 10.0f, {20.0f, 10.0f, 0.0f}, 0};
    struct Case {
        uint32_t baked;
        Vector at;
        uint32_t lit;
    };
    const Case cases[] = {
        {0x40102030, Vector(6, 0, 0), 0x40604830},   // reach 4: +80, +40, +0
        {0x40102030, Vector(30, 0, 0), 0x40102030},  // out of reach: unchanged
        {0x80F0F0F0, Vector(0, 0, 0), 0x80FFFFF0},   // limited to 255
    };
    for (const Case& c : cases) EXPECT_EQ(GFX_LightInstanceVertex(c.baked, c.at, &light, 1), c.lit) << std::hex << c.baked;
    EXPECT_EQ(GFX_LightInstanceVertex(0x12345678, Vector(0, 0, 0), &light, 0), 0x12345678u);
}

class UnitInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        memcpy(savedLights, g_dynamicLights, sizeof savedLights);
        memset(g_dynamicLights, 0, sizeof savedLights);
        savedCamera = g_camera;
        savedList = g_shadowProjectorList;
        savedWaves = g_waveTable;
        memset(&g_waveTable, 0, sizeof g_waveTable);
        m_port = std::make_unique<RecordedPort>(UsableSettings());
        ASSERT_TRUE(m_port->started);
        GFX_SetShaderPath(false);
        // Depth is world y, as in the terrain tests; the view turns y into z.
        g_camera = Camera{};
        g_camera.frustumA = Matrix{{{0, 1, -1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
        g_camera.frustumB = Matrix{{{0, 0, 0, 0}, {1, 1, 0, 0}, {1, -1, 0, 0}, {0, 0, 0, 1}}};
        g_camera.farDistance = 1000.0f;
        g_camera.worldToScreen = Matrix{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
        // One mesh: a triangle, its part decal-blended.
        vertices = {{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 4096, 0}, {0, 0, 10, 0, 0, 4096}};
        colours = {0x80808080, 0x80808080, 0x80808080};
        indices = {0, 1, 2};
        part.indexCount = 3;
        part.centre[1] = 5;
        part.modeWord = (2u << MW_BLEND_SHIFT) | MW_CULL | 7;
        part.depthOffset = 0.5f;
        part.indices = indices.data();
        mesh.vertexCount = 3;
        mesh.vertices = vertices.data();
        mesh.colours = colours.data();
        mesh.parts = &part;
        model.meshes[0] = &mesh;
        model.scale = 2.0f;
        objects.assign(1, TerrainObject{});
        objects[0].world = MATH_IdentityMatrix;
        objects[0].world.m[3][1] = 100.0f;  // at depth 100
        objects[0].model = &model;
        objects[0].sphere[3] = 20.0f;
        unit.objectCount = 1;
        unit.objects = objects.data();
    }
    void TearDown() override {
        m_port.reset();
        g_camera = savedCamera;
        g_shadowProjectorList = savedList;
        g_waveTable = savedWaves;
        memcpy(g_dynamicLights, savedLights, sizeof savedLights);
    }
    void Light(int i, float x, float y, float z, float radius) {
        DynamicLight& l = g_dynamicLights[i];
        l.owner = reinterpret_cast<Instance*>(&owner);
        l.position[0] = x, l.position[1] = y, l.position[2] = z;
        l.radius = radius;
        l.colour[0] = 255.0f;
    }
    // The port's batches of the frame, in creation order.
    static std::vector<PortBatch*> Batches() {
        std::vector<PortBatch*> out;
        for (int list = 0; list < kPortListCount; ++list)
            for (TransientListNode* node = GFX_GetPortList(list)->GetHead(); node; node = node->next)
                if (auto* b = dynamic_cast<PortBatch*>(node->item)) out.insert(out.begin(), b);
        return out;
    }

    std::unique_ptr<RecordedPort> m_port;
    std::vector<UnitInstanceVertex> vertices;
    std::vector<uint32_t> colours;
    std::vector<uint16_t> indices;
    UnitIndexPart part{};
    UnitInstanceMesh mesh{};
    UnitInstanceModel model{};
    std::vector<TerrainObject> objects;
    UnitGeometry unit{};
    DynamicLight savedLights[kDynamicLightCount];
    Camera savedCamera;
    ShadowProjectorList* savedList = nullptr;
    WaveTable savedWaves;
    uint64_t owner = 0;
};

TEST_F(UnitInstanceTest, ARecordBecomesABatchOfItsPart) {
    GFX_DrawUnitInstances(&unit, &g_camera);
    const std::vector<PortBatch*> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    const PortBatch& b = *batches[0];
    EXPECT_EQ(b.modeWord, part.modeWord);
    // Scaled by 2 and placed at y = 100: the part's centre (0, 5, 0) is at
    // view depth 110, plus its offset.
    EXPECT_FLOAT_EQ(b.sortDepth, 110.5f);
    ASSERT_EQ(b.count, 3u);
    const PortVertex1* v = reinterpret_cast<const PortVertex1*>(b.vertices->GetData());
    const PortVertex1& second = v[b.indices->GetData()[1]];
    EXPECT_FLOAT_EQ(second.x, 20.0f);
    EXPECT_FLOAT_EQ(second.z, 100.0f);
    EXPECT_FLOAT_EQ(second.u, 1.0f);
    const PortVertex1& third = v[b.indices->GetData()[2]];
    EXPECT_FLOAT_EQ(third.y, -20.0f);
    EXPECT_FLOAT_EQ(third.v, 1.0f);
    EXPECT_EQ(third.colour, 0x80808080u);
}

TEST_F(UnitInstanceTest, HiddenCulledAndTwoSidedRecords) {
    ShadowProjectorList list{};
    list.count = 1;
    g_shadowProjectorList = &list;
    struct Case {
        const char* what;
        uint8_t flags;
        float depth;
        size_t batches;
        uint32_t receivers;
        uint32_t cull;
    };
    const Case cases[] = {
        {"drawn", 0, 100.0f, 1, 1, MW_CULL},
        {"hidden", kUnitInstanceHidden, 100.0f, 0, 0, 0},
        {"behind", 0, -30.0f, 0, 0, 0},
        {"past the far distance", 0, 1030.0f, 0, 0, 0},
        {"touching the near plane", 0, -15.0f, 1, 1, MW_CULL},
        {"two-sided", kUnitInstanceNoCull, 100.0f, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_EndFrame(0);
        GFX_BeginFrame(0);
        objects[0].drawFlags = c.flags;
        objects[0].world.m[3][1] = c.depth;
        GFX_DrawUnitInstances(&unit, &g_camera);
        const std::vector<PortBatch*> batches = Batches();
        ASSERT_EQ(batches.size(), c.batches);
        EXPECT_EQ(GFX_GetObjectShadowReceiverCount(), c.receivers);
        if (!batches.empty()) {
            EXPECT_EQ(batches[0]->modeWord & MW_CULL, c.cull);
        }
    }
}

// Key tracks and attachments move a record's matrix every frame. One that
// holds no number or an infinity is not drawn (nor made a receiver); one
// whose rows overflow in the view still is, and its reflection-mapped
// coordinates, whose view-space position then holds no number, are written
// without a conversion the sanitizer reports.
TEST_F(UnitInstanceTest, RecordsWhoseMatricesAreNotNumbersAreSkipped) {
    ShadowProjectorList list{};
    list.count = 1;
    g_shadowProjectorList = &list;
    UnitReflectionRef reflected{};
    reflected.coordinates = &vertices[1].u;
    reflected.position[0] = reflected.position[1] = 1;
    reflected.normal[2] = 4096;
    mesh.reflection = &reflected;
    mesh.reflectionCount = 1;
    constexpr float kHuge = 3.0e38f;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Matrix world;
        size_t batches;
    };
    const Case cases[] = {
        {"no number in its rotation", Matrix{{{1, 0, 0, 0}, {0, nan, 0, 0}, {0, 0, 1, 0}, {0, 100, 0, 1}}}, 0},
        {"an infinite translation", Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {inf, 100, 0, 1}}}, 0},
        {"rows that overflow once scaled",
         Matrix{{{kHuge, kHuge, kHuge, 0}, {-kHuge, -kHuge, -kHuge, 0}, {0, 0, 1, 0}, {0, 100, 0, 1}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_EndFrame(0);
        GFX_BeginFrame(0);
        objects[0].world = c.world;
        GFX_DrawUnitInstances(&unit, &g_camera);
        EXPECT_EQ(Batches().size(), c.batches);
        EXPECT_EQ(GFX_GetObjectShadowReceiverCount(), uint32_t(c.batches));
    }
}

TEST_F(UnitInstanceTest, SevenLightsInRangeGiveTheFirstSix) {
    // Lights in slots 1 to 8 within reach, slot 4 without colour; slot 9 out
    // of reach (radius 5 + sphere 20 < 40).
    for (int i = 1; i <= 8; ++i) Light(i, 0.0f, 100.0f + float(i), 0.0f, 10.0f);
    g_dynamicLights[4].colour[0] = 0.0f;
    Light(9, 40.0f, 100.0f, 0.0f, 5.0f);
    const uint32_t mask = GFX_SelectPointLights(&objects[0]);
    EXPECT_EQ(mask, 0b1110'1110u);  // 1, 2, 3, 5, 6, 7
    InstanceLight records[6];
    ASSERT_EQ(GFX_PrepareInstanceLights(&objects[0], mask, records), 6);
    // Light 1 at (0, 1, 0) from the record, in model units of scale 2; its
    // radius in them; colour 255 at the light: 255 × scale / radius a unit.
    EXPECT_FLOAT_EQ(records[0].position[1], 0.5f);
    EXPECT_FLOAT_EQ(records[0].radius, 5.0f);
    EXPECT_FLOAT_EQ(records[0].colour[0] * records[0].radius, 255.0f);
    EXPECT_FLOAT_EQ(records[3].position[1], 2.5f);  // light 5
}

// The record's triangle (scaled by 2, at y = 100: corners (0, 100, 0),
// (20, 100, 0), (0, 100, 20), facing -y) under a light 50 below looking up
// (+y), range 64: an opaque part is drawn into the projector's receiver
// list, a blended one is not. Caster space: w' = y - 50, x' = x + w' / 2,
// y' = z + w' / 2.
TEST_F(UnitInstanceTest, AnOpaqueRecordReceivesTheShadowOfAProjectorAroundIt) {
    GraphicsSettings settings = UsableSettings();
    settings.enableShadows = 1;
    m_port.reset();
    m_port = std::make_unique<RecordedPort>(settings);
    ASSERT_TRUE(m_port->started);
    GFX_SetShaderPath(false);
    static Instance caster;  // instances live below 4 GB
    static ShadowProjectorList list;
    list = ShadowProjectorList{};
    list.count = 1;
    ShadowProjector& p = list.projectors[0];
    p.instance = &caster;
    p.intensity = 0.5f;  // grey 32
    p.nearDistance = 1.0f;
    p.range = 64.0f;
    p.textureProjection = Matrix{{{1, 0, 0, 0}, {0.5f, 0.5f, 0, 1}, {0, 1, 0, 0}, {-25, -25, 0, -50}}};
    // Planes 0 to 3 in column form: y - 50, x + 100, 100 - x, z + 100; the
    // fourth 100 - z.
    const float planes[4][4] = {{0, 1, -1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {-50, 100, 100, 100}};
    memcpy(p.planes, planes, sizeof planes);
    const float fourth[4] = {0, 0, -1, 100};
    memcpy(p.fourthPlane, fourth, sizeof fourth);
    g_shadowProjectorList = &list;

    const struct {
        const char* what;
        uint32_t modeWord;
        size_t drawn;
    } cases[] = {{"opaque", MW_CULL | 7, 3}, {"blended", (2u << MW_BLEND_SHIFT) | MW_CULL | 7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_EndFrame(0);
        GFX_BeginFrame(0);
        part.modeWord = c.modeWord;
        GFX_DrawUnitInstances(&unit, &g_camera);
        ASSERT_EQ(GFX_GetObjectShadowReceiverCount(), 1u);
        GFX_DrawUnitShadows(&list);
        std::vector<PortVertex2> drawn;
        for (TransientListNode* node = GFX_GetPortList(5)->GetHead(); node; node = node->next) {
            auto* shadow = dynamic_cast<PortShadowBatch*>(node->item);
            for (TransientListNode* r = shadow ? shadow->receivers->GetHead() : nullptr; r; r = r->next) {
                auto* batch = static_cast<PortBatch*>(r->item);
                const auto* span = reinterpret_cast<const PortVertex2*>(batch->vertices->GetData());
                for (uint32_t i = 0; i < batch->count; ++i) drawn.push_back(span[batch->indices->GetData()[i]]);
            }
        }
        ASSERT_EQ(drawn.size(), c.drawn);
        const float corners[3][3] = {{0, 100, 0}, {20, 100, 0}, {0, 100, 20}};
        for (size_t i = 0; i < drawn.size(); ++i) {
            const float* w = corners[i];
            // Seen by the camera at (x, -z, y).
            EXPECT_FLOAT_EQ(drawn[i].x, w[0]);
            EXPECT_FLOAT_EQ(drawn[i].y, -w[2]);
            EXPECT_FLOAT_EQ(drawn[i].z, w[1]);
            EXPECT_FLOAT_EQ(drawn[i].u, w[0] + 25.0f);
            EXPECT_FLOAT_EQ(drawn[i].v, w[2] + 25.0f);
            EXPECT_FLOAT_EQ(drawn[i].t, 50.0f);
            EXPECT_EQ(drawn[i].colour, 78u << 24 | 0x202020u);
        }
    }
}

}  // namespace
