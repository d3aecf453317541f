// The services physical families share: the glow and its light, part masks,
// the hit record, the area hit and the payload guard.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/util/random.h"
#include "fx/effect_commands.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lights.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// A family answering the glow and flicker queries from the test's records.
PhysObGlow s_glow;
const LightFlicker* s_flicker;
uint64_t GlowQuery(Instance* instance, uint32_t code) {
    if (code == kQueryGlow) return MSG_Word(&s_glow);
    if (code == kQueryFlicker) return s_flicker ? MSG_Word(s_flicker) : 0;
    return PHYSOB_DefaultQuery(instance, code);
}

// One key: radius 100, colour (200, 100, 40).
struct OneKeyFlicker {
    LightFlicker head{1, 1};
    LightFlickerKey key{100, {200, 100, 40}, 0};
};

const DynamicLight* LightOf(const Instance* instance) {
    for (const DynamicLight& slot : g_dynamicLights)
        if (slot.owner.Get() == instance) return &slot;
    return nullptr;
}

class ServicesTest : public PhysObTest {
public:
    ServicesTest() { LIGHT_InitAll(); }
    ~ServicesTest() override {
        LIGHT_InitAll();
        s_flicker = nullptr;
    }
    Instance* Glowing(uint16_t interaction = 0, const std::vector<KitEvent>& events = {}) {
        kit.objects = {Physical("lamp", 1, PHYSOBKIT_DataBlock(Block(4, 0xB00B, interaction)), events)};
        Open();
        Instance* lamp = Born(Load(1));
        lamp->queryHandler = GlowQuery;
        return lamp;
    }
};

TEST_F(ServicesTest, AGlowFadesInOverItsRateAndItsLightFollowsTheLevel) {
    static OneKeyFlicker flicker;
    s_flicker = &flicker.head;
    Instance* lamp = Glowing();
    s_glow = {-0.5f, 0.1f};
    PHYSOB_StartGlow(lamp, s_flicker);
    EXPECT_FLOAT_EQ(s_glow.level, 0.5f);
    const uint32_t lit = kPhysObGlowFading | kPhysObGlowLit | kPhysObGlowLight;
    EXPECT_EQ(PHYSOB_Header(lamp)->flags & lit, lit);
    const DynamicLight* light = LightOf(lamp);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->radius, 50.0f);  // half the key's radius at level 0.5
    EXPECT_FLOAT_EQ(light->baseColour[0], 200.0f);
    for (int frame = 1; frame <= 4; ++frame) {
        lamp->processHandler(lamp, &g_gameTracker);
        EXPECT_NE(PHYSOB_Header(lamp)->flags & kPhysObGlowFading, 0u) << frame;
    }
    EXPECT_NEAR(light->radius, 90.0f, 0.01f);
    lamp->processHandler(lamp, &g_gameTracker);
    EXPECT_EQ(s_glow.level, 1.0f);
    EXPECT_EQ(PHYSOB_Header(lamp)->flags & kPhysObGlowFading, 0u);
    EXPECT_FLOAT_EQ(light->radius, 100.0f);
}

// The effect commands a glow's start runs, as their snow levels.
std::vector<int32_t> s_snow;

TEST_F(ServicesTest, AnUnlitGlowRunsEveryEntrysCommandTakingEachEntryByItsLength) {
    // Snow commands (type 10) marked 1, 2 and 3; the middle entry is 16
    // bytes long, its second word a command of its own that is never run.
    // Its event id is 10 too: a walk of 12-byte steps would read the third
    // command from inside the third entry's head (a snow of 0).
    auto snow = [](uint8_t id, std::vector<uint8_t> payload) {
        KitEvent e;
        e.id = id;
        e.kind = 1;
        e.payload = std::move(payload);
        return e;
    };
    Instance* lamp = Glowing(0, {snow(0, {10, 1, 0, 0}), snow(0, {10, 2, 0, 0, 10, 99, 0, 0}), snow(10, {10, 3, 0, 0})});
    EffectCommandCalls calls = kEffectCommandCalls;
    calls.setSnow = [](int32_t percent) { s_snow.push_back(percent); };
    g_effectCommandCalls = calls;
    s_snow.clear();
    s_glow = {0.0f, 0.1f};
    PHYSOB_RunGlowEffects(lamp);
    EXPECT_EQ(s_snow, (std::vector<int32_t>{1, 2, 3}));
    // A glow already on its way runs none.
    s_snow.clear();
    s_glow = {-0.5f, 0.1f};
    PHYSOB_RunGlowEffects(lamp);
    EXPECT_TRUE(s_snow.empty());
    g_effectCommandCalls = kEffectCommandCalls;
}

