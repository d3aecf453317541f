#include "ai/states/enemy_state_machine.h"

#include <cstring>
#include <string>
#include <vector>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_messages.h"
#include "tests/ai/enemy/enemy_test_kit.h"

namespace {

// A state that logs what the machine calls, and can refuse one row.
class RecordingState : public EnemyState {
public:
    explicit RecordingState(std::string* log) : log(log) {}
    void Enter(Instance*, int32_t channel, const EnemyState* previous, const StateParams* params) override {
        *log += "E" + std::to_string(row) + "/" + std::to_string(channel);
        *log += previous ? "<" + std::to_string(previous->row) : std::string("<-");
        *log += params ? "+" : "";
        *log += " ";
        if (params) entered.push_back(*static_cast<const WaitRequest*>(params->GetData()));
    }
    void Leave(Instance*, int32_t channel, const EnemyState* next, const StateParams*) override {
        *log += "L" + std::to_string(row) + "/" + std::to_string(channel) + ">" +
                (next ? std::to_string(next->row) : std::string("-")) + " ";
    }
    int32_t RequestPriority(Instance* i, int32_t c, const EnemyState* requested, const StateParams* p) override {
        if (requested && requested->row == refused) return -1;
        return EnemyState::RequestPriority(i, c, requested, p);
    }
    void PostUpdate(Instance* instance, int32_t) override {
        if (requestInPostUpdate >= 0) ENEMY_RequestState(instance, requestInPostUpdate);
    }
    bool HandleMessage(Instance* instance, int32_t, uint32_t, const void*) override {
        if (requestOnMessage < 0) return false;
        ENEMY_RequestState(instance, requestOnMessage);
        return true;
    }
    std::string* log;
    int32_t refused = -100;
    int32_t requestInPostUpdate = -1;  // the row its post-update asks for
    int32_t requestOnMessage = -1;     // handles every message by asking for this row
    std::vector<WaitRequest> entered;
};

// Rows these tests swap for recording states: their priorities and kinds
// stay the registry's.
constexpr int32_t kRows[] = {2, 4, 5, 10, 16, 29, 31, 53, 59, 73};

class EnemyStateMachineTest : public enemytest::EnemyFixture {
protected:
    EnemyStateMachineTest() {
        AI_ResetClocks();
        for (int32_t row : kRows) {
            fakes.emplace_back(std::make_unique<RecordingState>(&log));
            saved.push_back(STATE_ReplaceRow(row, fakes.back().get()));
        }
        enemy = Enemy();
        m = &Record(enemy)->stateMachine;
    }
    ~EnemyStateMachineTest() override {
        for (size_t i = 0; i < saved.size(); ++i) STATE_ReplaceRow(kRows[i], saved[i]);
    }
    RecordingState* Fake(int32_t row) {
        for (size_t i = 0; i < saved.size(); ++i)
            if (kRows[i] == row) return fakes[i].get();
        return nullptr;
    }
    void Enter(int32_t row) {
        m->channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(m->Request(0, row, nullptr));
        m->UpdateJob();
        ASSERT_EQ(m->channels[0].current, row);
    }
    void Fresh() {
        *m = EnemyStateMachine(Record(enemy), enemy);
        log.clear();
    }

    std::string log;
    std::vector<std::unique_ptr<RecordingState>> fakes;
    std::vector<EnemyState*> saved;
    Instance* enemy;
    EnemyStateMachine* m;
};

// Priorities: 2 -> 1, 4 -> 2, 10 and 73 -> 5, 5 -> 8.
TEST_F(EnemyStateMachineTest, RequestsAreWeighedAgainstTheHoldAndWhatIsPending) {
    struct Case {
        const char* what;
        int32_t current;  // -1 empty
        bool force;
        int32_t pending;  // -1 none, -2 an empty request
        int32_t row;      // -1 an empty request
        bool accepted;
    } cases[] = {
        {"equal to the hold", 10, false, -1, 73, true},
        {"below the hold", 10, false, -1, 4, false},
        {"below the hold, forced", 10, true, -1, 4, true},
        {"refused by the current state, even forced", 16, true, -1, 4, false},
        {"equal to a pending one", -1, false, 73, 10, true},
        {"below a pending one", -1, false, 5, 73, false},
        {"an empty request under a hold of 1", 2, false, -1, -1, false},
        {"an empty request under a hold of 1, forced", 2, true, -1, -1, true},
        {"an empty request on an empty channel", -1, false, -1, -1, true},
        {"a row after an empty request", -1, false, -2, 2, true},
        {"a number past the rows", -1, false, -1, kStateRowCount, false},
    };
    Fake(16)->refused = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        if (c.current >= 0) Enter(c.current);
        m->channels[0].flags = c.force ? kChannelAcceptAny : 0;
        if (c.pending >= 0) ASSERT_TRUE(m->Request(0, c.pending, nullptr));
        if (c.pending == -2) ASSERT_TRUE(m->Reevaluate(0));
        const int32_t before = m->channels[0].pending;
        const int32_t priorityBefore = m->channels[0].pendingPriority;
        const bool accepted = c.row == -1 ? m->Reevaluate(0) : m->Request(0, c.row, nullptr);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(m->channels[0].pending, c.accepted ? c.row : before);
        if (!c.accepted) EXPECT_EQ(m->channels[0].pendingPriority, priorityBefore);
    }
}

