#include "ai/enemy/enemy_messages.h"

#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy/boss_types.h"
#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_queries.h"
#include "ai/states/services/voice_death.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "ui/hud/hud.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"

namespace {

// What reached the enemy's parts, in order.
std::vector<std::string> g_seen;

// Logs itself and then passes the message on to the default table, so a test sees both that the
// callback was reached and that the message still had its effect.
uint64_t RecordingCallback(Instance* instance, const void* message) {
    g_seen.push_back("callback");
    return ENEMY_HandleMessage(instance, message);
}

// A state that claims one id and answers one query.
class ClaimingState : public EnemyState {
public:
    void Enter(Instance*, int32_t, const EnemyState*, const StateParams*) override {}
    // Logs before it decides, so an offer shows up even when it is declined. Returning true ends
    // the message's way here.
    bool HandleMessage(Instance*, int32_t, uint32_t id, const void*) override {
        g_seen.push_back("state");
        return id == claimed;
    }
    // The answer is written only for the chosen query; false sends the others on to the default
    // handler.
    bool HandleQuery(uint64_t* answer, Instance*, int32_t, uint32_t query) override {
        if (query != answered) return false;
        *answer = 4242;
        return true;
    }
    uint32_t claimed = 0;
    // A value none of these tests asks for, so by default the state answers nothing.
    uint32_t answered = 0xFFFFFFFF;
};

constexpr int32_t kClaimRow = 2;  // idle: any request replaces it

class EnemyMessagesTest : public enemytest::EnemyFixture {
protected:
    // The clocks, the boss reference, the HUD's meter and the one-hit kill are global, so they are
    // brought to a known state before each test.
    EnemyMessagesTest() {
        AI_ResetClocks();
        g_seen.clear();
        // The state table is shared by the whole program; the replaced entry is kept so the
        // destructor can put it back.
        saved = STATE_ReplaceRow(kClaimRow, &claiming);
        enemy = Enemy();
        r = Record(enemy);
        ENEMY_SetDefaultMessageHandler(r);
        ENEMY_SetDefaultQueryHandler(r);
        r->health = 100.0f;
        BossReference = InstanceRef{nullptr, 0};
        g_hud.SetBossMeterSource(nullptr);
        g_gameTracker.debugFlags2 = 0;
        ENEMY_SetOneHitKill(false);
    }
    ~EnemyMessagesTest() override {
        STATE_ReplaceRow(kClaimRow, saved);
        BossReference = InstanceRef{nullptr, 0};
        g_hud.SetBossMeterSource(nullptr);
        g_gameTracker.debugFlags2 = 0;
    }
    bool Deliver(Instance* to, uint32_t id, uint32_t payload) {
        const uint32_t message[2] = {id, payload};
        return ENEMY_DeliverMessage(to, message);
    }
    // The accept-any flag lets the request through from whatever state is current. Request only
    // makes it pending; the update enters the state. The log is cleared last, so that a test sees
    // just its own messages.
    void EnterClaiming() {
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, kClaimRow, nullptr));
        r->stateMachine.UpdateJob();
        ASSERT_EQ(r->stateMachine.channels[0].current, kClaimRow);
        g_seen.clear();
    }
    // Message words are 32 bits wide, so the address is cut to its low half on a 64-bit build. A
    // record passed this way must lie where that half still names it.
    uint32_t Word(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

    ClaimingState claiming;
    EnemyState* saved = nullptr;
    Instance* enemy = nullptr;
    EnemyRecord* r = nullptr;
};

