// Target notices: what an object near her offers to her reach slots, by the
// flags and abilities it answers, and the side of an object she stands at.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "objects/families/checkpoints.h"
#include "player/interaction_notices.h"
#include "player/markup_slots.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/reach_slots.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "tools/objects/physob_kit.h"
#include "tools/units/section_builder.h"
#include "world/instance/perception.h"
#include "world/units/object_tracker.h"

namespace {

using markuptest::TuningPatch;
using namespace playertest;

// What the object answers, by query; unlisted queries answer 0.
std::map<uint32_t, uint64_t> g_answers;
struct Posted {
    uint32_t code;
    Vector side;
};
std::vector<Posted> g_posted;

uint64_t Answer(Instance*, uint32_t code) {
    const auto found = g_answers.find(code);
    return found == g_answers.end() ? 0 : found->second;
}

uint64_t Note(Instance*, uint32_t code, uint32_t payload) {
    Posted p{code, Vector()};
    if (code == 0x80002f && payload) memcpy(&p.side, reinterpret_cast<const void*>(uintptr_t(payload)), sizeof(Vector));
    g_posted.push_back(p);
    return 0;
}

constexpr int32_t kHandles = 5, kLever = 6;

// Records an object answers to query 72, laid one after another as its
// data block: within 300 of her, between heights -100 and 200, in a cone
// of 45 degrees about her facing; one that ends short of her at 80; the
// box of the side test (a cone of 60 degrees).
KitInteraction Reach(float reach, float cone) {
    KitInteraction r;
    r.reach = reach;
    r.low = -100.0f;
    r.high = 200.0f;
    r.coneDegrees = cone;
    return r;
}
const KitInteraction kRecords[] = {Reach(300.0f, 45.0f), Reach(80.0f, 45.0f), Reach(300.0f, 60.0f)};
enum RecordIndex { kRange, kShortRange, kBox };

ObjectDesc Handles() {
    ObjectDesc o = worldtest::Object("handles", kHandles);
    o.dataBlock = [](SectionBuilder& b) {
        const uint32_t first = PHYSOBKIT_PutInteractionRecord(b, kRecords[0]);
        for (size_t i = 1; i < std::size(kRecords); ++i) PHYSOBKIT_PutInteractionRecord(b, kRecords[i]);
        // The side record: segment 0, sides 40 from it.
        const uint32_t sides = b.Reserve(4, 4);
        b.PutByte(sides + 2, 40);
        return first;
    };
    return o;
}

// The hall's kind of lever: its data block ends with its record, which she
// reaches within 120, level with her, in a cone of 60 degrees about her
// facing.
ObjectDesc KitLever() {
    ObjectDesc o = worldtest::Object("lever", kLever);
    o.flags = kObjectPhysical;
    KitPhysObData d;
    d.family = kFamilyLever;
    d.familyBytes.assign(offsetof(LeverData, interaction) - 8, 255);
    KitInteraction r = Reach(120.0f, 60.0f);
    r.useFrame = 1;
    PHYSOBKIT_PutInteraction(&d, offsetof(LeverData, interaction), r);
    const std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    o.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    return o;
}

class TargetNoticeTest : public PlayerTest {
public:
    ~TargetNoticeTest() override {
        g_answers.clear();
        g_posted.clear();
    }
    // Her at the origin facing -y, the object 100 in front of her.
    void Start() {
        Birth({}, Vector(0.0f, 0.0f, 0.0f), {Handles(), KitLever()});
        player->position = Vector(0.0f, 0.0f, 0.0f);
        player->rotation.z = 0.0f;
        object = Born(Load(kHandles), Vector(0.0f, -100.0f, 0.0f));
        ASSERT_NE(object, nullptr);
        object->queryHandler = Answer;
        object->messageHandler = Note;
        patch.emplace();
        patch->Set(kTuningPickupReach, int16_t(150));
        patch->Set(kTuningPickupLow, int16_t(-50));
        patch->Set(kTuningPickupHigh, int16_t(100));
        patch->Set(kTuningNoticeViewDistanceA, uint16_t(500));
        patch->Set(kTuningNoticeViewHeadingA, 30.0f);
        patch->Set(kTuningNoticeViewPitchA, 30.0f);
        patch->Set(kTuningNoticeViewDistanceB, uint16_t(500));
        patch->Set(kTuningNoticeViewHeadingB, 30.0f);
        patch->Set(kTuningNoticeViewPitchB, 30.0f);
        gPlayer->interactionMask = 0;
        gPlayer->interactionBlocked = 0;
        gPlayer->touchFlags = 0;
        gPlayer->contactFlags = 0;
        gPlayer->weaponSlot = -1;
    }
    // The perception record of the object as her senses see it: straight
    // ahead of her (her eye frame's -y), at distance, height above her.
    PerceptionRecord Notice(float distance, float height = 0.0f) {
        PerceptionRecord r{};
        r.localDirection = Vector(0.0f, -distance, height);
        r.targetPosition = object->position;
        r.target = object;
        r.distance = distance;
        r.horizontalDistance = distance;
        r.heightDifference = height;
        return r;
    }
    // The address of a record of the object's data block.
    uint64_t RecordAt(RecordIndex i) const {
        return uint32_t(uintptr_t(object->object->dataBlock.Get() + sizeof(InteractionRecord) * i));
    }
    uint32_t Offer(const PerceptionRecord& r) {
        gPlayer->interactionMask = 0;
        PLAYER_HandleTargetNotice(&r, gPlayer);
        return gPlayer->interactionMask;
    }