TEST_F(EnemyStateMachineTest, MalformedRequestsAreRefused) {
    const WaitRequest wait{1, 2, 0};
    const StateParams params{const_cast<WaitRequest*>(&wait), kRequestWait};
    EXPECT_FALSE(m->Request(0, -1, &params)) << "parameters without a row";
    EXPECT_FALSE(m->Request(2, 4, nullptr));
    EXPECT_FALSE(m->Request(-1, 4, nullptr));
    EXPECT_FALSE(m->Reevaluate(5));
    EXPECT_FALSE(m->Request(0, -7, nullptr));
    EXPECT_EQ(m->channels[0].pendingPriority, -1);
}

// The second request's record reaches Enter; a replaced record leaves the
// pending block, and a row without a request kind gets no parameters.
TEST_F(EnemyStateMachineTest, ALaterRequestReplacesTheFirstAndItsParameters) {
    WaitRequest first{7, 10, 1};
    WaitRequest second{9, 20, 0};
    const StateParams p1{&first, kRequestWait};
    const StateParams p2{&second, kRequestWait};
    ASSERT_TRUE(m->Request(0, 4, &p1));
    first.animation = 100;  // the machine holds its own copy
    ASSERT_TRUE(m->Request(0, 73, &p2));
    m->UpdateJob();
    ASSERT_EQ(Fake(73)->entered.size(), 1u);
    EXPECT_EQ(Fake(73)->entered[0].animation, 9);
    EXPECT_EQ(Fake(73)->entered[0].duration, 20);
    EXPECT_EQ(log, "E73/0<-+ ");
    EXPECT_EQ(m->pendingMask, 0u);
    EXPECT_EQ(m->channels[0].pendingBlock.kind, 0);

    // A record replaced by a request without one leaves the pending block.
    Fresh();
    ASSERT_TRUE(m->Request(0, 4, &p1));
    EXPECT_EQ(m->channels[0].pendingBlock.kind, kRequestWait);
    ASSERT_TRUE(m->Request(0, 73, nullptr));
    EXPECT_EQ(m->channels[0].pendingBlock.kind, 0);
    EXPECT_EQ(m->pendingMask, 0u);
    m->UpdateJob();
    EXPECT_EQ(log, "E73/0<- ");

    // Row 2 takes no parameters: a pair passed with it reaches Enter as null.
    Fresh();
    ASSERT_TRUE(m->Request(0, 2, &p1));
    m->UpdateJob();
    EXPECT_EQ(log, "E2/0<- ");
}