// A dead or parked instance refuses everything, whereas the other conditions stop particular
// messages. The countdown blocks hits but lets knock-backs through; the follow module's hold
// blocks knock-backs; immunity blocks both and leaves other ids alone.
TEST_F(EnemyMessagesTest, BlockingFollowsTheEnemysConditions) {
    constexpr uint32_t kHit = 0x1000000, kKnockBack = 0x200007, kOther = 0x2000002;
    struct Case {
        const char* what;
        uint32_t instanceFlags, instanceFlag2Bits, recordFlags, followFlags;
        float countdown;
        uint32_t id;
        bool blocked;
    };
    const Case cases[] = {
        {"a dead instance hears nothing", INSTANCE_FLAG_DEAD, 0, 0, 0, 0.0f, kOther, true},
        {"a parked instance hears nothing", 0x20000, 0, 0, 0, 0.0f, kOther, true},
        {"a hit on a hit-immune enemy", 0, 0, 0x800, 0, 0.0f, kHit, true},
        {"a hit while the meter counts down", 0, 0, 0, 0, 0.5f, kHit, true},
        {"a hit once the countdown is over", 0, 0, 0, 0, 0.0f, kHit, false},
        {"a knock-back on a hit-immune enemy", 0, 0, 0x800, 0, 0.0f, kKnockBack, true},
        {"a knock-back on one its follow module holds", 0, 0, 0, 0x20, 0.0f, kKnockBack, true},
        {"the countdown does not stop a knock-back", 0, 0, 0, 0, 0.5f, kKnockBack, false},
        {"immunity does not stop other messages", 0, 0, 0x800, 0x20, 0.5f, kOther, false},
    };
    for (const Case& c : cases) {
        // Both bits are cleared before the case's own are set, since the same enemy serves all
        // cases and a dead flag left over would block the rest.
        enemy->flags = (enemy->flags & ~(INSTANCE_FLAG_DEAD | 0x20000u)) | c.instanceFlags;
        r->flags = c.recordFlags;
        r->follow.flags = c.followFlags;
        r->tactical.countdown = c.countdown;
        const uint32_t message[2] = {c.id, 0};
        EXPECT_EQ(ENEMY_IsMessageBlocked(enemy, message), c.blocked) << c.what;
    }
}

// A blocked hit is answered as handled, but neither the state nor the callback logs it and the 40
// damage is not taken. The state is entered first so that there is something that would have
// logged it.
TEST_F(EnemyMessagesTest, ASwallowedHitReachesNobodyAndAnswersTrue) {
    EnterClaiming();
    r->messageCallback = RecordingCallback;
    r->tactical.countdown = 0.5f;
    HitPayload hit{};
    hit.amount = 40.0f;
    EXPECT_TRUE(Deliver(enemy, 0x1000000, Word(&hit)));
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(r->health, 100.0f);
}

// Level code keeps its records 4-byte aligned only: a hit record 4 bytes past
// a 16-byte boundary still lands.
TEST_F(EnemyMessagesTest, AHitRecordAlignedAsLevelCodeKeepsItLands) {
    // The 16 spare bytes make room for the record at +4, an address aligned on 4 but not on 16.
    alignas(16) uint8_t bytes[sizeof(HitPayload) + 16] = {};
    HitPayload hit{};
    hit.amount = 30.0f;
    std::memcpy(bytes + 4, &hit, sizeof hit);
    Deliver(enemy, 0x1000000, Word(bytes + 4));
    EXPECT_EQ(r->health, 70.0f);
}

// A state reads a record level code aligned on 4 bytes through an aligned
// copy holding the same bytes; an aligned record is read where it lies.
TEST_F(EnemyMessagesTest, AStateReadsALevelCodeRecordThroughAnAlignedCopy) {
    // Both placements are tried in one buffer: at +4 the result must be a copy at a properly
    // aligned address, at +0 it must be the very address passed in.
    alignas(16) uint8_t bytes[sizeof(HitPayload) + 16] = {};
    HitPayload hit{};
    hit.amount = 30.0f;
    hit.kind = 7;
    std::memcpy(bytes + 4, &hit, sizeof hit);
    const HitPayload* read = ENEMY_MessageRecordOf<HitPayload>(Word(bytes + 4), 0x1000000);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read) % alignof(HitPayload), 0u);
    EXPECT_EQ(read->amount, 30.0f);
    EXPECT_EQ(read->kind, 7);
    // Overwriting the buffer does not disturb the earlier result, which was read from the aligned
    // copy.
    std::memcpy(bytes, &hit, sizeof hit);
    EXPECT_EQ(ENEMY_MessageRecordOf<HitPayload>(Word(bytes), 0x1000000), reinterpret_cast<const HitPayload*>(bytes));
}

