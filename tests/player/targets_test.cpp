// The heroine's target categories: the check of their records as her object
// loads, the measures and verdicts of the tests, which objects are offered
// to which categories, category 0's choice among crates about her, and the
// weapon aim record's spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "objects/physob_queries.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "camera/camera.h"
#include "core/math/projection.h"
#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/player_tuning.h"
#include "player/targets/aim_point.h"
#include "player/targets/hud_markers.h"
#include "player/targets/target_lists.h"
#include "player/targets/target_tests.h"
#include "render/port/port.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/section_builder.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace playertest;

constexpr float kPi = 3.14159265f;

// --- The check as her object loads -------------------------------------------------------

using TargetDataDeathTest = PlayerTest;

PlayerKitTuning WithTest(const TargetTest& test) {
    PlayerKitTuning t;
    t.targetConfigs = {PLAYERKIT_AimTargets()};
    t.targetConfigs[0].sets[0].tests.push_back(test);
    return t;
}

// An angle measured from a zero direction has no value: normalising it
// would give every later comparison a NaN. A flat angle ignores the
// direction's height, so an upright one is zero too.
TEST_F(TargetDataDeathTest, BrokenTargetRecordsEndTheLoadNamingTheField) {
    PlayerKitTuning zeroRanking;
    zeroRanking.targetConfigs[0].sets[0].ranking = TargetRanking{TARGETMEASURE_ANGLE, 0, {}, {0.0f, 0.0f, 0.0f}};
    PlayerKitTuning wideMargin;
    wideMargin.iconMargins[0] = 256;
    PlayerKitTuning negativeMargin;
    negativeMargin.iconMargins[1] = -1;
    PlayerKitTuning inCategory7;
    inCategory7.targetConfigs.push_back(PLAYERKIT_AimTargets());
    inCategory7.targetConfigs[1].category = 7;
    inCategory7.targetConfigs[1].sets[0].tests[1].direction[1] = 0.0f;
    struct Case {
        const char* what;
        PlayerKitTuning tuning;
        const char* message;
    } cases[] = {
        {"an angle test from a zero direction", WithTest({TARGETMEASURE_ANGLE, 1, 30.0f, {0.0f, 0.0f, 0.0f}}),
         "player tuning's target category 0's test set 0's test 2 measures an angle from a zero direction"},
        {"a flat angle test from an upright direction",
         WithTest({TARGETMEASURE_FLAT_ANGLE, 1, 30.0f, {0.0f, 0.0f, 1.0f}}),
         "player tuning's target category 0's test set 0's test 2 measures an angle from a zero direction"},
        {"a ranking from a zero direction", zeroRanking,
         "player tuning's target category 0's test set 0's ranking measures an angle from a zero direction"},
        {"a later category's test", inCategory7,
         "player tuning's target category 7's test set 0's test 1 measures an angle from a zero direction"},
        {"a side margin past 255", wideMargin, "player tuning's icon table's side margin lies outside 0 to 255"},
        {"a negative top margin", negativeMargin, "player tuning's icon table's top margin lies outside 0 to 255"},
    };
    const char* names[] = {"nyra_alpine", "nyra_desert", "nyra_diver", "nyra_evening", "nyra_jungle", "nyra_legacy"};
    static_assert(std::size(names) == std::size(cases));
    constexpr int32_t kBroken = 10;
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n)
        kit.objects.push_back(PLAYERKIT_Object(names[n], kBroken + int32_t(n), cases[n].tuning));
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        const std::string message = std::string("Bad data in object ") + names[n] + ": " + cases[n].message;
        EXPECT_EXIT(Load(kBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

// --- Measures and verdicts ---------------------------------------------------------------

// From an eye at (100, 100, 50) looking along its rotation 0: distances are
// squared, heights absolute, angles in radians from the direction.
TEST(TargetMeasureTest, EachTypeMeasuresFromTheEye) {
    const Vector eye(100.0f, 100.0f, 50.0f), still(0.0f, 0.0f, 0.0f);
    const float ahead[3] = {0.0f, -1.0f, 0.0f};
    struct Case {
        const char* what;
        uint16_t type;
        Vector point;
        float expected;
    } cases[] = {
        {"3-D distance, squared", TARGETMEASURE_DISTANCE, Vector(400.0f, 500.0f, 170.0f), 90000 + 160000 + 14400},
        {"flat distance ignores height", TARGETMEASURE_FLAT_DISTANCE, Vector(400.0f, 500.0f, 170.0f), 250000},
        {"height above", TARGETMEASURE_HEIGHT, Vector(0.0f, 0.0f, 170.0f), 120},
        {"height below", TARGETMEASURE_HEIGHT, Vector(0.0f, 0.0f, -70.0f), 120},
        {"angle straight ahead", TARGETMEASURE_ANGLE, Vector(100.0f, -200.0f, 50.0f), 0},
        {"angle 45 degrees up", TARGETMEASURE_ANGLE, Vector(100.0f, 0.0f, 150.0f), kPi / 4},
        {"angle behind", TARGETMEASURE_ANGLE, Vector(100.0f, 300.0f, 50.0f), kPi},
        {"flat angle ignores height", TARGETMEASURE_FLAT_ANGLE, Vector(100.0f, 0.0f, 900.0f), 0},
        {"flat angle to the side", TARGETMEASURE_FLAT_ANGLE, Vector(200.0f, 0.0f, -40.0f), kPi / 4},
        {"type 0 measures nothing", 0, Vector(400.0f, 500.0f, 170.0f), 0},
        {"type 7 measures nothing", 7, Vector(400.0f, 500.0f, 170.0f), 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TARGET_Measure(c.type, ahead, eye, still, c.point), c.expected, 1e-3f) << c.what;
}

// Sense 0 wants at least the limit, any other sense at most; the limit
// itself passes both. Distance limits are lengths, angle limits degrees.
TEST(TargetMeasureTest, SenseAndEquality) {
    const Vector eye(0.0f, 0.0f, 0.0f), still(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        TargetTest test;
        Vector point;
        bool passes;
    } cases[] = {
        {"at most 500, exactly 500", {TARGETMEASURE_DISTANCE, 1, 500.0f, {}}, Vector(300.0f, 400.0f, 0.0f), true},
        {"at least 500, exactly 500", {TARGETMEASURE_DISTANCE, 0, 500.0f, {}}, Vector(300.0f, 400.0f, 0.0f), true},
        {"at most 499", {TARGETMEASURE_DISTANCE, 1, 499.0f, {}}, Vector(300.0f, 400.0f, 0.0f), false},
        {"at least 501", {TARGETMEASURE_DISTANCE, 0, 501.0f, {}}, Vector(300.0f, 400.0f, 0.0f), false},
        {"any other sense is at most", {TARGETMEASURE_DISTANCE, -3, 499.0f, {}}, Vector(300.0f, 400.0f, 0.0f), false},
        {"height at most 120, exactly", {TARGETMEASURE_HEIGHT, 1, 120.0f, {}}, Vector(0.0f, 0.0f, -120.0f), true},
        {"height at least 120, exactly", {TARGETMEASURE_HEIGHT, 0, 120.0f, {}}, Vector(0.0f, 0.0f, 120.0f), true},
        {"within 50 degrees: 40", {TARGETMEASURE_FLAT_ANGLE, 1, 50.0f, {0.0f, -1.0f, 0.0f}},
         Vector(std::tan(40.0f * kPi / 180.0f) * 100.0f, -100.0f, 0.0f), true},
        {"within 50 degrees: 60", {TARGETMEASURE_FLAT_ANGLE, 1, 50.0f, {0.0f, -1.0f, 0.0f}},
         Vector(std::tan(60.0f * kPi / 180.0f) * 100.0f, -100.0f, 0.0f), false},
        {"a type outside 1 to 6 measures 0 against 0", {9, 1, 300.0f, {}}, Vector(900.0f, 0.0f, 0.0f), true},
    };
    for (const Case& c : cases) EXPECT_EQ(TARGET_PassesTest(c.test, eye, still, c.point), c.passes) << c.what;
}

// --- Categories about her ----------------------------------------------------------------

class TargetCategoryTest : public PlayerTest {
public:
    // Her kit object and one crate kind per flag word, then her born at the
    // origin (facing -y); crates born before her are offered when her
    // categories are made, the others as they are born.
    void Start(const std::vector<uint32_t>& crateFlags) {
        std::vector<ObjectDesc> kinds;
        for (size_t i = 0; i < crateFlags.size(); ++i) {
            kinds.push_back(worldtest::Object("crate" + std::to_string(i), kFirstCrate + int32_t(i)));
            kinds.back().flags2 = crateFlags[i];
        }
        StartWith(kinds);
    }
    // The same with whole crate kinds (their ids are set here).
    void StartWith(std::vector<ObjectDesc> kinds) {
        kit.objects = {PLAYERKIT_Object("nyra", kNyra, tuning)};
        for (size_t i = 0; i < kinds.size(); ++i) {
            kinds[i].id = kFirstCrate + int32_t(i);
            kit.objects.push_back(kinds[i]);
        }
        Open();
        for (size_t i = 0; i < kinds.size(); ++i) crates.push_back(Load(kFirstCrate + int32_t(i)));
        herObject = Load(kNyra);
    }
    // The parts of an instance a category holds (valid candidates only),
    // sets and overflow alike, in ascending order.
    static std::vector<int32_t> PartsIn(const Instance* instance, int32_t n) {
        int32_t count = 0;
        TargetCandidate** array = nullptr;
        PLAYER_ListCategoryCandidates(n, &count, &array);
        std::vector<int32_t> parts;
        for (int32_t i = 0; i < count; ++i)
            if (INSTANCE_RefGet(&array[i]->instance) == instance) parts.push_back(array[i]->part);
        std::sort(parts.begin(), parts.end());
        return parts;
    }
    Instance* Her() {
        player = Born(herObject, Vector(0.0f, 0.0f, 0.0f));
        return player;
    }
    // A crate answers queries as physical objects do.
    Instance* Crate(size_t kind, Vector at) {
        Instance* crate = Born(crates[kind], at);
        if (crate) crate->queryHandler = PHYSOB_DefaultQuery;
        return crate;
    }
    static Instance* Best(int32_t n) {
        PLAYER_ScanAllTargets(g_playerTargets, 1.0f);
        const TargetCandidate* best = PLAYER_GetCategoryBestTarget(n);
        return best ? INSTANCE_RefGet(&best->instance) : nullptr;
    }

    // The times the lost-target report (0x800204) reached her since the last
    // call. Her filter takes it, so no state sees it; while her aim is
    // active it makes a lost target that answers 0x200 to query 1 her
    // manual target, which is what is counted (and cleared again).
    static int32_t LostMessages() {
        TargetRecord* manual = PLAYER_GetManualTarget();
        const int32_t seen = gPlayer && gPlayer->manualTargetValid && manual && INSTANCE_RefGet(&manual->instance);
        PLAYER_ClearManualTarget();
        return seen;
    }
    static uint64_t ConfirmableQuery(Instance* instance, uint32_t code) {
        return code == 1 ? 0x200 : PHYSOB_DefaultQuery(instance, code);
    }

    static constexpr int32_t kFirstCrate = 20;
    PlayerKitTuning tuning;  // hers, as Start makes her object
    std::vector<ObjectData*> crates;
    ObjectData* herObject = nullptr;
};

// Object flags 24 and 25 offer an object to category 0, 27 to 1, 28 to 2,
// 29 to 4; none of them, to no category. Born before her or after, alike.
TEST_F(TargetCategoryTest, ObjectFlagsOfferObjectsToCategories) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<int32_t> categories;
    } cases[] = {
        {"no bit", 0, {}},
        {"bit 24", 1u << 24, {0}},
        {"bit 25", 1u << 25, {0}},
        {"bit 27", 1u << 27, {1}},
        {"bit 28", 1u << 28, {2}},
        {"bit 29", 1u << 29, {4}},
        {"bits 24 and 29", (1u << 24) | (1u << 29), {0, 4}},
        {"bit 26 is no category's", 1u << 26, {}},
    };
    std::vector<uint32_t> flags;
    for (const Case& c : cases) flags.push_back(c.flags);
    Start(flags);
    std::vector<Instance*> before, after;
    for (size_t i = 0; i < std::size(cases); ++i) before.push_back(Crate(i, Vector(float(i) * 100.0f, -300.0f, 0.0f)));
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) after.push_back(Crate(i, Vector(float(i) * 100.0f, 300.0f, 0.0f)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (int32_t n = 0; n < kPlayerTargetCategoryCount; ++n) {
            bool wanted = false;
            for (int32_t c : cases[i].categories) wanted |= c == n;
            EXPECT_EQ(PLAYER_IsTargetInCategory(before[i], n), wanted) << cases[i].what << ", born before, " << n;
            EXPECT_EQ(PLAYER_IsTargetInCategory(after[i], n), wanted) << cases[i].what << ", born after, " << n;
        }
    }
    // Every physical object may be targeted: its categories alone choose.
    EXPECT_EQ(INSTANCE_Query(before[0], 29), 1u);
    EXPECT_EQ(INSTANCE_Query(before[1], 29), 1u);
    EXPECT_EQ(INSTANCE_Query(before[7], 29), 1u);
}

namespace registration {

// Targetable (query 29), and query 342 names part 7, or -1 (no part), or
// nothing.
uint64_t ExtraPart7(Instance*, uint32_t code) {
    return code == 29 ? 1 : code == 342 ? 7 : 0;
}
uint64_t ExtraPartNegative(Instance*, uint32_t code) {
    return code == 29 ? 1 : code == 342 ? uint64_t(uint32_t(-1)) : 0;
}
uint64_t NoExtraPart(Instance*, uint32_t code) {
    return code == 29 ? 1 : 0;
}

ObjectDesc::Marker Marker(uint32_t key, uint16_t bits) {
    ObjectDesc::Marker m;
    m.key = key;
    m.targetBits = bits;
    return m;
}

}  // namespace registration

// Which (category, part) pairs an object registers: the markers of its
// models alone when it has any, even markers without a category bit (its
// object flags are then ignored); else its object flags as the whole
// instance (part -1); in both cases a positive query 342 answer adds part
// of that number to category 0. A marker of several bits registers in each.
TEST_F(TargetCategoryTest, RegistrationByMarkersFlagsAndTheExtraPart) {
    using namespace registration;
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* what;
        uint32_t flags2;
        std::vector<ObjectDesc::Marker> markers;
        InstanceQueryHandler query;
        Pairs expected;
    } cases[] = {
        {"object flag 24, no markers", 1u << 24, {}, NoExtraPart, {{0, -1}}},
        {"object flag 24, a marker without bits", 1u << 24, {Marker(3, 0)}, NoExtraPart, {}},
        {"a marker of categories 0, 4 and 9", 0, {Marker(5, 0x211)}, NoExtraPart, {{0, 5}, {4, 5}, {9, 5}}},
        {"two markers, two categories", 1u << 28, {Marker(5, 0x2), Marker(6, 0x8)}, NoExtraPart, {{1, 5}, {3, 6}}},
        {"bits above 9 are no category's", 0, {Marker(2, 0xFC00)}, NoExtraPart, {}},
        {"no flags, query 342 names 7", 0, {}, ExtraPart7, {{0, 7}}},
        {"flag 27 and query 342", 1u << 27, {}, ExtraPart7, {{0, 7}, {1, -1}}},
        {"a marker without bits and query 342", 1u << 24, {Marker(3, 0)}, ExtraPart7, {{0, 7}}},
        {"a marker of category 0 and query 342", 0, {Marker(4, 0x1)}, ExtraPart7, {{0, 4}, {0, 7}}},
        {"query 342 answering -1", 1u << 29, {}, ExtraPartNegative, {{4, -1}}},
    };
    std::vector<ObjectDesc> kinds;
    for (size_t i = 0; i < std::size(cases); ++i) {
        kinds.push_back(worldtest::Object("crate" + std::to_string(i), 0));
        kinds.back().flags2 = cases[i].flags2;
        kinds.back().markers = cases[i].markers;
    }
    StartWith(kinds);
    // Born before her, so their queries answer when her categories are made.
    std::vector<Instance*> instances;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Instance* crate = Born(crates[i], Vector(float(i) * 100.0f, -300.0f, 0.0f));
        ASSERT_NE(crate, nullptr);
        crate->queryHandler = cases[i].query;
        instances.push_back(crate);
    }
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        Pairs got;
        for (int32_t n = 0; n < kPlayerTargetCategoryCount; ++n)
            for (int32_t part : PartsIn(instances[i], n)) got.emplace_back(n, part);
        EXPECT_EQ(got, cases[i].expected) << cases[i].what;
    }
}

