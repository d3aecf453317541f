// The special creatures' states on kit-built enemies: the type-11 damage
// stages (one border per hit), their recovery count, the rest, the lift's
// own copy of its entry, the combat's loops and strike, the type-9 charge's
// stun, blow and end, its wait, and the type-12 action's return.
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/type_variants.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/classes/creature_states.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "ai/states/state_params.h"
#include "anim/anim_component.h"
#include "camera/camera.h"
#include "anim/anim_section.h"
#include "physics/collision_classes.h"
#include "physics/contact.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"

namespace {

constexpr int32_t kRowType9Wait = 65;
constexpr int32_t kRowType9Action = 66;
constexpr int32_t kRowType11A = 68;
constexpr int32_t kRowType11Spawn = 69;
constexpr int32_t kRowType11Anim = 70;
constexpr int32_t kRowType11Combat = 71;
constexpr int32_t kRowType12Action = 72;

std::vector<std::pair<Instance*, uint32_t>>* g_posted = nullptr;
uint64_t Note(Instance* instance, uint32_t code, uint32_t) {
    if (g_posted) g_posted->push_back({instance, code});
    return 0;
}

class CreatureStatesTest : public enemytest::EnemyFixture {
protected:
    CreatureStatesTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        base = kit.Record(0);
        kit.List({base}, base);
        g_enemyDeathNotes = false;
        g_posted = &posted;
    }
    ~CreatureStatesTest() override {
        g_posted = nullptr;
        g_enemyDeathNotes = true;
        g_gameTracker.playerInstance = nullptr;
    }

    // A creature of the variant kind's type, on the kit's tuning, without a
    // collision proxy (no physics world here).
    Instance* Creature(void (*create)(EnemyTypeVariant*)) {
        Instance* instance = Enemy();
        instance->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        EnemyRecord* rec = Record(instance);
        rec->chain.current = base;
        rec->health = 100.0f;
        rec->flags |= kEnemyNoProxy;
        create(&rec->variant);
        creatures.push_back(instance);
        return instance;
    }
    void Use(Instance* instance) {
        enemy = instance;
        r = Record(instance);
    }
    void Frame() {
        r->stateMachine.UpdateJob();
        r->stateMachine.AnimJob();
        AI_AdvanceClocks(1.0f);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Frame();
    }
    void Enter(int32_t row, const StateParams* params = nullptr) {
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        r->stateMachine.channels[0].pending = -1;
        r->stateMachine.channels[0].pendingPriority = -1;
        ASSERT_TRUE(r->stateMachine.Request(0, row, params));
        Frame();
        ASSERT_EQ(r->stateMachine.channels[0].current, row);
    }
    bool Tell(uint32_t id, const void* record = nullptr) {
        const uint32_t message[2] = {id, PTR32_Address(record)};
        return r->stateMachine.DispatchMessage(enemy, message);
    }
    // The body section plays row i (-1 nothing); the controller has taken
    // what was requested.
    void Playing(int32_t i) {
        r->anim.current[0] = i >= 0 ? &animRows[i] : nullptr;
        r->anim.pending[0] = nullptr;
    }
    // The row the body section was asked to play since the last frame, and
    // the row it plays (a frame hands the one to the other); -1 none.
    int32_t Requested() const { return RowOf(r->anim.pending[0]); }
    int32_t Current() const { return RowOf(r->anim.current[0]); }
    int32_t RowOf(const AnimEntry* entry) const {
        for (int32_t i = 0; i < kAnimRows; ++i)
            if (entry == &animRows[i]) return i;
        return -1;
    }
    bool Finished() const { return (r->stateMachine.channels[0].flags & kChannelAcceptAny) != 0; }
    int32_t Posted(Instance* to, uint32_t code) const {
        int32_t n = 0;
        for (const auto& p : posted) n += p.first == to && p.second == code;
        return n;
    }

    TuningRecord* base;
    Instance* enemy = nullptr;
    EnemyRecord* r = nullptr;
    std::vector<Instance*> creatures;
    std::vector<std::pair<Instance*, uint32_t>> posted;
};

// --- Type 11 ---------------------------------------------------------------------------------

