// The port drawn by OpenGL on Mesa's llvmpipe, headless, at two window sizes:
// what the frame shows, read back and compared with values worked out on
// the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "render/pc/device_manager.h"
#include "camera/camera.h"
#include "core/math/projection.h"
#include "render/port/model_draw.h"
#include "render/port/terrain_draw.h"
#include "world/instance/lights.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_animation.h"
#include "world/units/unit_format.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/texture_slots.h"
#include "tests/render/port/gl_kit.h"
#include "tools/render/picture_writer.h"
#include "world/units/object_format.h"

namespace {

struct Size {
    uint32_t width, height;
};

class GlPortTest : public testing::TestWithParam<Size> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(GLKIT_StartPort(GLKIT_PortSettings(W(), H()))); }
    void TearDown() override { GLKIT_StopPort(); }
    uint32_t W() const { return GetParam().width; }
    uint32_t H() const { return GetParam().height; }
    std::vector<uint32_t> Shown() { return GLKIT_Shown(W(), H()); }
    uint32_t At(const std::vector<uint32_t>& texels, uint32_t x, uint32_t y) { return texels[size_t(y) * W() + x]; }
    static int Channel(uint32_t c, int shift) { return int(c >> shift & 0xFF); }
};

QuadVertex Corner(float x, float y, float depth, uint32_t colour, float u, float v) {
    return QuadVertex{x, y, depth, colour, u, v, {}};
}

// A quad from virtual (0, 0) to (256, 224) covers exactly the top-left
// quarter; vertex colour 0x80 on slot 0's white is full white.
TEST_P(GlPortTest, AQuarterOfTheVirtualScreenIsAQuarterOfTheWindow) {
    GFX_SetClearColor(0, 0, 0);
    GFX_BeginFrame(0);
    const QuadVertex quad[4] = {Corner(-1, -1, 17, 0x80808080u, 0, 0), Corner(0, -1, 17, 0x80808080u, 1, 0),
                                Corner(-1, 0, 17, 0x80808080u, 0, 1), Corner(0, 0, 17, 0x80808080u, 1, 1)};
    GFX_DrawQuadList(0, 0, quad, 1);
    GFX_EndFrame(0);
    const std::vector<uint32_t> shown = Shown();
    const uint32_t hx = W() / 2, hy = H() / 2;
    const struct {
        uint32_t x, y;
        bool white;
    } probes[] = {{0, 0, true},    {hx - 1, hy - 1, true}, {hx, hy - 1, false}, {hx - 1, hy, false},
                  {hx, hy, false}, {W() - 1, 0, false},    {0, H() - 1, false}, {hx / 2, hy / 2, true}};
    for (const auto& p : probes)
        EXPECT_EQ(At(shown, p.x, p.y) & 0xFFFFFF, p.white ? 0xFFFFFFu : 0u) << p.x << ", " << p.y;
}

// Alpha 0x40 doubled by the stage is about one half: black over white
// leaves 255 (1 - 128 / 255).
TEST_P(GlPortTest, HalfTransparentFillOverWhite) {
    GFX_SetClearColor(255, 255, 255);
    GFX_BeginFrame(0);
    GFX_FillScreen(16.5f, 0x40000000u);
    GFX_EndFrame(0);
    const std::vector<uint32_t> shown = Shown();
    const int expected = int(std::lround(255.0 * (1.0 - 128.0 / 255.0)));
    for (uint32_t y : {0u, H() / 2, H() - 1})
        for (int shift : {0, 8, 16}) EXPECT_NEAR(Channel(At(shown, W() / 2, y), shift), expected, 1) << y;
}