// The kit's category 0: at most 900 from her eye (250 above her feet), at
// most 50 degrees from her facing, nearest first. Distances from the eye:
// near (-50, -200) 324, second (50, -300) 394, far (0, -1000) 1031, wide
// (400, -300) 559 but 53 degrees, behind (0, 300).
TEST_F(TargetCategoryTest, CategoryZeroTakesTheNearestCrateBeforeHer) {
    Start({1u << 24});
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    EXPECT_EQ(Best(0), nullptr) << "no crate yet";
    Instance* behind = Crate(0, Vector(0.0f, 300.0f, 0.0f));
    Instance* far = Crate(0, Vector(0.0f, -1000.0f, 0.0f));
    Instance* wide = Crate(0, Vector(400.0f, -300.0f, 0.0f));
    EXPECT_EQ(Best(0), nullptr) << "behind, too far, too wide";
    Instance* second = Crate(0, Vector(50.0f, -300.0f, 0.0f));
    EXPECT_EQ(Best(0), second);
    Instance* near = Crate(0, Vector(-50.0f, -200.0f, 0.0f));
    EXPECT_EQ(Best(0), near) << "the nearer one comes first";
    INSTANCE_Remove(near, 0, 1);
    EXPECT_EQ(Best(0), second) << "the next one once it is gone";
    second->position = Vector(0.0f, 1200.0f, 0.0f);
    EXPECT_EQ(Best(0), nullptr) << "moved behind her";
    (void)behind, (void)far, (void)wide;
}

