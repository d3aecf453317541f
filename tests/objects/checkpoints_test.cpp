// Levers: the use chosen by side and state, the finished use that level
// code answers, and the state that only level code sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/anim_sets.h"
#include "objects/families/checkpoints.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// A lever whose animations are all 255 and whose query-146 values tell the
// side and state apart: behind 10 (off), 11 (on); in front 20, 21.
std::vector<uint8_t> LeverBlock() {
    KitPhysObData d = Block(kFamilyLever, 0xB00B, 0x1234);
    d.familyBytes.assign(sizeof(LeverData) - 8, 255);
    d.familyBytes[14 - 8] = 10;
    d.familyBytes[15 - 8] = 11;
    d.familyBytes[22 - 8] = 20;
    d.familyBytes[23 - 8] = 21;
    return PHYSOBKIT_DataBlock(d);
}

TEST_F(PhysObTest, ALeverReportsItsUseAndLeavesTheStateToLevelCode) {
    kit.objects = {Physical("lever", 1, LeverBlock()), Object("her", 2)};
    Open();
    Instance* lever = Born(Load(1));
    EXPECT_EQ(MSG_Query<kQueryInteractionFlags>(lever), 0x400000u);  // whatever the data's word
    EXPECT_EQ(MSG_Query<kQueryLeverIdle>(lever), 1u);
    testing::internal::CaptureStderr();
    MSG_Post<kMsgUseSwitch>(lever);
    EXPECT_EQ(MSG_Query<kQueryLeverFrameA>(lever), 1u);
    EXPECT_EQ(MSG_Query<kQueryLeverIdle>(lever), 0u);
    MSG_Post<kMsgUseSwitch>(lever);  // while the use runs: ignored
    MSG_Post<kMsgAnimEnd>(lever, 0);
    EXPECT_EQ(MSG_Query<kQueryLeverFrameB>(lever), 2u);
    EXPECT_EQ(MSG_Query<kQueryLeverOn>(lever), 0u);  // the use changes nothing
    MSG_Post<kMsgSetSwitch>(lever, 1);
    EXPECT_EQ(MSG_Query<kQueryLeverOn>(lever), 1u);
    lever->processHandler(lever, &g_gameTracker);  // a new frame clears the bits
    EXPECT_EQ(MSG_Query<kQueryLeverFrameB>(lever), 0u);
    MSG_Post<kMsgUseSwitch>(lever);
    EXPECT_EQ(MSG_Query<kQueryLeverFrameC>(lever), 4u);
    MSG_Post<kMsgAnimEnd>(lever, 0);
    EXPECT_EQ(MSG_Query<kQueryLeverFrameD>(lever), 8u);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("Object state: lever#"), std::string::npos) << lines;
    for (const char* change : {" use 0 -> 1\n", " use 1 -> 0\n", " on 0 -> 1\n", " use 0 -> 2\n", " use 2 -> 0\n"})
        EXPECT_NE(lines.find(change), std::string::npos) << change << lines;
    EXPECT_EQ(lines.find(" use 1 -> 2"), std::string::npos) << lines;

    // The save carries the state; a restore sets it.
    const uint32_t* saved = reinterpret_cast<const uint32_t*>(uintptr_t(MSG_Query<kQuerySavedData>(lever)));
    EXPECT_EQ(saved[0], 4u);
    EXPECT_EQ(saved[2], 1u);
    MSG_Post<kMsgSetSwitch>(lever, 0);
    MSG_Post<kMsgRestoreState>(lever, reinterpret_cast<const SavedDataPair*>(saved));
    EXPECT_EQ(MSG_Query<kQueryLeverOn>(lever), 1u);
}

TEST_F(PhysObTest, TheSideOfTheLeverPicksItsAnswer) {
    kit.objects = {Physical("lever", 1, LeverBlock()), Object("her", 2)};
    Open();
    Instance* lever = Born(Load(1), Vector(0, 0, 0));
    Instance* her = Born(Load(2), Vector(0, 100, 0));
    g_gameTracker.playerInstance = her;
    // The lever's y axis points along +y at rotation 0.
    struct Case {
        float y;
        uint32_t on;
        int64_t value;
    };
    for (const Case& c : {Case{100, 0, 20}, Case{100, 1, 21}, Case{-100, 0, 10}, Case{-100, 1, 11}}) {
        her->position = Vector(0, c.y, 0);
        MSG_Post<kMsgSetSwitch>(lever, c.on);
        EXPECT_EQ(int64_t(MSG_Query<kQueryPairedAnim>(lever)), c.value) << c.y << " " << c.on;
        EXPECT_EQ(MSG_Query<kQueryTurnedRound>(lever), c.y > 0 ? 1u : 0u);
    }
    g_gameTracker.playerInstance = nullptr;
}

}  // namespace