// Both deliveries return false, so the return value cannot tell them apart. The log and flag 0x10
// do: a claimed message stops at the state, an unclaimed one goes on to the callback and then to
// the table, which sets the flag.
TEST_F(EnemyMessagesTest, AStateThatHandlesTheMessageStopsTheOffer) {
    EnterClaiming();
    r->messageCallback = RecordingCallback;
    claiming.claimed = 0x2000002;
    EXPECT_FALSE(Deliver(enemy, 0x2000002, 1));  // no dialogue: false
    EXPECT_EQ(g_seen, (std::vector<std::string>{"state"}));
    EXPECT_EQ(r->flags & 0x10, 0u) << "the table never saw it";

    g_seen.clear();
    claiming.claimed = 0;
    EXPECT_FALSE(Deliver(enemy, 0x2000002, 1));
    EXPECT_EQ(g_seen, (std::vector<std::string>{"state", "callback"}));
    EXPECT_EQ(r->flags & 0x10, 0x10u);
}

TEST_F(EnemyMessagesTest, TheCallbackRunsWithoutTheStatesHoldWhichComesBackAfter) {
    // A request the callback makes must release the tree's leaf, so the
    // hold the states set is off while it runs.
    static bool s_holdSeen;
    // Starts as true, so a callback that never ran would fail the check below. It is static
    // because a lambda stored as a plain function pointer cannot capture a local.
    s_holdSeen = true;
    r->messageCallback = [](Instance* instance, const void*) -> uint64_t {
        s_holdSeen = (ENEMY_GetRecord(instance)->tree.flags & kBTStateHold) != 0;
        return 1;
    };
    r->tree.SetMessageHold(true);
    Deliver(enemy, 0x1234567, 0);
    EXPECT_FALSE(s_holdSeen);
    EXPECT_NE(r->tree.flags & kBTStateHold, 0u);

    // The hold is put back as it was, not simply switched on: with it off beforehand it must still
    // be off after the callback.
    r->tree.SetMessageHold(false);
    s_holdSeen = true;
    Deliver(enemy, 0x1234567, 0);
    EXPECT_FALSE(s_holdSeen);
    EXPECT_EQ(r->tree.flags & kBTStateHold, 0u);
}

// Goes straight to the default table. An id it does not know still answers 1, and its payload of
// 77 is not taken for an address or a value.
TEST_F(EnemyMessagesTest, UnknownIdsAreHandledAndChangeNothing) {
    const uint32_t flagsBefore = r->flags;
    const uint32_t message[2] = {0x1000001, 77};
    EXPECT_EQ(ENEMY_HandleMessage(enemy, message), 1u);
    EXPECT_EQ(r->flags, flagsBefore);
    EXPECT_EQ(r->health, 100.0f);
    EXPECT_EQ(r->stateMachine.channels[0].pending, -1);
}

// The ids read their payload differently. 0x2000002 sets its bit for 7 as well as for 1, 0x200000A
// clears its bit for 2, and 0x800128 sets its bit even with 0.
TEST_F(EnemyMessagesTest, FlagMessagesSetAndClearTheirBits) {
    struct Case {
        uint32_t id, payload, bit;
        bool set;
    };
    const Case cases[] = {
        {0x2000002, 1, 0x10, true},     {0x2000002, 0, 0x10, false},    {0x2000002, 7, 0x10, true},
        {0x200000A, 1, 0x800, true},    {0x200000A, 2, 0x800, false},   {0x200000B, 1, 0x1000, true},
        {0x200000B, 0, 0x1000, false},  {0x800128, 0, 0x20, true},
    };
    for (const Case& c : cases) {
        // Each case starts from the opposite of what it expects, so a message that did nothing
        // would fail.
        r->flags = c.set ? 0 : c.bit;
        Deliver(enemy, c.id, c.payload);
        EXPECT_EQ((r->flags & c.bit) != 0, c.set) << std::hex << c.id << " with " << c.payload;
    }
    // Only the low 16 bits are kept: 0xABCD1234 is stored as 0x1234.
    Deliver(enemy, 0x2000024, 0xABCD1234);
    EXPECT_EQ(r->assignedObject, int16_t(0x1234));
}

// Message 0x40027 lowers health without looking for death: 100 - 1000 leaves -900 and no request.
// The damage message that follows carries an amount of 0, yet it makes the check, and the enemy
// dies once the update has run. Neither adds to the damage total.
TEST_F(EnemyMessagesTest, LoweredHealthWaitsForTheNextDamageToKill) {
    ASSERT_TRUE(Deliver(enemy, 0x40027, 1000) == false);
    EXPECT_EQ(r->health, -900.0f);
    EXPECT_EQ(r->stateMachine.channels[0].pending, -1) << "no death check";
    Deliver(enemy, 0x201000D, 0);
    r->stateMachine.UpdateJob();
    EXPECT_TRUE(ENEMY_IsDyingOrDead(enemy));
    EXPECT_EQ(r->damageTotal, 0.0f);
}

