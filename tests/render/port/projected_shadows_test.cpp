// Projected shadows on the fixed-function path: the receiver lists, the
// casters' strength, the receiving triangles' facing test, clipping and fade,
// and the frame's drawing of projectors and receivers (recording device).
#include "render/port/projected_shadows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/shadow_projector.h"
#include "render/port/port_lists.h"
#include "world/instance/instance.h"
#include "tests/render/port/port_test_kit.h"

namespace {

TEST(ShadowReceivers, ListsHold256AndRefuseTheNext) {
    GFX_ResetShadowReceivers();
    int marker = 0;
    for (uint32_t i = 0; i < kShadowReceiverLimit; ++i) {
        ASSERT_TRUE(GFX_AddTerrainShadowReceiver(&marker, i == 7 ? 0x4u : 0x1u, nullptr, nullptr));
        ASSERT_TRUE(GFX_AddObjectShadowReceiver(&marker, nullptr, 0x2));
    }
    EXPECT_FALSE(GFX_AddTerrainShadowReceiver(&marker, 0x8, nullptr, nullptr));
    EXPECT_FALSE(GFX_AddObjectShadowReceiver(&marker, nullptr, 0x8));
    EXPECT_EQ(GFX_GetTerrainShadowReceiverCount(), kShadowReceiverLimit);
    EXPECT_EQ(GFX_GetObjectShadowReceiverCount(), kShadowReceiverLimit);
    EXPECT_EQ(GFX_GetShadowReceiverMask(), 0x7u);  // the refused 0x8 is not in it
    GFX_ResetShadowReceivers();
    EXPECT_EQ(GFX_GetTerrainShadowReceiverCount() + GFX_GetObjectShadowReceiverCount(), 0u);
    EXPECT_EQ(GFX_GetShadowReceiverMask(), 0u);
}

TEST(ShadowCasters, StrengthFromFadeAndCone) {
    const struct {
        float fade, cone;
        bool drawn;
        uint32_t colour;
    } cases[] = {
        {0.0f, 1.0f, true, 0x807F7F7Fu},    // 127.5 truncated
        {0.5f, 1.0f, true, 0x803F3F3Fu},    // 63.75
        {0.0f, 3.0f, true, 0x80FFFFFFu},    // the cone counts up to 2
        {0.9995f, 1.0f, false, 0},          // b = 0.0005
        {0.998f, 1.0f, true, 0x80000000u},  // b = 0.002 draws, black
        {1.0f, 1.0f, false, 0},
        {0.0f, 0.0f, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t colour = 0;
        EXPECT_EQ(GFX_ShadowCasterColour(c.fade, c.cone, &colour), c.drawn) << c.fade << " " << c.cone;
        if (c.drawn) {
            EXPECT_EQ(colour, c.colour) << c.fade << " " << c.cone;
        }
    }
}

// A receiving vertex on the floor (z = 0) seen by a light looking down
// (direction -z): x' and y' given, w' and its distance before the near plane.
ShadowReceiverVertex Floor(float x, float y, float w, float d) {
    return ShadowReceiverVertex{{x, y, 5.0f}, {x, y, 0.0f}, x * 0.5f, y * 0.5f, w, d};
}

TEST(ShadowTriangles, FacingClippingAndFade) {
    const Vector down(0, 0, -1);
    PortVertex2 out[4];
    // Counter-clockwise seen from above: the normal points up, at the light.
    const ShadowReceiverVertex a = Floor(0, 0, 100, 10), b = Floor(10, 0, 100, 10), c = Floor(0, 10, 130, 10);
    const ShadowReceiverVertex* up[3] = {&a, &b, &c};
    ASSERT_EQ(GFX_ClipShadowTriangle(up, down, 0x404040, out), 3u);
    EXPECT_EQ(out[0].colour, 28u << 24 | 0x404040u);  // w' 100: alpha 28
    EXPECT_EQ(out[2].colour, 0x404040u);              // w' past 128: alpha 0
    EXPECT_FLOAT_EQ(out[1].u, 5.0f);
    EXPECT_FLOAT_EQ(out[1].t, 100.0f);  // the projective coordinate
    EXPECT_FLOAT_EQ(out[1].s, 0.0f);
    EXPECT_FLOAT_EQ(out[1].z, 5.0f);
    // The same triangle turned over faces away: nothing.
    const ShadowReceiverVertex* away[3] = {&a, &c, &b};
    EXPECT_EQ(GFX_ClipShadowTriangle(away, down, 0x404040, out), 0u);
    // Degenerate: nothing.
    const ShadowReceiverVertex* flat[3] = {&a, &a, &b};
    EXPECT_EQ(GFX_ClipShadowTriangle(flat, down, 0x404040, out), 0u);
    // One corner behind the near plane (d -10): cut at half its edges into
    // four vertices, two triangles.
    const ShadowReceiverVertex behind = Floor(0, 10, 60, -10);
    const ShadowReceiverVertex* cut[3] = {&a, &b, &behind};
    ASSERT_EQ(GFX_ClipShadowTriangle(cut, down, 0x404040, out), 4u);
    // Corners: a, b, the point halfway from b to the corner behind, the
    // point halfway from it back to a.
    EXPECT_FLOAT_EQ(out[2].x, 5.0f);
    EXPECT_FLOAT_EQ(out[2].y, 5.0f);
    EXPECT_FLOAT_EQ(out[2].t, 80.0f);
    EXPECT_EQ(out[2].colour >> 24, 48u);
    EXPECT_FLOAT_EQ(out[3].x, 0.0f);
    EXPECT_FLOAT_EQ(out[3].y, 5.0f);
    // All three behind: nothing.
    const ShadowReceiverVertex p = Floor(0, 0, 10, -1), q = Floor(10, 0, 10, -1), r = Floor(0, 10, 10, -1);
    const ShadowReceiverVertex* gone[3] = {&p, &q, &r};
    EXPECT_EQ(GFX_ClipShadowTriangle(gone, down, 0x404040, out), 0u);
}

TEST(ShadowTriangles, Outcodes) {
    const struct {
        float x, y, w, d;
        uint32_t code;
    } cases[] = {
        {1, 1, 2, 1, 0},
        {-1, 1, 2, 1, SHADOW_OUT_LEFT},
        {3, 1, 2, 1, SHADOW_OUT_RIGHT},
        {1, -1, 2, 1, SHADOW_OUT_TOP},
        {1, 3, 2, 1, SHADOW_OUT_BOTTOM},
        {1, 1, 2, -1, SHADOW_OUT_BEHIND},
        {1, 1, 129, 1, SHADOW_OUT_FAR},
        {-1, 300, 129, -1, SHADOW_OUT_LEFT | SHADOW_OUT_BOTTOM | SHADOW_OUT_BEHIND | SHADOW_OUT_FAR},
    };
    for (const auto& c : cases) {
        const ShadowReceiverVertex v{{}, {}, c.x, c.y, c.w, c.d};
        EXPECT_EQ(GFX_ShadowOutcode(v), c.code) << c.x << " " << c.y << " " << c.w << " " << c.d;
    }
}

// The frame's drawing on the recording device: receivers are drawn for the
// projectors whose bits they carry; with EnableShadows off nothing is drawn
// while the receivers are still collected.
struct Drawn {
    static std::vector<uint32_t> terrain, objects;
    static void Terrain(const void*, const void*, const void*, const ShadowProjector& p, uint32_t grey) {
        terrain.push_back(uint32_t(p.opacity) << 24 | grey);
    }
    static void Objects(const void*, const void*, const ShadowProjector& p, uint32_t grey) {
        objects.push_back(uint32_t(p.opacity) << 24 | grey);
    }
};
std::vector<uint32_t> Drawn::terrain, Drawn::objects;

TEST(ShadowFrame, ReceiversAreDrawnForTheirProjectors) {
    for (bool shadows : {true, false}) {
        GraphicsSettings settings = UsableSettings();
        settings.enableShadows = shadows;
        RecordedPort port(settings);
        ASSERT_TRUE(port.started);
        Drawn::terrain.clear();
        Drawn::objects.clear();
        GFX_SetShadowReceiverDrawers(Drawn::Terrain, Drawn::Objects);
        ShadowProjectorList list{};
        static Instance caster;  // instances live below 4 GB
        list.count = 2;
        for (uint32_t i = 0; i < 2; ++i) {
            list.projectors[i].instance = &caster;
            list.projectors[i].opacity = int16_t(10 + i);
            list.projectors[i].intensity = 0.5f + float(i) * 0.25f;
        }
        int a = 0, b = 0;
        EXPECT_TRUE(GFX_AddTerrainShadowReceiver(&a, 0x1, nullptr, nullptr));
        EXPECT_TRUE(GFX_AddTerrainShadowReceiver(&b, 0x3, nullptr, nullptr));
        EXPECT_TRUE(GFX_AddObjectShadowReceiver(&a, nullptr, 0x2));
        GFX_DrawUnitShadows(&list);
        GFX_SetShadowReceiverDrawers(nullptr, nullptr);
        EXPECT_EQ(GFX_GetTerrainShadowReceiverCount(), 2u);
        if (!shadows) {
            EXPECT_TRUE(Drawn::terrain.empty());
            EXPECT_TRUE(Drawn::objects.empty());
            continue;
        }
        // Grey = int(intensity x 64): 32 for the first, 48 for the second.
        EXPECT_EQ(Drawn::terrain,
                  (std::vector<uint32_t>{10u << 24 | 0x202020u, 10u << 24 | 0x202020u, 11u << 24 | 0x303030u}));
        EXPECT_EQ(Drawn::objects, (std::vector<uint32_t>{11u << 24 | 0x303030u}));
        // A new frame forgets them.
        GFX_BeginFrame(0);
        EXPECT_EQ(GFX_GetTerrainShadowReceiverCount() + GFX_GetObjectShadowReceiverCount(), 0u);
    }
}

}  // namespace