// Each blend a draw flag chooses, over a known destination, against the
// blend worked out on the CPU: the stage doubles texture (white) times the
// vertex colour, so a channel c of the vertex is 2c / 255 of the source.
TEST_P(GlPortTest, BlendModesOverAKnownDestination) {
    const double dest[3] = {200, 100, 40};
    const uint32_t r = 0x60, g = 0x30, b = 0x50, a = 0x60;
    const double source[3] = {2.0 * r, 2.0 * g, 2.0 * b};  // 0 to 255
    const double alpha = 2.0 * a / 255.0;
    // Mode 4 takes the alpha of texture and vertex, doubled, as its colour.
    const double alphaGrey = 2.0 * a;
    struct Case {
        uint32_t flags;
        const char* name;
        double (*blend)(double s, double d, double alpha, double grey);
    };
    const Case cases[] = {
        {0, "opaque", [](double s, double, double, double) { return s; }},
        {1, "additive", [](double s, double d, double al, double) { return s * al + d; }},
        {2, "alpha", [](double s, double d, double al, double) { return s * al + d * (1 - al); }},
        {3, "subtractive", [](double s, double d, double al, double) { return d - s * al; }},
        {4, "doubled product", [](double, double d, double, double grey) { return 2 * grey * d / 255; }},
        {5, "product", [](double s, double d, double, double) { return s * d / 255; }},
    };
    GFX_SetClearColor(float(dest[0]), float(dest[1]), float(dest[2]));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GFX_BeginFrame(0);
        const uint32_t colour = a << 24 | b << 16 | g << 8 | r;
        const QuadVertex quad[4] = {Corner(-1, -1, 17, colour, 0, 0), Corner(1, -1, 17, colour, 1, 0),
                                    Corner(-1, 1, 17, colour, 0, 1), Corner(1, 1, 17, colour, 1, 1)};
        GFX_DrawQuadList(c.flags, 0, quad, 1);
        GFX_EndFrame(0);
        const uint32_t shown = At(Shown(), W() / 3, H() / 2);
        for (int k = 0; k < 3; ++k) {
            const double expected = std::clamp(c.blend(source[k], dest[k], alpha, alphaGrey), 0.0, 255.0);
            EXPECT_NEAR(Channel(shown, 16 - 8 * k), expected, 2.0) << "channel " << k;
        }
    }
}

// Fog is 0 before the near distance and full at the far one, linear between.
TEST_P(GlPortTest, FogByViewDepth) {
    GFX_SetClearColor(0, 0, 0);
    GFX_SetFog(255, 0, 0, 1000, 3000);
    GFX_BeginFrame(0);
    const float depths[3] = {1000, 2000, 3000};
    for (int i = 0; i < 3; ++i) {
        const float x0 = -1 + i * (2.0f / 3), x1 = x0 + 2.0f / 3;
        const QuadVertex quad[4] = {
            Corner(x0, -1, depths[i], 0x80808080u, 0, 0), Corner(x1, -1, depths[i], 0x80808080u, 1, 0),
            Corner(x0, 1, depths[i], 0x80808080u, 0, 1), Corner(x1, 1, depths[i], 0x80808080u, 1, 1)};
        GFX_DrawQuadList(0, 0, quad, 1);
    }
    GFX_EndFrame(0);
    const std::vector<uint32_t> shown = Shown();
    const int greenBlue[3] = {255, 128, 0};  // white toward red
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = At(shown, uint32_t((i * 2 + 1) * W() / 6), H() / 2);
        EXPECT_NEAR(Channel(c, 16), 255, 1) << i;
        EXPECT_NEAR(Channel(c, 8), greenBlue[i], 2) << i;
        EXPECT_NEAR(Channel(c, 0), greenBlue[i], 2) << i;
    }
}

// A picture the window's size drawn at (0, 0, 1, 1) shows its texels.
TEST_P(GlPortTest, APictureOverTheScreenReproducesItsTexels) {
    std::vector<uint8_t> texels(size_t(W()) * H() * 4);
    // Ramps across in red and down in green, a checker of 8-texel squares
    // in blue: the picture's place, size and orientation to a texel (the
    // samples may fall a fraction of a texel off the centres).
    for (size_t i = 0; i < texels.size(); i += 4) {
        const uint32_t x = uint32_t(i / 4 % W()), y = uint32_t(i / 4 / W());
        texels[i] = ((x / 8 + y / 8) & 1) ? 200 : 40;
        texels[i + 1] = uint8_t(y * 255 / (H() - 1));
        texels[i + 2] = uint8_t(x * 255 / (W() - 1));
        texels[i + 3] = 0xFF;
    }
    const std::vector<uint8_t> file = PICTURE_Write(W(), H(), 3, texels);
    Picture* picture = SKUTEX_LoadFromMemory(file.data(), uint32_t(file.size()));
    ASSERT_TRUE(picture);
    GFX_BeginFrame(0);
    SKUTEX_DrawTextureSimple(picture, 0, 0, 1, 1, 17, 1, 1, 1);
    GFX_EndFrame(0);
    const std::vector<uint32_t> shown = Shown();
    int worst = 0;
    // Inside the checker's squares, away from their edges.
    for (uint32_t y = 3; y < H(); y += 8)
        for (uint32_t x = 4; x < W(); x += 8) {
            const uint32_t c = At(shown, x, y);
            const uint8_t* t = &texels[(size_t(y) * W() + x) * 4];
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(Channel(c, 8 * k) - int(t[k]));
                worst = std::max(worst, d);
            }
        }
    EXPECT_LE(worst, 2);
    SKUTEX_FreeTexture(picture);
}

