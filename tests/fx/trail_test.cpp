// Trail emitters drawn on the recording port: the ribbon from the emission
// point through the particles, its sideways offsets, its breaks at the near
// limit, the blend of its first key and the dead particles it drops.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "fx/kinds/emitter.h"
#include "render/port/particles.h"
#include "tests/fx/fx_rows.h"
#include "tests/fx/fx_test_kit.h"
#include "tests/render/port/port_test_kit.h"

namespace {

class TrailTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ASSERT_TRUE(port.started);
        GFX_SetShaderPath(false);
        savedDistance = MATH_GetProjectionDistance();
        savedScale = g_camera.scaleX;
        // Screen x = x / z, so a width of 64 at depth 100 is 64 / 32000.
        MATH_SetProjectionDistance(256.0f);
        g_camera.scaleX = 2.0f;
        view.SetIdentity();
        fx.host.position = Vector(0.0f, 0.0f, 100.0f);
        trail = FX_AllocEmitter(&fx.host, kSegmentWorldAnchor);
        trail->kind = FXK_TRAIL;
        trail->mode = EMIT_TRAIL;
        trail->remaining = -1;
        trail->callback = nullptr;
        trail->secondSegment = kSegmentNone;
        trail->keys[0].blend = 0;
        trail->trailColour = 0x80112233u;
        FX_AddPrimitive(trail);
    }
    void TearDown() override {
        MATH_SetProjectionDistance(savedDistance);
        g_camera.scaleX = savedScale;
        FxTest::TearDown();
    }
    // Particles given oldest first become the chain, newest first.
    std::vector<EffectRecord*> Chain(const std::vector<Vector>& oldestFirst) {
        std::vector<EffectRecord*> out;
        for (const Vector& at : oldestFirst) {
            EffectRecord* r = FX_AllocEffect();
            r->position = at;
            r->width = 64.0f;
            r->lifetime = 30;
            r->colour = 0x80405060u;
            r->textureFrame = 5;
            r->flags = FXR_IN_TRAIL | FXR_HIDDEN;
            r->chainNext = trail->lastTrail;
            trail->lastTrail = r;
            FX_AddToList(&m.lastingList, r);
            out.push_back(r);
        }
        return out;
    }
    std::vector<PortShape> Draw() {
        GFX_ResetFrameLists();
        FX_DrawTrail(&view, trail, &m);
        return PORTKIT_ReadOverlay();
    }

    RecordedPort port;
    FxRowObject fx{{}};
    EffectEmitter* trail = nullptr;
    Matrix view;
    float savedDistance = 0.0f, savedScale = 0.0f;
};

