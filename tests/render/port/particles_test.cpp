// Particle batches drawn from effect records: blend codes, sprites by depth with their least size,
// mirrored copies and trails, and quad particles with colour fades, screen
// textures and lines, read back from the port's overlay list.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camera/camera.h"
#include "fx/effect_manager.h"
#include "render/port/particles.h"
#include "tests/render/port/port_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr uint16_t kMotionCopy = 0x40;
constexpr uint16_t kScreenTexture = 0x80;

TEST(ParticleBlend, CodesChooseTheirBlendIndex) {
    // Codes 0 and 2 add, 1 blends by alpha, 4 subtracts, 5 modulates, the
    // rest are opaque.
    const uint32_t expected[8] = {1, 2, 1, 0, 3, 4, 0, 0};
    for (uint32_t code = 0; code < 8; ++code) EXPECT_EQ(GFX_ParticleBlendIndex(code), expected[code]) << code;
}

class ParticleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_port.started);
        GFX_SetShaderPath(false);
        saved = g_camera;
        savedDistance = MATH_GetProjectionDistance();
        // View space is world space: depth is z.
        g_camera.worldToScreen = MATH_IdentityMatrix;
        g_camera.farDistance = 1000.0f;
        g_camera.mode = 0;
        MATH_SetProjectionDistance(256.0f);
    }
    void TearDown() override {
        g_camera = saved;
        MATH_SetProjectionDistance(savedDistance);
        g_gameTracker.playerInstance = nullptr;
    }

    EffectRecord Sprite(Vector at, float size = 10.0f) {
        EffectRecord p{};
        p.position = at;
        p.width = size;
        p.textureFrame = 3;
        p.colour = 0x90302010;  // ARGB: drawn as 0x90102030
        p.drawFlags = 0;  // blend code 0: additive
        return p;
    }
    // The record alone on a manager's lasting list.
    std::vector<PortShape> Draw(EffectRecord* p) {
        EffectManager manager{};
        FX_AddToList(&manager.lastingList, p);
        GFX_DrawParticleBatch(manager);
        p->prev = p->next = nullptr;
        return PORTKIT_ReadOverlay();
    }

    RecordedPort m_port;
    Camera saved;
    float savedDistance = 0.0f;
};

TEST_F(ParticleTest, SpritesAreDrawnFromDepth16ToTheFarDistance) {
    struct Case {
        float depth;
        bool drawn;
    };
    const Case cases[] = {{15.0f, false}, {16.0f, true}, {1000.0f, true}, {1001.0f, false}};
    for (const Case& c : cases) {
        GFX_ResetFrameLists();
        EffectRecord p = Sprite(Vector(0.0f, 0.0f, c.depth));
        EXPECT_EQ(Draw(&p).size(), c.drawn ? 1u : 0u) << c.depth;
    }
}

TEST_F(ParticleTest, ASpritesHalfSizeIsSizeOverDepthTwiceAndAtLeastOne256th) {
    struct Case {
        float size, depth, half;
    };
    // Horizontal corners lie 0.75 h each side.
    const Case cases[] = {{10.0f, 100.0f, 0.2f}, {0.001f, 100.0f, 1.0f / 256.0f}};
    for (const Case& c : cases) {
        GFX_ResetFrameLists();
        EffectRecord p = Sprite(Vector(0.0f, 0.0f, c.depth), c.size);
        const std::vector<PortShape> shapes = Draw(&p);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_NEAR(shapes[0].vertices[0].x - shapes[0].vertices[1].x, 1.5f * c.half, 1e-6f);
        EXPECT_NEAR(shapes[0].vertices[2].y - shapes[0].vertices[0].y, 2.0f * c.half, 1e-6f);
        EXPECT_FLOAT_EQ(shapes[0].key, c.depth);
    }
}