// A lit model: a square over the whole view at depth 100, vertex colour 0x40
// on slot 0's white, lit by the form M[2][2] of its normal. The stage
// doubles the colour: L = 1 shows about 128, L = 2 full white.
TEST_P(GlPortTest, ALitModelShowsItsColourTimesTheForm) {
    ASSERT_FALSE(GFX_IsShaderPath());
    std::vector<ModelVertex> vertices;
    for (int k = 0; k < 4; ++k)
        vertices.push_back(ModelVertex{int16_t(k & 1 ? 3000 : -3000), int16_t(k & 2 ? 3000 : -3000), 100, 0, 0, 127,
                                       0, 0, 0, 0});
    std::vector<uint32_t> colours(4, 0x80404040u);
    struct {
        ModelMaterialGroup head;
        uint16_t indices[6];
        ModelMaterialGroup end;
    } groups{};
    groups.head.indexCount = 6;
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    for (int k = 0; k < 6; ++k) groups.indices[k] = indices[k];
    groups.head.next = &groups.end;
    ModelSegment segment{};
    segment.firstVertex = 0;
    segment.lastVertex = 3;
    ObjectModel model{};
    model.segmentCount = 1;
    model.segments = &segment;
    model.vertexCount = 4;
    model.vertices = vertices.data();
    model.vertexColours = colours.data();
    model.groups = &groups.head;
    const Matrix segments[1] = {MATH_IdentityMatrix};
    struct Case {
        float m22;
        int low, high;  // the red channel shown
    };
    const Case cases[] = {{1.0f, 120, 136}, {2.0f, 250, 255}};
    for (const Case& c : cases) {
        ModelLighting lighting{};
        for (int ch = 0; ch < 3; ++ch) lighting.form[2][2][ch] = c.m22;
        lighting.alphaScale = 1.0f;
        GFX_SetClearColor(0, 0, 0);
        GFX_BeginFrame(0);
        ModelDrawArgs args;
        args.model = &model;
        args.lighting = &lighting;
        args.segments = segments;
        GFX_DrawModel(args);
        GFX_EndFrame(0);
        const uint32_t centre = At(Shown(), W() / 2, H() / 2);
        EXPECT_GE(Channel(centre, 16), c.low) << c.m22;
        EXPECT_LE(Channel(centre, 16), c.high) << c.m22;
        EXPECT_EQ(Channel(centre, 16), Channel(centre, 0));  // grey
    }
}

// A terrain quad over the whole view at depth 100 (the view is the group's
// space), drawn with one material of the flags, against the same choice
// worked out on the CPU at the centre pixel (the quad's corners all alike).
struct TerrainQuad {
    // Corner k lies at x = ±halfX (+ when bit 0 of k is set), y = ±halfY
    // (bit 1), at depth z.
    TerrainQuad(uint8_t flags, uint32_t colour, int16_t halfX = 3000, int16_t halfY = 3000, int16_t z = 100) {
        for (int k = 0; k < 4; ++k) {
            TerrainLongVertex& v = vertices[k];
            v.first.position[0] = int16_t(k & 1 ? halfX : -halfX);
            v.first.position[1] = int16_t(k & 2 ? halfY : -halfY);
            v.first.position[2] = z;
            v.first.colour = colour;
            v.colour2 = colour;
            shorts[k] = v.first;
        }
        material = TerrainMaterial{0, flags, {}, (flags & kTerrainMatRamp) ? 0 : -1, 0.0f, 0};
        table.count = 1;
        table.entry.material = &material;
        table.entry.visibleRoom = 1;
        table.entry.visible = visible;
        mesh.first = 1;
        mesh.indexCount = 6;
        mesh.indices = indices;
        node.radius = 5000.0f;
        node.centre[2] = float(z);
        node.leaves = &mesh;
        group.root = &node;
        group.materials = reinterpret_cast<TerrainMaterialTable*>(&table);
        group.drawOrder = &order;
        geometryGroup.terrain = &group;
        terrainVertices.shortCount = 4;
        terrainVertices.shortVertices = shorts;
        terrainVertices.longCount = 4;
        terrainVertices.longVertices = vertices;
        terrainVertices.rampCount = 1;
        terrainVertices.ramps = &ramp;
        geometry.terrainVertices = &terrainVertices;
        unit.geometry = &geometry;
    }
    // The short vertices again from the long ones' first halves, after a
    // test has changed those.
    void CopyShorts() {
        for (int k = 0; k < 4; ++k) shorts[k] = vertices[k].first;
    }
    void Draw() {
        GFX_CreateUnitVertexBuffers(&unit);
        GFX_DrawUnitGroup(&geometry, &geometryGroup);
    }
    ~TerrainQuad() { GFX_ReleaseUnitVertexBuffers(&unit); }

