// Light-weight instances: their pool and serials, births by code and from
// intros, static matrices, following a parent's point, sleeping by range,
// removal by kill and by unit, moves with the unit, and their animation.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_component.h"
#include "core/memory/allocator.h"
#include "player/player.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// Births light-weight instance records into a freshly reset pool and checks what the calls do to
// them, reading the records, the active list and the live count directly. The fixture loads three
// objects into a small world: a two-segment stone that asks for such records, a post that serves
// as parent or player, and an animated wisp. Following a point, sleeping and the removal of killed
// records happen in LITE_UpdateAll, so those tests set a state, run an update and compare.
constexpr int32_t kStoneId = 1, kPostId = 2, kWispId = 3;

class LiteTest : public InstanceTest {
public:
    LiteTest() {
        // The pool starts over for each test, so the first birth can be expected to carry exactly
        // kFirstLiteSerial.
        LITE_InitPool();
        ObjectDesc stone = Object("stone", kStoneId);
        stone.flags2 = kObjectNoAnimations | kObjectLiteInstances;
        stone.segments = 2;
        stone.segmentRecords.resize(2);
        // A record at the origin has matrices[1] at (0, 0, 10); the matrix checks below rest on
        // this offset.
        stone.segmentRecords[1].offset[2] = 10.0f;
        // Index 0 is the range of a record that was drawn, index 1 that of one that was not.
        stone.activeRange[0] = 1000;
        stone.activeRange[1] = 100;
        ObjectDesc post = Object("post", kPostId);
        post.flags2 = kObjectNoAnimations;
        post.segments = 3;
        ObjectDesc wisp = Object("wisp", kWispId);  // animated: one row of nothing
        wisp.animCount = 1;
        kit.objects = {stone, post, wisp};
        UnitDesc yard = Unit("yard", 1);
        yard.objectIds = {kStoneId, kPostId, kWispId};
        UnitDesc shed = Unit("shed", 2);
        kit.units = {yard, shed};
        Open();
        yardSlot = LoadStart("yard");
        stones = Load(kStoneId);
        posts = Load(kPostId);
        wisps = Load(kWispId);
    }
    // Takes the head off until the list is empty, so it relies on INSTANCE_RemoveLite unlinking
    // the record at once. It runs before the base fixture is torn down.
    ~LiteTest() override {
        while (g_liteActiveList) INSTANCE_RemoveLite(g_liteActiveList);
    }

    Instance* Stone(int32_t unitId = 1, Vector at = Vector(0.0f, 0.0f, 0.0f)) {
        return INSTANCE_BirthLite(unitId, at, Vector(0.0f, 0.0f, 0.0f), stones, 0, 0, 0);
    }

    StreamUnit* yardSlot = nullptr;
    ObjectData* stones = nullptr;
    ObjectData* posts = nullptr;
    ObjectData* wisps = nullptr;
};

TEST_F(LiteTest, SerialsStartApartAndAReferenceToARemovedRecordGoesStale) {
    Instance* a = Stone();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->serial, kFirstLiteSerial);
    EXPECT_NE(a->flags & INSTANCE_FLAG_LITE, 0u);
    EXPECT_EQ(a->soundVariant, 255);
    InstanceRef ref;
    INSTANCE_RefSet(&ref, a);
    EXPECT_EQ(INSTANCE_RefGet(&ref), a);
    INSTANCE_RemoveLite(a);
    EXPECT_EQ(INSTANCE_RefGet(&ref), nullptr);
    Instance* b = Stone();
    EXPECT_EQ(b, a);  // the same record, a new serial
    EXPECT_EQ(b->serial, kFirstLiteSerial + 1);
    // The address in the reference is live again as b, yet it still yields null: an address alone
    // is no match once the serial has moved on.
    EXPECT_EQ(INSTANCE_RefGet(&ref), nullptr);
}

TEST_F(LiteTest, AFullPoolRefusesBirths) {
    for (int i = 0; i < kLitePoolSize; ++i) ASSERT_NE(Stone(), nullptr) << i;
    EXPECT_EQ(g_liteLiveCount, kLitePoolSize);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Stone(), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("light-weight instance pool is full"), std::string::npos);
}

TEST_F(LiteTest, StaticMatricesCarryTheBindOffsetsInBothBuffers) {
    Instance* a = INSTANCE_BirthLite(1, Vector(5.0f, 0.0f, 0.0f), Vector(float(M_PI_2), 0.0f, 0.0f), stones, 0, 0, 0);
    // Turned a quarter about x, the offset 10 along z points along -y.
    ExpectNear(At(a->matrices[1]), Vector(5.0f, -10.0f, 0.0f));
    ExpectNear(At(a->previousMatrices[1]), Vector(5.0f, -10.0f, 0.0f));
    // Only the current side moves: x goes from 5 to 7 in the position and matrices, while the
    // previous side keeps 5.
    LITE_SetPosition(a, Vector(7.0f, 0.0f, 0.0f));
    ExpectNear(At(a->matrices[1]), Vector(7.0f, -10.0f, 0.0f));
    ExpectNear(At(a->previousMatrices[1]), Vector(5.0f, -10.0f, 0.0f));
    ExpectNear(a->previousPosition, Vector(5.0f, 0.0f, 0.0f));
}

