// The event types: which act in which mode, their clamps and presets, the
// ramps, the end clean-up, and the game entity's binding.
#include <gtest/gtest.h>

#include <cmath>

#include "cine/cine_events.h"
#include <cstring>

#include "fx/cine_fx_calls.h"
#include "fx/effect_commands.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "fx/object_effects.h"
#include "world/units/object_format.h"
#include "tests/cine/cine_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "world/instance/instance.h"
#include "world/messages/message_catalogue.h"

namespace {

using cinetest::CineTest;
using slotcall::NotedCalls;

constexpr int32_t kUnit = 6;

class CineEventsTest : public CineTest {
protected:
    void SetUp() override {
        CineTest::SetUp();
        FakeUnit(kUnit);
        g_gameTracker.timeScale = g_gameTracker.timeScaleTarget = 1.0f;
    }

    // The first event of a one-key event track, loaded from the kit.
    CineEvent* EventOf(const CineKitEvent& e) {
        CineKitBlock block;
        block.name = "event" + std::to_string(m_blocks.size());
        block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {e}}}));
        CineData* cine = Load(block);
        return cine->tracks[0]->eventKeys[0].events[0];
    }
    void Fire(CineEvent* e, int32_t mode, CineBinding* binding = nullptr) {
        int32_t camera = -1;
        bool stop = false;
        CineFireContext context{mode, 0.0f, nullptr, CINE_GetPlayer(), true, &camera, &stop};
        e->Fire(binding, context);
        m_camera = camera;
    }
    int32_t m_camera = -1;
};

// Some types act in every mode (they build state a replay must rebuild);
// every other acts only while the cinematic plays forward.
TEST_F(CineEventsTest, TypesActByMode) {
    Instance* actor = Actor(60);
    GameCineEntity entity;
    ASSERT_TRUE(entity.Bind(60));
    CineBinding binding;
    binding.gameEntity = &entity;
    struct Case {
        const char* name;
        CineKitEvent event;
        bool everyMode;
        std::function<bool()> acted;
        std::function<void()> reset;
    };
    const Case cases[] = {
        {"Hide", CINEKIT_Hide(true), true, [&] { return (actor->flags & INSTANCE_FLAG_HIDDEN) != 0; },
         [&] { actor->flags &= ~INSTANCE_FLAG_HIDDEN; }},
        {"HideActor", CINEKIT_HideActor(60, true), true, [&] { return (actor->flags & INSTANCE_FLAG_HIDDEN) != 0; },
         [&] { actor->flags &= ~INSTANCE_FLAG_HIDDEN; }},
        {"Floor", CINEKIT_Floor(true), true, [&] { return entity.floorSnap; }, [&] { entity.floorSnap = false; }},
        {"CameraSelect", CINEKIT_CameraSelect(4), true, [&] { return m_camera == 4; }, [&] { m_camera = -1; }},
        {"FSFX", CINEKIT_Fsfx(1, 3, 0.5f, kUnit), false, [] { return FSFX_IsRunning(3, kUnit); },
         [] { FSFX_Stop(3, kUnit); }},
        {"ScreenWipe", CINEKIT_ScreenWipe(2, 1, 0), false,
         [] { return g_gameTracker.fadeChannels[2].target == 100.0f; },
         [] { g_gameTracker.fadeChannels[2] = FadeChannel{}; }},
        {"Timescale", CINEKIT_Timescale(50), false, [] { return g_gameTracker.timeScale == 0.5f; },
         [] { g_gameTracker.timeScale = 1.0f; }},
        {"Animate", CINEKIT_Animate(1, 2, 0, 0, true), false, [&] { return entity.motionRate; },
         [&] { entity.motionRate = false; }},
    };
    for (const Case& c : cases) {
        CineEvent* e = EventOf(c.event);
        for (int32_t mode : {CINEFIRE_SILENT, CINEFIRE_SKIP, CINEFIRE_PLAY}) {
            c.reset();
            Fire(e, mode, &binding);
            EXPECT_EQ(c.acted(), c.everyMode || mode == CINEFIRE_PLAY) << c.name << " in mode " << mode;
        }
        c.reset();
    }
    CINE_LeaveCameraMode();
}

