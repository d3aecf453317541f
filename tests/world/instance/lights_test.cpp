// Dynamic lights: taking slots by priority, colours through fades, lives and
// the owner's fade, the calls that fade out, move and remove them, their
// renderer lights, animation, and what the scene makes of them.
#include <gtest/gtest.h>

#include <vector>

#include "fx/effect_manager.h"
#include "tests/render/scene/test_renderer.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/lights.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/light_format.h"

namespace {

using namespace instancetest;
using namespace worldtest;

class LightsTest : public InstanceTest {
public:
    LightsTest() {
        ObjectDesc lamp = Object("lamp", 1);
        lamp.flags2 = kObjectNoAnimations;
        lamp.segments = 2;
        kit.objects = {lamp};
        UnitDesc yard = Unit("yard", 1);
        yard.objectIds = {1};
        kit.units = {yard};
        Open();
        // The world's renderer makes the light sources of renderer lights.
        SCENE_CreateWorldWith(&renderer);
        lamps = Load(1);
        owner = Born(lamps, Vector(100.0f, 0.0f, 0.0f));
        LIGHT_InitAll();
        // Half a frame a step: one tick of the effects each.
        g_gameTracker.timeMult = 0.5f;
        FX_ResetAll();
    }
    ~LightsTest() override {
        LIGHT_InitAll();
        SCENE_DestroyWorld();
        g_gameTracker.playerInstance = nullptr;
    }
    TestRenderer renderer;

    DynamicLight* Light(int32_t priority, int32_t life = kLightLifeUnlimited, int32_t segment = kLightFixed) {
        return INSTANCE_AddDynamicLight(owner, segment, 200, 100, 50, 300.0f, priority, life, 1, 0, false);
    }
    static void Step() {
        FX_Update();
        LIGHT_UpdateAll();
    }
    static float Red(const DynamicLight* l) { return l->colour[0]; }

