// What several families answer alike: animation requests, activation
// ranges and intro sound environments; and the animated prop's collision
// switch and marker queries.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "audio/sound_environment.h"
#include "objects/families/animated_props.h"
#include "objects/families/animated_switches.h"
#include "objects/families/checkpoints.h"
#include "objects/families/pickups.h"
#include "objects/interaction_record.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// A data block of the family with its own bytes zero but for the
// animations (255) a family reads at init, so each starts idle.
std::vector<uint8_t> FamilyBlock(int16_t family) {
    KitPhysObData d = Block(family, 0xB00B, family == kFamilyTwoWay ? 0x8000 : 0);
    d.familyBytes.assign(sizeof(LeverData) - 8, 0);  // the largest of the families here
    if (family == kFamilyLever) std::fill(d.familyBytes.begin(), d.familyBytes.begin() + 32, 255);
    if (family == kFamilyTwoWay) d.familyBytes[16 - 8] = 0x80;  // no part switching
    if (family == kFamilyCheckpoint) d.familyBytes[0] = 11;
    if (family == 6 || family == 37) d.familyBytes[1] = d.familyBytes[2] = d.familyBytes[3] = 255;
    return PHYSOBKIT_DataBlock(d);
}

ObjectDesc Animated(int16_t family, int32_t id, int32_t range = 0) {
    ObjectDesc o = Physical("thing" + std::to_string(id), id, FamilyBlock(family));
    AddAnimations(&o, {1, 5, 5});
    o.activeRange[0] = o.activeRange[1] = range;
    return o;
}

int32_t RowPlaying(const Instance* instance) {
    return instance->anim && instance->anim->count > 0 && instance->anim->sections[0].layerCount > 0
               ? instance->anim->sections[0].layers[0].animIndex
               : -1;
}

TEST_F(PhysObTest, AnimatedFamiliesPlayTheRowsLevelCodeAsksFor) {
    const int16_t families[] = {6, 37, kFamilyLever, kFamilyTwoWay, kFamilyCheckpoint};
    for (size_t i = 0; i < std::size(families); ++i) kit.objects.push_back(Animated(families[i], int32_t(i + 1)));
    Open();
    for (size_t i = 0; i < std::size(families); ++i) {
        SCOPED_TRACE(families[i]);
        Instance* thing = Born(Load(int32_t(i + 1)));
        // {-, row, start, blend, mode}: row 2 from its frame 1, looping.
        auto* rowRequest = static_cast<AnimRowRequest*>(MSG_Alloc(sizeof(AnimRowRequest)));
        *rowRequest = AnimRowRequest{0, 2, 1, 0, 2};
        MSG_Post<kMsgPlayAnimRow>(thing, rowRequest);
        EXPECT_EQ(RowPlaying(thing), 2);
        EXPECT_EQ(INSTANCE_GetAnimFrame(thing, 0), 1);
        // A request record {instance, other, row, start, blend, rate, mode}.
        auto* request = static_cast<AnimRequestRecord*>(MSG_Alloc(sizeof(AnimRequestRecord)));
        *request = AnimRequestRecord{thing, thing, 1, 0, 0, 1, 1};
        MSG_Post<kMsgAnimRequest>(thing, request);
        EXPECT_EQ(RowPlaying(thing), 1);
        // One that names no instance is refused and said so.
        request = static_cast<AnimRequestRecord*>(MSG_Alloc(sizeof(AnimRequestRecord)));
        *request = AnimRequestRecord{thing, nullptr, 2, 0, 0, 1, 1};
        request->other.SetRaw(0x1234);
        testing::internal::CaptureStderr();
        MSG_Post<kMsgAnimRequest>(thing, request);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ignored message 0x40003: bad payload"),
                  std::string::npos);
        EXPECT_EQ(RowPlaying(thing), 1);
        // 0x8000010 sets section 0's mode as the animation numbers it.
        MSG_Post<kMsgSetAnimMode>(thing, 0);
        EXPECT_EQ(INSTANCE_GetAnimLayerMode(thing, 0), 0);
    }
}

// The families she works answer query 72 with the record their block holds
// at its place (the lever's and the switch's end their blocks), whole, as
// the kit wrote it.
TEST_F(PhysObTest, WorkedFamiliesAnswerTheRecordOfTheirData) {
    struct Case {
        int16_t family;
        uint32_t offset;
    } cases[] = {{kFamilyLever, offsetof(LeverData, interaction)},
                 {kFamilyTwoWay, offsetof(TwoWayData, interaction)},
                 {kFamilyAnimatedSwitch, offsetof(SwitchData, interaction)}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        KitPhysObData d = Block(cases[i].family);
        d.familyBytes.assign(cases[i].offset - 8, 255);
        KitInteraction r;
        r.reach = 100.0f + float(i);
        r.value = uint8_t(i + 1);
        PHYSOBKIT_PutInteraction(&d, cases[i].offset, r);
        ObjectDesc o = Physical("worked" + std::to_string(i), int32_t(i + 1), PHYSOBKIT_DataBlock(d));
        AddAnimations(&o, {1, 5, 5});
        kit.objects.push_back(o);
    }
    Open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].family);
        Instance* thing = Born(Load(int32_t(i + 1)));
        ASSERT_NE(thing, nullptr);
        const uint8_t* block = thing->object->dataBlock.Get();
        const InteractionRecord* record = OBJECT_GetInteractionRecord(thing);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(record), block + cases[i].offset);
        EXPECT_EQ(record->range.reach, 100.0f + float(i));
        EXPECT_EQ(OBJECT_GetInteractionValue(thing), i + 1);
    }
}