TEST_F(CineEventsTest, ScreenWipePresets) {
    struct Case {
        int16_t preset, frames;
        float target, rate;  // rate: the percent a frame unit moves
    };
    const Case cases[] = {
        {1, 0, 100.0f, 100.0f / 30.0f},
        {2, 0, 0.0f, -100.0f / 30.0f},
        {3, -12, 100.0f, 100.0f / 12.0f},
        {3, 20, 0.0f, -100.0f / 20.0f},
    };
    for (const Case& c : cases) {
        FadeChannel& channel = g_gameTracker.fadeChannels[3];
        channel = FadeChannel{};
        channel.current = c.target == 0.0f ? 100.0f : 0.0f;
        Fire(EventOf(CINEKIT_ScreenWipe(3, c.preset, c.frames)), CINEFIRE_PLAY);
        EXPECT_EQ(channel.target, c.target) << c.preset << " " << c.frames;
        EXPECT_NEAR(std::fabs(channel.rate), std::fabs(c.rate), 1e-3) << c.preset << " " << c.frames;
    }
    // Preset 0 does nothing.
    g_gameTracker.fadeChannels[3] = FadeChannel{};
    Fire(EventOf(CINEKIT_ScreenWipe(3, 0, 10)), CINEFIRE_PLAY);
    EXPECT_EQ(g_gameTracker.fadeChannels[3].target, 0.0f);
}

// Intensity clamps to 4096ths of 1, duration to 32767 frames; fades longer
// than the whole shake leave nothing to hold.
TEST_F(CineEventsTest, CameraShakeClamps) {
    struct Case {
        const char* what;
        CineKitEvent event;
        float intensity;
        int16_t ticks, fadeIn, fadeOut;
    };
    const Case cases[] = {
        {"strong", CINEKIT_CameraShake(1.0f, 2.0f, false, false), 1.0f, 60, 0, 0},
        {"long", CINEKIT_CameraShake(2000.0f, 0.5f, false, false), 0.5f, 32767, 0, 0},
        {"negative", CINEKIT_CameraShake(-3.0f, -1.0f, false, false), 0.0f, 0, 0, 0},
        // 1 s with fades of 0.5 and 1 s: 15 + 0 + 30 frames.
        {"long fades", CINEKIT_CameraShake(1.0f, 0.25f, false, true, 0.5f, 1.0f), 0.25f, 90, 30, 60},
    };
    for (const Case& c : cases) {
        g_camera.shakeTime = 0;
        g_camera.shakeIntensity = 0.0f;
        Fire(EventOf(c.event), CINEFIRE_PLAY);
        EXPECT_FLOAT_EQ(g_camera.shakeIntensity, c.intensity) << c.what;
        EXPECT_EQ(g_camera.shakeTime, c.ticks) << c.what;
        EXPECT_EQ(g_camera.shakeFadeIn, c.fadeIn) << c.what;
        EXPECT_EQ(g_camera.shakeFadeOut, c.fadeOut) << c.what;
    }
}