    ObjectData* lamps = nullptr;
    Instance* owner = nullptr;
};

TEST_F(LightsTest, ABusyTableGivesItsSlotsByPriority) {
    for (int32_t i = 0; i < kDynamicLightCount; ++i) ASSERT_EQ(Light(5), &g_dynamicLights[i]);
    const uint32_t serial = g_dynamicLights[15].serial;
    EXPECT_EQ(Light(7), nullptr);
    EXPECT_EQ(Light(3), &g_dynamicLights[0]);
    EXPECT_EQ(Light(5), &g_dynamicLights[15]);
    EXPECT_EQ(g_dynamicLights[15].serial, serial + 2);
    EXPECT_EQ(Light(3), &g_dynamicLights[1]);
    EXPECT_EQ(Light(1), &g_dynamicLights[0]);
    INSTANCE_RemoveAllLights(owner);
    for (const DynamicLight& l : g_dynamicLights) {
        EXPECT_EQ(l.owner, nullptr);
        EXPECT_EQ(l.serial, 0u);
    }
    EXPECT_EQ(Light(9), &g_dynamicLights[0]);
}

TEST_F(LightsTest, ColoursFollowTheFadesTheLifeAndTheOwner) {
    struct Case {
        const char* what;
        int16_t fadeIn, fadeOut;
        int32_t life;
        std::vector<float> reds;  // after each step; empty slots read -1
    };
    const std::vector<Case> cases = {
        {"fading in over 4 ticks", 4, 0, kLightLifeUnlimited, {0.0f, 50.0f, 100.0f, 150.0f, 200.0f, 200.0f}},
        {"life 2 fading out over 4: from half, freed by the second tick", 0, 4, 2, {100.0f, -1.0f}},
        {"life 3 without fades", 0, 0, 3, {200.0f, 200.0f, -1.0f}},
        // Lives and fades from level code: a life below -1 without a fade-out,
        // and one so far below zero that its fraction of a fade needs more
        // than 32 bits, end at the first tick.
        {"life -5 without a fade-out", 0, 0, -5, {-1.0f}},
        {"life -5 with a fade-out of negative ticks", 0, -3, -5, {-1.0f}},
        {"life far below zero fading out over 4", 0, 4, -2000000000, {-1.0f}},
        {"a fade-in of negative ticks is none", -4, 0, kLightLifeUnlimited, {200.0f, 200.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DynamicLight* l = Light(1, c.life);
        LIGHT_SetFades(l, c.fadeIn, c.fadeOut);
        std::vector<float> reds;
        for (size_t n = 0; n < c.reds.size(); ++n) {
            Step();
            reds.push_back(l->owner ? Red(l) : -1.0f);
        }
        EXPECT_EQ(reds, c.reds);
        INSTANCE_RemoveAllLights(owner);
    }

    // The owner's fade darkens the light; hiding it makes it dark without
    // stopping it.
    DynamicLight* l = Light(1, 10);
    owner->fade = 0.25f;
    Step();
    EXPECT_EQ(Red(l), 150.0f);
    owner->flags |= INSTANCE_FLAG_HIDDEN;
    Step();
    EXPECT_EQ(Red(l), 0.0f);
    EXPECT_EQ(l->age, 2);
    EXPECT_EQ(l->life, 8);
    EXPECT_EQ(g_dynamicLightCount, 1);
}

TEST_F(LightsTest, LightsFollowTheirSegmentAndFixedOnesStayWhereTheyWereMade) {
    owner->matrices[1].SetTranslation(Vector(1.0f, 2.0f, 3.0f));
    DynamicLight* held = Light(1, kLightLifeUnlimited, 1);
    DynamicLight* fixed = Light(1);
    DynamicLight* missing = Light(1, kLightLifeUnlimited, 7);  // a segment the model does not have
    owner->position = Vector(500.0f, 0.0f, 0.0f);
    owner->matrices[1].SetTranslation(Vector(4.0f, 5.0f, 6.0f));
    Step();
    EXPECT_EQ(held->position[2], 6.0f);
    EXPECT_EQ(fixed->position[0], 100.0f);
    EXPECT_EQ(missing->position[0], 500.0f);

    LIGHT_MoveWorldLights(Vector(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(fixed->basePosition[0], 110.0f);
    EXPECT_EQ(held->basePosition[0], 4.0f);

    EXPECT_EQ(LIGHT_SetWorldLight(held->serial, 1, 2, 3, 0.0f), nullptr);
    EXPECT_EQ(LIGHT_SetWorldLight(fixed->serial, 1, 2, 3, 0.5f), fixed);
    EXPECT_EQ(fixed->radius, 1.0f);
    EXPECT_EQ(fixed->baseColour[2], 3.0f);
}

TEST_F(LightsTest, FadeOutAndRemovalPickLightsByTag) {
    DynamicLight* a = Light(1, 50);
    DynamicLight* b = Light(1);
    DynamicLight* c = Light(1, 50);
    a->tag = 1;
    b->tag = 2;
    c->tag = 3;
    c->fadeOutTicks = 8;
    INSTANCE_FadeOutLights(owner, 6, 1);
    EXPECT_EQ(a->life, 6);
    EXPECT_EQ(a->fadeOutTicks, 6);
    EXPECT_EQ(b->life, kLightLifeUnlimited);
    INSTANCE_FadeOutLights(owner, 0, 2);  // its own fade-out: 0
    EXPECT_EQ(b->life, 0);

    c->life = 50;
    INSTANCE_FadeOutAllLights(owner, 0);
    EXPECT_EQ(c->life, 8);
    INSTANCE_RemoveLights(owner, 2);
    EXPECT_EQ(b->owner, nullptr);
    EXPECT_NE(a->owner, nullptr);
    LIGHT_RemoveBySerial(a->serial);
    EXPECT_EQ(a->owner, nullptr);
    EXPECT_NE(c->owner, nullptr);
}

TEST_F(LightsTest, RendererLightsAreReleasedWithTheirSlots) {
    LightDescription description{};
    description.kind = 1;
    description.textureId = 12345;  // not loaded: no texture slot
    const int32_t live = renderer.liveSources;
    DynamicLight* l = Light(5);
    LIGHT_AttachRendererLight(l, &description);
    ASSERT_NE(l->rendererLight, nullptr);
    EXPECT_EQ(l->rendererLight->GetDescription().kind, 1u);
    EXPECT_EQ(l->rendererLight->GetDescription().textureId, 0u);
    // A second description replaces the first; null clears it.
    LIGHT_AttachRendererLight(l, &description);
    EXPECT_EQ(renderer.liveSources, live + 1);
    LIGHT_AttachRendererLight(l, nullptr);
    EXPECT_EQ(renderer.liveSources, live);

    // Freed by its life, stolen by a new light, or cleared at a level start.
    LIGHT_AttachRendererLight(l, &description);
    l->life = 1;
    Step();
    EXPECT_EQ(renderer.liveSources, live);
    for (int32_t i = 0; i < kDynamicLightCount; ++i) LIGHT_AttachRendererLight(Light(5), &description);
    EXPECT_EQ(renderer.liveSources, live + kDynamicLightCount);
    LIGHT_AttachRendererLight(Light(3), nullptr);
    EXPECT_EQ(renderer.liveSources, live + kDynamicLightCount - 1);
    LIGHT_InitAll();
    EXPECT_EQ(renderer.liveSources, live);
}

TEST_F(LightsTest, ALightReachingThePlayerMayGetRendererByteZero) {
    Instance* player = Born(lamps, Vector(350.0f, 0.0f, 0.0f));
    g_gameTracker.playerInstance = player;
    DynamicLight* near = INSTANCE_AddDynamicLight(owner, kLightFixed, 1, 1, 1, 300.0f, 1, -1, 7, 0, true);
    DynamicLight* untested = INSTANCE_AddDynamicLight(owner, kLightFixed, 1, 1, 1, 300.0f, 1, -1, 7, 0, false);
    DynamicLight* far = INSTANCE_AddDynamicLight(owner, kLightFixed, 1, 1, 1, 200.0f, 1, -1, 7, 0, true);
    EXPECT_EQ(g_dynamicLightBytes[near->slotIndex], 0);
    EXPECT_EQ(g_dynamicLightBytes[untested->slotIndex], 7);
    EXPECT_EQ(g_dynamicLightBytes[far->slotIndex], 7);
}

TEST_F(LightsTest, AnimationsPlayTheirKeysByTheTrackersTime) {
    static const LightAnimKey keys[2] = {{100, 0, 0, 400}, {300, 200, 0, 800}};
    const LightAnimTable table{2, 1, 1, keys};
    DynamicLight* l = Light(1);
    struct Case {
        uint32_t frames;
        int16_t speed;
        float red, radius;
    };
    const Case cases[] = {
        {0, 1, 100.0f, 400.0f},
        {1024, 1, 150.0f, 500.0f},  // a quarter of the way to the second key
        {4096, 1, 300.0f, 800.0f},
        {6144, 1, 200.0f, 600.0f},  // half way back to the first
        {1024, -1, 150.0f, 500.0f},  // backwards: three quarters from the second key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        g_gameTracker.timeTicks = c.frames * 4096;
        const LightAnimTable t{table.keyCount, table.segment, c.speed, table.keys};
        LIGHT_Animate(&t, l, 4096, 4096);
        EXPECT_FLOAT_EQ(l->baseColour[0], c.red);
        EXPECT_FLOAT_EQ(l->radius, c.radius);
        EXPECT_EQ(l->segment, 1);
    }
    g_gameTracker.timeTicks = 0;
    EXPECT_EQ(LIGHT_AnimateByOwner(&table, owner, 2048, 8192), l);
    EXPECT_EQ(l->radius, 200.0f);
    EXPECT_EQ(l->baseColour[0], 200.0f);
    EXPECT_EQ(LIGHT_AnimateByOwner(&table, nullptr, 2048, 8192), nullptr);
}

TEST_F(LightsTest, TheSceneTakesBrightColoursAsIntensity) {
    struct Case {
        float colour[3];
        float scaled[3];
        float intensity;
    };
    const Case cases[] = {
        {{510.0f, 255.0f, 0.0f}, {1.0f, 0.5f, 0.0f}, 2.0f},
        {{255.0f, 51.0f, 0.0f}, {1.0f, 0.2f, 0.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        float out[3], intensity;
        LIGHT_NormaliseColour(c.colour, out, &intensity);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], c.scaled[i]);
        EXPECT_FLOAT_EQ(intensity, c.intensity);
    }
}

TEST_F(LightsTest, TheSceneMakesPointSpotAndProjectedLights) {
    StreamUnit* slot = LoadStart("yard");
    ASSERT_NE(slot, nullptr);
    DynamicLight* l = INSTANCE_AddDynamicLight(owner, kLightFixed, 510, 255, 0, 300.0f, 1, -1, 1, 0, false);
    Step();
    DynamicSceneLight scene;
    LIGHT_GetSceneLight(*l, &scene);
    ASSERT_EQ(scene.kind, SCENELIGHT_POINT);
    EXPECT_EQ(scene.unit, slot);
    EXPECT_FLOAT_EQ(scene.colour[1], 0.5f);
    EXPECT_FLOAT_EQ(scene.intensity, 2.0f);
    EXPECT_EQ(scene.range, 300.0f);
    EXPECT_EQ(scene.matrix.m[3][0], 100.0f);

    // A second cone value makes a spot light looking along its direction.
    l->cone[0] = 4096;
    l->cone[3] = 3000;
    l->cone[4] = 2000;
    LIGHT_GetSceneLight(*l, &scene);
    ASSERT_EQ(scene.kind, SCENELIGHT_SPOT);
    EXPECT_EQ(scene.cone[0], 3000.0f);
    EXPECT_EQ(scene.cone[1], 2000.0f);
    EXPECT_FLOAT_EQ(scene.matrix.m[2][0], 1.0f);  // f
    EXPECT_FLOAT_EQ(scene.matrix.m[0][1], 1.0f);  // right = z x f
    EXPECT_FLOAT_EQ(scene.matrix.m[1][2], 1.0f);  // up = f x right

    // Nothing for a dark light, a renderer byte of 0 or a hidden unit.
    l->colour[0] = l->colour[1] = l->colour[2] = 0.0f;
    LIGHT_GetSceneLight(*l, &scene);
    EXPECT_EQ(scene.kind, SCENELIGHT_NONE);
    Step();
    g_dynamicLightBytes[l->slotIndex] = 0;
    LIGHT_GetSceneLight(*l, &scene);
    EXPECT_EQ(scene.kind, SCENELIGHT_NONE);
    g_dynamicLightBytes[l->slotIndex] = 1;
    slot->hidden = 1;
    LIGHT_GetSceneLight(*l, &scene);
    EXPECT_EQ(scene.kind, SCENELIGHT_NONE);
    slot->hidden = 0;

    // A renderer light is projected while one of its enable bytes is set.
    LightDescription description{};
    LIGHT_AttachRendererLight(l, &description);
    LIGHT_GetSceneLight(*l, &scene);
    EXPECT_EQ(scene.kind, SCENELIGHT_NONE);
    description.enabled[1] = 1;
    LIGHT_AttachRendererLight(l, &description);
    LIGHT_GetSceneLight(*l, &scene);
    ASSERT_EQ(scene.kind, SCENELIGHT_PROJECTED);
    EXPECT_EQ(scene.source, l->rendererLight.Get());
    EXPECT_FALSE(scene.handUnitValue);
    EXPECT_EQ(scene.matrix.m[0][0], 1.0f);  // other kinds keep no orientation
    EXPECT_EQ(scene.matrix.m[3][0], 100.0f);

    // The projector of an item the player carries needs the unit's leave.
    Instance* player = Born(lamps);
    g_gameTracker.playerInstance = player;
    owner->parent = player;
    description.kind = LIGHTKIND_SPOT;
    LIGHT_AttachRendererLight(l, &description);
    LIGHT_GetSceneLight(*l, &scene);
    EXPECT_EQ(scene.kind, SCENELIGHT_NONE);
    owner->parent = nullptr;
    LIGHT_GetSceneLight(*l, &scene);
    ASSERT_EQ(scene.kind, SCENELIGHT_PROJECTED);
    EXPECT_FLOAT_EQ(scene.matrix.m[2][0], 1.0f);
    EXPECT_EQ(scene.matrix.m[3][0], 100.0f);
}

}  // namespace