TEST_F(PhysObTest, FamiliesSettleTheirActivationRange) {
    struct Case {
        int16_t family;
        int32_t objectRange;
        int32_t expected;
    };
    const Case cases[] = {{6, 0, 2048},  {6, 500, 500},   {37, 0, -1},
                          {kFamilyTwoWay, 0, 2048}, {kFamilyTwoWay, 700, 700}, {kFamilyCheckpoint, 0, 2048},
                          {kFamilyCheckpoint, 300, 300}, {kFamilyLever, 300, 2048}, {kFamilyOneShotPickup, 300, 2048}};
    for (size_t i = 0; i < std::size(cases); ++i)
        kit.objects.push_back(Animated(cases[i].family, int32_t(i + 1), cases[i].objectRange));
    Open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        Instance* thing = Born(Load(int32_t(i + 1)));
        EXPECT_EQ(thing->activeRangeSeen, cases[i].expected) << cases[i].family << " " << cases[i].objectRange;
        EXPECT_EQ(thing->activeRangeUnseen, cases[i].expected);
    }
}

// A kind-17 intro block: model settings, then the environment (+12 of its
// payload) and the level byte (+16).
std::vector<uint8_t> SoundBlock(int32_t environment, uint8_t loud) {
    std::vector<uint8_t> block(4 + kIntroSoundSize, 0);
    block[0] = uint8_t(kIntroBlockSound);
    memcpy(block.data() + 4 + kIntroSoundEnvironmentOffset, &environment, 4);
    block[4 + kIntroSoundLevelOffset] = loud;
    return block;
}

TEST(IntroSoundTest, APlacementCopiedFromAnIntroTakesItsSoundEnvironment) {
    struct Case {
        int32_t environment;
        uint8_t loud;
        int32_t level;
    };
    for (const Case& c : {Case{3, 1, 100}, Case{5, 0, 0}, Case{2, 200, 100}}) {
        SOUND_ResetEnvironment();
        std::vector<uint8_t> block = SoundBlock(c.environment, c.loud);
        Intro source{}, destination{};
        source.position = Vector(1.0f, 2.0f, 3.0f);
        source.rotation = Vector(0.0f, 0.0f, 1.5f);
        source.data = block.data();
        PHYSOB_CopyPlacementAndSound(&source, &destination);
        SOUND_UpdateEnvironment(0.0f);  // the targets become what is reported
        EXPECT_EQ(destination.position.y, 2.0f);
        EXPECT_EQ(destination.rotation.z, 1.5f);
        int32_t environment, level;
        SOUND_GetEnvironment(&environment, &level);
        EXPECT_EQ(environment, c.environment);
        EXPECT_EQ(level, c.level);
    }
    // Another kind, or no block, leaves the environment alone.
    std::vector<uint8_t> other = SoundBlock(7, 1);
    other[0] = 1;
    for (void* data : {static_cast<void*>(other.data()), static_cast<void*>(nullptr)}) {
        SOUND_ResetEnvironment();
        Intro source{}, destination{};
        source.data = data;
        PHYSOB_CopyPlacementAndSound(&source, &destination);
        SOUND_UpdateEnvironment(0.0f);
        int32_t environment, level;
        SOUND_GetEnvironment(&environment, &level);
        EXPECT_EQ(environment, 0);
    }
}

TEST_F(PhysObTest, AnAnimatedPropLeavesTheWorldsCollisionsAndComesBack) {
    kit.objects = {Animated(6, 1)};
    Open();
    Instance* prop = Born(Load(1));
    const uint32_t flags = prop->flags, flags2 = prop->flags2;
    struct Case {
        int32_t on;
        bool set;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{1, true}}) {
        int32_t* payload = static_cast<int32_t*>(MSG_Alloc(8));
        payload[0] = 0;
        payload[1] = c.on;
        INSTANCE_Post(prop, 0x400a0, MSG_Word(payload));
        EXPECT_EQ((prop->flags & 0x40800u) == 0x40800u, c.set);
        EXPECT_EQ((prop->flags2 & 0x20000000u) != 0, c.set);
    }
    int32_t* off = static_cast<int32_t*>(MSG_Alloc(8));
    off[0] = 0;
    off[1] = 0;
    INSTANCE_Post(prop, 0x400a0, MSG_Word(off));
    EXPECT_EQ(prop->flags, flags & ~0x40800u);
    EXPECT_EQ(prop->flags2, flags2 & ~0x20000000u);
}