// A held current candidate that turns invalid is dropped by the next scan
// and reported once by 0x800204, however often the scans come; valid again,
// it is picked again.
TEST_F(TargetCategoryTest, AHeldCandidateTurningInvalidIsDroppedAndReportedOnce) {
    Start({1u << 24});
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    Instance* crate = Crate(0, Vector(0.0f, -300.0f, 0.0f));
    ASSERT_EQ(Best(0), crate);
    PLAYER_HoldCategoryTarget(0);
    // Two frames; then her aim is active and the crate answers as a
    // confirmable target, so that a report leaves a mark.
    ASSERT_NE(g_playerStateMachine, nullptr);
    g_playerStateMachine->Step();
    g_playerStateMachine->Step();
    ASSERT_NE(gPlayer->aimController, nullptr);
    gPlayer->aimController->flags |= AIMREC_ACTIVE;
    crate->queryHandler = ConfirmableQuery;
    LostMessages();
    crate->flags3 |= 0x2;  // hidden from targeting
    PLAYER_ScanAllTargets(g_playerTargets, 1.0f);
    EXPECT_EQ(LostMessages(), 1);
    EXPECT_EQ(g_playerTargets->categories[0]->current, nullptr) << "dropped though held";
    EXPECT_EQ(Best(0), nullptr);
    PLAYER_ScanAllTargets(g_playerTargets, 1.0f);
    EXPECT_EQ(Best(0), nullptr);
    EXPECT_EQ(LostMessages(), 0) << "reported once";
    crate->flags3 &= ~0x2u;
    EXPECT_EQ(Best(0), crate);
    EXPECT_EQ(LostMessages(), 0);
}