    TerrainLongVertex vertices[4] = {};
    TerrainShortVertex shorts[4] = {};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    TerrainMaterial material{};
    struct {
        int32_t count;
        TerrainMaterialEntry entry;
    } table{};
    Ptr32<TerrainLeafMesh> visible[1];
    int16_t order = 0;
    TerrainLeafMesh mesh{};
    TerrainNode node{};
    TerrainGroup group{};
    GeometryGroup geometryGroup{};
    TerrainColourRamp ramp{};
    UnitTerrainVertices terrainVertices{};
    UnitGeometry geometry{};
    StreamUnitData unit{};
};

class GlTerrainTest : public GlPortTest {
protected:
    void SetUp() override {
        GlPortTest::SetUp();
        saved = g_camera;
        memcpy(savedLights, g_dynamicLights, sizeof savedLights);
        memset(g_dynamicLights, 0, sizeof savedLights);
        savedWaves = g_waveTable;
        g_camera = Camera{};
        g_camera.worldToScreen = MATH_IdentityMatrix;
        g_camera.frustumA.m[2][0] = 1.0f;  // depth: z; the sides always inside
        g_camera.frustumA.m[3][1] = g_camera.frustumA.m[3][2] = 1.0e6f;
        g_camera.frustumB.m[3][0] = g_camera.frustumB.m[3][1] = 1.0e6f;
        g_camera.farDistance = 1.0e6f;
        GFX_SetClearColor(0, 0, 0);
    }
    void TearDown() override {
        g_camera = saved;
        memcpy(g_dynamicLights, savedLights, sizeof savedLights);
        g_waveTable = savedWaves;
        GlPortTest::TearDown();
    }
    uint32_t Centre(TerrainQuad& quad) {
        GFX_BeginFrame(0);
        quad.Draw();
        GFX_EndFrame(0);
        EXPECT_GT(GFX_GetTerrainDrawStats().draws, 0u);
        return At(Shown(), W() / 2, H() / 2);
    }
    Camera saved;
    DynamicLight savedLights[kDynamicLightCount];
    WaveTable savedWaves;
    uint64_t owner = 0;
};

// The stage doubles texture (white) times colour: a channel c / 255 shows as
// 2c, limited to 255.
int Shows(double c) {
    return int(std::lround(std::clamp(2.0 * c * 255.0, 0.0, 255.0)));
}