TEST_F(EnemyStateMachineTest, TheOverlayRunsOnTheSecondChannelOnlyBesideAPathMove) {
    // Row 23 is the real overlay; 31 and 4 record.
    struct Case {
        const char* what;
        int32_t primary;
        int32_t overlayRow;
        int32_t expected;  // channel 1 after the update
    } cases[] = {
        {"beside row 31", 31, 23, 23},
        {"beside row 32", 32, 23, 23},
        {"beside an idle", 2, 23, -1},
        {"another row on channel 1", 31, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Enter(c.primary);
        ASSERT_TRUE(m->Request(1, c.overlayRow, nullptr));
        m->UpdateJob();
        EXPECT_EQ(m->channels[1].current, c.expected);
        EXPECT_EQ(m->channels[1].pendingPriority, -1);
    }
    // When channel 0 moves on to another row the overlay is left in the
    // same update.
    Fresh();
    Enter(31);
    ASSERT_TRUE(m->Request(1, 23, nullptr));
    m->UpdateJob();
    ASSERT_EQ(m->channels[1].current, 23);
    Enter(32);
    EXPECT_EQ(m->channels[1].current, 23) << "path rows keep it";
    log.clear();
    Enter(2);
    EXPECT_EQ(m->channels[1].current, -1);
    EXPECT_EQ(log, "E2/0<32 ");
}

TEST_F(EnemyStateMachineTest, StatesOfOneKindShareTheBlockAndAnotherKindResetsIt) {
    Enter(29);  // kind 6
    auto* bytes = static_cast<uint8_t*>(ENEMY_GetStateBlock(enemy, 0));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u);
    std::memset(bytes, 0xAB, 272);
    Enter(31);  // kind 6 again
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[271], 0xAB);
    Enter(4);  // kind 3: the first 48 bytes are cleared
    EXPECT_EQ(m->channels[0].currentBlock.kind, 3);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[47], 0);
    Enter(31);  // back to kind 6: its cleared fields are zero again, the rest kept
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[144], 0);
    EXPECT_EQ(bytes[248], 0);
    EXPECT_EQ(bytes[140], 0xAB);
    EXPECT_EQ(bytes[200], 0xAB);
    // Emptying the channel clears its tag.
    m->channels[0].flags |= kChannelAcceptAny;
    ASSERT_TRUE(m->Reevaluate(0));
    m->UpdateJob();
    EXPECT_EQ(m->channels[0].current, -1);
    EXPECT_EQ(m->channels[0].currentBlock.kind, 0);
}

// The rows as the registry lists them: priority, current kind, request kind.
TEST(StateRegistryTest, RowsCarryTheirPrioritiesAndKinds) {
    const int32_t table[kStateRowCount][3] = {
        {6, 17, 0}, {6, 0, 0},   {1, 2, 0},   {1, 21, 0},  {2, 3, 1},   {8, 20, 2},  {7, 25, 4},  {7, 1, 5},
        {7, 1, 6},  {6, 1, 7},   {5, 7, 8},   {5, 8, 28},  {5, 9, 29},  {7, 2, 11},  {7, 2, 0},   {7, 2, 0},
        {2, 4, 10}, {2, 4, 3},   {2, 4, 10},  {3, 18, 24}, {2, 4, 0},   {2, 0, 10},  {2, 4, 0},   {5, 10, 9},
        {4, 0, 0},  {1, 11, 14}, {1, 12, 15}, {1, 12, 3},  {1, 5, 13},  {1, 6, 12},  {1, 6, 3},   {1, 6, 12},
        {1, 6, 12}, {1, 6, 12},  {3, 13, 16}, {3, 13, 3},  {3, 13, 16}, {3, 13, 16}, {3, 14, 17}, {3, 15, 18},
        {6, 6, 0},  {7, 6, 0},   {1, 6, 0},   {1, 6, 20},  {1, 0, 21},  {1, 11, 14}, {1, 11, 22}, {1, 11, 3},
        {1, 11, 0}, {2, 16, 23}, {3, 19, 25}, {3, 19, 3},  {3, 19, 25}, {3, 22, 26}, {3, 23, 27}, {3, 24, 30},
        {7, 2, 0},  {1, 26, 3},  {8, 0, 0},   {6, 6, 19},  {6, 6, 0},   {1, 6, 0},   {6, 6, 19},  {6, 6, 0},
        {1, 6, 0},  {2, 3, 0},   {2, 27, 31}, {1, 6, 3},   {1, 0, 0},   {2, 0, 0},   {2, 0, 0},   {2, 0, 0},
        {2, 0, 0},  {5, 3, 1},
    };
    for (int32_t row = 0; row < kStateRowCount; ++row) {
        const EnemyState* s = STATE_GetRow(row);
        ASSERT_NE(s, nullptr) << row;
        EXPECT_EQ(s->row, row);
        EXPECT_EQ(s->priority, table[row][0]) << row;
        EXPECT_EQ(s->currentKind, table[row][1]) << row;
        EXPECT_EQ(s->requestKind, table[row][2]) << row;
    }
    EXPECT_EQ(STATE_GetRow(-1), nullptr);
    EXPECT_EQ(STATE_GetRow(kStateRowCount), nullptr);
    EXPECT_STREQ(STATE_GetRow(23)->name, "Overlay");
}