// A disabled instance leaves every list's choice (the current one lost at
// once) and returns, ranked again, when enabled.
TEST_F(TargetCategoryTest, DisablingAndEnablingAnInstance) {
    Start({1u << 24});
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    Instance* near = Crate(0, Vector(0.0f, -300.0f, 0.0f));
    Instance* second = Crate(0, Vector(0.0f, -500.0f, 0.0f));
    ASSERT_EQ(Best(0), near);
    PLAYER_EnableTargetInstance(g_playerTargets, false, near, -1);
    EXPECT_EQ(g_playerTargets->categories[0]->current, nullptr) << "lost at once";
    EXPECT_FALSE(PLAYER_IsTargetInCategory(near, 0));
    EXPECT_EQ(Best(0), second);
    EXPECT_EQ(Best(0), second) << "a scan does not bring it back";
    PLAYER_EnableTargetInstance(g_playerTargets, true, near, -1);
    EXPECT_TRUE(PLAYER_IsTargetInCategory(near, 0));
    EXPECT_EQ(Best(0), near);
    // The machine's messages do the same.
    PLAYER_HandleTargetMessage(0x800201, near);
    EXPECT_EQ(Best(0), second);
    PLAYER_HandleTargetMessage(0x800200, near);
    EXPECT_EQ(Best(0), near);
}

// A configuration of no test sets never picks, whatever lies before her. A
// pinned active configuration stays until the same one is set unpinned;
// the base one (null) then comes back.
TEST_F(TargetCategoryTest, NoSetsNeverPickAndAPinnedConfigurationStays) {
    Start({1u << 24});
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    Instance* crate = Crate(0, Vector(0.0f, -300.0f, 0.0f));
    ASSERT_EQ(Best(0), crate);
    static const TargetCategoryConfig none{0, 0};
    static const TargetCategoryConfig alsoNone{0, 0};
    PLAYER_SetCategoryActiveConfig(0, &none, true);
    EXPECT_EQ(Best(0), nullptr);
    EXPECT_EQ(Best(0), nullptr);
    PLAYER_SetCategoryActiveConfig(0, nullptr, false);
    EXPECT_EQ(g_playerTargets->categories[0]->active, &none) << "pinned: the base waits";
    EXPECT_EQ(Best(0), nullptr);
    PLAYER_SetCategoryActiveConfig(0, &alsoNone, true);
    EXPECT_EQ(g_playerTargets->categories[0]->active, &none) << "pinned: another waits too";
    PLAYER_SetCategoryActiveConfig(0, &none, false);
    EXPECT_EQ(g_playerTargets->categories[0]->active, &none) << "unpinned, still active";
    PLAYER_SetCategoryActiveConfig(0, nullptr, false);
    EXPECT_EQ(Best(0), crate) << "the base again";
}

// Category 1 looks from the aim target (category 0's best), else from her.
// Crate a (category 0) stands 300 before her, b (category 1) 1100: from
// her eye b lies beyond 900, from a 800 ahead.
TEST_F(TargetCategoryTest, CategoryOneLooksFromTheAimTarget) {
    tuning.targetConfigs.push_back(PLAYERKIT_AimTargets());
    tuning.targetConfigs.back().category = 1;
    Start({1u << 24, 1u << 27});
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    Instance* b = Crate(1, Vector(0.0f, -1100.0f, 0.0f));
    EXPECT_EQ(Best(1), nullptr) << "from her, too far";
    Instance* a = Crate(0, Vector(0.0f, -300.0f, 0.0f));
    EXPECT_EQ(Best(0), a);
    EXPECT_EQ(Best(1), b) << "from the aim target";
    a->position = Vector(0.0f, 600.0f, 0.0f);  // behind her: no aim target
    EXPECT_EQ(Best(1), nullptr) << "from her again";
}

