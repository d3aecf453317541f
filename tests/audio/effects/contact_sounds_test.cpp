// Contact sounds: records of a body pair merged within a frame and carried
// over frames, curves from speeds to volume, the events at the instance hit
// and the sounds of joints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/effects/contact_sounds.h"
#include "audio/effects/sound_data_format.h"
#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "physics/contact.h"
#include "physics/game_world.h"
#include "physics/joint_rows.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/pc/clock.h"
#include "tests/audio/audio_test_kit.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

using audiotest::SoundLayerTest;

constexpr uint32_t kLoopBank = 40, kLongBank = 41, kShortBank = 42;
constexpr uint32_t kSlide = 4001, kImpact = 4002, kTap = 4003;

std::vector<std::string> s_events;
uint64_t s_clockMs;

uint64_t Clock() {
    return s_clockMs * 1000000u;
}

// Curves and definitions as loaded data would hold them.
struct Definition {
    ContactCurve curve{};
    Ptr32<ContactCurve> curves[1];
    ContactSoundDef def{};

    Definition(uint32_t soundId, uint32_t value, float inMin, float inMax, float outBase, float outMax,
               uint32_t curveFlags = 0, uint8_t flags = 0) {
        curve = ContactCurve{inMin, inMax, outBase, outMax, 0.0f, value, curveFlags};
        curves[0] = &curve;
        def = ContactSoundDef{soundId, 0, flags, 0, 1, curves};
    }
};

class ContactSoundsTest : public SoundLayerTest {
protected:
    ContactSoundsTest() {
        g_camera = Camera{};
        g_camera.worldToView = MATH_IdentityMatrix;
        Files().Load({AUDIOKIT_BankSection(kLoopBank, 22050,
                                           AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 6400, 22050, 0.5f)), 0, 6400),
                      AUDIOKIT_BankSection(kLongBank, 22050,
                                           AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 22050, 22050, 0.5f))),
                      AUDIOKIT_BankSection(kShortBank, 22050,
                                           AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 640, 22050, 0.5f))),
                      AUDIOKIT_RecordSection(kSlide, AUDIOKIT_SampleRecord(kLoopBank)),
                      AUDIOKIT_RecordSection(kImpact, AUDIOKIT_SampleRecord(kLongBank)),
                      AUDIOKIT_RecordSection(kTap, AUDIOKIT_SampleRecord(kShortBank))});
        PHYS_CreateGameWorld();
        first = PHYS_CreateBody(g_gameWorld);
        second = PHYS_CreateBody(g_gameWorld);
        first->userData = &ground;
        second->userData = &box;
        object.soundInfo = &defs;
        box.object = &object;
        s_events.clear();
        s_clockMs = 100000;
        PC_SetClockSource(Clock);
        g_callRecorder = [](const char* line) {
            if (std::string(line).rfind("PHYSOB_TriggerEvent", 0) == 0) s_events.push_back(line);
        };
    }
    ~ContactSoundsTest() override {
        g_callRecorder = nullptr;
        PC_SetClockSource(nullptr);
        ContactSounds::ResetRows(&g_contactSounds);
        PHYS_DestroyGameWorld();
        SOUND_StopAllInstances(0);
    }
    // The box's definitions: these, in this order.
    void Use(std::vector<Definition*> list) {
        for (size_t i = 0; i < list.size(); ++i) pointers[i] = &list[i]->def;
        contacts = ContactDefList{int32_t(list.size()), pointers};
        defs.contacts = &contacts;
    }
    // A point of the pair at x, its second body approaching at `approach`
    // along the normal and sliding at `slide` across it.
    void Touch(float approach, float slide, float x = 0.0f) {
        ContactPoint p{};
        p.position = Vector(x, 0.0f, 0.0f);
        p.normal = Vector(0.0f, 0.0f, 1.0f);
        p.relativeVelocity = Vector(slide, 0.0f, -approach);
        p.firstBody = first;
        p.secondBody = second;
        ContactSoundRecord* r = ContactSounds::AddContact(&g_contactSounds, first, second, nullptr);
        ASSERT_NE(r, nullptr);
        ContactSounds::FromContactPoint(r, &p);
    }
    static void Frame() {
        ContactSounds::Update(&g_contactSounds);
        SNDDRV_Update(2.0f);
    }
    static const ContactSoundRecord* Only() {
        return g_contactSounds.previousCount == 1 ? g_contactSounds.previous[0] : nullptr;
    }
    static int32_t HandleOf(const ContactSoundRecord* r, int32_t def) {
        for (int32_t s = 0; s < r->soundCount; ++s)
            if (r->sounds[s].def == def) return r->sounds[s].handle;
        return 0;
    }
    static int32_t VolumeOf(int32_t handle) {
        const PlayingSound* s = SOUND_FindInstance(handle);
        return s ? s->volume : -1;
    }

    Instance ground{}, box{};
    ObjectData object{};
    InstanceSoundDefs defs{};
    ContactDefList contacts{};
    Ptr32<ContactSoundDef> pointers[4];
    RigidBody* first = nullptr;
    RigidBody* second = nullptr;
};