// The effect ramp rounds its curve index (x 63 + 0.5); the time-scale ramp
// truncates (x 64). A curve of its own indices shows which point was taken.
TEST_F(CineEventsTest, RampIndicesRoundAndTruncate) {
    CineKitRamp ramp{1.0f, {}};
    for (int k = 0; k < 64; ++k) ramp.curve.push_back(float(k) / 64.0f);
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({}));
    block.tracks.push_back(CINEKIT_EventTrack({}));
    block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_Fsfx(1, 4, 1.0f, kUnit, ramp), CINEKIT_Timescale(0, ramp)}},
                                               {5.0f, {}}}));
    CineInstance* instance = Play(Load(block));
    CINE_GetPlayer()->Advance(0.01f);  // fires both ramps; the effect takes a step of 0
    EXPECT_TRUE(FSFX_IsRunning(4, kUnit));
    // 0.17 of the ramp: 10.71 of 63 rounds to 11; 10.88 of 64 truncates to 10.
    CINE_StepEventRamps(instance, 0.17f, 0.17f);
    EXPECT_FLOAT_EQ(FSFX_GetStrength(4, kUnit), 11.0f / 64.0f);
    EXPECT_FLOAT_EQ(cinetest::s_effects[1].weight, 11.0f / 64.0f);
    // From scale 1 toward 0: (10/64 x -1 + 1) x 100 = 84.375, whole percent 84.
    EXPECT_FLOAT_EQ(g_gameTracker.timeScale, 0.84f);
    CINE_StepEventRamps(instance, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(FSFX_GetStrength(4, kUnit), 1.0f) << "the end of an effect ramp sets the strength";
    EXPECT_FLOAT_EQ(g_gameTracker.timeScale, 0.0f);
}

// The end of a blocking cinematic undoes what its third track started.
TEST_F(CineEventsTest, TheEndCleansUpTheThirdTrack) {
    CineKitRamp ramp{2.0f, std::vector<float>(64, 0.5f)};
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({}));
    block.tracks.push_back(CINEKIT_EventTrack({}));
    block.tracks.push_back(CINEKIT_EventTrack(
        {{0.0f, {CINEKIT_Fsfx(1, 3, 1.0f, kUnit, ramp), CINEKIT_Timescale(40), CINEKIT_CameraShake(5, 1, false, false)}},
         {1.0f, {}}}));
    Play(Load(block));
    CINE_GetPlayer()->Advance(0.5f);
    ASSERT_TRUE(FSFX_IsRunning(3, kUnit));
    ASSERT_FLOAT_EQ(g_gameTracker.timeScale, 0.4f);
    ASSERT_GT(g_camera.shakeTime, 0);
    EXPECT_TRUE(QENCine_StopCurrent());
    EXPECT_FALSE(FSFX_IsRunning(3, kUnit)) << "the running effect ramp is stopped";
    EXPECT_EQ(cinetest::s_effects[0].enabled, 0);
    EXPECT_FLOAT_EQ(g_gameTracker.timeScale, 1.0f);
    EXPECT_EQ(g_camera.shakeTime, 0);
    EXPECT_EQ(CINE_GetPlayer()->current, nullptr);
}