class CreatureType11Test : public CreatureStatesTest {
protected:
    CreatureType11Test() {
        TuningType11 t{};
        t.stageThreshold = 30.0f;
        t.damageFactor = 2.0f;
        t.recoveryCounts[0] = 1;
        t.recoveryCounts[1] = 2;
        t.stageWidths[0] = 10.0f;
        t.stageWidths[1] = 20.0f;
        t.stageWidths[2] = 30.0f;
        t.stageWidths[3] = 40.0f;
        t.stageHitKind = 5;
        t.turnRates[0] = t.turnRates[1] = 3.0f;
        t.strikeDistance = 500.0f;
        t.strikeAttack = reinterpret_cast<uint8_t*>(&strike);
        t.normalC[0] = reinterpret_cast<uint8_t*>(&secondStrike);
        t.recoveryAttack = reinterpret_cast<uint8_t*>(&recovery);
        t.introAnimation = Anim(1);
        t.strikeAnimation = Anim(2);
        t.loopAnimation = Anim(3);
        t.leaveAnimation = Anim(4);
        t.secondFormAnimation = Anim(5);
        t.restAnimations[0] = Anim(6);
        t.restAnimations[1] = Anim(7);
        t.restAnimations[2] = Anim(8);
        t.continueAnimations[0] = Anim(9);
        t.continueAnimations[1] = Anim(10);
        t.stageAnimation = Anim(11);
        t.recoveryAnimations[0] = Anim(12);
        t.recoveryAnimations[1] = Anim(13);
        t.deathAnimation = Anim(14);
        tuning = kit.Sub(base, 248, t);
        Use(Creature(ENEMY_CreateType11Variant));
        d = ENEMY_GetType11Data(&r->variant);
    }
    void Hit(float amount, uint8_t kind) {
        HitPayload hit{};
        hit.amount = amount;
        hit.byteG = kind;
        EXPECT_FALSE(Tell(kMsgHit, &hit)) << "others see the hit too";
    }

    EnemyAttackRecord strike{}, secondStrike{}, recovery{};
    TuningType11* tuning;
    EnemyType11Data* d;
};

// Borders at 10, 30, 60 and 100 (the widths summed); a hit's damage is
// doubled. However hard a hit, it stops at the next border: the stage
// blend goes one third further per border, and the last plays the death.
TEST_F(CreatureType11Test, OneHitAdvancesOneStageAtMost) {
    Enter(kRowType11Spawn);
    struct Case {
        const char* what;
        float amount;
        uint8_t kind;
        float damage;  // accumulated after it
        float target;  // the stage blend's
        bool death;
    } cases[] = {
        {"crosses two borders, stops at the first", 20.0f, 5, 10.0f, 1.0f / 3.0f, false},
        {"another hit kind fills nothing", 100.0f, 7, 10.0f, 1.0f / 3.0f, false},
        {"short of the next border", 3.0f, 5, 16.0f, 1.0f / 3.0f, false},
        {"crosses three, stops at the second", 100.0f, 5, 30.0f, 2.0f / 3.0f, false},
        {"reaches the third", 1000.0f, 5, 60.0f, 1.0f, false},
        {"reaches the last", 1000.0f, 5, 100.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hit(c.amount, c.kind);
        EXPECT_FLOAT_EQ(d->stageDamage, c.damage);
        EXPECT_NEAR(d->stageBlendTarget, c.target, 0.002f);
        EXPECT_EQ(Requested() == 14, c.death);
    }
    Playing(14);
    Tell(kMsgAnimEnd);
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowDieDirectional);
}

// The blend walks a thirtieth of its range per update and stops on its
// target.
TEST_F(CreatureType11Test, TheStageBlendStopsAtItsTarget) {
    Enter(kRowType11Spawn);
    Hit(5.0f, 5);
    Frames(5);
    EXPECT_NEAR(d->stageBlend, 5 * 0.0333f, 1e-4f);
    Frames(20);
    EXPECT_NEAR(d->stageBlend, 0.333f, 1e-4f);
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    r->stateMachine.Request(0, kStateRowIdle, nullptr);
    Frame();
    EXPECT_EQ(d->stageBlend, 0.0f) << "leaving clears it";
}