// Each float of a block carries its own index; relocating must add the
// offset to the floats of exactly the listed vectors.
TEST_F(EnemyStateMachineTest, RelocatingMovesExactlyTheListedVectorsOfBothBlocks) {
    struct Case {
        int32_t current;
        std::vector<int32_t> currentVectors;  // byte offsets
        int32_t pending;
        std::vector<int32_t> pendingVectors;
    } cases[] = {
        {16, {48}, 31, {0, 16}},                // attack block; path move request
        {29, {48, 64, 80, 96}, 59, {0, 16}},    // move block; traversal link points
        {53, {32}, 16, {0}},                    // align block; attack request
    };
    const Vector offset(1000.0f, 2000.0f, 3000.0f, 4000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        Fresh();
        Enter(c.current);
        auto* current = static_cast<float*>(ENEMY_GetStateBlock(enemy, 0));
        for (int32_t i = 0; i < kStateBlockStorage / 4; ++i) current[i] = float(i);
        alignas(16) float record[kStateBlockStorage / 4];
        for (int32_t i = 0; i < kStateBlockStorage / 4; ++i) record[i] = float(1000 + i);
        const StateParams params{record, ENEMY_GetStateRow(c.pending).requestKind};
        m->channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(m->Request(0, c.pending, &params));
        auto* pending = static_cast<float*>(m->channels[0].pendingBlock.Data());
        std::vector<float> pendingBefore(pending, pending + kStateBlockStorage / 4);
        m->Relocate(offset);
        const float add[4] = {offset.x, offset.y, offset.z, offset.w};
        auto moved = [](const std::vector<int32_t>& vectors, int32_t i) {
            for (int32_t at : vectors)
                if (i >= at / 4 && i < at / 4 + 4) return true;
            return false;
        };
        for (int32_t i = 0; i < kStateBlockStorage / 4; ++i) {
            EXPECT_EQ(current[i], float(i) + (moved(c.currentVectors, i) ? add[i % 4] : 0.0f)) << "current " << i;
            EXPECT_EQ(pending[i], pendingBefore[size_t(i)] + (moved(c.pendingVectors, i) ? add[i % 4] : 0.0f))
                << "pending " << i;
        }
    }
}

// A leaf of the tree that counts how often it is entered and left.
struct CountingLeaf : BehaviourNode {
    void Enter(Instance*, BehaviourNode*, bool) override { ++entered; }
    bool Leave(Instance*, BehaviourNode*, bool, bool, BehaviourNode*) override {
        ++left;
        return true;
    }
    int32_t entered = 0;
    int32_t left = 0;
};

uint64_t RequestRow4(Instance* instance, const void*) {
    ENEMY_RequestState(instance, 4);
    return 1;
}

// What the state code asks for carries on the leaf that chose the state;
// what the enemy's own message handler asks for is not the leaf's doing and
// lets it go.
TEST_F(EnemyStateMachineTest, StateRequestsContinueTheLeafAndMessageHandlerRequestsReleaseIt) {
    enum How { kPostUpdate, kStateHandlesMessage, kMessageHandler };
    struct Case {
        const char* what;
        How how;
        bool continues;
    } cases[] = {
        {"a state's post-update", kPostUpdate, true},
        {"a state handling a message", kStateHandlesMessage, true},
        {"the enemy's message handler", kMessageHandler, false},
    };
    EnemyRecord* r = Record(enemy);
    const EnemyMessageFn handler = r->messageCallback;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Enter(2);
        CountingLeaf leaf;
        r->tree.root = nullptr;
        r->tree.flags = 0;
        r->tree.currentLeaf = r->tree.active = &leaf;
        Fake(2)->requestInPostUpdate = c.how == kPostUpdate ? 4 : -1;
        Fake(2)->requestOnMessage = c.how == kStateHandlesMessage ? 4 : -1;
        r->messageCallback = c.how == kMessageHandler ? RequestRow4 : handler;
        const uint32_t message[2] = {0x4242, 0};
        if (c.how == kPostUpdate)
            m->AnimJob();
        else
            ENEMY_DeliverMessage(enemy, message);
        m->UpdateJob();
        EXPECT_EQ(m->channels[0].current, 4);
        EXPECT_EQ(r->tree.currentLeaf, c.continues ? &leaf : nullptr);
        EXPECT_EQ(leaf.left, c.continues ? 0 : 1);
        EXPECT_EQ(leaf.entered, 0);
        EXPECT_EQ(r->tree.requesting, nullptr) << "no mark is left behind";
        Fake(2)->requestInPostUpdate = Fake(2)->requestOnMessage = -1;
        r->messageCallback = handler;
        r->tree.currentLeaf = r->tree.active = r->tree.pendingLeaf = nullptr;
    }
}