// An immune enemy keeps both its health and its total. With the one-hit kill on, 1 damage empties
// the health, but the total grows by 1: it counts the damage dealt and not the health lost.
TEST_F(EnemyMessagesTest, DamageLowersHealthUnlessImmuneAndKillsAtZero) {
    struct Case {
        bool immune, oneHitKill;
        float health, amount, healthAfter, total;
        bool dies;
    };
    const Case cases[] = {
        {false, false, 100.0f, 25.0f, 75.0f, 25.0f, false},
        {false, false, 25.0f, 25.0f, 0.0f, 25.0f, true},
        {true, false, 100.0f, 500.0f, 100.0f, 0.0f, false},
        {false, true, 100.0f, 1.0f, 0.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        // A new enemy for each case, because one that died earlier would stay dead.
        Instance* e = Enemy();
        EnemyRecord* er = Record(e);
        er->health = c.health;
        er->flags = c.immune ? 0x800 : 0;
        ENEMY_SetOneHitKill(c.oneHitKill);
        ENEMY_ApplyDamage(e, nullptr, c.amount, 0);
        // Damage down to zero only requests the death; the update enters it, so the question below
        // has to wait for this step.
        er->stateMachine.UpdateJob();
        EXPECT_EQ(er->health, c.healthAfter);
        EXPECT_EQ(er->damageTotal, c.total);
        EXPECT_EQ(ENEMY_IsDyingOrDead(e), c.dies) << c.health << " - " << c.amount;
    }
    ENEMY_SetOneHitKill(false);
}

// Without death tuning the death is over at once and the corpse is never
// left: neither a scripted animation nor a scripted removal takes it.
TEST_F(EnemyMessagesTest, ADeadEnemyStaysDeadAndRefusesEvenTheRemoval) {
    Deliver(enemy, 0x40017, 0);
    r->stateMachine.UpdateJob();
    ASSERT_TRUE(ENEMY_IsDyingOrDead(enemy));
    // A few rounds of animation and update carry the enemy through dying into the dead row.
    // Running both jobs matters, since the state machine does its work in the two.
    for (int32_t tick = 0; tick < 5; ++tick) {
        r->stateMachine.AnimJob();
        r->stateMachine.UpdateJob();
    }
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowDead);
    // With the accept-any flag set, the refusal below has to come from the dead state itself and
    // not from the channel's ordinary rules.
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    EXPECT_FALSE(r->stateMachine.RequestPrimary(enemy, kStateRowPlayAnim, nullptr));
    Deliver(enemy, 0x200001A, 0);
    r->stateMachine.UpdateJob();
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowDead);
    EXPECT_EQ(r->health, 0.0f);
}

// Two messages move the boss meter. 0x2000009 gives it to its receiver on 1, ignores 2, and
// ignores a 0 from an enemy that does not own it. 0x2000025 moves it only with the tracker's
// permission; then 1 takes it over from another enemy and 0 from the owner gives it up.
TEST_F(EnemyMessagesTest, TheBossMeterFollowsOnlyItsOwnEnemy) {
    Instance* other = Enemy();
    // The second enemy needs its own handler before it can receive messages through the table.
    ENEMY_SetDefaultMessageHandler(Record(other));

    Deliver(enemy, 0x2000009, 2);
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), nullptr) << "2 changes nothing";
    EXPECT_EQ(g_hud.GetBossMeterSource(), nullptr);

    Deliver(enemy, 0x2000009, 1);
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), enemy);
    EXPECT_NE(g_hud.GetBossMeterSource(), nullptr);

    Deliver(other, 0x2000009, 0);
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), enemy) << "another enemy's 0 leaves it";

    // Without the tracker's permission 0x2000025 only takes the meter off
    // the HUD, whoever owns it.
    Deliver(other, 0x2000025, 1);
    EXPECT_EQ(g_hud.GetBossMeterSource(), nullptr);
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), enemy);

    g_gameTracker.debugFlags2 = kTrackerBossMeterAllowed;
    Deliver(other, 0x2000025, 1);
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), other);
    Deliver(other, 0x2000025, 0);
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), nullptr);
}