// Health against the threshold (30) picks how many recovery animations
// follow the stage animation before the recovery itself; then the
// recovery's attack is queued.
TEST_F(CreatureType11Test, TheRecoveryCountFollowsHealth) {
    struct Case {
        float health;
        int32_t extra;  // recovery animations before the last
        bool secondForm;
    } cases[] = {{20.0f, 0, true}, {50.0f, 1, true}, {70.0f, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        r->health = c.health;
        d->busy = 1;
        d->queuedAttack = nullptr;
        Enter(kRowType11Spawn);
        EXPECT_EQ(d->secondForm != 0, c.secondForm);
        EXPECT_EQ(Current(), 11);
        Playing(11);
        for (int32_t i = 0; i < c.extra; ++i) {
            Tell(kMsgAnimEnd);
            EXPECT_EQ(Requested(), 13) << i;
            Playing(13);
        }
        Tell(kMsgAnimEnd);
        EXPECT_EQ(Requested(), 12);
        Playing(12);
        EXPECT_FALSE(Finished());
        Tell(kMsgAnimEnd);
        EXPECT_EQ(d->queuedAttack, &recovery);
        EXPECT_EQ(d->busy, 0);
        EXPECT_TRUE(Finished());
    }
}

// The rest picks its animation by the variant and hands back to idle only
// when the normal or the stagger animation ends.
TEST_F(CreatureType11Test, TheRestPlaysByTheVariantAndHandsBackToIdle) {
    struct Case {
        const char* what;
        uint8_t staggered;
        int32_t alternate;
        int32_t row;
        bool handsBack;
    } cases[] = {{"staggered", 1, 1, 8, true}, {"alternate", 0, 1, 6, false}, {"normal", 0, 0, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->staggered = c.staggered;
        d->alternate = c.alternate;
        Enter(kRowType11A);
        EXPECT_EQ(Current(), c.row);
        EXPECT_EQ(d->staggered, 0);
        EXPECT_EQ(d->busy, 1);
        Playing(c.row);
        Tell(kMsgAnimEnd);
        Frame();
        EXPECT_EQ(r->stateMachine.channels[0].current == kStateRowIdle, c.handsBack);
        EXPECT_EQ(d->busy == 0, c.handsBack);
    }
}

// Two creatures caught in the close-in walk's last turns continue them
// from their own frames: each plays its own copy of the tuned entry, and a
// frame past a byte starts at 255.
TEST_F(CreatureType11Test, EachCreatureContinuesItsTurnFromItsOwnFrame) {
    MoveData walk{};
    walk.turnSet.entries[4] = reinterpret_cast<int16_t*>(&animRows[2]);
    walk.turnSet.entries[5] = reinterpret_cast<int16_t*>(&animRows[3]);
    TuningTactics tactics{};
    tactics.closeInStyle = reinterpret_cast<MoveStyleRecord*>(&walk);
    kit.Sub(base, 144, tactics);
    Instance* second = Creature(ENEMY_CreateType11Variant);
    struct Case {
        Instance* creature;
        int32_t turning;  // row it plays
        float frame;
        int32_t continues;  // the row its entry copies
        uint8_t start;
    } cases[] = {{enemy, 2, 40.0f, 9, 40}, {second, 3, 300.0f, 10, 255}};
    for (const Case& c : cases) {
        Use(c.creature);
        r->anim.current[0] = &animRows[c.turning];
        // One tick a frame without animation data.
        AnimSection& body = c.creature->anim->sections[0];
        body.layers[body.currentLayer].time = c.frame;
        Enter(kRowType11Anim);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turning);
        Use(c.creature);
        EnemyType11Data* own = ENEMY_GetType11Data(&r->variant);
        EXPECT_EQ(r->anim.current[0], &own->liftEntry);
        EXPECT_EQ(own->liftEntry.anims[0], animRows[c.continues].anims[0]);
        EXPECT_EQ(own->liftEntry.startFrame, c.start);
        EXPECT_EQ(own->marked, 1);
    }
    // Without a rise animation the lift's first end hands it to the stages,
    // facing heading 0.
    Use(enemy);
    enemy->rotation.z = 0.5f;
    Playing(9);
    Tell(kMsgAnimEnd);
    EXPECT_EQ(Requested(), -1) << "the rise animation is not tuned";
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, kRowType11Spawn);
    EXPECT_EQ(enemy->rotation.z, 0.0f);
}