    Instance* object = nullptr;
    std::optional<TuningPatch> patch;
};

TEST_F(TargetNoticeTest, ObjectsOfferTheSlotOfWhatTheyOffer) {
    Start();
    // A range record she passes at 100 straight ahead, and one that ends
    // short of her: the object stands 100 from her.
    const uint64_t rangeAddress = RecordAt(kRange);
    const uint64_t shortAddress = RecordAt(kShortRange);
    struct Case {
        const char* what;
        std::map<uint32_t, uint64_t> answers;
        float distance, height;
        uint32_t status;
        uint32_t slots;
    } cases[] = {
        {"a pickup in reach", {{1, 0x20}, {2, 0x1}}, 100.0f, 0.0f, 0, 1u << 5},
        {"a pickup beyond her reach", {{1, 0x20}, {2, 0x1}}, 200.0f, 0.0f, 0, 0},
        {"a pickup too high", {{1, 0x20}, {2, 0x1}}, 100.0f, 100.0f, 0, 0},
        // In water alone her reach doubles: 200 counts as 100.
        {"a pickup in water", {{1, 0x20}, {2, 0x1}}, 200.0f, 0.0f, PLAYERSTATUS_IN_WATER, 1u << 5},
        {"a pickup in danger", {{1, 0x20}, {2, 0x1}}, 100.0f, 0.0f, PLAYERSTATUS_DANGER, 0},
        {"something to use", {{1, 0x20}, {2, 0x80}, {24, 1}, {72, rangeAddress}}, 100.0f, 0.0f, 0, 1u << 4},
        {"something to use, in water",
         {{1, 0x20}, {2, 0x80}, {24, 1}, {72, rangeAddress}}, 100.0f, 0.0f, PLAYERSTATUS_IN_WATER, 1u << 7},
        {"something to use out of range", {{1, 0x20}, {2, 0x80}, {24, 1}, {72, shortAddress}}, 100.0f, 0.0f, 0, 0},
        {"something to use that is not usable now", {{1, 0x20}, {2, 0x80}, {72, rangeAddress}}, 100.0f, 0.0f, 0, 0},
        {"a wheel to turn", {{1, 0x20}, {2, 0x40000000}, {24, 1}, {72, rangeAddress}, {110, 1}}, 100.0f, 0.0f, 0,
         1u << 23},
        {"a block to push", {{1, 0x20}, {2, 0x400000}, {24, 1}, {72, rangeAddress}, {123, 1}}, 100.0f, 0.0f, 0,
         1u << 26},
        {"a side of any other category", {{1, 0x20}, {2, 0x40}, {24, 1}, {191, 1}, {72, rangeAddress}}, 100.0f, 0.0f,
         0, 1u << 3},
        // Without flag 0x20 the abilities are never asked.
        {"a pickup without the flag", {{1, 0x100}, {2, 0x1}}, 100.0f, 0.0f, 0, 0},
        // A flag-0x20 object that is a danger is only noticed.
        {"a dangerous pickup", {{1, 0x20}, {2, 0x1}, {35, 1}}, 100.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_answers = c.answers;
        gPlayer->contactFlags = c.status;
        EXPECT_EQ(Offer(Notice(c.distance, c.height)), c.slots);
        if (c.slots) {
            int32_t slot = 0;
            while (!(c.slots & (1u << slot))) ++slot;
            EXPECT_EQ(PLAYER_GetReachSlotInstance(slot), object);
        }
    }
}

TEST_F(TargetNoticeTest, NoticedObjectsMarkDangerAndViewCones) {
    Start();
    struct Case {
        const char* what;
        std::map<uint32_t, uint64_t> answers;
        uint32_t secondFlags;
        float distance;
        uint32_t slots;
        bool danger;
    } cases[] = {
        {"a danger near her", {{1, 0x100}, {35, 1}}, 0, 1000.0f, 0, true},
        {"a danger too far", {{1, 0x100}, {35, 1}}, 0, 8000.0f, 0, false},
        {"a view-cone notice", {{1, 0x200}}, 0x800000, 300.0f, 1u << 10, false},
        {"a view-cone notice too far", {{1, 0x200}}, 0x800000, 600.0f, 0, false},
        {"nothing without a noticed flag", {{1, 0x1}}, 0x800000, 300.0f, 0, false},
        {"an object someone holds", {{1, 0x200}}, 0x800000 | 0x20000000, 300.0f, 0, false},
        {"a holder kind", {{1, 0x200}, {0, 0x40000000}}, 0x800000, 300.0f, 0, false},
        // A usable object offers a view-cone notice from its own distance.
        {"a view-cone notice of a usable object", {{1, 0x20}}, 0x800000, 300.0f, 1u << 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_answers = c.answers;
        object->flags2 = (object->flags2 & ~(0x800000u | 0x20000000u)) | c.secondFlags;
        gPlayer->touchFlags = 0;
        EXPECT_EQ(Offer(Notice(c.distance)), c.slots);
        EXPECT_EQ((gPlayer->touchFlags & PLAYERTOUCH_DANGER_NEAR) != 0, c.danger);
    }
}

TEST_F(TargetNoticeTest, SidesOfAnObjectAndTheSideMessage) {
    Start();
    // A box of category 9 whose sides lie 40 from its centre along its own
    // axes; turned a quarter turn, its +x points along the world's +y.
    object->rotation.z = 1.5707964f;
    INSTANCE_InitMatrices(object);
    const uint64_t sides =
        uint32_t(uintptr_t(object->object->dataBlock.Get() + sizeof(InteractionRecord) * std::size(kRecords)));
    g_answers = {{1, 0x20}, {2, 0x40}, {24, 1}, {191, 1}, {4, 9}, {72, RecordAt(kBox)}, {22, sides}};
    // She stands 100 in front of the box, so its nearest side is the one
    // toward her: world +y, the box's +x after the turn: side 1.
    g_posted.clear();
    EXPECT_EQ(Offer(Notice(100.0f)), 1u << 3);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].code, 0x80002fu);
    EXPECT_EQ(g_posted[0].side.x, 1.0f);
    EXPECT_EQ(g_posted[0].side.y, 0.0f);

    // A side record outside the object's data (its answer forged) is no
    // record: nothing offered, nothing posted.
    static const uint8_t forgedSides[4] = {0, 0, 40, 0};
    g_answers[22] = uint32_t(uintptr_t(forgedSides));
    g_posted.clear();
    EXPECT_EQ(Offer(Notice(100.0f)), 0u);
    EXPECT_TRUE(g_posted.empty());
    g_answers[22] = sides;

    // Facing away, no side is found: nothing offered, nothing posted.
    g_posted.clear();
    player->rotation.z = 3.14159265f;
    if (player->matrices) INSTANCE_InitMatrices(player);
    EXPECT_EQ(Offer(Notice(100.0f)), 0u);
    EXPECT_TRUE(g_posted.empty());
}

// Query 72 answers an address: only a whole record inside the object's own
// loaded data is read. Any other answer is no record, so the object is out
// of her range (the address, read, would be a record of any values).
TEST_F(TargetNoticeTest, OnlyARecordInsideTheObjectsDataIsRead) {
    Start();
    static const InteractionRecord forged{{300.0f, -100.0f, 200.0f, 45.0f, 0, 0, 0, 0.0f}, 0, {}};
    const uint8_t* data = object->object->dataBlock.Get();
    const uint32_t room = OBJECT_DataBlockBytes(object->object);
    ASSERT_GE(room, sizeof(InteractionRecord) * std::size(kRecords));
    struct Case {
        const char* what;
        uint64_t address;
        uint32_t slots;
    } cases[] = {
        {"its own record", RecordAt(kRange), 1u << 4},
        {"a record outside its data", uint32_t(uintptr_t(&forged)), 0},
        {"a record its section's end cuts off", uint32_t(uintptr_t(data + room - 20)), 0},
        {"a record off its alignment", uint32_t(uintptr_t(data + 2)), 0},
        {"no record", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_answers = {{1, 0x20}, {2, 0x80}, {24, 1}, {72, c.address}};
        EXPECT_EQ(Offer(Notice(100.0f)), c.slots);
    }
}

// A lever answers with the record its data block ends with: she is offered
// it to work (slot 26) in front of it, not beside it, and not beyond reach.
TEST_F(TargetNoticeTest, ALeversRecordAtTheEndOfItsDataOffersItToHer) {
    Start();
    Instance* lever = Born(Load(kLever), Vector(0.0f, -100.0f, 0.0f));
    ASSERT_NE(lever, nullptr);
    const LeverData* data = reinterpret_cast<const LeverData*>(lever->object->dataBlock.Get());
    EXPECT_EQ(INSTANCE_Query(lever, 72), uint64_t(uint32_t(uintptr_t(&data->interaction))));
    struct Case {
        const char* what;
        Vector at;
        uint32_t slots;
    } cases[] = {
        {"100 straight ahead", Vector(0.0f, -100.0f, 0.0f), 1u << 26},
        // 45 degrees off her facing lies within the cone of 60.
        {"ahead to one side", Vector(70.0f, -70.0f, 0.0f), 1u << 26},
        {"beside her", Vector(100.0f, 0.0f, 0.0f), 0},
        {"beyond her reach", Vector(0.0f, -150.0f, 0.0f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lever->position = c.at;
        PerceptionRecord r{};
        r.target = lever;
        r.targetPosition = c.at;
        r.localDirection = c.at;
        r.distance = c.at.Length();
        r.horizontalDistance = c.at.Length();
        EXPECT_EQ(Offer(r), c.slots);
    }
}

// From her birth she senses every kind of target but her own: a lever in
// front of her reaches her reach slots through a real perception pass and
// her message handling, one beside her does not.
TEST_F(TargetNoticeTest, HerSensesOfferALeverInFrontOfHer) {
    Start();
    EXPECT_EQ(player->senseMask & 1u, 0u);
    Instance* lever = Born(Load(kLever), Vector(0.0f, -100.0f, 0.0f));
    ASSERT_NE(lever, nullptr);
    object->flags |= INSTANCE_FLAG_DEAD;  // the handles stay out of it
    struct Case {
        const char* what;
        Vector at;
        bool offered;
    } cases[] = {{"in front of her", Vector(0.0f, -100.0f, 0.0f), true},
                 {"beside her", Vector(100.0f, 0.0f, 0.0f), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lever->position = c.at;
        INSTANCE_InitMatrices(lever);
        INSTANCE_PerceptionPass();
        machine->Step();
        EXPECT_EQ((gPlayer->interactionMask >> 26) & 1u, c.offered ? 1u : 0u);
        if (c.offered) EXPECT_EQ(PLAYER_GetReachSlotInstance(26), lever);
    }
}

TEST_F(TargetNoticeTest, NoticesOfNoInstanceAreIgnored) {
    Start();
    g_answers = {{1, 0x20}, {2, 0x1}};
    PerceptionRecord r = Notice(100.0f);
    r.target = nullptr;
    EXPECT_EQ(Offer(r), 0u);
    // An address inside an instance record is no instance.
    r.target = reinterpret_cast<Instance*>(reinterpret_cast<uint8_t*>(object) + 4);
    EXPECT_EQ(Offer(r), 0u);
    PLAYER_HandleTargetNotice(nullptr, gPlayer);
    EXPECT_EQ(gPlayer->interactionMask, 0u);
}

}  // namespace