TEST_F(EnemyMessagesTest, TheDefaultBossMeterShowsHealthAgainstTheRolledBase) {
    TuningRecord* root = kit.Record(0);
    // The maximum comes from this rolled value and not from the enemy's record, so 125 health is
    // shown against 250.
    kit.Sub(root, 48, TuningRolledValue{250.0f, 0});
    kit.List({root}, root);
    r->chain.current = root;
    r->health = 125.0f;
    // The starting values are ones the function would not give, so what it leaves unwritten can be
    // recognised: -7 must survive in the meter and its limit where no meter tuning exists.
    float value = -1, maximum = -1, meter = -7, limit = -7;
    ENEMY_BossMeterDefault(&value, &maximum, &meter, &limit);
    // Without a boss the function still writes both outputs, as 1 of 1, so a caller dividing them
    // does not meet a zero maximum.
    EXPECT_EQ(value, 1.0f) << "no boss yet";
    EXPECT_EQ(maximum, 1.0f);
    INSTANCE_RefSet(&BossReference, enemy);
    ENEMY_BossMeterDefault(&value, &maximum, &meter, &limit);
    EXPECT_EQ(value, 125.0f);
    EXPECT_EQ(maximum, 250.0f);
    EXPECT_EQ(meter, -7.0f) << "no +256 record: the meter is not written";
}

TEST_F(EnemyMessagesTest, RecordMessagesWithANullWordDoNothing) {
    const Vector before = enemy->position;
    // These ids take a record's address in their payload, so a null word must be turned away
    // before it is read. Each is still answered with 1.
    for (uint32_t id : {0x40003u, 0x4000Au, 0x4000Bu, 0x800083u, 0x1000012u, 0x100003Du, 0x1000063u, 0x100006Bu,
                        0x100006Du, 0x2000013u}) {
        const uint32_t message[2] = {id, 0};
        EXPECT_EQ(ENEMY_HandleMessage(enemy, message), 1u) << std::hex << id;
    }
    EXPECT_EQ(enemy->position.x, before.x);
    EXPECT_EQ(r->stateMachine.channels[0].pending, -1);
    // 0x100 marks a scripted animation request; still clear, it shows that the play-animation
    // message left no trace.
    EXPECT_EQ(r->flags & 0x100, 0u);
}

// A word counts as an instance only if it is the exact start of a live one in the pool. Memory of
// the right size and alignment outside the pool fails, as does an address 4 bytes into a live
// instance, and one flagged dead counts as none.
TEST_F(EnemyMessagesTest, InstanceWordsMustBeLivePoolRecords) {
    Instance* live = Enemy();
    Instance* removed = Enemy();
    removed->flags |= INSTANCE_FLAG_DEAD;
    alignas(16) uint8_t notAnInstance[sizeof(Instance)] = {};
    EXPECT_EQ(ENEMY_MessageInstance(Word(live)), live);
    EXPECT_EQ(ENEMY_MessageInstance(Word(removed)), nullptr);
    EXPECT_EQ(ENEMY_MessageInstance(Word(notAnInstance)), nullptr);
    EXPECT_EQ(ENEMY_MessageInstance(Word(reinterpret_cast<uint8_t*>(live) + 4)), nullptr);
    EXPECT_EQ(ENEMY_MessageInstance(0), nullptr);
}

// Outside script control the message becomes a request for the play-animation row, with its fields
// copied into the channel's pending block. The message names no duration, and the request holds -1
// for it.
TEST_F(EnemyMessagesTest, PlayAnimationIsRequestedOrPlayedUnderScript) {
    AnimRequestRecord m{};
    m.instance = enemy;
    m.other = enemy;
    m.row = 3;
    m.startFrame = 1;
    m.blendFrames = 4;
    m.mode = 2;
    Deliver(enemy, 0x40003, Word(&m));
    EXPECT_EQ(r->stateMachine.channels[0].pending, kStateRowPlayAnim);
    EXPECT_NE(r->flags & 0x100, 0u);
    // The cast holds only while the play-animation row is the pending one, which is why the update
    // is not run before the fields are read.
    const auto* request = static_cast<const PlayAnimRequest*>(r->stateMachine.channels[0].pendingBlock.Data());
    EXPECT_EQ(request->owner, enemy);
    EXPECT_EQ(request->index, 3);
    EXPECT_EQ(request->mode, 2);
    EXPECT_EQ(request->duration, -1);

    // Script control takes the animation at once and ends the scripted
    // request's mark.
    Deliver(enemy, 0x4004A, 1);
    EXPECT_NE(r->flags & 0x200, 0u);
    EXPECT_EQ(r->flags & 0x100, 0u);
    Deliver(enemy, 0x4004A, 0);
    EXPECT_EQ(r->flags & 0x200, 0u);
}