// Phase 6 of the first form loops three times, then leaves; the second
// form's phase 6 arms the recovery and rests.
TEST_F(CreatureType11Test, TheCombatLoopsThreeTimesBeforeItLeaves) {
    d->combatPhase = 6;
    Enter(kRowType11Combat);
    EXPECT_EQ(Current(), 3);
    for (int32_t loop = 1; loop <= 3; ++loop) {
        Tell(kMsgAnimLooped);
        EXPECT_EQ(d->combatPhase, loop < 3 ? 6 : 8) << loop;
    }
    EXPECT_EQ(Requested(), 4);
    Tell(kMsgAnimEnd);
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowIdle);

    d->combatPhase = 6;
    d->secondForm = 1;
    Enter(kRowType11Combat);
    EXPECT_EQ(Current(), 5);
    const AiClock before = AI_Clock;
    Tell(kMsgAnimEnd);
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, kRowType11A);
    EXPECT_EQ(d->recoveryClock.whole, before.whole) << "no recovery ticks tuned";
}

// Whatever phase it leaves from, the combat drops the stand-still word and
// the pending move order.
TEST_F(CreatureType11Test, LeavingTheCombatDropsTheStandOrder) {
    d->combatPhase = 1;
    Enter(kRowType11Combat);
    r->tactical.standStill = 3;
    r->tactical.pendingFlag = 1;
    Enter(kStateRowIdle);
    EXPECT_EQ(r->tactical.standStill, 0);
    EXPECT_EQ(r->tactical.pendingFlag, 0);
}