TEST_F(ParticleTest, BlendCodesDrawWithTheirBlendModes) {
    struct Case {
        uint16_t code;
        uint32_t blend;  // of the mode word
    };
    const Case cases[] = {{0, 2}, {2, 2}, {1, 1}, {3, 0}, {6, 0}, {7, 0}};
    for (const Case& c : cases) {
        GFX_ResetFrameLists();
        EffectRecord p = Sprite(Vector(0.0f, 0.0f, 100.0f));
        p.drawFlags = c.code;
        const std::vector<PortShape> shapes = Draw(&p);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(MW_BlendMode(shapes[0].word), c.blend) << c.code;
    }
}

TEST_F(ParticleTest, AMirroredSpriteGetsASecondQuadKeyed5000Back) {
    // A camera looking along world y: depth is y, height does not change it.
    g_camera.worldToScreen = Matrix{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
    Instance player{};
    player.overReflectiveGround = 1;
    player.groundPoint = Vector(0.0f, 0.0f, 20.0f);
    g_gameTracker.playerInstance = &player;
    struct Case {
        float height;
        uint16_t flags2;
        std::vector<float> keys;
    };
    const Case cases[] = {
        {50.0f, kMotionCopy, {100.0f, 5100.0f}},
        {10.0f, kMotionCopy, {100.0f}},  // below the mirror plane
        {50.0f, 0, {100.0f}},                    // no motion copy asked for
    };
    for (const Case& c : cases) {
        GFX_ResetFrameLists();
        EffectRecord p = Sprite(Vector(0.0f, 100.0f, c.height));
        p.drawFlags = c.flags2;
        std::vector<float> keys;
        for (const PortShape& s : Draw(&p)) keys.push_back(s.key);
        EXPECT_EQ(keys, c.keys) << c.height;
    }
}

TEST_F(ParticleTest, ATrailDrawsItsCopiesBackAlongTheStepWithFallingAlpha) {
    EffectRecord p = Sprite(Vector(0.0f, 0.0f, 100.0f));
    p.flags = FXR_RISING;
    p.velocity = Vector(0.0f, 0.0f, -10.0f);
    p.acceleration = Vector(0.0f, 0.0f, 5.0f);  // the step back grows by it
    p.spin[0] = 5.0f;
    p.spin[1] = 3.0f;
    const std::vector<PortShape> shapes = Draw(&p);
    // The first copy one step back (110); each copy moves back by the step
    // and then the step grows: 110 + 10, then 120 + 15. Alpha 0x90 × 3/3,
    // 2/3, 1/3.
    const float depths[3] = {110.0f, 120.0f, 135.0f};
    const uint32_t alphas[3] = {0x90, 0x60, 0x30};
    ASSERT_EQ(shapes.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(shapes[k].key, depths[k]);
        EXPECT_EQ(shapes[k].vertices[0].colour >> 24, alphas[k]);
        EXPECT_EQ(shapes[k].vertices[0].colour & 0xFFFFFF, 0x102030u);
    }
}

TEST_F(ParticleTest, DistortingSpritesAreNeverDrawn) {
    EffectRecord p = Sprite(Vector(0.0f, 0.0f, 100.0f));
    p.drawFlags = kScreenTexture;
    EXPECT_TRUE(Draw(&p).empty());
    p.flags = FXR_SPIN;
    EXPECT_TRUE(Draw(&p).empty());
}

TEST_F(ParticleTest, ARotatedSpriteTurnsItsCorners) {
    // A quarter turn: a = 0, b = e = h; corner 0 = (x + 0.75 h, y + h).
    EffectRecord p = Sprite(Vector(0.0f, 0.0f, 100.0f));
    p.flags = FXR_SPIN;
    p.spin[0] = 0.25f;
    const std::vector<PortShape> shapes = Draw(&p);
    ASSERT_EQ(shapes.size(), 1u);
    const float h = 0.2f;
    EXPECT_NEAR(shapes[0].vertices[0].x, 0.75f * h, 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[0].y, h, 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[3].x, -0.75f * h, 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[3].y, -h, 1e-5f);
}

TEST_F(ParticleTest, QuadParticlesFadeTheirColoursAndCornerAlphas) {
    EffectRecord p{};
    p.flags = FXR_QUAD | FXR_QUAD_FADE;
    p.drawFlags = 1;  // blend by alpha
    p.textureFrame = 4;
    const float corners[4][2] = {{-10, -10}, {10, -10}, {-10, 10}, {10, 10}};
    for (int k = 0; k < 4; ++k) p.corners[k] = Vector(corners[k][0], corners[k][1], 100.0f);
    p.colour = 0x80800000;   // red
    p.endColour = 0x80008000;  // green
    p.colourPhase = 8192;     // half of it blends wholly to the second colour
    p.cornerWeights[0] = 4096;
    p.cornerWeights[1] = 0;
    p.texV[0] = 2048;
    p.texV[1] = 6144;
    const std::vector<PortShape> shapes = Draw(&p);
    ASSERT_EQ(shapes.size(), 1u);
    const uint32_t colours[4] = {0x40008000, 0x40008000, 0x80008000, 0x80008000};
    const float v[4] = {0.25f, 0.25f, 0.75f, 0.75f};
    const float u[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(shapes[0].vertices[k].colour, colours[k]) << k;
        EXPECT_FLOAT_EQ(shapes[0].vertices[k].v, v[k]);
        EXPECT_FLOAT_EQ(shapes[0].vertices[k].u, u[k]);
    }
    EXPECT_EQ(shapes[0].word & MW_SLOT_MASK, 4u);
    // A screen texture without the colour fade is not drawn; with it the
    // frame copy is the texture.
    GFX_ResetFrameLists();
    p.drawFlags |= kScreenTexture;
    const std::vector<PortShape> copied = Draw(&p);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].word & MW_SLOT_MASK, 1279u);
    GFX_ResetFrameLists();
    p.flags &= ~FXR_QUAD_FADE;
    EXPECT_TRUE(Draw(&p).empty());
}