TEST_F(PhysObTest, AnAnimatedPropAnswersForItsMarkers) {
    ObjectDesc o = Physical("statue", 1, FamilyBlock(6));
    o.flags2 = kObjectNoAnimations;  // rigid: its segment stands where it is placed
    ObjectDesc::Marker plain, marked;
    plain.point[0] = 5.0f;
    plain.targetBits = 0x0004;
    marked.point[0] = 10.0f;
    marked.point[2] = 20.0f;
    marked.targetBits = 0x8001;
    o.markers = {plain, marked};
    kit.objects = {o};
    Open();
    Instance* prop = Born(Load(1), Vector(100.0f, 0.0f, 0.0f));
    INSTANCE_UpdateAllMatrices(g_instanceActiveList);
    // Query 216: bits 0, 2 and 15 are carried, 1 and 16 (past the flags) not.
    for (const auto& [bit, answer] : std::vector<std::pair<uint32_t, uint64_t>>{{0, 1}, {2, 1}, {15, 1}, {1, 0}, {16, 0}})
        EXPECT_EQ(MSG_Query<kQueryMarkerBit>(prop, bit), answer) << bit;
    // Query 343, as a projectile asks it: the second marker, the first with
    // bit 0, placed in the world.
    Vector point(-1.0f, -1.0f, -1.0f);
    ASSERT_TRUE(PHYSOB_HookPoint(prop, &point));
    EXPECT_FLOAT_EQ(point.x, 110.0f);
    EXPECT_NEAR(point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(point.z, 20.0f, 1e-4f);
    // Asked without a point to write, it answers nothing.
    EXPECT_EQ(MSG_Query<kQueryHookPoint>(prop, nullptr), 0u);
}

// Query 211 aims at the last sphere of sub-type 2 of the current model,
// carried by segment 0's matrix: a prop turned half round at (100, 50, 0)
// with its aim sphere at (10, 4, 20) is aimed at (-10, -4, 20) from its
// position, whichever segment the sphere rides on.
TEST_F(PhysObTest, AnAnimatedPropIsAimedAtItsLastAimSphere) {
    auto sphere = [](uint8_t hitKind, int16_t x, int16_t y, int16_t z) {
        KitSphere s;
        s.radius = 5;
        s.hitKind = hitKind;
        s.centre[0] = x;
        s.centre[1] = y;
        s.centre[2] = z;
        return s;
    };
    // A box whose side's byte 2 reads 2 (0x3F020000) is no sphere record.
    KitBox box;
    box.sides[0] = 0.5078125f;
    box.sides[1] = box.sides[2] = 10.0f;
    struct Case {
        const char* what;
        std::vector<std::array<uint32_t, 4>> collision;  // per segment: spheres, boxes, -, capsules
        std::vector<KitSphere> spheres;
        Vector expected;
    };
    const Case cases[] = {
        {"the last of two aim spheres, on segment 1, before a box",
         {{2, 0, 0, 0}, {1, 1, 0, 0}},
         {sphere(2, 1, 2, 3), sphere(0, 7, 7, 7), sphere(2, 10, 4, 20)},
         Vector(-10.0f, -4.0f, 20.0f)},
        {"an aim sphere before a plain one", {{2, 0, 0, 0}}, {sphere(2, 10, 4, 20), sphere(1, 30, 30, 30)},
         Vector(-10.0f, -4.0f, 20.0f)},
        {"spheres of other sub-types only", {{2, 1, 0, 0}}, {sphere(0, 10, 4, 20), sphere(9, 10, 4, 20)},
         Vector(0.0f, 0.0f, 0.0f)},
        {"no collision records", {}, {}, Vector(0.0f, 0.0f, 0.0f)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ObjectDesc o = Physical("statue" + std::to_string(i), int32_t(i + 1), FamilyBlock(6));
        o.flags2 = kObjectNoAnimations;  // rigid: segment 0 stands where it is placed
        o.segments = 2;
        o.collision = cases[i].collision;
        o.spheres = cases[i].spheres;
        o.boxes = {box};
        kit.objects.push_back(o);
    }
    Open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Instance* prop = INSTANCE_BirthObject(1, Vector(100.0f, 50.0f, 0.0f), Vector(0.0f, 0.0f, 3.14159265f),
                                              nullptr, Load(int32_t(i + 1)), 0, 0);
        ASSERT_NE(prop, nullptr);
        INSTANCE_UpdateAllMatrices(g_instanceActiveList);
        const auto* offset = reinterpret_cast<const float*>(uintptr_t(INSTANCE_Query(prop, 211)));
        ASSERT_NE(offset, nullptr);
        ExpectNear(Vector(offset[0], offset[1], offset[2]), cases[i].expected);
    }
}

}  // namespace