namespace {

using namespace physobtest;

// A checkpoint of the type (11 and 12 are the player's) numbered 7, its
// animations all 255.
std::vector<uint8_t> CheckpointBlock(int16_t type) {
    KitPhysObData d = Block(kFamilyCheckpoint);
    d.familyBytes = {uint8_t(type), uint8_t(type >> 8), 0, 0, 7, 0, 0, 0, 255, 255, 255, 0};
    return PHYSOBKIT_DataBlock(d);
}

// Her restart record, as her query 87 answers it (null: she has none).
PlayerRestartRecord s_restart;
bool s_hasRestart;
uint64_t HerQuery(Instance*, uint32_t code) {
    return code == kQueryRestartRecord && s_hasRestart ? MSG_Word(&s_restart) : 0;
}

class CheckpointTest : public PhysObTest {
public:
    CheckpointTest() {
        memset(&s_restart, 'x', sizeof s_restart.unit);
        s_restart.introId = 0;
        s_hasRestart = true;
        kit.objects = {Physical("checkpoint", 1, CheckpointBlock(11)), Physical("shrine", 2, CheckpointBlock(3)),
                       Object("her", 3)};
        Open();
        her = Born(Load(3));
        her->queryHandler = HerQuery;
        g_gameTracker.playerInstance = her;
    }
    ~CheckpointTest() override { g_gameTracker.playerInstance = nullptr; }

    static bool Active(Instance* checkpoint) { return PHYSOB_Header(checkpoint)->flags & kCheckpointActive; }
    // The "Object state:" lines a step prints.
    template <class Step>
    static std::string Lines(Step step) {
        testing::internal::CaptureStderr();
        step();
        return testing::internal::GetCapturedStderr();
    }