// A view made at an instance looks from it, any override it carried gone;
// made at none it looks from her (her eye above her feet).
TEST_F(TargetCategoryTest, AViewAtAnInstanceDropsItsOverride) {
    Start({1u << 24});
    Her();
    Instance* crate = Crate(0, Vector(120.0f, -300.0f, 40.0f));
    ASSERT_TRUE(player && crate);
    player->position = Vector(10.0f, 20.0f, 30.0f);
    const Vector away(5000.0f, 5000.0f, 5000.0f), turned(0.0f, 0.0f, 1.0f);
    struct Case {
        Instance* at;
        Instance* viewer;
    } cases[] = {{crate, crate}, {nullptr, player}};
    for (const Case& c : cases) {
        TargetView view{};
        view.SetOverride(away, turned);
        TargetView::TargetViewAt(&view, c.at);
        EXPECT_EQ(view.viewer, c.viewer);
        Vector eye, rotation;
        view.GetEye(false, &eye, &rotation);
        EXPECT_FLOAT_EQ(eye.x, c.viewer->position.x);
        EXPECT_FLOAT_EQ(eye.y, c.viewer->position.y);
        if (c.viewer == crate) EXPECT_FLOAT_EQ(eye.z, crate->position.z);
        else EXPECT_GE(eye.z, player->position.z);
        EXPECT_NE(eye.z, away.z);
    }
}

// A list sorted by the kit's ranking (distance from her eye, 250 above her
// feet): equals keep their order, sense 0 puts the nearer first and any
// other the farther; the remembered enemy's record comes first whatever it
// measures. Crates a and c lie 500 from her feet, b and d 300, e 400.
TEST_F(TargetCategoryTest, SortingIsStableAndTheRememberedTargetLeads) {
    Start({0});
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    const Vector at[] = {Vector(0.0f, -500.0f, 0.0f), Vector(300.0f, 0.0f, 0.0f), Vector(-500.0f, 0.0f, 0.0f),
                         Vector(0.0f, 300.0f, 0.0f), Vector(0.0f, -400.0f, 0.0f)};
    const char* names = "abcde";
    TargetNode nodes[5]{};
    for (int i = 0; i < 5; ++i) {
        Instance* crate = Crate(0, at[i]);
        ASSERT_NE(crate, nullptr);
        INSTANCE_RefSet(&nodes[i].candidate.instance, crate);
    }
    PlayerTargetCategory* c0 = g_playerTargets->categories[0];
    TargetTestSet* set = const_cast<TargetTestSet*>(c0->lists[0].set);
    ASSERT_NE(set, nullptr);
    TargetRanking* ranking = set->ranking.Get();
    ASSERT_NE(ranking, nullptr);
    const int16_t savedSense = ranking->sense;
    struct Case {
        const char* what;
        int16_t sense;
        int remembered;  // -1 none
        const char* order;
    } cases[] = {
        {"nearest first", 0, -1, "bdeac"},
        {"farthest first", 1, -1, "acebd"},
        {"another sense is farthest first", -2, -1, "acebd"},
        {"the remembered one first", 0, 2, "cbdea"},
        {"the remembered one first, farthest first", 1, 3, "daceb"},
    };
    for (const Case& c : cases) {
        TargetList list{};
        list.set = set;
        list.view = &c0->view;
        for (TargetNode& node : nodes) list.Append(&node);
        ranking->sense = c.sense;
        g_rememberedTargetSerial = c.remembered < 0 ? -1 : int32_t(nodes[c.remembered].candidate.instance.serial);
        list.Sort();
        std::string order;
        for (const TargetNode* node = list.first; node; node = node->next) order += names[node - nodes];
        EXPECT_EQ(order, c.order) << c.what;
        EXPECT_EQ(list.count, 5u) << c.what;
        std::string backwards;
        for (const TargetNode* node = list.last; node; node = node->prev) backwards.insert(0, 1, names[node - nodes]);
        EXPECT_EQ(backwards, c.order) << c.what << ": the back links";
    }
    ranking->sense = savedSense;
    g_rememberedTargetSerial = -1;
}