TEST_F(ParticleTest, BuiltCornersSurroundTheCentreAndHiddenQuadsAreSkipped) {
    EffectRecord p{};
    p.flags = FXR_QUAD | FXR_BUILT_CORNERS;
    p.position = Vector(0.0f, 0.0f, 100.0f);
    p.width = 10.0f;
    p.colour = 0x80808080;
    const std::vector<PortShape> shapes = Draw(&p);
    ASSERT_EQ(shapes.size(), 1u);
    // Without rotation t = l = L / sqrt 2: corner 0 at (t, l) in view space,
    // normalised by d / (256 z) and d / (224 z) at d = 256.
    const float t = 10.0f * 0.70710677f;
    EXPECT_NEAR(shapes[0].vertices[0].x, t * 256.0f / (256.0f * 100.0f), 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[0].y, t * 256.0f / (224.0f * 100.0f), 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[3].x, -t * 256.0f / (256.0f * 100.0f), 1e-5f);
    GFX_ResetFrameLists();
    p.flags |= FXR_HIDDEN;
    EXPECT_TRUE(Draw(&p).empty());
}

TEST_F(ParticleTest, LinesAreThinAdditiveQuadsInFrontOfDepth16) {
    EffectRecord p{};
    p.flags = FXR_QUAD | FXR_STREAK;
    p.colour = 0x80302010;
    p.corners[0] = Vector(0.0f, 0.0f, 100.0f);
    p.corners[1] = Vector(50.0f, 0.0f, 200.0f);
    const std::vector<PortShape> shapes = Draw(&p);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].vertices[0].colour, 0x10102030u);
    EXPECT_EQ(MW_BlendMode(shapes[0].word), 2u);
    EXPECT_NEAR(shapes[0].vertices[2].x - shapes[0].vertices[1].x, 1.0f / 256.0f, 1e-6f);
    GFX_ResetFrameLists();
    p.corners[1].z = 16.0f;
    EXPECT_TRUE(Draw(&p).empty());
}

}  // namespace
