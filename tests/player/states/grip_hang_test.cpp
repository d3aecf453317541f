// Hanging by her grip: which entry she takes, the timers the difficulty
// row gives the hold, the prompt and the grip loss, regaining the grip in
// time, falling when she does not, and the leap off.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "core/util/little_endian.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "player/blend/interpo_blend.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/hang/grip_hang.h"
#include "player/states/player_state_registry.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/markup/markup.h"

namespace {

using markuptest::Records;
using markuptest::TuningPatch;
using namespace playertest;

constexpr uint32_t kGrip = 0x40000;
constexpr int32_t kFall = 2, kGripBase = 62, kHang = 88, kEntry = 89, kPromptEntry = 90, kLeap = 91;
constexpr uint32_t kTimer = 0x100025, kAnimEnd = 0x8000005, kAfterMove = 0x10002A;
constexpr uint32_t kKey = 0x8000007D, kJumpKey = 0x80000055, kLeapKey = 0x800000E2;

// Difficulty rows whose values 5 (prompt), 7 (entry window), 8 (hold) and
// 9 (grip loss) differ from row to row, so a timer shows the row it came
// from.
struct Row {
    float prompt, window, hold, loss;
};
constexpr Row kRows[3] = {{11, 21, 31, 41}, {12, 22, 32, 42}, {13, 23, 33, 43}};

struct DifficultyData {
    alignas(16) uint8_t record[kGeneralGameDataSize];
    GeneralDifficultyRow rows[3];
    uint8_t* saved = nullptr;

    void Install() {
        memset(record, 0, sizeof record);
        memset(rows, 0, sizeof rows);
        for (int r = 0; r < 3; ++r) {
            rows[r].values16[1] = kRows[r].prompt;
            rows[r].values16[3] = kRows[r].window;
            rows[r].values16[4] = kRows[r].hold;
            rows[r].values16[5] = kRows[r].loss;
        }
        LE_Put32(record, kGeneralDifficultyRowsOffset, uint32_t(reinterpret_cast<uintptr_t>(rows)));
        saved = g_generalGameData;
        g_generalGameData = record;
    }
    void Remove() { g_generalGameData = saved; }
};
DifficultyData s_difficulty;

class GripHangTest : public PlayerTest {
public:
    GripHangTest() { PLAYER_RegisterGlobalStates(); }
    ~GripHangTest() override {
        s_difficulty.Remove();
        GAMEVAR_Set(GV_DIFFICULTY, 0.0f, false);
        if (made && made == g_markupManager) MARKUP_Destroy(made);
        patch.reset();
    }

    void Start(int32_t difficulty = 1) {
        Birth();
        ASSERT_NE(machine, nullptr);
        machine->localFactoryTable[kGripBase] = g_playerLocalFactories[kGripBase];
        patch.emplace();
        patch->Set(kTuningGripRegainedWindow, int32_t(9));
        s_difficulty.Install();
        GAMEVAR_Set(GV_DIFFICULTY, float(difficulty), false);
        made = MARKUP_Create(2, 200);
        MARKUP_AddRecords(g_markupManager,
                          &records.Line(kGrip, {Vector(-200, 0, 300), Vector(200, 0, 300), Vector(200, -40, 300)}), 1,
                          kMarkupAllKinds, nullptr);
        bar = g_markupManager->usedList.previous;
    }

    // She grabs the bar at x = 0 after local `from`.
    void Grab(int32_t from) {
        PlayerData& d = *gPlayer;
        Base(from);
        d.grabMarkup = bar;
        d.markupLink = bar;
        d.markupLinkParam = 0.5f;
        d.markupPoint = Vector(0, 0, 300);
        player->position = Vector(0, 0, 150);
        // From the ground the grab that brought her here holds the bar
        // already; from the air the entry takes it.
        if (from != 1 && from != 2) {
            d.markupTarget = bar;
            d.markupTargetParam = 0.5f;
            d.markupTargetPoint = Vector(0, 0, 300);
        } else {
            d.markupTarget = nullptr;
        }
        PLAYER_SetState(machine, kGripBase, 0);
    }
    PlayerStateMarkupHangE* base() {
        MachineState* local = object->top ? object->top->local : nullptr;
        return local && local->index == kGripBase ? static_cast<PlayerStateMarkupHangE*>(local) : nullptr;
    }
    int32_t Top() const { return machine->TopIndex(); }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    void AnimEndOf(int32_t record) {
        gPlayer->blend->currentIndex = int16_t(record);
        Tell(kAnimEnd);
        if (gPlayer && gPlayer->blend) gPlayer->blend->currentIndex = -1;
    }
    float Timer(int32_t n) const { return gPlayer->stateTimers[n]; }