// In phase 2 the strike is queued only with the player ahead (within 22.5
// degrees) and near (500); the second form queues its own.
TEST_F(CreatureType11Test, TheStrikeWaitsForThePlayerAheadAndNear) {
    Instance* player = Enemy();
    g_gameTracker.playerInstance = player;
    // The creature faces -y (heading 0); the points keep it so (its turn
    // toward them is 0 or far from done).
    struct Case {
        const char* what;
        Vector at;
        uint8_t secondForm;
        const EnemyAttackRecord* queued;
    } cases[] = {
        {"ahead and near", Vector(0.0f, -400.0f, 0.0f, 1.0f), 0, &strike},
        {"ahead and near, second form", Vector(0.0f, -400.0f, 0.0f, 1.0f), 1, &secondStrike},
        {"ahead but far", Vector(0.0f, -600.0f, 0.0f, 1.0f), 0, nullptr},
        {"near but aside", Vector(300.0f, -300.0f, 0.0f, 1.0f), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enemy->rotation.z = 0.0f;
        player->position = c.at;
        d->secondForm = c.secondForm;
        d->queuedAttack = nullptr;
        d->combatPhase = 1;
        Enter(kRowType11Combat);
        EXPECT_EQ(Current(), 1);
        Playing(1);
        Tell(kMsgAnimEnd);
        EXPECT_EQ(d->combatPhase, 2);
        EXPECT_EQ(Requested(), 2);
        enemy->rotation.z = 0.0f;
        Frame();
        EXPECT_EQ(d->queuedAttack, c.queued);
    }
}

// --- Type 9 ----------------------------------------------------------------------------------

class CreatureType9Test : public CreatureStatesTest {
protected:
    CreatureType9Test() {
        attack.damage = 12.0f;
        attack.pushStrength = 300.0f;
        attack.strikeRestartTicks = 45;
        TuningType9 t{};
        t.selfDamage[0] = 5.0f;
        t.selfDamage[1] = 7.0f;
        t.actionAttack = reinterpret_cast<uint8_t*>(&attack);
        t.chargeDistance = 1000.0f;
        t.turnRate = 2.0f;
        t.chargeTicks = 90;
        t.chargeAnimationOn = 1;
        t.chargeAnimation = Anim(1);
        t.endAnimation = Anim(2);
        t.breakAnimation = Anim(3);
        t.stunAnimation = Anim(4);
        t.startAnimation = Anim(5);
        t.afterBreakAnimation = Anim(6);
        t.lastAnimation = Anim(7);
        t.rumbleDelay = 10;
        tuning = kit.Sub(base, 240, t);
        Use(Creature(ENEMY_CreateType9Variant));
        player = Enemy();
        player->messageHandler = Note;
        g_gameTracker.playerInstance = player;
    }
    // The charge at the target from where the creature stands.
    void Charge(Instance* target, uint32_t options) {
        Type9ActionRequest request{target, enemy, options};
        const StateParams p{&request, kRequestType9Action};
        Enter(kRowType9Action, &p);
    }
    stateblock::Type9Action* Block() {
        return static_cast<stateblock::Type9Action*>(ENEMY_GetStateBlock(enemy, 0));
    }

    EnemyAttackRecord attack{};
    TuningType9* tuning;
    Instance* player;
};

// A wall (a contact flatter than 0.5 in z) stuns a running charge, its
// start included, once; a floor does nothing; before the trigger a wall
// ends the charge.
TEST_F(CreatureType9Test, AWallStunsTheRunningChargeOnce) {
    struct Case {
        const char* what;
        bool triggered;
        int32_t playing;
        float normalZ;
        bool stunned;
        bool finished;
    } cases[] = {
        {"during its start", true, 5, 0.0f, true, false},
        {"while it runs, a sloped wall", true, 1, -0.4f, true, false},
        {"a floor", true, 1, 0.9f, false, false},
        {"while it ends", true, 2, 0.0f, false, false},
        {"before the trigger", false, 1, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->health = 100.0f;
        Charge(player, 1);
        if (c.triggered) {
            EXPECT_TRUE(Tell(kMsgChargeTrigger));
        }
        Playing(c.playing);
        ContactPoint wall{};
        wall.normal = Vector(1.0f, 0.0f, c.normalZ, 0.0f);
        AttackRecord contacts{nullptr, &wall, 1};
        EXPECT_TRUE(Tell(kMsgAttackTerrain, &contacts));
        EXPECT_EQ(Block()->cleared.stunned != 0, c.stunned);
        EXPECT_EQ(Requested() == 4, c.stunned);
        EXPECT_FLOAT_EQ(r->health, c.stunned ? 93.0f : 100.0f);
        EXPECT_EQ(Finished(), c.finished);
        if (!c.stunned) continue;
        // Stunned, it runs into the wall again: nothing more.
        Playing(1);
        Tell(kMsgAttackTerrain, &contacts);
        EXPECT_FLOAT_EQ(r->health, 93.0f);
    }
}

// The charge strikes the player at its first contact only: one hit, one
// push.
TEST_F(CreatureType9Test, TheChargeStrikesThePlayerOnce) {
    Charge(player, 1);
    Tell(kMsgChargeTrigger);
    AttackRecord touch{nullptr, player, 0};
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Tell(kMsgAttackStruck, &touch));
    EXPECT_EQ(Posted(player, kMsgHit), 1);
    EXPECT_EQ(Posted(player, kMsgKnockBack), 1);
    EXPECT_EQ(Block()->cleared.struck, 1);
}

// At the target: past the distance the target stood at, the end plays,
// once. At the marker: past the marker distance from the start.
TEST_F(CreatureType9Test, AChargeEndsOncePastItsDistance) {
    Instance* target = Enemy();
    target->position = Vector(0.0f, -100.0f, 0.0f, 1.0f);
    Charge(target, 1);
    EXPECT_EQ(Current(), 1);
    Playing(1);
    enemy->position = Vector(0.0f, -60.0f, 0.0f, 1.0f);
    Frame();
    EXPECT_EQ(Requested(), -1);
    enemy->position = Vector(0.0f, -101.0f, 0.0f, 1.0f);
    Frame();
    EXPECT_EQ(Requested(), 2);
    Playing(2);
    Frames(3);
    EXPECT_EQ(Requested(), -1) << "it does not start again";
    // Its end finishes the charge and sets the attack's restart.
    const AiClock before = AI_Clock;
    Tell(kMsgAnimEnd);
    EXPECT_TRUE(Finished());
    EXPECT_EQ(Block()->cleared.strikeClock.whole, before.whole + 45);
}

// The break: after the break animation its follow-up, then the last, then
// the end; the start leads into the run.
TEST_F(CreatureType9Test, TheChargeSequencesItsAnimations) {
    Instance* crate = Enemy();
    crate->introId = 31;
    tuning->breakables[1] = 31;
    Charge(player, 1);
    Tell(kMsgChargeTrigger);
    EXPECT_EQ(Requested(), 5);
    Playing(5);
    Tell(kMsgAnimEnd);
    EXPECT_EQ(Requested(), 1) << "the start leads into the run";
    AttackRecord touch{nullptr, crate, 0};
    Tell(kMsgAttackStruck, &touch);
    EXPECT_EQ(Block()->cleared.broke, 1);
    EXPECT_FLOAT_EQ(r->health, 95.0f);
    EXPECT_EQ(Requested(), 3);
    const int32_t chain[][2] = {{3, 6}, {6, 7}};
    for (const auto& step : chain) {
        Playing(step[0]);
        Tell(kMsgAnimEnd);
        EXPECT_EQ(Requested(), step[1]);
        EXPECT_FALSE(Finished());
    }
    Playing(7);
    Tell(kMsgAnimEnd);
    EXPECT_TRUE(Finished());
}

// The wait plays the stance animation while engaged, ends with its
// animation and, leaving, opens the attack window (+20 s) and the
// reaction's cooldown (+18 s).
TEST_F(CreatureType9Test, TheWaitEndsWithItsAnimationAndOpensTheWindow) {
    TuningReaction reaction{};
    reaction.stanceAnimation = Anim(8);
    reaction.animation = Anim(9);
    reaction.cooldown = 3;
    reaction.windowSeconds = 2;
    kit.Sub(base, 232, reaction);
    EnemyType9Data* d = ENEMY_GetType9Data(&r->variant);
    d->cycleActive = 1;
    for (const bool engaged : {true, false}) {
        SCOPED_TRACE(engaged);
        r->tactical.meterRising = engaged;
        Enter(kRowType9Wait);
        EXPECT_EQ(Current(), engaged ? 8 : 9);
        r->attackDone[0] = 1;
        EXPECT_TRUE(Tell(kMsgAnimEnd));
        EXPECT_TRUE(Finished());
        EXPECT_EQ(r->attackDone[0], 0);
    }
    r->tactical.meterRising = false;
    const AiClock now = AI_Clock;
    r->stateMachine.Request(0, kStateRowIdle, nullptr);
    Frame();
    EXPECT_EQ(r->tactical.windowEnd.whole, now.whole + 60);
    EXPECT_EQ(r->tactical.windowSecondEnd.whole, now.whole + 60);
    EXPECT_EQ(r->reactionReady.whole, now.whole + 90);
    EXPECT_EQ(d->cycleActive, 0);
}

// The wait of the type-9 creature shakes the camera once, at its tuned
// delay (10 ticks) after it begins.
TEST_F(CreatureType9Test, TheWaitShakesOnceAtItsDelay) {
    tuning->rumble[0] = 20;
    tuning->rumble[1] = 1000;
    g_camera.shakeTime = 0;
    Enter(kRowType9Wait);
    for (int32_t tick = 1; tick <= 9; ++tick) {
        Frame();
        EXPECT_EQ(g_camera.shakeTime, 0) << tick;
    }
    Frame();
    EXPECT_NE(g_camera.shakeTime, 0);
    g_camera.shakeTime = 0;
    Frames(30);
    EXPECT_EQ(g_camera.shakeTime, 0) << "once";
}

// --- Type 12 ---------------------------------------------------------------------------------

// The action plays, then the return while the creature is put at its goal;
// without a return animation it is put there all the same and finishes at
// the next end.
TEST_F(CreatureStatesTest, TheType12ActionReturnsToItsGoal) {
    for (const bool withReturn : {true, false}) {
        SCOPED_TRACE(withReturn);
        TuningType12 t{};
        t.actionAnimation = Anim(1);
        t.returnAnimation = withReturn ? Anim(2) : 0;
        kit.Sub(base, 252, t);
        Use(Creature(ENEMY_CreateType12Variant));
        EnemyType12Data* d = ENEMY_GetTypeVariant4(&r->variant);
        d->goal[0] = 300.0f;
        d->goal[1] = -200.0f;
        d->goal[2] = 40.0f;
        Enter(kRowType12Action);
        EXPECT_EQ(Current(), 1);
        Playing(1);
        EXPECT_TRUE(Tell(kMsgAnimEnd));
        EXPECT_EQ(Requested(), withReturn ? 2 : -1);
        EXPECT_FLOAT_EQ(enemy->position.x, 300.0f);
        EXPECT_FLOAT_EQ(enemy->position.y, -200.0f);
        EXPECT_FLOAT_EQ(enemy->position.z, 40.0f);
        EXPECT_FALSE(Finished());
        EXPECT_TRUE(Tell(kMsgAnimEnd));
        Frame();
        EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowIdle);
    }
}

}  // namespace