TEST_F(EnemyMessagesTest, HidingHidesChildrenAndShowingKeepsTheItemHidden) {
    Instance* carried = Enemy();
    Instance* item = Enemy();
    // Each child is put at the head of the enemy's list, so the item ends up before the carried
    // instance. Hiding walks that list, which Enemy() alone does not fill.
    for (Instance* c : {carried, item}) {
        c->parent = enemy;
        c->nextSibling = enemy->firstChild;
        enemy->firstChild = c;
    }
    // Being the item is what sets this child apart when the enemy is shown again: it stays hidden,
    // although its suspension ends like the others'.
    INSTANCE_RefSet(&r->item.child, item);
    Deliver(enemy, 0x40013, 1);
    for (Instance* i : {enemy, carried, item}) {
        EXPECT_NE(i->flags & INSTANCE_FLAG_HIDDEN, 0u);
        EXPECT_NE(i->flags2 & INSTANCE_FLAG2_SUSPENDED, 0u);
    }
    Deliver(enemy, 0x40013, 0);
    EXPECT_EQ(enemy->flags & INSTANCE_FLAG_HIDDEN, 0u);
    EXPECT_EQ(carried->flags & INSTANCE_FLAG_HIDDEN, 0u);
    EXPECT_NE(item->flags & INSTANCE_FLAG_HIDDEN, 0u) << "the item stays hidden";
    EXPECT_EQ(item->flags2 & INSTANCE_FLAG2_SUSPENDED, 0u);
    // The list was linked by hand, so it is cut by hand before the fixture lets the instances go.
    enemy->firstChild = nullptr;
}

// Held objects follow two paths. Message 0x201000B hides them on 1 and shows them on any other
// value. Script control, 0x4004A, does the same only with flag 0x200000 set, yet it switches the
// capsule in both cases.
TEST_F(EnemyMessagesTest, HeldObjectsHideByTheirMessageAndWithScriptControlWhenAsked) {
    Instance* held[2] = {Enemy(), Enemy()};
    for (int32_t i = 0; i < 2; ++i) INSTANCE_RefSet(&r->carry[i].child, held[i]);
    auto hidden = [&](int32_t i) { return (held[i]->flags & INSTANCE_FLAG_HIDDEN) != 0; };

    Deliver(enemy, 0x201000B, 1);
    EXPECT_TRUE(hidden(0) && hidden(1));
    Deliver(enemy, 0x201000B, 2);
    EXPECT_FALSE(hidden(0) || hidden(1)) << "any other value shows them";

    // Script control leaves them alone unless the record asks for it; the
    // capsule goes passive either way.
    Deliver(enemy, 0x4004A, 1);
    EXPECT_FALSE(hidden(0) || hidden(1));
    EXPECT_NE(r->flags & kEnemyProxyPassive, 0u);
    Deliver(enemy, 0x4004A, 0);
    EXPECT_EQ(r->flags & kEnemyProxyPassive, 0u);

    r->flags |= 0x200000;
    Deliver(enemy, 0x4004A, 1);
    EXPECT_TRUE(hidden(0) && hidden(1));
    Deliver(enemy, 0x4004A, 0);
    EXPECT_FALSE(hidden(0) || hidden(1));
}