    std::optional<TuningPatch> patch;
    Records records;
    MarkupManager* made = nullptr;
    MarkupLink* bar = nullptr;
};

// From the air she goes through the entry (89), which opens its grip
// window; from anywhere else straight into the hang (88), which keeps her
// following the bar. A prompt asked for by the jump or the grab class
// turns the entry into the prompt entry (90) at once. Difficulty 3 reads
// the middle row.
TEST_F(GripHangTest, TheEntryDependsOnWhereSheCameFrom) {
    struct Case {
        const char* what;
        int32_t from;
        int32_t grabClass, gripPrompt;
        int32_t top;
        int32_t timer;
        float want;
        uint8_t follow;
    } cases[] = {
        {"from a jump", 1, 0, 0, kEntry, 19, kRows[1].window, 0},
        {"from a fall", 2, 0, 0, kEntry, 19, kRows[1].window, 0},
        {"from a jump with the prompt", 1, 0, 1, kPromptEntry, 2, kRows[1].prompt, 0},
        {"from a jump of grab class 1", 1, 1, 0, kPromptEntry, 2, kRows[1].prompt, 0},
        {"from the ground", kGroundMove, 0, 0, kHang, 20, kRows[1].hold, 1},
    };
    Start(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPlayer->grabClass = c.grabClass;
        gPlayer->gripPrompt = c.gripPrompt;
        Grab(c.from);
        EXPECT_EQ(machine->BaseIndex(), kGripBase);
        EXPECT_EQ(Top(), c.top);
        EXPECT_EQ(Timer(c.timer), c.want);
        EXPECT_EQ(gPlayer->jumpKind, 24);
        EXPECT_EQ(gPlayer->gripPrompt, 0);
        ASSERT_NE(base(), nullptr);
        EXPECT_EQ(base()->followMarkup, c.follow);
        gPlayer->grabClass = 0;
    }
}

// The hang's timers: the hold time runs out and she starts to lose her
// grip; action 125 in the grip-loss time restarts the hold; without it the
// letting-go plays and the end of its record (610) drops her.
TEST_F(GripHangTest, TheHoldTimeRunsOutAndTheKeyRegainsTheGrip) {
    Start(2);
    Grab(kGroundMove);
    ASSERT_EQ(Top(), kHang);
    auto* hang = static_cast<PlayerStateMarkupMoveC*>(object->top);
    EXPECT_EQ(Timer(20), kRows[2].hold);

    EXPECT_TRUE(Tell(kKey));
    EXPECT_EQ(Timer(20), kRows[2].hold) << "a key while she holds changes nothing";

    gPlayer->stateTimers[20] = 0.0f;
    EXPECT_TRUE(Tell(kTimer, 20));
    EXPECT_EQ(hang->losingGrip, 1);
    EXPECT_EQ(Timer(2), kRows[2].loss);

    gPlayer->gripPrompt = 1;
    EXPECT_TRUE(Tell(kKey));
    EXPECT_EQ(hang->losingGrip, 0);
    EXPECT_EQ(Timer(20), kRows[2].hold) << "the hold starts over";
    EXPECT_EQ(Timer(2), 0.0f);
    EXPECT_EQ(gPlayer->gripPrompt, 0);

    gPlayer->stateTimers[20] = 0.0f;
    Tell(kTimer, 20);
    gPlayer->stateTimers[2] = 0.0f;
    EXPECT_TRUE(Tell(kTimer, 2));
    EXPECT_EQ(hang->losingGrip, 0);
    EXPECT_EQ(Timer(2), 0.0f);
    EXPECT_EQ(machine->BaseIndex(), kGripBase) << "she hangs on until the letting-go ends";
    AnimEndOf(611);
    EXPECT_EQ(machine->BaseIndex(), kGripBase);
    AnimEndOf(610);
    EXPECT_EQ(machine->BaseIndex(), kFall);
    EXPECT_EQ(gPlayer->drawContactFlag, 0) << "the base's exit";
}

// The prompt entry: the key within the prompt time opens the hold window
// (tuning +2272); after the time ran out it does nothing, she loses her
// grip and the end of record 606 drops her.
TEST_F(GripHangTest, ThePromptEntryNeedsTheKeyInTime) {
    Start(0);
    gPlayer->gripPrompt = 1;
    Grab(1);
    ASSERT_EQ(Top(), kPromptEntry);
    auto* entry = static_cast<PlayerStateMarkupMoveE*>(object->top);
    EXPECT_EQ(Timer(2), kRows[0].prompt);
    EXPECT_TRUE(Tell(kKey));
    EXPECT_EQ(Timer(2), 0.0f);
    EXPECT_EQ(Timer(21), 9.0f);
    EXPECT_TRUE(Tell(kTimer, 21));
    EXPECT_EQ(entry->holdWindow, 1);
    AnimEndOf(607);
    EXPECT_EQ(Top(), kHang) << "the regained grip goes on into the hang";

    gPlayer->gripPrompt = 1;
    Grab(1);
    ASSERT_EQ(Top(), kPromptEntry);
    entry = static_cast<PlayerStateMarkupMoveE*>(object->top);
    gPlayer->stateTimers[2] = 0.0f;
    EXPECT_TRUE(Tell(kTimer, 2));
    EXPECT_EQ(entry->losingGrip, 1);
    gPlayer->stateTimers[21] = 0.0f;
    EXPECT_TRUE(Tell(kKey));
    EXPECT_EQ(Timer(21), 0.0f) << "too late: no hold window";
    AnimEndOf(606);
    EXPECT_EQ(machine->BaseIndex(), kFall);
}

// The entry from the air: a jump key after its grip window ran out asks
// for the prompt on the next grab; a contact turns it into the prompt
// entry; the end of record 603 hands over to the hang.
TEST_F(GripHangTest, TheEntryFromTheAir) {
    Start(1);
    Grab(1);
    ASSERT_EQ(Top(), kEntry);
    EXPECT_TRUE(Tell(kJumpKey));
    EXPECT_EQ(gPlayer->gripPrompt, 0) << "inside the window";
    EXPECT_TRUE(Tell(kTimer, 19));
    EXPECT_TRUE(Tell(kJumpKey));
    EXPECT_EQ(gPlayer->gripPrompt, 1);
    AnimEndOf(603);
    EXPECT_EQ(Top(), kHang);
    ASSERT_NE(base(), nullptr);
    EXPECT_EQ(base()->followMarkup, 1);

    gPlayer->gripPrompt = 0;
    Grab(1);
    ASSERT_EQ(Top(), kEntry);
    EXPECT_TRUE(Tell(0x4010200));
    EXPECT_EQ(Top(), kPromptEntry);
}

// A bar that stops being active drops her; the leap off launches her and
// falls at its end.
TEST_F(GripHangTest, LeavingTheBar) {
    Start(1);
    Grab(kGroundMove);
    ASSERT_EQ(Top(), kHang);
    EXPECT_TRUE(Tell(kLeapKey));
    EXPECT_EQ(Top(), kLeap);
    EXPECT_EQ(gPlayerMotionMode, 10);
    EXPECT_TRUE(Tell(kAnimEnd));
    EXPECT_EQ(machine->BaseIndex(), kFall);

    Grab(kGroundMove);
    ASSERT_EQ(Top(), kHang);
    bar->flags |= kMarkupReleased;
    {
        StateRunning running(object->top);
        object->top->Process(object, 0);
    }
    EXPECT_EQ(machine->BaseIndex(), kFall);
    bar->flags &= ~kMarkupReleased;
}

// Followed, the hang re-anchors her hands at her place along the bar after
// each move; entered from the air the entry leaves them where they are.
TEST_F(GripHangTest, OnlyAFollowedHangMovesHerHandsAlongTheBar) {
    Start(1);
    for (int32_t from : {kGroundMove, 1}) {
        SCOPED_TRACE(from == 1 ? "from a jump" : "from the ground");
        Grab(from);
        const Vector before = gPlayer->markupTargetPoint;
        player->position = Vector(100, 0, 150);
        EXPECT_TRUE(Tell(kAfterMove));
        // Her hands at her place: x = 100 of the bar from -200 to 200.
        EXPECT_NEAR(gPlayer->markupTargetPoint.x, from == kGroundMove ? 100.0f : before.x, 1e-3f);
    }
}

}  // namespace