// Switching by a screen direction, with a camera looking along -y (view x
// the world's x, view y the world's z less 320, depth -y) and a projection
// distance of 320, so that crates 320 before her and 320 high show at the
// screen's middle height at their own x: from the
// current crate c (x 0) a positive x takes the nearest crate to the right,
// any other (0 too) the nearest to the left; with none on that side, the
// nearest on the other. Crates l and r stand 100 to each side of c, ll 200
// to the left; all lie within her category 0's tests.
TEST_F(TargetCategoryTest, SwitchingByScreenDirection) {
    Start({1u << 24});
    Her();
    ASSERT_NE(g_playerTargets, nullptr);
    const Matrix savedMatrix = g_camera.worldToScreen;
    const float savedDistance = MATH_GetProjectionDistance();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) g_camera.worldToScreen.m[i][j] = 0.0f;
    g_camera.worldToScreen.m[0][0] = 1.0f;
    g_camera.worldToScreen.m[2][1] = 1.0f;
    g_camera.worldToScreen.m[3][1] = -320.0f;
    g_camera.worldToScreen.m[1][2] = -1.0f;
    g_camera.worldToScreen.m[3][3] = 1.0f;
    MATH_SetProjectionDistance(320.0f);
    Instance* c = Crate(0, Vector(0.0f, -320.0f, 320.0f));
    Instance* l = Crate(0, Vector(-100.0f, -320.0f, 320.0f));
    Instance* ll = Crate(0, Vector(-200.0f, -320.0f, 320.0f));
    Instance* r = Crate(0, Vector(100.0f, -320.0f, 320.0f));
    ASSERT_EQ(Best(0), c);
    struct Case {
        const char* what;
        float x;
        std::vector<Instance*> disabled;
        Instance* expected;  // null: no switch
    } cases[] = {
        {"right", 1.0f, {}, r},
        {"left", -1.0f, {}, l},
        {"x exactly 0 goes left", 0.0f, {}, l},
        {"-0 goes left", -0.0f, {}, l},
        {"right, none there: the nearest on the left", 1.0f, {r}, l},
        {"x 0, none on the left: the one on the right", 0.0f, {l, ll}, r},
        {"no other crate", 1.0f, {l, ll, r}, nullptr},
    };
    for (const Case& k : cases) {
        PLAYER_SelectCategoryTarget(0, PLAYER_FindTargetCandidate(c, 0));
        for (Instance* off : k.disabled) PLAYER_EnableTargetInstance(g_playerTargets, false, off, -1);
        EXPECT_EQ(PLAYER_SwitchCategoryTarget(0, Vector(k.x, 0.0f, 0.0f), nullptr), k.expected != nullptr) << k.what;
        const TargetNode* current = g_playerTargets->categories[0]->current;
        EXPECT_EQ(current ? INSTANCE_RefGet(&current->candidate.instance) : nullptr, k.expected ? k.expected : c)
            << k.what;
        // An enabled node waits in the overflow list for the next scan to
        // file it again.
        for (Instance* off : k.disabled) PLAYER_EnableTargetInstance(g_playerTargets, true, off, -1);
        PLAYER_ScanAllTargets(g_playerTargets, 0.0f);
    }
    g_camera.worldToScreen = savedMatrix;
    MATH_SetProjectionDistance(savedDistance);
}

// --- The aim record ----------------------------------------------------------------------

// A tuning whose least spread is 2.
class AimRecordTest : public PlayerTest {
public:
    AimRecordTest() {
        memset(bytes, 0, sizeof bytes);
        const float least = 2.0f;
        memcpy(bytes + kTuningMinSpread.offset, &least, sizeof least);
        saved = g_playerTuningBlock;
        g_playerTuningBlock = PLAYER_TuningOf(bytes);
        data = PlayerData{};
        saveData = gPlayer;
        gPlayer = &data;
    }
    ~AimRecordTest() override {
        gPlayer = saveData;
        g_playerTuningBlock = saved;
    }
    alignas(16) uint8_t bytes[(kPlayerTuningSize + 15) & ~15u];
    PlayerTuning saved{nullptr};
    PlayerData data;
    PlayerData* saveData = nullptr;
};

// Set arms the record with the aim value; a new spread above the least
// replaces the spread, one at or below it only brings a wider spread down
// to the aim value. Widen opens the spread up to the aim value, and not at
// all while control flag 29 is set.
TEST_F(AimRecordTest, SetAndWidenKeepTheSpreadWithinTheAimValue) {
    struct Case {
        const char* what;
        float spreadBefore;
        float aim, newSpread;
        float widen;
        bool flag29;
        float spreadAfterSet, spreadAfterWiden;
    } cases[] = {
        {"a new spread above the least", 7.0f, 10.0f, 5.0f, 3.0f, false, 5.0f, 8.0f},
        {"widening stops at the aim value", 7.0f, 10.0f, 5.0f, 9.0f, false, 5.0f, 10.0f},
        {"at the least, a wider spread comes down", 20.0f, 10.0f, 2.0f, 0.0f, false, 10.0f, 10.0f},
        {"at the least, a narrower one stays", 8.0f, 10.0f, 2.0f, 1.0f, false, 8.0f, 9.0f},
        {"under flag 29 nothing widens", 7.0f, 10.0f, 5.0f, 3.0f, true, 5.0f, 5.0f},
    };
    for (const Case& c : cases) {
        AimRecord aim;
        aim.spread = c.spreadBefore;
        data.controlFlags = c.flag29 ? PLAYERCTRL_29 : 0;
        aim.Set(c.aim, c.newSpread);
        EXPECT_TRUE(aim.IsActive()) << c.what;
        EXPECT_EQ(aim.aimValue, c.aim) << c.what;
        EXPECT_EQ(aim.spread, c.spreadAfterSet) << c.what;
        aim.Widen(c.widen);
        EXPECT_EQ(aim.spread, c.spreadAfterWiden) << c.what;
    }
}

// With counts and a shot-delay length of 0 the reticle's fractions are 0,
// not a division by zero.
TEST_F(AimRecordTest, FractionsOfZeroLengthsAreZero) {
    AimRecord aim;
    aim.shotDelay = 3.0f;
    aim.countdowns[1] = aim.countdowns[2] = 4.0f;
    EXPECT_EQ(aim.GetShotDelayFraction(), 0.0f);
    EXPECT_EQ(aim.GetCountdown2Fraction(), 0.0f);
    EXPECT_EQ(aim.GetCountdown3Fraction(), 0.0f);
    aim.shotDelayLength = 12.0f;
    EXPECT_FLOAT_EQ(aim.GetShotDelayFraction(), 0.75f);
}