// The two messages read their payload in opposite senses: 1 pauses through 0x4000E, while 1 wakes
// through 0x40026. Sleeping switches off the geometry along with the capsule, and waking must
// bring both back.
TEST_F(EnemyMessagesTest, PauseAndWakeSwitchTheCapsuleAndTheGeometry) {
    Deliver(enemy, 0x4000E, 1);
    EXPECT_NE(r->flags & kEnemyProxyPassive, 0u);
    Deliver(enemy, 0x4000E, 0);
    EXPECT_EQ(r->flags & kEnemyProxyPassive, 0u);
    Deliver(enemy, 0x40026, 0);
    EXPECT_NE(r->flags & kEnemyProxyPassive, 0u);
    EXPECT_NE(r->flags & kEnemyGeometryOff, 0u);
    Deliver(enemy, 0x40026, 1);
    EXPECT_EQ(r->flags & (kEnemyProxyPassive | kEnemyGeometryOff), 0u);
}

// Points in the world move by the offset, while lengths and directions do not. The circle's radius
// sits in w and keeps its 50, and the impulse's end keeps its 9 because it is a push and not a
// place. Circles beyond the count are unused and stay as they were.
TEST_F(EnemyMessagesTest, RelocationMovesEveryKeptWorldPointButNotUnusedSlots) {
    TacticalModule& t = r->tactical;
    t.circleCount = 1;
    t.circles[0] = Vector(10.0f, 0.0f, 0.0f, 50.0f);
    t.circles[1] = Vector(20.0f, 0.0f, 0.0f, 50.0f);
    t.routePoints[0] = Vector(5.0f, 5.0f, 0.0f);
    r->follow.safe.position = Vector(1.0f, 1.0f, 1.0f);
    r->ragdoll.impulseCount = 1;
    r->ragdoll.impulseStarts[0] = Vector(2.0f, 2.0f, 2.0f);
    r->ragdoll.impulseEnds[0] = Vector(0.0f, 0.0f, 9.0f);
    const Vector offset(100.0f, -200.0f, 30.0f);
    Deliver(enemy, 0x100008, Word(&offset));
    EXPECT_EQ(t.circles[0].x, 110.0f);
    EXPECT_EQ(t.circles[0].w, 50.0f) << "the radius stays";
    EXPECT_EQ(t.circles[1].x, 20.0f) << "beyond the count";
    EXPECT_EQ(t.routePoints[0].x, 105.0f);
    EXPECT_EQ(t.routePoints[0].y, -195.0f);
    EXPECT_EQ(r->follow.safe.position.z, 31.0f);
    EXPECT_EQ(r->ragdoll.impulseStarts[0].y, -198.0f);
    EXPECT_EQ(r->ragdoll.impulseEnds[0].z, 9.0f) << "a push is a direction";
}

// ---------------------------------------------------------------------------
// Queries.

TEST_F(EnemyMessagesTest, ShownHealthIsAWholeNumberOnlyWhileVulnerable) {
    struct Case {
        float health;
        uint64_t shown;
    };
    const Case cases[] = {{0.25f, 1}, {1.0f, 1}, {7.9f, 7}, {-3.0f, 0}, {0.0f, 0}, {100.0f, 100}};
    for (const Case& c : cases) {
        r->health = c.health;
        r->vulnerable = 1;
        EXPECT_EQ(ENEMY_DeliverQuery(enemy, 29), c.shown) << c.health;
        r->vulnerable = 0;
        EXPECT_EQ(ENEMY_DeliverQuery(enemy, 29), 0u) << c.health;
    }
}

TEST_F(EnemyMessagesTest, TheSegmentOffsetIsEachEnemysOwn) {
    Instance* other = Enemy();
    ENEMY_SetDefaultQueryHandler(Record(other));
    // The answer is an address inside the enemy's own record, returned as a number. Writing the
    // other record's offset below must therefore leave this one at its default, whose z is 200.
    auto* mine = reinterpret_cast<const Vector*>(uintptr_t(ENEMY_DeliverQuery(enemy, 211)));
    auto* theirs = reinterpret_cast<const Vector*>(uintptr_t(ENEMY_DeliverQuery(other, 211)));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(mine, theirs);
    Record(other)->segmentOffset = Vector(5.0f, 6.0f, 7.0f, 0.0f);
    EXPECT_EQ(mine->x, 0.0f);
    EXPECT_EQ(mine->z, 200.0f);
}