// Two points of one pair in a frame make one record with their speeds and
// places averaged; the impact's volume follows its curve.
TEST_F(ContactSoundsTest, PointsOfOnePairMakeOneRecordWithAveragedSpeeds) {
    Definition impact(kImpact, 0, 0.0f, 20.0f, 0.0f, 1.0f);
    Use({&impact});
    Touch(10.0f, 0.0f, 0.0f);
    Touch(20.0f, 0.0f, 8.0f);
    Frame();
    const ContactSoundRecord* r = Only();
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->impactSpeed, 15.0f);
    EXPECT_FLOAT_EQ(r->impactPosition.x, 4.0f);
    EXPECT_EQ(r->key, uint32_t(PHYS_GetBodyIndex(g_gameWorld, first)) |
                          uint32_t(PHYS_GetBodyIndex(g_gameWorld, second)) << 14);
    EXPECT_EQ(impact.def.category, 1);
    // 15 of 20 is three quarters of full volume: 127 x 0.75 = 95.25.
    EXPECT_EQ(VolumeOf(HandleOf(r, 0)), 95);
}

// Curves: below, between and above their bounds, with and without the
// flags that silence there, by the definition's value mode.
TEST_F(ContactSoundsTest, CurvesTurnSpeedsIntoVolume) {
    struct Case {
        float slide;
        uint32_t curveFlags;
        uint8_t mode;
        int32_t volume;  // -1: silent
    };
    // Slide speed 1 to 11 takes the volume from 0.1 to 1.1 of full.
    const Case cases[] = {
        {3.0f, 0, 0, 38},                   // 0.3 x 127 = 38.1
        {6.0f, 0, 0, 76},                   // 0.6 x 127 = 76.2
        {0.5f, 0, 0, 12},                   // below: the base, 0.1 x 127 = 12.7
        {0.5f, kCurveSilenceBelow, 0, -1},  // silenced below
        {20.0f, 0, 0, 127},                 // above: the top, 1.1 x 127, played at 127
        {20.0f, kCurveSilenceAbove, 0, -1},
        {-6.0f, 0, 0, 76},  // the magnitude
        {-6.0f, 0, 2, 76},  // negated
        {6.0f, 0, 2, -1},   // negated below 0 silences
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slide << " flags " << c.curveFlags << " mode " << int(c.mode));
        Definition slide(kSlide, 1, 1.0f, 11.0f, 0.1f, 1.1f, c.curveFlags, c.mode);
        Use({&slide});
        ContactSoundRecord* r = ContactSounds::AddContact(&g_contactSounds, first, second, nullptr);
        ASSERT_NE(r, nullptr);
        r->slideSpeed = c.slide;
        r->slideWeight = 1.0f;
        r->hasSlide = 1;
        Frame();
        const int32_t handle = HandleOf(Only(), 0);
        EXPECT_EQ(handle ? VolumeOf(handle) : -1, c.volume);
        EXPECT_EQ(slide.def.category, 3);  // a slide-speed curve: neither impact nor value 2, 4 or 7
        ContactSounds::ResetRows(&g_contactSounds);
    }
}

// A slide that goes on over frames keeps its one sound and only changes
// its volume; when a pair parts, its looping slide stops while the impact's
// one-shot plays out.
TEST_F(ContactSoundsTest, ASlideKeepsItsSoundUntilThePairParts) {
    Definition impact(kImpact, 0, 0.0f, 20.0f, 0.0f, 1.0f);
    Definition slide(kSlide, 1, 1.0f, 11.0f, 0.1f, 1.1f);
    Use({&impact, &slide});
    std::vector<int32_t> volumes;
    int32_t slideSound = 0;
    for (float speed : {3.0f, 6.0f, 9.0f}) {
        Touch(0.0f, speed);
        Frame();
        if (!slideSound) slideSound = HandleOf(Only(), 1);
        EXPECT_EQ(HandleOf(Only(), 1), slideSound);
        EXPECT_EQ(HandleOf(Only(), 0), 0);  // no impact, no impact sound
        volumes.push_back(VolumeOf(slideSound));
    }
    EXPECT_EQ(volumes, (std::vector<int32_t>{38, 76, 114}));
    Frame();  // parted
    for (int i = 0; i < 5; ++i) SNDDRV_Update(2.0f);
    EXPECT_FALSE(SOUND_IsPlaying(slideSound));

    Touch(10.0f, 0.0f);
    Touch(0.0f, 3.0f);
    Frame();
    const int32_t impactSound = HandleOf(Only(), 0);
    slideSound = HandleOf(Only(), 1);
    ASSERT_NE(impactSound, 0);
    ASSERT_NE(slideSound, 0);
    EXPECT_EQ(VolumeOf(impactSound), 63);  // 10 of 20: 63.5
    Frame();  // parted
    EXPECT_EQ(g_contactSounds.previousCount, 0);
    for (int i = 0; i < 5; ++i) SNDDRV_Update(2.0f);
    EXPECT_FALSE(SOUND_IsPlaying(slideSound));
    EXPECT_TRUE(SOUND_IsPlaying(impactSound));
}