TEST_F(ServicesTest, AFadingGlowPutsItsLightOutOnlyWhenTheDataAsks) {
    struct Case {
        uint16_t interaction;
        uint32_t extinguish;
        uint32_t flagsAfter;  // of lit and light
    };
    const Case cases[] = {
        {0, 0, kPhysObGlowLit | kPhysObGlowLight},
        {0x20, 0, kPhysObGlowLit},
        {0x20, kPhysObGlowExtinguish, 0},
    };
    static OneKeyFlicker flicker;
    s_flicker = &flicker.head;
    int32_t id = 0;
    for (const Case& c : cases) {
        ++id;
        kit.objects.push_back(
            Physical("lamp" + std::to_string(id), id, PHYSOBKIT_DataBlock(Block(4, 0xB00B, c.interaction))));
    }
    Open();
    id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interaction + c.extinguish);
        Instance* lamp = Born(Load(++id));
        lamp->queryHandler = GlowQuery;
        s_glow = {-1.0f, 0.25f};
        PHYSOB_Header(lamp)->flags |= kPhysObGlowFading | kPhysObGlowLit | kPhysObGlowLight | c.extinguish;
        for (int frame = 0; frame < 4; ++frame) lamp->processHandler(lamp, &g_gameTracker);
        EXPECT_EQ(s_glow.level, 0.0f);
        const uint32_t flags = PHYSOB_Header(lamp)->flags;
        EXPECT_EQ(flags & (kPhysObGlowFading | kPhysObGlowExtinguish), 0u);
        EXPECT_EQ(flags & (kPhysObGlowLit | kPhysObGlowLight), c.flagsAfter);
    }
}

TEST_F(ServicesTest, PartMasksNumberTheirBitsTwoWays) {
    Instance* lamp = Glowing();
    const uint32_t mask = 0x3;
    lamp->filterMask = 0;
    PHYSOB_ApplyPartMask(lamp, &mask);
    // Mask bit 0 shows filter bit 0, mask bit 1 filter bit 31; the rest hide.
    EXPECT_EQ(lamp->filterMask, 0x7FFFFFFEu);
    // The draw is 0 for seed 2 and 16838 of 32767 for seed 1: ranks 0 and 1
    // of the two set bits, shown as filter bits 31 and 30.
    struct Case {
        uint32_t seed;
        uint32_t filter;
    };
    for (const Case& c : {Case{2, 0x40000000u}, Case{1, 0x80000000u}}) {
        lamp->filterMask = 0;
        g_randSeed = c.seed;
        PHYSOB_PickRandomPart(lamp, &mask);
        EXPECT_EQ(lamp->filterMask, c.filter) << c.seed;
    }
}

TEST_F(ServicesTest, AHitCountsForTheFrameItCameIn) {
    PhysObHitRecord record;
    PHYSOB_InitHitRecord(&record);
    EXPECT_EQ(PHYSOB_GetHitSpare(&record), -1);
    EXPECT_EQ(PHYSOB_GetHitDetail(&record), -1);
    struct Case {
        int32_t recorded, now, frame;
        bool hit;
    };
    const Case cases[] = {
        {0, 20, 33, true},    // the level's first frame: before the clock passed a frame
        {0, 100, 33, false},  // a fresh record once the clock passed the first frame
        {67, 100, 33, true},
        {66, 100, 33, false},
    };
    for (const Case& c : cases) {
        record.time = c.recorded;
        g_gameTracker.gameTimeMs = c.now;
        g_gameTracker.frameTimeMs = c.frame;
        EXPECT_EQ(PHYSOB_WasHitThisFrame(&record), c.hit) << c.recorded << " at " << c.now;
    }
    HitPayload* hit = MSG_NewHit(nullptr, nullptr, 0, 5.0f, 0, 0, 0, -1, 9, 0, -1, 0, nullptr, nullptr, 200, -1, 0,
                                 nullptr, 0, 1.0f);
    g_gameTracker.gameTimeMs = 500;
    PHYSOB_RecordHitMessage(nullptr, MSG_Word(hit), &record);
    EXPECT_EQ(record.time, 500);
    EXPECT_EQ(PHYSOB_GetHitKind(&record), 9);
    EXPECT_EQ(PHYSOB_GetHitDetail(&record), -56);  // byte 200, sign-extended
}