// Five flash markers; with all in use a new one takes the slot of the
// smallest time A below the full duration (40 here), the first of equals,
// and none at all when every slot is at the full duration. Time A is the
// fraction of 40 for a fraction inside 0 to 1, else 40.
TEST_F(AimRecordTest, AFlashMarkerReplacesTheOneClosestToExpiry) {
    bytes[kTuningCountdownB.offset] = 40;
    PLAYER_ResetFlashMarkers();
    std::vector<TargetRecord*> records;
    for (int i = 0; i < 11; ++i) records.push_back(new (MEM_Alloc(sizeof(TargetRecord))) TargetRecord());
    const auto holder = [](int32_t slot) -> const void* {
        const FlashMarker& m = g_flashMarkers[slot];
        return m.target.slot ? static_cast<HandleOwner*>(m.target.slot->pointer.Get()) : nullptr;
    };
    // Five free slots, in order: times 36, 10, 20, 10, 40.
    const float first[] = {0.9f, 0.25f, 0.5f, 0.25f, 1.0f};
    for (int i = 0; i < 5; ++i) PLAYER_AddFlashMarker(records[i], false, false, first[i], 0.5f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(holder(i), records[i]) << "free slot " << i;
    EXPECT_FLOAT_EQ(g_flashMarkers[0].timeA, 36.0f);
    EXPECT_FLOAT_EQ(g_flashMarkers[4].timeA, 40.0f);
    EXPECT_FLOAT_EQ(g_flashMarkers[0].timeB, 20.0f);
    struct Case {
        float fraction;
        int32_t slot;  // -1: nothing replaced
        float time;
    } cases[] = {
        {0.75f, 1, 30.0f},  // 10 and 10: the first
        {0.0f, 3, 40.0f},   // the other 10
        {1.5f, 2, 40.0f},   // 20
        {1.0f, 1, 40.0f},   // 30
        {-1.0f, 0, 40.0f},  // 36
        {0.5f, -1, 0.0f},   // every slot full
    };
    std::vector<const void*> expected;
    for (int i = 0; i < 5; ++i) expected.push_back(records[i]);
    int next = 5;
    for (const Case& c : cases) {
        PLAYER_AddFlashMarker(records[next], false, true, c.fraction, 0.0f);
        if (c.slot >= 0) {
            expected[c.slot] = records[next];
            EXPECT_FLOAT_EQ(g_flashMarkers[c.slot].timeA, c.time) << "fraction " << c.fraction;
            EXPECT_EQ(g_flashMarkers[c.slot].flags, 3u) << "in use, variant A";
        }
        for (int i = 0; i < 5; ++i) EXPECT_EQ(holder(i), expected[i]) << "fraction " << c.fraction << ", slot " << i;
        ++next;
    }
    PLAYER_ResetFlashMarkers();
    for (TargetRecord* r : records) {
        r->~TargetRecord();
        MEM_Free(r);
    }
}

// A focus of no duration starts nothing: no flag, no mark, no count.
TEST_F(AimRecordTest, AFocusOfNoDurationDoesNothing) {
    Instance target{};
    const uint8_t countBefore = g_playerFocusCount;
    data.controlFlags = 0;
    PLAYER_StartFocus(&target, 0.0f, 5);
    EXPECT_EQ(data.controlFlags & PLAYERCTRL_FOCUS, 0u);
    EXPECT_EQ(target.flags3, 0u);
    EXPECT_EQ(g_playerFocusCount, countBefore);
    EXPECT_EQ(data.focus.remaining, 0.0f);
    // Against a short one, which does.
    PLAYER_StartFocus(&target, 0.5f, 5);
    EXPECT_NE(data.controlFlags & PLAYERCTRL_FOCUS, 0u);
    EXPECT_NE(target.flags3, 0u);
    EXPECT_EQ(g_playerFocusCount, uint8_t(countBefore + 2));
    EXPECT_EQ(data.focus.remaining, 0.5f);
    PLAYER_ResetFocusMarks();
    INSTANCE_RefSet(&data.focus.target, nullptr);
    data.controlFlags = 0;
}

// --- The smoothing window and the markers' queue -------------------------------------------

// The window sums the samples no older than 3.0 frame units, the limit
// itself inside: a step of 1 keeps ages 0 to 3 (four samples), 1.5 keeps 0,
// 1.5 and 3 (three), 3 keeps two and anything over 3 only the newest.
TEST(AimSmoothingTest, TheWindowEndsAtThreeFrameUnits) {
    struct Case {
        float step;
        int kept;
    } cases[] = {{1.0f, 4}, {1.5f, 3}, {3.0f, 2}, {3.25f, 1}, {0.5f, 7}};
    const float savedMult = g_gameTracker.timeMult;
    for (const Case& c : cases) {
        g_gameTracker.timeMult = c.step;
        PLAYER_ResetSmoothing();
        float sumA = 0.0f, sumB = 0.0f;
        for (int n = 1; n <= 10; ++n) PLAYER_SmoothSamples(&sumA, &sumB, float(n), float(n) * 10.0f);
        // The newest `kept` of 1 to 10.
        float a = 0.0f;
        for (int n = 10; n > 10 - c.kept; --n) a += float(n);
        EXPECT_FLOAT_EQ(sumB, a) << "step " << c.step;
        EXPECT_FLOAT_EQ(sumA, a * 10.0f) << "step " << c.step;
    }
    g_gameTracker.timeMult = savedMult;
    PLAYER_ResetSmoothing();
}

// The kit's ring (icon 16, 48 by 48) queued at the screen's centre stands
// centred in the 512 by 448 screen whose rows are 384/448 of a pixel: its
// corner at (256 - 24, 224 x 384/448 - 24). An icon without a texture is
// not queued, and a frame queues at most 24.
TEST_F(PlayerTest, TheMarkersQueueHoldsTwentyFourIcons) {
    Birth();
    GFX_SetWidescreenMode(false);
    PLAYER_UpdateHudMarkers();
    ASSERT_EQ(g_hudMarkers.count, 0);
    PLAYER_QueueHudIcon(Vector(0.0f, 0.0f, 0.0f), 0, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(g_hudMarkers.count, 0) << "icon 0 has no texture";
    PLAYER_QueueHudIcon(Vector(0.0f, 0.0f, 0.0f), 16, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f);
    ASSERT_EQ(g_hudMarkers.count, 1);
    const QueuedHudIcon& q = g_hudMarkers.queue[0];
    EXPECT_FLOAT_EQ(q.x, 232.0f);
    EXPECT_FLOAT_EQ(q.y, 168.0f);
    EXPECT_FLOAT_EQ(q.width, 48.0f);
    EXPECT_EQ(q.colour >> 24, 0x40u) << "half the ring's alpha of 0x80";
    for (int i = 0; i < 40; ++i) PLAYER_QueueHudIcon(Vector(0.0f, 0.0f, 0.0f), 17, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(g_hudMarkers.count, kHudMarkerQueueSize);
    PLAYER_UpdateHudMarkers();
    EXPECT_EQ(g_hudMarkers.count, 0) << "a new frame empties it";
}

// With a plain camera (view = world) and a projection distance of 320,
// points at depth 320 land on the screen at their own x and y. Margins 16
// and 32 leave a rectangle of half-sizes 240 by 192: its edge counts as
// inside; a point outside goes to where the line from the centre leaves the
// rectangle; a point behind the camera goes to the side edge of its x's
// sign, as high as its angle atan2(y, |x|) takes a quarter turn to 4 x 192,
// and never gets the aim ring.
TEST_F(PlayerTest, ScreenPointsTheMarginAndPointsBehind) {
    PlayerKitTuning tuning;
    tuning.iconMargins[0] = 16;
    tuning.iconMargins[1] = 32;
    Birth(tuning);
    const Matrix savedMatrix = g_camera.worldToScreen;
    const float savedDistance = MATH_GetProjectionDistance();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) g_camera.worldToScreen.m[i][j] = i == j ? 1.0f : 0.0f;
    MATH_SetProjectionDistance(320.0f);
    struct Case {
        const char* what;
        Vector world;
        bool inFront, inside;
        float x, y;
    } cases[] = {
        {"on the side edge", Vector(240.0f, 0.0f, 320.0f), true, true, 240.0f, 0.0f},
        {"on the corner", Vector(-240.0f, 192.0f, 320.0f), true, true, -240.0f, 192.0f},
        {"just past the side edge", Vector(240.5f, 0.0f, 320.0f), true, false, 240.0f, 0.0f},
        {"just past the top", Vector(0.0f, -192.5f, 320.0f), true, false, 0.0f, -192.0f},
        {"out through the side", Vector(480.0f, 96.0f, 320.0f), true, false, 240.0f, 48.0f},
        {"out through the top", Vector(-300.0f, -400.0f, 320.0f), true, false, -144.0f, -192.0f},
        {"behind, to the left", Vector(-50.0f, 30.0f, -100.0f), false, false, -240.0f,
         std::atan2(30.0f, 50.0f) / (2.0f * kPi) * 768.0f},
        {"behind, to the right, below", Vector(80.0f, -80.0f, -10.0f), false, false, 240.0f, -96.0f},
    };
    for (const Case& c : cases) {
        ScreenPoint screen;
        PLAYER_ProjectToScreen(&screen, c.world);
        EXPECT_EQ(screen.inFront, c.inFront) << c.what;
        EXPECT_EQ(screen.inside, c.inside) << c.what;
        EXPECT_NEAR(screen.point.x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(screen.point.y, c.y, 1e-3f) << c.what;
        PLAYER_UpdateHudMarkers();
        gPlayer->manualAimPoint = c.world;
        PLAYER_DrawAimMarker(1, nullptr);
        EXPECT_EQ(g_hudMarkers.count, c.inside ? 1 : 0) << c.what << ": the aim ring";
    }
    PLAYER_UpdateHudMarkers();
    g_camera.worldToScreen = savedMatrix;
    MATH_SetProjectionDistance(savedDistance);
}

}  // namespace

namespace {

using namespace playertest;

// Line of sight from an eye to a crate through a box standing half-way: the
// box hides the crate unless it is the crate's own or belongs to a part of
// the crate; a box of the instance a part belongs to hides the part.
TEST_F(TargetCategoryTest, LineOfSightPassesThroughTheTargetsPartsOnly) {
    Start({1u << 24});
    Her();
    Instance* crate = Crate(0, Vector(0.0f, -300.0f, 0.0f));
    Instance* part = Crate(0, Vector(0.0f, -300.0f, 0.0f));
    Instance* other = Crate(0, Vector(600.0f, 0.0f, 0.0f));
    ASSERT_TRUE(crate && part && other);
    part->flags |= INSTANCE_FLAG_LITE;
    part->parent = crate;

    TargetRecord whole, ofPart;
    INSTANCE_RefSet(&whole.instance, crate);
    INSTANCE_RefSet(&ofPart.instance, part);
    const Vector eye(0.0f, 0.0f, 40.0f);
    // Nothing in the world yet: seen, and the point it aims at.
    PHYS_CreateGameWorld();
    Vector point;
    ASSERT_TRUE(TARGET_HasLineOfSight(player, eye, &whole, &point));
    const Vector middle((eye.x + point.x) / 2, (eye.y + point.y) / 2, (eye.z + point.z) / 2);

    GeomOwner owner{};
    CollisionGeometry* box = PHYS_CreateGeom(g_gameWorld);
    PHYS_SetGeomPosition(box, middle);
    PHYS_SetGeomBox(box, Vector(40.0f, 40.0f, 40.0f));
    PHYS_SetGeomClass(box, kClassProp);
    PHYS_SetGeomData(box, &owner);
    struct Case {
        const char* what;
        Instance* boxOwner;
        const TargetRecord* target;
        bool seen;
    } cases[] = {
        {"the crate's own box", crate, &whole, true},
        {"a box of a part of the crate", part, &whole, true},
        {"another crate's box", other, &whole, false},
        {"the box of what the part belongs to", crate, &ofPart, false},
        {"the part's own box", part, &ofPart, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.instance = c.boxOwner;
        EXPECT_EQ(TARGET_HasLineOfSight(player, eye, c.target, nullptr), c.seen);
    }
    PHYS_DestroyGameWorld();
    part->flags &= ~INSTANCE_FLAG_LITE;
    part->parent = nullptr;
}

}  // namespace