TEST_P(GlTerrainTest, EachFeatureOnAQuadMatchesTheCpu) {
    ASSERT_TRUE(GFX_HasTerrainShaders());
    const double base = 0x40 / 255.0;
    {
        SCOPED_TRACE("vertex colour");
        TerrainQuad quad(0, 0x80404040u);
        EXPECT_NEAR(Channel(Centre(quad), 16), Shows(base), 2);
    }
    {
        SCOPED_TRACE("colour ramp at the vertex alpha");
        TerrainQuad quad(kTerrainMatRamp, 0x50404040u);  // alpha 0x50: 2.5 eighths
        const float values[8] = {1.0f, 1.0f, 1.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        memcpy(quad.ramp.values, values, sizeof values);
        const double a = 0x50 / 255.0 * 8.0;
        const int k = int(a);
        const double scale = values[k] + (values[k + 1] - values[k]) * (a - k);
        EXPECT_NEAR(Channel(Centre(quad), 16), Shows(base * scale), 2);
    }
    {
        SCOPED_TRACE("a point light");
        // On the quad's axis, 100 in front of it: every corner at the same
        // distance.
        DynamicLight& l = g_dynamicLights[3];
        l.owner = reinterpret_cast<Instance*>(&owner);
        l.position[2] = 0.0f;
        l.radius = 8000.0f;
        l.colour[0] = 20.0f;
        TerrainQuad quad(0, 0x80404040u);
        const double d = std::sqrt(2.0 * 3000.0 * 3000.0 + 100.0 * 100.0);
        const double added = (8000.0 - d) * (20.0 * 1024.0 / 255.0) / (8000.0 * 256.0);
        const uint32_t shown = Centre(quad);
        EXPECT_NEAR(Channel(shown, 16), Shows(base + added), 2);
        EXPECT_NEAR(Channel(shown, 8), Shows(base), 2);
        l = DynamicLight{};
    }
    {
        SCOPED_TRACE("long vertices moved by the wave");
        // f = 255 × mix(wave 2, wave 3, 128 / 256) / 255 = 1.5 in x: the
        // second position (2007, 0, 0) moves its left edge past the centre.
        for (Vector& e : g_waveTable.entries) e = Vector(0, 0, 0);
        g_waveTable.entries[2] = Vector(1.0f, 0, 0);
        g_waveTable.entries[3] = Vector(2.0f, 0, 0);
        TerrainQuad quad(kTerrainMatWavePosition, 0x80404040u);
        for (TerrainLongVertex& v : quad.vertices) {
            v.first.position[3] = int16_t(2 | 128 << 8);
            v.position2[0] = 2007;
        }
        // The frame's wave constants are the table / 255.
        EXPECT_EQ(Channel(Centre(quad), 16), 0);
        const uint32_t right = At(Shown(), W() - 2, H() / 2);
        EXPECT_NEAR(Channel(right, 16), Shows(base), 2);
    }
    {
        SCOPED_TRACE("long vertices blended toward their second colour");
        // f = mix(0.25, 0.75, 1/2) = 0.5 of the way from red 0x40 to 0x60.
        for (Vector& e : g_waveTable.entries) e = Vector(0, 0, 0);
        g_waveTable.entries[2] = Vector(0.25f, 0, 0);
        g_waveTable.entries[3] = Vector(0.75f, 0, 0);
        TerrainQuad quad(kTerrainMatWaveColour, 0x80404040u);
        for (TerrainLongVertex& v : quad.vertices) {
            v.first.position[3] = int16_t(2 | 128 << 8);
            v.colour2 = 0x80604040u;
        }
        const uint32_t shown = Centre(quad);
        EXPECT_NEAR(Channel(shown, 16), Shows((0x40 + 0.5 * 0x20) / 255.0), 2);
        EXPECT_NEAR(Channel(shown, 8), Shows(base), 2);
    }
    {
        SCOPED_TRACE("fog by the view depth, and a group without fog");
        // Red fog from 0 to 300: at depth 100 two thirds of the colour stay.
        GFX_SetFog(255, 0, 0, 0, 300);
        TerrainQuad quad(0, 0x80404040u);
        const uint32_t fogged = Centre(quad);
        EXPECT_NEAR(Channel(fogged, 16), 255.0 / 3 + Shows(base) * 2.0 / 3, 3);
        EXPECT_NEAR(Channel(fogged, 8), Shows(base) * 2.0 / 3, 3);
        quad.group.flags = kTerrainFogOff;
        EXPECT_NEAR(Channel(Centre(quad), 16), Shows(base), 2);
        GFX_SetFog(0, 0, 0, 131070, 131071);
    }
}

// Where each coordinate source puts the texture, read through a texture of
// ramps (red = 256 u, green = 256 v) on a quad inside the view at depth
// 1000, at several pixels, against the coordinates worked out on the CPU:
// each corner's pair as the feature defines it, carried to the pixel's point
// of the quad across the triangle it lies in.
class GlTerrainCoordinateTest : public GlTerrainTest {
protected:
    void SetUp() override {
        GlTerrainTest::SetUp();
        slot = GFX_AllocTextureSlot();
        GFX_CreateSlotTexture(slot, 256, 256, HOST_FMT_A8R8G8B8, 0, 3, false);
        std::vector<uint32_t> texels(256 * 256);
        for (uint32_t v = 0; v < 256; ++v)
            for (uint32_t u = 0; u < 256; ++u) texels[v * 256 + u] = 0xFF000000u | u << 16 | v << 8 | 0x40;
        GFX_UpdateSlotTexture(slot, texels.data(), uint32_t(texels.size() * 4), 256, 256);
        const float d = MATH_GetProjectionDistance();
        // The view's edges at the quad's depth; the quad covers 0.8 of it.
        viewX = 256.0f * kDepth / d;
        viewY = 224.0f * kDepth / d;
        halfX = int16_t(viewX * 0.8f);
        halfY = int16_t(viewY * 0.8f);
    }
    void TearDown() override {
        GFX_FreeTextureSlot(slot, false);
        GlTerrainTest::TearDown();
    }

    struct Uv {
        double u, v;
    };
    // The point of the quad a pixel's centre shows (x right, y down, as
    // the port's projection turns them), and the pair there from the four
    // corners' pairs over triangles (0, 1, 2) and (2, 1, 3).
    void PixelPoint(uint32_t px, uint32_t py, double* x, double* y) const {
        *x = ((px + 0.5) * 2.0 / W() - 1.0) * viewX;
        *y = ((py + 0.5) * 2.0 / H() - 1.0) * viewY;
    }
    Uv Across(const Uv corners[4], double x, double y) const {
        const double s = (x + halfX) / (2.0 * halfX), t = (y + halfY) / (2.0 * halfY);
        const Uv &a = corners[0], &b = corners[1], &c = corners[2], &e = corners[3];
        if (s + t <= 1.0) return {a.u + s * (b.u - a.u) + t * (c.u - a.u), a.v + s * (b.v - a.v) + t * (c.v - a.v)};
        return {e.u + (1 - s) * (c.u - e.u) + (1 - t) * (b.u - e.u), e.v + (1 - s) * (c.v - e.v) + (1 - t) * (b.v - e.v)};
    }
    Vector Corner(int k) const { return Vector(k & 1 ? halfX : -halfX, k & 2 ? halfY : -halfY, kDepth); }
    // Draws the quad and compares red and green at a spread of pixels with
    // the ramp texels at the pair the CPU gives (the stage doubles texture
    // times the vertex colour 0x80: the texel, to a part in 256).
    void Expect(TerrainQuad& quad, const std::function<Uv(double x, double y)>& expected) {
        quad.material.modeWord = uint32_t(slot);
        quad.CopyShorts();
        GFX_BeginFrame(0);
        quad.Draw();
        GFX_EndFrame(0);
        const std::vector<uint32_t> shown = Shown();
        for (double fx : {0.2, 0.35, 0.5, 0.62, 0.8})
            for (double fy : {0.2, 0.45, 0.7, 0.8}) {
                const uint32_t px = uint32_t(fx * W()), py = uint32_t(fy * H());
                double x, y;
                PixelPoint(px, py, &x, &y);
                const Uv uv = expected(x, y);
                ASSERT_GT(uv.u, 0.02);
                ASSERT_LT(uv.u, 0.98);
                ASSERT_GT(uv.v, 0.02);
                ASSERT_LT(uv.v, 0.98);
                const uint32_t c = At(shown, px, py);
                EXPECT_NEAR(Channel(c, 16), 256.0 * uv.u * 256.0 / 255.0, 3) << px << ", " << py;
                EXPECT_NEAR(Channel(c, 8), 256.0 * uv.v * 256.0 / 255.0, 3) << px << ", " << py;
            }
    }

    static constexpr int16_t kDepth = 1000;
    int32_t slot = 0;
    float viewX = 0, viewY = 0;
    int16_t halfX = 0, halfY = 0;
};

TEST_P(GlTerrainCoordinateTest, TheGroupsTextureRowsMakeCoordinatesFromThePosition) {
    TerrainQuad quad(0x40, 0x80808080u, halfX, halfY, kDepth);
    // u = x / (2 halfX) + z / 10000 + 0.4, v = 0.5 - y / (3 halfY).
    const float rows[2][4] = {{0.5f / halfX, 0.0f, 0.0001f, 0.4f}, {0.0f, -1.0f / (3.0f * halfY), 0.0f, 0.5f}};
    memcpy(quad.group.textureTransform, rows, sizeof rows);
    // The coordinates 0 the vertices carry are not used.
    for (TerrainLongVertex& v : quad.vertices) v.first.uv0[0] = v.first.uv0[1] = 4000;
    Expect(quad, [&](double x, double y) {
        return Uv{x * rows[0][0] + kDepth * rows[0][2] + rows[0][3], y * rows[1][1] + rows[1][3]};
    });
}

TEST_P(GlTerrainCoordinateTest, ReflectedViewVectorsMakeCoordinates) {
    TerrainQuad quad(0x80, 0x80808080u, halfX, halfY, kDepth);
    // The eye off the quad's axis and back from it, so that every corner's
    // direction differs; the view is the group's space and stays.
    g_camera.position = Vector(0.3f * halfX, -0.2f * halfY, -400.0f);
    Uv corners[4];
    for (int k = 0; k < 4; ++k) {
        const Vector p = Corner(k);
        double d[3] = {p.x - g_camera.position.x, p.y - g_camera.position.y, p.z - g_camera.position.z};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& e : d) e /= length;
        // Mirrored in the group's plane z = 0: only z turns, and the pair
        // is the reflected direction's x and y from -1..1 to 0..1.
        const double n[3] = {0, 0, 1};
        const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
        const double r[3] = {d[0] - 2 * dn * n[0], d[1] - 2 * dn * n[1], d[2] - 2 * dn * n[2]};
        corners[k] = Uv{r[0] * 0.5 + 0.5, r[1] * 0.5 + 0.5};
    }
    Expect(quad, [&](double x, double y) { return Across(corners, x, y); });
}