    Instance* her = nullptr;
};

TEST_F(CheckpointTest, TheActivatedCheckpointBecomesHerRestartPointAndTheOldOneSwitchesOff) {
    Instance* a = Born(Load(1));
    Instance* b = Born(Load(1));
    const std::string ids[2] = {"checkpoint#" + std::to_string(a->introId), "checkpoint#" + std::to_string(b->introId)};
    EXPECT_FALSE(Active(a));
    EXPECT_EQ(MSG_Query<kQueryCheckpointNumber>(a), 7u);
    EXPECT_EQ(MSG_Query<kQueryCheckpointValue>(a), 1000u);
    EXPECT_EQ(MSG_Query<kQueryCheckpointBlock>(a), MSG_Word(PHYSOB_Data(a)));

    // Her record names no checkpoint: A takes it, the name cut to its field
    // and terminated (these instances belong to no loaded unit: "").
    std::string lines = Lines([&] { MSG_Post<kMsgActivateCheckpoint>(a, 1); });
    EXPECT_EQ(lines, "Object state: " + ids[0] + " active 0 -> 1\n");
    EXPECT_EQ(s_restart.introId, a->introId);
    EXPECT_EQ(std::string(s_restart.unit, sizeof s_restart.unit), std::string(20, '\0'));
    EXPECT_EQ(MSG_Query<kQueryRestartRecord>(a), 1u);
    EXPECT_EQ(MSG_Query<kQueryRestartRecord>(b), 0u);
    EXPECT_EQ(MSG_Query<kQueryCheckpointBlock>(a), 0u);  // active: no data block

    // B: A hears 0x800032 with 0 and switches off.
    lines = Lines([&] { MSG_Post<kMsgActivateCheckpoint>(b, 1); });
    EXPECT_EQ(lines, "Object state: " + ids[0] + " active 1 -> 0\nObject state: " + ids[1] + " active 0 -> 1\n");
    EXPECT_EQ(s_restart.introId, b->introId);

    // B again: her record names B itself, so nothing switches off.
    lines = Lines([&] { MSG_Post<kMsgActivateCheckpoint>(b, 1); });
    EXPECT_EQ(lines, "");
    EXPECT_TRUE(Active(b));
    EXPECT_FALSE(Active(a));

    // Without a record the checkpoint still activates.
    s_hasRestart = false;
    lines = Lines([&] { MSG_Post<kMsgActivateCheckpoint>(a, 1); });
    EXPECT_EQ(lines, "Object state: " + ids[0] + " active 0 -> 1\n");
    EXPECT_TRUE(Active(b));
}

TEST_F(CheckpointTest, ItsFrameFlagsNumberAndSaveFollowItsActivation) {
    Instance* a = Born(Load(1));
    MSG_Post<kMsgCheckpointNumber>(a, 0x10005);  // the low 16 bits
    EXPECT_EQ(MSG_Query<kQueryCheckpointNumber>(a), 5u);
    MSG_Post<kMsgActivateCheckpoint>(a, 1);
    EXPECT_EQ(MSG_Query<kQueryCheckpointFrame>(a), 0u);
    a->processHandler(a, &g_gameTracker);  // the activation is last frame's now
    EXPECT_EQ(MSG_Query<kQueryCheckpointFrame>(a), 4u);
    a->processHandler(a, &g_gameTracker);
    EXPECT_EQ(MSG_Query<kQueryCheckpointFrame>(a), 0u);

    // Its save restores another checkpoint's state; one that is not her
    // restart point switches itself off again.
    const uint8_t* answer = reinterpret_cast<const uint8_t*>(MSG_Query<kQuerySavedData>(a));
    ASSERT_NE(answer, nullptr);
    uint32_t count, address;
    memcpy(&count, answer, 4);
    memcpy(&address, answer + 4, 4);
    ASSERT_EQ(count, 16u);
    uint8_t saved[16];
    memcpy(saved, reinterpret_cast<const void*>(uintptr_t(address)), 16);
    uint32_t flags;
    int32_t activated;
    memcpy(&flags, saved, 4);
    memcpy(&activated, saved + 12, 4);
    EXPECT_NE(flags & kCheckpointActive, 0u);
    EXPECT_EQ(activated, 1);

    Instance* b = Born(Load(1));
    MSG_Post<kMsgRestoreState>(b, Restore(16, saved));
    EXPECT_FALSE(Active(b)) << "her record names A";
    s_restart.introId = b->introId;
    MSG_Post<kMsgRestoreState>(b, Restore(16, saved));
    EXPECT_TRUE(Active(b));
    testing::internal::CaptureStderr();
    MSG_Post<kMsgRestoreState>(b, Restore(12, saved));  // too short
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bad payload"), std::string::npos);
}

TEST_F(CheckpointTest, OtherTypesAreActivatablePropsThatHideOnRestore) {
    Instance* shrine = Born(Load(2));
    s_restart.introId = 12345;
    MSG_Post<kMsgActivateCheckpoint>(shrine, 0);  // the data is not read
    EXPECT_TRUE(Active(shrine));
    EXPECT_EQ(s_restart.introId, 12345) << "only player checkpoints touch her record";
    const uint32_t saved[4] = {kCheckpointActive, 0, 0, 1};
    Instance* other = Born(Load(2));
    MSG_Post<kMsgRestoreState>(other, Restore(16, saved));
    EXPECT_NE(other->flags & 0x800u, 0u);
    EXPECT_EQ(other->flags2 & 0x20000002u, 0x20000002u);
}

}  // namespace

namespace {

using namespace physobtest;

// A lever whose use is an animation of 6 frames (row 1; row 0 rests): the
// use ends, and the lever reports it, once the animation has played, also
// when the use carries no value (0: the normal rate).
TEST_F(PhysObTest, ALeversUseEndsWithItsAnimation) {
    ObjectDesc o = Physical("lever", 1, {});
    KitPhysObData d = Block(kFamilyLever);
    d.familyBytes.assign(sizeof(LeverData) - 8, 255);
    d.familyBytes[0] = d.familyBytes[1] = 0;
    for (int at : {10, 11, 18, 19}) d.familyBytes[size_t(at - 8)] = 1;
    const std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    o.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    AddAnimations(&o, {1, 6});
    kit.objects = {o};
    Open();
    Instance* lever = Born(Load(1));
    MSG_Post<kMsgUseSwitch>(lever);
    const int32_t frames = FramesUntil(lever, [&] { return MSG_Query<kQueryLeverIdle>(lever) == 1; });
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 8);
}

}  // namespace