TEST_F(LiteTest, IntrosOfLoadedUnitsAndObjectsBecomeRecordsWithAUniformScale) {
    Intro intro{};
    intro.objectId = kStoneId;
    intro.introId = 55;
    intro.tag = 3;
    intro.position = Vector(1.0f, 2.0f, 3.0f);
    // Given unequal scales of 2, 3 and 4, the record takes the x value for all three axes.
    intro.scale = Vector(2.0f, 3.0f, 4.0f);
    intro.flags = kIntroUseScale;
    // A refused birth leaves kIntroBorn clear, so the next call can still use the same intro.
    EXPECT_EQ(INSTANCE_BirthLiteFromIntro(&intro, 9), nullptr);  // no such unit loaded
    EXPECT_EQ(intro.flags & kIntroBorn, 0u);
    Instance* a = INSTANCE_BirthLiteFromIntro(&intro, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(intro.flags & kIntroBorn, 0u);
    ExpectNear(a->scale, Vector(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(a->introTag, 3);
    EXPECT_EQ(LITE_GetSlotIntroId(a), 55);
    EXPECT_EQ(LITE_GetSlotUnitId(a), 1);
    EXPECT_EQ(LITE_FindByIntroId(55), a);
    EXPECT_EQ(LITE_FindByIntroId(0), nullptr);
    EXPECT_TRUE(LITE_UsesObject(kStoneId));
    // Objects asking for light-weight records get them from the full births.
    intro.flags = 0;
    // Clearing the flags also dropped kIntroBorn, so the intro counts as unborn again. The empty
    // list of full instances then shows that no full one was made beside the record.
    EXPECT_EQ(INSTANCE_BirthFromIntro(&intro, 1, 1)->flags & INSTANCE_FLAG_LITE, INSTANCE_FLAG_LITE);
    EXPECT_EQ(g_instanceActiveList, nullptr);
}

TEST_F(LiteTest, ARecordOnAPointFollowsItAndIgnoresItsParentLettingGo) {
    Instance* grand = Born(posts, Vector(0.0f, 0.0f, 100.0f));
    Instance* parent = Born(posts, Vector(50.0f, 0.0f, 0.0f));
    INSTANCE_Attach(parent, grand, 0);
    const int32_t point = INSTANCE_AddWorldPoint(parent, Vector(60.0f, 5.0f, 0.0f));
    Instance* a = Stone();
    LITE_AttachAtPoint(a, parent, point);
    EXPECT_EQ(parent->firstChild, nullptr);  // records hang without joining the children
    LITE_UpdateAll();
    ExpectNear(a->position, Vector(60.0f, 5.0f, 0.0f));
    ExpectNear(At(a->matrices[1]), Vector(60.0f, 5.0f, 10.0f));
    INSTANCE_SetModelPointPosition(parent, point, Vector(61.0f, 5.0f, 0.0f));
    // The parent leaves its own parent here; the record must stay on it and pick up the point's
    // new x of 61 in the next update.
    INSTANCE_Detach(parent);
    LITE_UpdateAll();
    ExpectNear(a->position, Vector(61.0f, 5.0f, 0.0f));
    ExpectNear(a->previousPosition, Vector(60.0f, 5.0f, 0.0f));
    EXPECT_EQ(a->parent, parent);
    LITE_Detach(a);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->attachPoint, -1);
}

TEST_F(LiteTest, RecordsSleepBeyondTheirRangeFromTheCamera) {
    struct Case {
        bool drawn;
        float distance;
        bool asleep;
    };
    const Case cases[] = {{false, 100.0f, false}, {false, 101.0f, true}, {true, 999.0f, false}, {true, 1001.0f, true}};
    Instance* a = Stone();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // The cases run in order on one record, so 101 undrawn puts it to sleep and 999 with the
        // flag set must wake it again. The limit itself is still awake: exactly 100 does not
        // sleep.
        a->flags = c.drawn ? a->flags | INSTANCE_FLAG_DRAWN : a->flags & ~INSTANCE_FLAG_DRAWN;
        g_camera.focus = Vector(c.distance, 0.0f, 0.0f);
        LITE_UpdateAll();
        EXPECT_EQ((a->flags2 & INSTANCE_FLAG2_ASLEEP) != 0, c.asleep);
    }
}

TEST_F(LiteTest, KilledRecordsGoInTheNextUpdateAndAUnitTakesItsOwnAtOnce) {
    Instance* a = Stone(1);
    Instance* b = Stone(2);
    Instance* c = Stone(1);
    Record();
    LITE_Kill(a);
    // A second kill must not end the effects twice, and the record stays counted until the next
    // update.
    LITE_Kill(a);
    EXPECT_EQ(NotedOf({"FX_KillInstanceEffects"}).size(), 1u);
    EXPECT_EQ(g_liteLiveCount, 3);
    LITE_UpdateAll();
    EXPECT_EQ(g_liteLiveCount, 2);
    EXPECT_EQ(a->serial, 0u);
    // Needs no update: c goes with unit 1 at once, and b of unit 2 is left at the head of the
    // list.
    LITE_RemoveUnit(yardSlot);
    EXPECT_EQ(c->serial, 0u);
    EXPECT_EQ(g_liteActiveList, b);
    EXPECT_EQ(NotedOf({"FX_KillInstanceEffects"}).size(), 1u);  // dead records end no effects again
}

TEST_F(LiteTest, MovingTheUnitMovesPositionsAndBothBuffersWithoutMessages) {
    Instance* a = Stone(1, Vector(1.0f, 1.0f, 1.0f));
    Instance* b = Stone(2, Vector(1.0f, 1.0f, 1.0f));
    // The current and previous sides shift by the same 10, so the move does not read as motion. b
    // stands at the same spot but in unit 2, and stays.
    LITE_MoveUnit(Vector(10.0f, 0.0f, 0.0f), 1);
    ExpectNear(a->position, Vector(11.0f, 1.0f, 1.0f));
    ExpectNear(a->previousPosition, Vector(11.0f, 1.0f, 1.0f));
    ExpectNear(At(a->matrices[1]), Vector(11.0f, 1.0f, 11.0f));
    ExpectNear(At(a->previousMatrices[1]), Vector(11.0f, 1.0f, 11.0f));
    ExpectNear(b->position, Vector(1.0f, 1.0f, 1.0f));
}

TEST_F(LiteTest, RemovingTheRecordThePlayerTargetsDropsHerTargets) {
    PlayerData player{};
    // The player data is a local, so gPlayer has to be null again before the test body ends; the
    // fixture's destructor runs after that.
    gPlayer = &player;
    Instance* her = Born(posts);
    g_gameTracker.playerInstance = her;
    Instance* a = Stone();
    Instance* b = Stone();
    INSTANCE_RefSet(&player.currentTarget, a);
    INSTANCE_RefSet(&player.previousTarget, b);
    INSTANCE_RemoveLite(a);
    EXPECT_EQ(INSTANCE_RefGet(&player.currentTarget), nullptr);
    // Dropped, the current target became the previous one, which is then
    // cleared as well.
    EXPECT_EQ(player.previousTarget.instance, nullptr);
    INSTANCE_RefSet(&player.previousTarget, b);
    INSTANCE_RefSet(&player.currentTarget, her);
    INSTANCE_RemoveLite(b);
    EXPECT_EQ(INSTANCE_RefGet(&player.currentTarget), her);
    EXPECT_EQ(player.previousTarget.instance, nullptr);
    g_gameTracker.playerInstance = nullptr;
    gPlayer = nullptr;
}

TEST_F(LiteTest, PlayingAnimationNumber255OnlyMakesTheAnimation) {
    Instance* a = INSTANCE_BirthLite(1, MATH_VectorZero, MATH_VectorZero, wisps, 0, 0, 0);
    ASSERT_EQ(a->anim, nullptr);
    // 255 picks no animation: the component is built and the call returns 1, but the layer's index
    // is -1 until a real number is played.
    EXPECT_EQ(INSTANCE_PlayAnimOnce(a, 255), 1);
    ASSERT_NE(a->anim, nullptr);
    EXPECT_EQ(a->anim->count, 1);
    EXPECT_EQ(a->anim->sections[0].layers[0].animIndex, -1);
    EXPECT_EQ(a->anim->sections[0].layers[0].callbackData, a);
    EXPECT_EQ(a->anim->sections[0].matrices, a->matrices);
    EXPECT_EQ(INSTANCE_PlayAnimLooped(a, 0), 1);
    EXPECT_EQ(a->anim->sections[0].layers[0].animIndex, 0);

    // A record without matrices gets no animation.
    Instance* bare = Stone();
    MEM_Free(bare->matrixBuffers[0]);
    bare->matrixBuffers[0] = bare->matrixBuffers[1] = bare->matrices = bare->previousMatrices = nullptr;
    EXPECT_EQ(INSTANCE_PlayAnimOnce(bare, 0), 0);
}

}  // namespace