// The state is asked first, so its 4242 replaces the default 640 for query 324, while query 1,
// which it declines, still gets the handler's answer.
TEST_F(EnemyMessagesTest, AStatesAnswerHidesTheHandlersAndDyingShowsInTheFlags) {
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 1), 0x200u);
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 324), 640u);
    EnterClaiming();
    claiming.answered = 324;
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 324), 4242u);
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 1), 0x200u);

    r->health = 0.0f;
    // At zero health with no death requested the answer has one bit. Once the update has entered
    // the death, 0x40000000 joins it: 0x4000000 + 0x40000000 = 0x44000000.
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 0), 0x4000000u);
    ENEMY_RequestDeath(enemy, nullptr, false);
    r->stateMachine.UpdateJob();
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 0), 0x44000000u);
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 171), 1u);
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 349), 0u);
}

// The caller's record is handed over first by its address, and the query delivered next fills it.
// The return value tells whether it was filled: 0 leaves the -1 marks in place, 1 means the three
// words were copied from the alert tuning.
TEST_F(EnemyMessagesTest, QueriesFillTheCallersRecordOnlyWhenTheTuningHasTheirData) {
    TuningRecord* root = kit.Record(0);
    kit.List({root}, root);
    r->chain.current = root;
    int32_t out[3] = {-1, -1, -1};
    INSTANCE_QueryWithData(enemy, 347, PTR32_Address(out));
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 347), 0u);
    EXPECT_EQ(out[0], -1) << "left alone without the alert settings";

    TuningAlert alert{};
    alert.lookWords[0] = 7, alert.lookWords[1] = 8, alert.lookWords[2] = 9;
    kit.Sub(root, 156, alert);
    INSTANCE_QueryWithData(enemy, 347, PTR32_Address(out));
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 347), 1u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
}

}  // namespace

namespace {

// A meeting time t is where the target's distance from the shooter equals 10t. With the target at
// 100 and coming at 20, 100 - 20t = 10t gives 3.33 and 20t - 100 = 10t gives 10. At equal speeds
// the squared term vanishes and one time is left, 100 / 20 = 5. Going away at 20 gives no positive
// time, so the count is 0.
TEST(BossTypesTest, MeetingTimesOfAShotAndAMovingTarget) {
    struct Case {
        const char* what;
        Vector target, velocity;
        int32_t count;
        float later, earlier;
    };
    // The shooter stands at the origin and shoots at 10 units a second.
    const Case cases[] = {
        {"at rest: distance over speed", Vector(300.0f, 400.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f, 0.0f), 1, 50.0f, 0.0f},
        {"coming at 5: closing at 15", Vector(100.0f, 0.0f, 0.0f, 0.0f), Vector(-5.0f, 0.0f, 0.0f, 0.0f), 1, 100.0f / 15.0f, 0.0f},
        {"as fast as the shot, coming: one meeting at 5", Vector(100.0f, 0.0f, 0.0f, 0.0f), Vector(-10.0f, 0.0f, 0.0f, 0.0f), 1, 5.0f, 0.0f},
        {"faster, coming: it passes and is caught up at 10", Vector(100.0f, 0.0f, 0.0f, 0.0f), Vector(-20.0f, 0.0f, 0.0f, 0.0f), 2, 10.0f, 100.0f / 30.0f},
        {"faster, going away: never", Vector(100.0f, 0.0f, 0.0f, 0.0f), Vector(20.0f, 0.0f, 0.0f, 0.0f), 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The later time comes first in the array. Entries beyond the returned count are not
        // checked, so a caller must go by the count.
        float times[2] = {-1.0f, -1.0f};
        const int32_t n = AI_SolveIntercept(Vector(0.0f, 0.0f, 0.0f, 0.0f), 10.0f, c.target, c.velocity, times);
        EXPECT_EQ(n, c.count) << c.what;
        if (n >= 1) EXPECT_NEAR(times[0], c.later, 1e-3f) << c.what;
        if (n == 2) EXPECT_NEAR(times[1], c.earlier, 1e-3f) << c.what;
    }
}

// Type 9's own handler answers this message as handled and leaves the boss reference empty. The
// null instance also shows that it does so without reading the enemy.
TEST(BossTypesTest, TypeNineKeepsItsMeterFromLevelCode) {
    const uint32_t message[2] = {0x2000025, 1};
    BossReference = InstanceRef{nullptr, 0};
    EXPECT_EQ(ENEMY_Type9Message(nullptr, message), 1u);
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), nullptr);
}

}  // namespace
