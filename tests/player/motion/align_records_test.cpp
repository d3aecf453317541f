// The alignment records a hang, climb or pole state hands her base section:
// the blend pair from the velocity she arrived with, the reference points
// that carry her onto the target, and the queued requests.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "player/motion/align_records.h"
#include "player/player_alignment.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"

namespace {

using namespace playertest;

constexpr float kAlignPi = 3.14159265f;

AnimRequestList* AlignListOf(int32_t n) {
    auto* list = new AnimRequestList();
    for (int32_t i = 0; i < n; ++i) {
        AnimRequest r;
        r.entry = int16_t(10 + i);
        list->Add(r);
    }
    return list;
}

TEST(AlignRecordBlends, FromTheArrivalVelocity) {
    // r0 = 20 up, r1 = 40 down, r2 = 10 across, base 0.25; the axis runs
    // along x, so only y speed is sideways.
    struct Case {
        Vector velocity;
        float r0, r1, r2;
        float vertical, side;
    } cases[] = {
        {Vector(0, 0, 0, 0), 20, 40, 10, 0.25f, 0.0f},      // still: (base, 0)
        {Vector(0, 0, 20, 0), 20, 40, 10, 1.0f, 0.0f},      // rising at r0
        {Vector(0, 0, 10, 0), 20, 40, 10, 0.625f, 0.0f},    // half of r0: half-way from base to 1
        {Vector(0, 0, -40, 0), 20, 40, 10, 0.0f, 0.0f},     // falling at r1
        {Vector(0, 0, -20, 0), 20, 40, 10, 0.125f, 0.0f},   // half of r1: half the base
        {Vector(0, 0, 90, 0), 20, 40, 10, 1.0f, 0.0f},      // beyond r0: clamped
        {Vector(0, 0, -90, 0), 20, 40, 10, 0.0f, 0.0f},     // beyond r1: clamped
        {Vector(7, 5, 0, 0), 20, 40, 10, 0.25f, 0.5f},      // along the axis nothing, across 5 of 10
        {Vector(0, -30, 0, 0), 20, 40, 10, 0.25f, 1.0f},    // across beyond r2: clamped
        {Vector(0, 5, 10, 0), 0, 0, 0, 0.25f, 0.0f},        // zero speeds: base and 0, no division
        {Vector(0, 5, -10, 0), 0, 0, 0, 0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        HangAlignRecord record;
        record.axis = Vector(1, 0, 0, 0);
        record.velocity = c.velocity;
        record.riseSpeed = c.r0;
        record.fallSpeed = c.r1;
        record.sideSpeed = c.r2;
        record.baseBlend = 0.25f;
        float vertical = -1.0f, side = -1.0f;
        record.GetBlendPair(&vertical, &side);
        EXPECT_NEAR(vertical, c.vertical, 1e-6f) << c.velocity.x << "," << c.velocity.y << "," << c.velocity.z;
        EXPECT_NEAR(side, c.side, 1e-6f) << c.velocity.x << "," << c.velocity.y << "," << c.velocity.z;
    }
}

class AlignRecordTest : public PlayerTest {};

TEST_F(AlignRecordTest, HangRecordAlignsBlendsAndQueuesItsFirstList) {
    // She stands at (100, 50, 0) facing +y (heading pi); the target is at
    // (70, 10, 5), 30 and 40 away along the world's -x and -y.
    Instance* she = worldtest::Bare(1, Vector(100.0f, 50.0f, 0.0f));
    she->rotation.z = kAlignPi;
    g_gameTracker.playerInstance = she;
    AnimSection section;
    section.SetLayerCount(0);  // nothing plays: the queue stays to be read
    section.weightParams[0] = section.weightParams[1] = -1.0f;

    HangAlignRecord record;
    record.axis = Vector(0, 1, 0, 0);
    record.target = Vector(70.0f, 10.0f, 5.0f, 0.0f);
    record.facing = Vector(0, 1, 0, 0);  // heading pi: no turn from where she faces
    record.velocity = Vector(4.0f, 0.0f, 0.0f, 0.0f);
    record.riseSpeed = record.fallSpeed = 10.0f;
    record.sideSpeed = 8.0f;
    record.baseBlend = 0.5f;
    record.Push(AlignListOf(3));
    record.Push(AlignListOf(2));  // a later list is not the one played

    EXPECT_EQ(record.Apply(&section), 3);
    EXPECT_EQ(section.UnreadRequests(), 3);
    EXPECT_EQ(section.requests[section.requestRead].entry, 10) << "in the list's order";
    EXPECT_FLOAT_EQ(section.weightParams[0], 0.5f);
    EXPECT_FLOAT_EQ(section.weightParams[1], 0.5f);  // 4 across a y axis, of 8

    Vector rotation, offset;
    ANIM_GetReferencePoints(&rotation, &offset);
    // No turn; the offset in her frame: turned by pi, world (-30, -40) is (30, 40).
    EXPECT_NEAR(fabsf(rotation.w), 1.0f, 1e-5f);
    EXPECT_NEAR(offset.x, 30.0f, 1e-3f);
    EXPECT_NEAR(offset.y, 40.0f, 1e-3f);
    EXPECT_NEAR(offset.z, 5.0f, 1e-3f);

    // Facing a quarter turn round from her heading: the rotation is that
    // quarter turn about z.
    record.facing = Vector(-1, 0, 0, 0);  // heading 3 pi / 2
    EXPECT_EQ(record.Apply(&section), 3);
    EXPECT_EQ(section.UnreadRequests(), 6);
    ANIM_GetReferencePoints(&rotation, &offset);
    EXPECT_NEAR(fabsf(rotation.z), sinf(kAlignPi / 4.0f), 1e-5f);
    EXPECT_NEAR(rotation.w, cosf(kAlignPi / 4.0f), 1e-5f);
    EXPECT_NEAR(rotation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(rotation.y, 0.0f, 1e-6f);
    g_gameTracker.playerInstance = nullptr;
}

TEST_F(AlignRecordTest, WithoutARecordedRequestNothingIsQueued) {
    AnimSection section;
    section.weightParams[0] = section.weightParams[1] = 0.75f;
    struct Case {
        int32_t lists;
        int32_t requests;
    } cases[] = {{0, 0}, {1, 0}};
    for (const Case& c : cases) {
        HangAlignRecord hang;
        AnimAlignRecord pole;
        for (int32_t i = 0; i < c.lists; ++i) {
            hang.Push(AlignListOf(c.requests));
            pole.Push(AlignListOf(c.requests));
        }
        hang.velocity = pole.velocity = Vector(0, 0, 50, 0);
        EXPECT_EQ(hang.Apply(&section), 0) << c.lists;
        EXPECT_EQ(pole.Apply(&section), 0) << c.lists;
        EXPECT_EQ(section.UnreadRequests(), 0);
        EXPECT_FLOAT_EQ(section.weightParams[0], 0.75f) << "the section is left alone";
    }
}

TEST_F(AlignRecordTest, PoleRecordPutsHerOriginAtTheFrame) {
    // Without a model to predict the hands by, they stand at her origin: her
    // origin goes to the frame's origin.
    Instance* she = worldtest::Bare(1, Vector(0.0f, 0.0f, 0.0f));
    g_gameTracker.playerInstance = she;
    AnimSection section;
    AnimAlignRecord record;
    record.facing = Vector(0, -1, 0, 0);
    record.frame.SetTranslation(Vector(12.0f, -7.0f, 300.0f));
    record.Push(AlignListOf(1));
    EXPECT_EQ(record.Apply(&section), 1);
    Vector rotation, offset;
    ANIM_GetReferencePoints(&rotation, &offset);
    EXPECT_NEAR(offset.x, 12.0f, 1e-4f);
    EXPECT_NEAR(offset.y, -7.0f, 1e-4f);
    EXPECT_NEAR(offset.z, 300.0f, 1e-4f);
    EXPECT_NEAR(offset.w, 0.0f, 1e-6f);
    g_gameTracker.playerInstance = nullptr;
}

// Counts the records destroyed.
int s_alignRecordsDestroyed = 0;
class CountedAlignRecord : public HangAlignRecord {
public:
    ~CountedAlignRecord() override { ++s_alignRecordsDestroyed; }
};

TEST_F(AlignRecordTest, HerBaseSectionOwnsTheInstalledRecord) {
    Birth();
    ASSERT_NE(PLAYER_BaseSection(player), nullptr);
    s_alignRecordsDestroyed = 0;
    auto* first = new CountedAlignRecord();
    PLAYER_SetAnimTargetRecord(first);
    EXPECT_EQ(PLAYER_GetAnimTargetRecord(), first);
    auto* second = new CountedAlignRecord();
    second->Push(AlignListOf(2));
    second->velocity = Vector(0, 0, 15, 0);
    second->riseSpeed = 15.0f;
    PLAYER_SetAnimTargetRecord(second);
    EXPECT_EQ(s_alignRecordsDestroyed, 1) << "the record installed before goes";
    EXPECT_EQ(PLAYER_GetAnimTargetRecord(), second);
    // The graph plays what it holds: rising at r0 sets the vertical blend to 1.
    AnimSection* base = PLAYER_BaseSection(player);
    base->weightParams[0] = 0.0f;
    PLAYER_GetAnimTargetRecord()->Play(base);
    EXPECT_FLOAT_EQ(base->weightParams[0], 1.0f);
    PLAYER_SetAnimTargetRecord(nullptr);
    EXPECT_EQ(s_alignRecordsDestroyed, 2);
    EXPECT_EQ(PLAYER_GetAnimTargetRecord(), nullptr);
}

}  // namespace