// Rates and timers are per tick: a 10-tick wait ends on the 10th frame at
// the full frame factor and on the 20th at half of it.
TEST_F(EnemyStateMachineTest, TimersCountTicksOfTheFrameFactor) {
    STATE_ReplaceRow(4, saved[1]);  // the real wait
    struct Case {
        float factor;
        int32_t frames;
    } cases[] = {{1.0f, 10}, {0.5f, 20}, {2.0f, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        Fresh();
        const WaitRequest wait{0, 10, 1};
        ASSERT_TRUE(ENEMY_RequestStateKind1(enemy, 4, &wait));
        m->ResetClock();
        int32_t finished = 0;
        for (int32_t frame = 1; frame <= 40 && !finished; ++frame) {
            m->UpdateJob();
            AI_AdvanceClocks(c.factor);
            m->AnimJob();
            if (m->channels[0].flags & kChannelAcceptAny) finished = frame;
        }
        EXPECT_EQ(finished, c.frames);
    }
    STATE_ReplaceRow(4, Fake(4));
}

}  // namespace

namespace {

// Keeps the bytes its Enter was handed, as the row's real state would read
// them.
class CapturingState : public EnemyState {
public:
    void Enter(Instance*, int32_t, const EnemyState*, const StateParams* params) override {
        got = params != nullptr;
        if (params) std::memcpy(bytes, params->GetData(), sizeof bytes);
    }
    bool AcceptsSecondary(Instance*, int32_t) override { return true; }
    template <class T>
    const T& As() const {
        return *reinterpret_cast<const T*>(bytes);
    }
    bool got = false;
    alignas(16) uint8_t bytes[kStateBlockStorage];
};

// A record full of leftovers, so a filler that misses a field shows it.
template <class T>
void Dirty(T* record) {
    std::memset(static_cast<void*>(record), 0xCD, sizeof *record);
}

}  // namespace