TEST_P(GlTerrainCoordinateTest, SecondCoordinatesReplaceTheFirst) {
    TerrainQuad quad(kTerrainMatSecondUv, 0x80808080u, halfX, halfY, kDepth);
    Uv corners[4];
    for (int k = 0; k < 4; ++k) {
        TerrainShortVertex& v = quad.vertices[k].first;
        v.uv0[0] = v.uv0[1] = 2048;  // would show the texture's middle everywhere
        v.uv1[0] = int16_t(k & 1 ? 3400 : 500);
        v.uv1[1] = int16_t(k & 2 ? 900 : 3000);
        corners[k] = Uv{v.uv1[0] / 4096.0, v.uv1[1] / 4096.0};
    }
    Expect(quad, [&](double x, double y) { return Across(corners, x, y); });
}

TEST_P(GlTerrainCoordinateTest, LongVerticesAddTheWaveTimesTheirThirdCoordinates) {
    // f = mix(wave 2, wave 3, 128 / 256) = (0.75, 0.5) at every corner.
    for (Vector& e : g_waveTable.entries) e = Vector(0, 0, 0);
    g_waveTable.entries[2] = Vector(0.5f, 0.25f, 0);
    g_waveTable.entries[3] = Vector(1.0f, 0.75f, 0);
    const double f[2] = {0.75, 0.5};
    TerrainQuad quad(kTerrainMatWaveUv, 0x80808080u, halfX, halfY, kDepth);
    Uv corners[4];
    for (int k = 0; k < 4; ++k) {
        TerrainLongVertex& v = quad.vertices[k];
        v.first.position[3] = int16_t(2 | 128 << 8);
        v.first.uv0[0] = int16_t(k & 1 ? 2000 : 400);
        v.first.uv0[1] = int16_t(k & 2 ? 2400 : 600);
        v.uv2[0] = int16_t(k & 2 ? 1600 : 200);  // u grows down the quad as well
        v.uv2[1] = int16_t(k & 1 ? -800 : 400);
        corners[k] = Uv{(v.first.uv0[0] + f[0] * v.uv2[0]) / 4096.0, (v.first.uv0[1] + f[1] * v.uv2[1]) / 4096.0};
    }
    Expect(quad, [&](double x, double y) { return Across(corners, x, y); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlPortTest, testing::Values(Size{1024, 896}, Size{640, 480}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });
INSTANTIATE_TEST_SUITE_P(Sizes, GlTerrainTest, testing::Values(Size{640, 480}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });
INSTANTIATE_TEST_SUITE_P(Sizes, GlTerrainCoordinateTest, testing::Values(Size{640, 480}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