// What the listeners of an area hit heard: the receiver, the amount, and a
// reaction's strength and angle.
struct Received {
    Instance* who;
    uint32_t code;
    float amount;
    float angle;
};
std::vector<Received> s_received;
uint64_t Listen(Instance* instance, uint32_t code, uint32_t data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(uintptr_t(data));
    if (code == kMsgHit) {
        const auto* hit = reinterpret_cast<const HitPayload*>(bytes);
        s_received.push_back({instance, code, hit->amount, 0.0f});
    } else if (code == kMsgKnockBack) {
        const auto* push = reinterpret_cast<const ReactionPayload*>(bytes);
        s_received.push_back({instance, code, push->strength, push->pitch});
    }
    return 0;
}

TEST_F(ServicesTest, AnAreaHitFallsOffWithDistanceAndPushesInTurns) {
    kit.objects = {Physical("lamp", 1, PHYSOBKIT_DataBlock(Block(4))), Object("post", 2)};
    Open();
    Instance* source = Born(Load(1), Vector(0, 0, 0));
    Instance* near = Born(Load(2), Vector(25, 0, 0));
    Instance* edge = Born(Load(2), Vector(0, 100, 0));
    Instance* high = Born(Load(2), Vector(0, 0, 50));
    for (Instance* i : {near, edge, high}) i->messageHandler = Listen;
    s_received.clear();
    // Centre 40, edge 0: at 25 of 100 the falloff is 0.75 and the hit 30;
    // at 100 nothing; 50 up is out of a height limit of 50.
    PHYSOB_AreaHit(source, 40.0f, 0, 0, 100, 50, 0, 0, 0, nullptr, 0, 3, 0.0f, -1.0f);
    ASSERT_EQ(s_received.size(), 1u);
    EXPECT_EQ(s_received[0].who, near);
    EXPECT_EQ(s_received[0].amount, 30.0f);

    // Without a height limit the 3-D distance counts; a push of 20 with an
    // edge push of 4 gives 4 + 16 x 0.5 = 12 and a hit of 20 at 50, its 90
    // degrees a quarter turn.
    s_received.clear();
    PHYSOB_AreaHit(source, 40.0f, 0, 0, 100, 0, 0, 20, 90, nullptr, 0, 3, 0.0f, 4.0f);
    std::vector<Received> atHigh, atNear;
    for (const Received& r : s_received) (r.who == high ? atHigh : atNear).push_back(r);
    ASSERT_EQ(atHigh.size(), 2u);
    EXPECT_EQ(atHigh[0].code, kMsgHit);
    EXPECT_EQ(atHigh[0].amount, 20.0f);
    EXPECT_EQ(atHigh[1].code, kMsgKnockBack);
    EXPECT_NEAR(atHigh[1].amount, 12.0f, 1e-4f);
    EXPECT_NEAR(atHigh[1].angle, 0.25f, 1e-6f);
    ASSERT_EQ(atNear.size(), 2u);
    EXPECT_EQ(atNear[0].amount, 30.0f);
    EXPECT_NEAR(atNear[1].amount, 16.0f, 1e-4f);
    EXPECT_EQ(atNear[0].who, near);
}

TEST_F(ServicesTest, PayloadsOutsideGameMemoryAreRefusedWithAWarning) {
    Instance* lamp = Glowing();
    static uint8_t outside[16];
    const uint32_t onStack[4] = {1, 2, 3, 4};
    void* inRing = MSG_Alloc(16);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PHYSOB_Payload(lamp, 0x800029, 0, 16), nullptr);
    EXPECT_NE(PHYSOB_Payload(lamp, 0x800029, MSG_Word(inRing), 16), nullptr);
    EXPECT_NE(PHYSOB_Payload(lamp, 0x800029, MSG_Word(onStack), 16), nullptr);
    EXPECT_EQ(PHYSOB_Payload(lamp, 0x800029, MSG_Word(outside), 16), nullptr);
    EXPECT_EQ(PHYSOB_Payload(lamp, 0x800029, 0xFFFFFFF8u, 16), nullptr);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("WARNING: lamp#"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("ignored message 0x800029: bad payload"), std::string::npos) << warnings;
    EXPECT_EQ(PHYSOB_PayloadInstance(MSG_Word(lamp)), lamp);
    EXPECT_EQ(PHYSOB_PayloadInstance(MSG_Word(outside)), nullptr);
}

}  // namespace