// "EffectOnce" marks what its commands start as the cinematic's own; the end
// of the cinematic ends those and leaves the others running.
TEST_F(CineEventsTest, EffectOnceMarksWhatItStartsAndTheEndEndsOnlyThat) {
    FX_Init();
    alignas(16) static uint8_t bytes[4096];
    std::memset(bytes, 0, sizeof bytes);
    auto* data = reinterpret_cast<ObjectEffectData*>(bytes);
    data->rowCounts[0] = 1;
    FX_LayoutObjectEffectData(data);
    FX_SetRowField<int8_t>(data->Row0(0), 52, -1);  // no texture
    FX_SetRowField<int16_t>(data->Row0(0), 88, -1);
    FX_SetRowField<int16_t>(data->Row0(0), 132, -1);  // no middle keys
    FX_SetRowField<int16_t>(data->Row0(0), 140, -1);
    FX_SetRowField<int16_t>(data->Row0(0), 58, 30);
    ObjectData object = *worldtest::BareObject();
    object.effects = data;
    Instance* actor = Actor(61);
    actor->object = &object;
    Instance* bystander = Actor(62);
    bystander->object = &object;

    // Command 5: an object effect of row 0 at segment 0.
    const uint32_t command = 5;
    CineKitBlock block;
    block.tracks.push_back(CINEKIT_EventTrack({}));
    block.tracks.push_back(CINEKIT_EventTrack({}));
    block.tracks.push_back(CINEKIT_EventTrack({{0.0f, {CINEKIT_EffectOnce({command, command})}}, {1.0f, {}}}));
    CineEvent* once = Load(block)->tracks[2]->eventKeys[0].events[0];
    GameCineEntity entity;
    ASSERT_TRUE(entity.Bind(61));
    CineBinding binding;
    binding.gameEntity = &entity;
    EffectPrimitive* own = FX_RunInstanceEffectCommand(bystander, reinterpret_cast<const EffectCommand*>(&command), nullptr, 0);
    ASSERT_NE(own, nullptr);
    Fire(once, CINEFIRE_PLAY, &binding);

    std::vector<EffectPrimitive*> marked;
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next)
        if (p->instance == actor) marked.push_back(p);
    ASSERT_EQ(marked.size(), 2u);
    for (EffectPrimitive* p : marked) {
        EXPECT_EQ(p->segmentId, 0x8000) << "segment 0 with the mark";
        EXPECT_FALSE(p->Dead());
    }
    EXPECT_EQ(own->segmentId, 0);

    CINE_EndOwnedEffects();
    for (EffectPrimitive* p : marked) EXPECT_TRUE(p->Dead());
    EXPECT_FALSE(own->Dead());
    FX_ResetAll();
    FX_PurgeDeadPrimitives();
    actor->object = bystander->object = worldtest::BareObject();  // the local object goes
}

uint32_t g_lastControl[2];
int32_t g_controlMessages;
uint64_t NoteControl(Instance*, uint32_t code, uint32_t payload) {
    if (code == kMsgScriptControlB) {
        g_lastControl[g_controlMessages++ % 2] = payload;
    }
    return 0;
}

// Binding takes control (message and mark) and releasing hands it back,
// leaving a mark the instance already had.
TEST_F(CineEventsTest, BindingTakesAndHandsBackControl) {
    for (bool markedBefore : {false, true}) {
        Instance* actor = Actor(70 + int(markedBefore));
        actor->messageHandler = NoteControl;
        if (markedBefore) actor->flags2 |= kInstanceFlag2CineControl;
        g_controlMessages = 0;
        {
            GameCineEntity entity;
            EXPECT_TRUE(entity.Bind(70 + int(markedBefore)));
            EXPECT_TRUE(actor->flags2 & kInstanceFlag2CineControl);
            entity.SetPosition(Vector(5, 6, 7, 1));
            EXPECT_FLOAT_EQ(actor->position.y, 6.0f);
            entity.SetRotation(Vector(0.1f, 0.2f, 0.3f, 0));
            EXPECT_FLOAT_EQ(actor->rotation.z, 0.3f + float(M_PI));
        }
        ASSERT_EQ(g_controlMessages, 2) << markedBefore;
        EXPECT_EQ(g_lastControl[0], 1u);
        EXPECT_EQ(g_lastControl[1], 0u);
        EXPECT_EQ((actor->flags2 & kInstanceFlag2CineControl) != 0, markedBefore);
    }
    GameCineEntity nobody;
    EXPECT_FALSE(nobody.Bind(0));
    EXPECT_FALSE(nobody.Bind(999));
    EXPECT_EQ(nobody.GetScale().x, 1.0f);
}

// An entity whose instance was removed and its record reused lets go of it.
TEST_F(CineEventsTest, AReusedRecordIsNotMoved) {
    Instance* actor = Actor(80);
    GameCineEntity entity;
    ASSERT_TRUE(entity.Bind(80));
    ++actor->serial;  // the record now holds another instance
    actor->position = Vector(1, 1, 1, 1);
    entity.SetPosition(Vector(9, 9, 9, 1));
    EXPECT_FLOAT_EQ(actor->position.x, 1.0f);
    EXPECT_EQ(entity.Live(), nullptr);
}

}  // namespace