// Each filler's record goes through the request helper of its kind and
// arrives whole at the Enter of the row that reads it.
TEST_F(EnemyStateMachineTest, FilledRecordsReachTheReadingRowsEnter) {
    CapturingState capture;
    auto Swap = [&](int32_t row) {
        capture.got = false;
        return STATE_ReplaceRow(row, &capture);
    };
    const Vector p(100.0f, -200.0f, 30.0f);
    const Vector q(-5.0f, 6.0f, 7.0f);
    int tuning = 0;
    TurnSet* set = reinterpret_cast<TurnSet*>(&tuning);

    {   // Kind 3 to the attack turn (row 17): the strike value after the point.
        SCOPED_TRACE("move request with a value");
        Fresh();
        EnemyState* old = Swap(17);
        MoveRequest turn;
        Dirty(&turn);
        ENEMY_InitMoveRequestWithValue(&turn, set, p, 1);
        m->channels[0].flags |= kChannelAcceptAny;
        EXPECT_TRUE(ENEMY_RequestStateWithMove(enemy, 17, &turn));
        m->UpdateJob();
        STATE_ReplaceRow(17, old);
        ASSERT_TRUE(capture.got);
        const auto& got = capture.As<MoveRequest>();
        EXPECT_EQ(got.value, 0);
        EXPECT_EQ(got.turnSet, set);
        EXPECT_EQ(got.point.x, 100.0f);
        EXPECT_EQ(got.point.y, -200.0f);
        EXPECT_EQ(got.point.z, 30.0f);
        EXPECT_EQ(got.flag, 1);
    }
    {   // Kind 9 to the overlay (row 23) on channel 1 beside a path move.
        SCOPED_TRACE("position record");
        Fresh();
        Enter(31);
        EnemyState* old = Swap(23);
        FlinchRequest flinch;
        Dirty(&flinch);
        ENEMY_InitPositionRecord(&flinch, q, &tuning);
        EXPECT_TRUE(ENEMY_RequestStateOnChannelKind9(enemy, 1, 23, &flinch));
        m->UpdateJob();
        STATE_ReplaceRow(23, old);
        ASSERT_TRUE(capture.got);
        const auto& got = capture.As<FlinchRequest>();
        EXPECT_EQ(got.direction.x, -5.0f);
        EXPECT_EQ(got.direction.y, 6.0f);
        EXPECT_EQ(got.direction.z, 7.0f);
        EXPECT_EQ(got.tuning, &tuning);
    }
    {   // Kind 20 to the side step (row 43).
        SCOPED_TRACE("position and value");
        Fresh();
        EnemyState* old = Swap(43);
        MoveAsideRequest aside;
        Dirty(&aside);
        ENEMY_InitPositionValueRecord(&aside, q, 1);
        m->channels[0].flags |= kChannelAcceptAny;
        EXPECT_TRUE(ENEMY_RequestStateKind20(enemy, 43, &aside));
        m->UpdateJob();
        STATE_ReplaceRow(43, old);
        ASSERT_TRUE(capture.got);
        const auto& got = capture.As<MoveAsideRequest>();
        EXPECT_EQ(got.push.x, -5.0f);
        EXPECT_EQ(got.push.y, 6.0f);
        EXPECT_EQ(got.returnToPoint, 1);
    }
    {   // Kind 19 to a traversal's preparation (row 62).
        SCOPED_TRACE("two points");
        Fresh();
        EnemyState* old = Swap(62);
        stateblock::TwoPoints link;
        Dirty(&link);
        ENEMY_InitTwoPointRecord(&link, p, q);
        m->channels[0].flags |= kChannelAcceptAny;
        EXPECT_TRUE(ENEMY_RequestStateOnChannelKind19(enemy, 0, 62, &link));
        m->UpdateJob();
        STATE_ReplaceRow(62, old);
        ASSERT_TRUE(capture.got);
        const auto& got = capture.As<stateblock::TwoPoints>();
        EXPECT_EQ(got.a.x, 100.0f);
        EXPECT_EQ(got.a.z, 30.0f);
        EXPECT_EQ(got.b.x, -5.0f);
        EXPECT_EQ(got.b.z, 7.0f);
    }
    {   // Kind 12 to the walk's dispatcher (row 29): every field in place,
        // the pending-query byte clear whatever the record held before.
        SCOPED_TRACE("path move");
        Fresh();
        EnemyState* old = Swap(29);
        InstanceRef none{};
        PathMoveRequest move;
        Dirty(&move);
        ENEMY_InitPathMoveRequest(&move, p, q, 3, 4, nullptr, -1.0f, 2.5f, 6, 90, none, none, none, 31, 1, 0, 1,
                                  1);
        m->channels[0].flags |= kChannelAcceptAny;
        EXPECT_TRUE(ENEMY_RequestStateOnChannelKind12(enemy, 0, 29, &move));
        m->UpdateJob();
        STATE_ReplaceRow(29, old);
        ASSERT_TRUE(capture.got);
        const auto& got = capture.As<PathMoveRequest>();
        EXPECT_EQ(got.from.y, -200.0f);
        EXPECT_EQ(got.to.y, 6.0f);
        EXPECT_EQ(got.fromUnit, 3);
        EXPECT_EQ(got.goalUnit, 4);
        EXPECT_EQ(got.moveData.Get(), nullptr);
        EXPECT_EQ(got.lookDistance, -1.0f);
        EXPECT_EQ(got.giveUpSeconds, 2.5f);
        EXPECT_EQ(got.moveType, 6);
        EXPECT_EQ(got.timeLimit, 90);
        EXPECT_EQ(got.target.serial, 0u);
        EXPECT_EQ(got.previousRow, 31);
        EXPECT_EQ(got.noFlinch, 1);
        EXPECT_EQ(got.flag3, 0);
        EXPECT_EQ(got.useStopAnimation, 1);
        EXPECT_EQ(got.tellTactical, 1);
        EXPECT_EQ(got.queryStarted, 0);
    }
}