TEST_F(TrailTest, AQuadJoinsEachEdgeToTheNextAcrossTheScreenDirection) {
    // Start at the instance (screen 0, 0); the particle at screen (1, 0);
    // the next at the same screen point.
    Chain({Vector(200.0f, 0.0f, 200.0f), Vector(100.0f, 0.0f, 100.0f)});
    const std::vector<PortShape> shapes = Draw();
    ASSERT_EQ(shapes.size(), 2u);
    const PortShape& q = shapes[0];
    EXPECT_EQ(q.word & MW_SLOT_MASK, 5u);
    // The start is a point in the trail colour (port order: red low).
    EXPECT_NEAR(q.vertices[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.vertices[1].x, 0.0f, 1e-6f);
    EXPECT_EQ(q.vertices[0].colour, 0x80332211u);
    // Moving along +x the edge lies across it: y -+ 64 / 32000.
    EXPECT_NEAR(q.vertices[2].x, 1.0f, 1e-5f);
    EXPECT_NEAR(q.vertices[3].x, 1.0f, 1e-5f);
    EXPECT_NEAR(q.vertices[2].y, -0.002f, 1e-5f);
    EXPECT_NEAR(q.vertices[3].y, 0.002f, 1e-5f);
    EXPECT_EQ(q.vertices[2].colour, 0x80605040u);
    // No screen distance to its predecessor: no offset.
    const PortShape& r = shapes[1];
    EXPECT_NEAR(r.vertices[2].y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.vertices[3].y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.vertices[2].x, 1.0f, 1e-5f);
}

TEST_F(TrailTest, EdgesAtTheNearLimitBreakTheRibbon) {
    Chain({Vector(400.0f, 0.0f, 100.0f), Vector(300.0f, 0.0f, 100.0f), Vector(0.0f, 0.0f, 20.0f),
           Vector(100.0f, 0.0f, 100.0f)});
    const std::vector<PortShape> shapes = Draw();
    // Start to the first particle, then the third to the fourth.
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_NEAR(shapes[0].vertices[2].x, 1.0f, 1e-5f);
    EXPECT_NEAR(shapes[1].vertices[0].x, 3.0f, 1e-5f);
    EXPECT_NEAR(shapes[1].vertices[2].x, 4.0f, 1e-5f);
}

TEST_F(TrailTest, DeadParticlesLeaveTheChainAndAnEmptyTrailDrawsNothing) {
    std::vector<EffectRecord*> chain = Chain({Vector(100.0f, 0.0f, 100.0f)});
    chain[0]->lifetime = 0;
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(trail->lastTrail, nullptr);
    EXPECT_EQ(m.lastingList.next, nullptr);
    // A dead particle inside the chain is skipped over.
    chain = Chain({Vector(300.0f, 0.0f, 100.0f), Vector(200.0f, 0.0f, 100.0f), Vector(100.0f, 0.0f, 100.0f)});
    chain[1]->lifetime = 0;
    EXPECT_EQ(Draw().size(), 2u);
    EXPECT_EQ(chain[2]->chainNext, chain[0]);
}

TEST_F(TrailTest, AFinishedTrailStartsTransparentAtItsNewestParticle) {
    trail->remaining = 0;
    Chain({Vector(200.0f, 0.0f, 100.0f), Vector(100.0f, 0.0f, 100.0f)});
    const std::vector<PortShape> shapes = Draw();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_NEAR(shapes[0].vertices[0].x, 1.0f, 1e-5f);
    EXPECT_EQ(shapes[0].vertices[0].colour, 0x00332211u);
}

TEST_F(TrailTest, ABetweenSegmentsTrailStartsFromTheLineJoiningThem) {
    fx.GiveSegments({Vector(-50.0f, 0.0f, 100.0f), Vector(50.0f, 0.0f, 100.0f)});
    trail->emitSegment = 0;
    trail->secondSegment = 1;
    trail->lastOffset = Vector(0.0f, 0.0f, 0.0f);
    Chain({Vector(0.0f, 100.0f, 100.0f)});
    const std::vector<PortShape> shapes = Draw();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_NEAR(shapes[0].vertices[0].x, -0.5f, 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[1].x, 0.5f, 1e-5f);
    // Moving straight down the screen from the midpoint: the offset runs
    // along x.
    EXPECT_NEAR(shapes[0].vertices[2].x, 0.002f, 1e-5f);
    EXPECT_NEAR(shapes[0].vertices[3].x, -0.002f, 1e-5f);
}

TEST_F(TrailTest, TheFirstKeysBlendChoosesThePortBlend) {
    struct Case {
        uint8_t blend;
        uint32_t index;  // of the port's draw flags
    };
    const Case cases[] = {{1, 2}, {4, 3}, {5, 4}, {0, 1}, {2, 1}, {7, 1}};
    Chain({Vector(100.0f, 0.0f, 100.0f)});
    for (const Case& c : cases) {
        trail->keys[0].blend = c.blend;
        const std::vector<PortShape> shapes = Draw();
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(MW_BlendMode(shapes[0].word), MW_BlendMode(GFX_MakeModeWord(0, c.index))) << int(c.blend);
    }
}

}  // namespace