// Events at the box, at most one in 2000 ms: an impact raises 50, a slide
// faster than 2 raises 60, a forced impact faster than 5 raises 80; a
// second impact within the interval still sounds.
TEST_F(ContactSoundsTest, EventsAtTheInstanceAreSpacedBy2000Ms) {
    Definition tap(kTap, 0, 0.0f, 20.0f, 0.0f, 1.0f);
    Use({&tap});
    Touch(10.0f, 0.0f);
    Frame();
    EXPECT_EQ(s_events, (std::vector<std::string>{"PHYSOB_TriggerEvent 50 255"}));
    const int32_t firstTap = HandleOf(Only(), 0);
    for (int i = 0; i < 3; ++i) SNDDRV_Update(2.0f);
    ASSERT_FALSE(SOUND_IsPlaying(firstTap));
    // 1999 ms later the pair, still touching, bounces again.
    s_clockMs += 1999;
    Touch(12.0f, 0.0f);
    Frame();
    EXPECT_EQ(s_events.size(), 1u);
    const int32_t secondTap = HandleOf(Only(), 0);
    EXPECT_NE(secondTap, 0);
    EXPECT_NE(secondTap, firstTap);
    s_clockMs += 1;
    Touch(12.0f, 0.0f);
    Frame();
    EXPECT_EQ(s_events.size(), 2u);

    struct Case {
        float approach, slide;
        bool forced;
        const char* event;  // null: none
    };
    const Case cases[] = {
        {0.0f, 3.0f, false, "PHYSOB_TriggerEvent 60 255"},
        {0.0f, 2.0f, false, nullptr},
        {6.0f, 0.0f, true, "PHYSOB_TriggerEvent 80 255"},
        {5.0f, 0.0f, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.approach << " " << c.slide);
        Frame();  // the pair parts: the next record starts afresh
        s_events.clear();
        s_clockMs += 5000;
        if (c.forced)
            ContactSounds::FromForcedImpact(&g_contactSounds, &box, Vector(), c.approach);
        else
            Touch(c.approach, c.slide);
        Frame();
        EXPECT_EQ(s_events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
    }
    // A removed instance raises nothing.
    Frame();
    s_events.clear();
    s_clockMs += 5000;
    box.serial = 77;
    Touch(10.0f, 0.0f);
    box.serial = 0;
    Frame();
    EXPECT_EQ(s_events, std::vector<std::string>{});
}

// A joint with a row sounds from its motion (a hinge's rate as a roll in
// degrees) and from its limits (an impact at its anchor); a joint without
// a row makes nothing.
TEST_F(ContactSoundsTest, JointsSoundFromTheirMotionAndLimits) {
    // Roll 0 to 2 rad a frame in degrees, to full volume.
    Definition roll(kSlide, 2, 0.0f, 114.59156f, 0.0f, 1.0f);
    Definition limit(kTap, 0, 0.0f, 57.29578f, 0.0f, 1.0f);
    Ptr32<ContactSoundDef> rows[2] = {&roll.def, &limit.def};
    const ContactDefList list{2, rows};
    PhysicsJoint* hinge = PHYS_CreateJoint(g_gameWorld);
    PHYS_InitHingeJoint(hinge, nullptr, second, Vector(5.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
    PhysicsJoint* bare = PHYS_CreateJoint(g_gameWorld);
    PHYS_InitHingeJoint(bare, nullptr, first, Vector(), Vector(0.0f, 0.0f, 1.0f));
    ContactSounds::SetBodyEntry(&g_contactSounds, hinge, &list, 0);
    PHYS_SetBodyAngularVel(second, Vector(0.0f, 0.0f, 1.0f));
    JointLimitEvent hit{hinge, 0.5f, 0, 1};
    JointLimitEvent missed{bare, 0.5f, 0, 1};
    EXPECT_TRUE(ContactSounds::FromJoint(&g_contactSounds, &hit));
    EXPECT_FALSE(ContactSounds::FromJoint(&g_contactSounds, &missed));
    Frame();
    const ContactSoundRecord* r = Only();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->key & kContactKeyJoint, kContactKeyJoint);
    EXPECT_NEAR(std::fabs(r->rollSpeed), 57.29578f, 1e-3f);
    EXPECT_NEAR(r->impactSpeed, 28.64789f, 1e-3f);
    EXPECT_FLOAT_EQ(r->impactPosition.x, 5.0f);
    // Half of each curve's range: 63.5 of 127.
    EXPECT_EQ(VolumeOf(HandleOf(r, 0)), 63);
    EXPECT_EQ(VolumeOf(HandleOf(r, 1)), 63);
    // A sleeping body's joint makes no motion record.
    PHYS_DisableBody(second);
    Frame();
    EXPECT_EQ(g_contactSounds.previousCount, 0);
    ContactSounds::ClearBodyEntry(&g_contactSounds, PHYS_GetJointIndex(g_gameWorld, hinge));
    EXPECT_FALSE(ContactSounds::FromJoint(&g_contactSounds, &hit));
}

}  // namespace
