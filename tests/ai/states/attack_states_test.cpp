// The attack states on kit-built enemies with a weapon and a target that
// record what they are sent: a volley of no shots, a target that dies while
// aimed at, one melee hit per strike, and which hand-overs stamp the
// next-attack window.
#include <cstring>
#include <memory>
#include <vector>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/type_variants.h"
#include "ai/jobs/proximity_set.h"
#include "ai/states/classes/attack_states.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/perception.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/move_services.h"
#include "ai/states/state_params.h"
#include "core/math/matrix.h"
#include "objects/projectiles/projectile_payloads.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/states/held_states.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tools/ai/enemy_kit.h"
#include "tools/player/player_kit.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace {

constexpr uint32_t kHit = 0x1000000;
constexpr uint32_t kAnimPose = 0x4;

struct Posted {
    Instance* to;
    uint32_t code;
    int32_t shotValue;  // of a shot (0x800120), else 0
    uint32_t aimedAt;   // of a hit, its +72 word, else 0
    float amount;       // of a hit, else 0
};
std::vector<Posted>* g_posted = nullptr;
uint64_t Remember(Instance* instance, uint32_t code, uint32_t word) {
    const auto* shot = code == kMsgItemUse && word ? reinterpret_cast<const FireRecord*>(uintptr_t(word)) : nullptr;
    const auto* hit = code == kHit && word ? reinterpret_cast<const HitPayload*>(uintptr_t(word)) : nullptr;
    if (g_posted)
        g_posted->push_back({instance, code, shot ? shot->damageKind : 0, hit ? hit->data : 0u,
                             hit ? hit->amount : 0.0f});
    return 0;
}

// A target that can be held answers query 136.
uint64_t Holdable(Instance*, uint32_t code) { return code == 136 ? 1 : 0; }

// A straight weapon: its record answers query 47.
EnemyWeaponRecord g_weaponRecord{1, 0x80, 100, 0.0f, 5000.0f, 0, 0, 0};
uint64_t WeaponQuery(Instance*, uint32_t code) {
    return code == 47 ? PTR32_Address(&g_weaponRecord) : 0;
}

class AttackStatesTest : public enemytest::EnemyFixture {
protected:
    AttackStatesTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy();
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        r = Record(enemy);
        r->chain.current = base;
        r->health = 100.0f;
        target = Enemy();
        target->position = Vector(0.0f, -300.0f, 0.0f, 1.0f);
        target->messageHandler = Remember;
        weapon = Enemy();
        weapon->messageHandler = Remember;
        weapon->queryHandler = WeaponQuery;
        g_posted = &posted;
        attack = FreshAttack();
    }
    ~AttackStatesTest() override { g_posted = nullptr; }

    static EnemyAttackRecord FreshAttack() {
        EnemyAttackRecord a{};
        for (AttackHitVolume& v : a.volumes) v.bone = -1;
        a.hitWindow[0] = a.hitWindow[1] = -1;
        return a;
    }
    // The controller plays what the states request; the kit's enemies have
    // no animation component to do it.
    void Frame() {
        r->stateMachine.UpdateJob();
        r->stateMachine.AnimJob();
        if (r->anim.pending[0]) r->anim.current[0] = r->anim.pending[0];
        AI_AdvanceClocks(1.0f);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Frame();
    }
    void Force(int32_t row, const StateParams* params) {
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        r->stateMachine.channels[0].pending = -1;
        r->stateMachine.channels[0].pendingPriority = -1;
        ASSERT_TRUE(r->stateMachine.Request(0, row, params));
        Frame();
        ASSERT_EQ(r->stateMachine.channels[0].current, row);
    }
    void StartAttack(int32_t row, AttackRequest* request) {
        const StateParams p{request, kRequestTarget};
        Force(row, &p);
    }
    int32_t Current() const { return r->stateMachine.channels[0].current; }
    int32_t Count(Instance* to, uint32_t code) const {
        int32_t n = 0;
        for (const Posted& p : posted) n += p.to == to && p.code == code;
        return n;
    }
    AttackBlock* Block() { return static_cast<AttackBlock*>(ENEMY_GetStateBlock(enemy, 0)); }

    TuningRecord* base;
    Instance* enemy;
    Instance* target;
    Instance* weapon;
    EnemyRecord* r;
    EnemyAttackRecord attack;
    std::vector<Posted> posted;
};

// A volley of no shots fires nothing and ends when its time-out comes.
TEST_F(AttackStatesTest, NoShotsEndTheVolleyAtTheTimeOutUnfired) {
    INSTANCE_RefSet(&r->carry[0].child, weapon);
    attack.flags = kAttackWeapon;
    attack.shots = 0;
    attack.fireTimeout = 12;
    attack.aimTicks = 100;
    AttackRequest request;
    AI_InitInstanceRequest(&request, target, &attack, 1);
    StartAttack(kStateRowAttackAim, &request);
    Force(kStateRowAttackFire, nullptr);
    int32_t frames = 1;
    while (Current() == kStateRowAttackFire && frames < 40) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Current(), kStateRowAttackRecover);
    EXPECT_GE(frames, 12) << "not before the time-out";
    EXPECT_LE(frames, 14) << "but at it";
    EXPECT_EQ(Count(weapon, kMsgItemUse), 0);
    EXPECT_EQ(Count(weapon, kMsgAlternateOff), 1) << "the weapon is told the aim stopped";
}

// A target that dies (its instance reused) leaves the aim waiting, its
// pose off, until the aim limit; then the attack ends.
TEST_F(AttackStatesTest, ADeadTargetHoldsTheAimUntilItsLimit) {
    attack.aimTicks = 20;
    attack.windowTicks = 0;
    AttackRequest request;
    AI_InitInstanceRequest(&request, target, &attack, 0);
    StartAttack(kStateRowAttackAim, &request);
    EXPECT_NE(r->anim.flags & kAnimPose, 0u) << "aiming at the live target";
    ++target->serial;
    int32_t frames = 1;
    while (Current() == kStateRowAttackAim && frames < 60) {
        Frame();
        ++frames;
        if (Current() == kStateRowAttackAim) {
            EXPECT_EQ(r->anim.flags & kAnimPose, 0u) << "frame " << frames;
        }
    }
    EXPECT_EQ(Current(), kStateRowAttackRecover);
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 22);
}

// Both hit volumes reach the target through the whole window: the strike
// lands once.
TEST_F(AttackStatesTest, OneMeleeHitPerStrikeWithBothVolumesOverlapping) {
    ObjectModel model{};
    model.segmentCount = 1;
    Ptr32<ObjectModel> models[1];
    models[0] = &model;
    object.models = models;
    object.modelCount = 1;
    enemy->model = 0;
    Matrix bones[1] = {MATH_IdentityMatrix};
    enemy->matrices = bones;
    attack.flags = kAttackHitVolumes;
    attack.animation.SetRaw(uint32_t(Anim(1)));
    attack.meleeOpen = 0;
    attack.meleeClose = 10;
    attack.damage = 7.0f;
    for (AttackHitVolume& v : attack.volumes) v = AttackHitVolume{0, 1000.0f, 0.0f, 0.0f, 0.0f};
    AttackRequest request;
    AI_InitInstanceRequest(&request, target, &attack, 4);
    StartAttack(kStateRowAttackMelee, &request);
    Frames(15);
    EXPECT_EQ(Count(target, kHit), 1);
    EXPECT_EQ(Block()->hitLanded, 1);
    enemy->matrices = nullptr;
    object.models = nullptr;
    object.modelCount = 0;
}

// Where a part of a kit model stands above its feet in its bind pose: the
// sum of its segments' heights up to the root.
float BindHeight(const ObjectDesc& model, int32_t segment) {
    float z = 0.0f;
    for (int32_t s = segment; s >= 0; s = model.segmentRecords[size_t(s)].parent)
        z += model.segmentRecords[size_t(s)].offset[2];
    return z;
}

// Her head's matrix, which she gives for query 11.
Matrix g_heroineHead = MATH_IdentityMatrix;
uint64_t HeroineQuery(Instance*, uint32_t code) { return code == 11 ? PTR32_Address(&g_heroineHead) : 0; }

// The data kit's guard strikes at the kit's heroine standing straight ahead
// anywhere from the near end of its approach (40) to the edge of its reach:
// each strike lands once, hurts, and names her as the struck instance (she
// takes a hit naming another instance for one of her own blows to pass
// on). The blow is tested against her feet and her head less 100, so a
// volume at the guard's body height could reach neither.
TEST_F(AttackStatesTest, TheKitGuardsBlowLandsOnTheKitHeroineAcrossItsReach) {
    const ObjectDesc guardModel = ENEMYKIT_GuardObject("guard", kGuardObjectIds[0]);
    const ObjectDesc heroineModel = PLAYERKIT_Object("heroine", 1);
    ObjectModel model{};
    model.segmentCount = guardModel.segments;
    Ptr32<ObjectModel> models[1];
    models[0] = &model;
    object.models = models;
    object.modelCount = 1;
    enemy->model = 0;
    std::vector<Matrix> bones(size_t(guardModel.segments), MATH_IdentityMatrix);
    for (int32_t s = 0; s < guardModel.segments; ++s) bones[size_t(s)].m[3][2] = BindHeight(guardModel, s);
    enemy->matrices = bones.data();
    target->queryHandler = HeroineQuery;
    const std::vector<uint8_t> melee = ENEMYKIT_GuardMelee();
    ASSERT_EQ(melee.size(), sizeof(EnemyAttackRecord));
    memcpy(&attack, melee.data(), sizeof attack);
    attack.animation.SetRaw(uint32_t(Anim(1)));
    for (const float distance : {40.0f, 80.0f, float(kGuardMeleeReach) - 1.0f}) {
        SCOPED_TRACE(distance);
        posted.clear();
        // The guard faces -y unturned.
        target->position = Vector(0.0f, -distance, 0.0f, 1.0f);
        g_heroineHead = MATH_IdentityMatrix;
        g_heroineHead.m[3][0] = 0.0f;
        g_heroineHead.m[3][1] = -distance;
        g_heroineHead.m[3][2] = BindHeight(heroineModel, PLAYERKIT_HEAD);
        // Each strike starts from no animation, as after a walk.
        r->anim.current[0] = r->anim.pending[0] = 0;
        AttackRequest request;
        AI_InitInstanceRequest(&request, target, &attack, 4);
        StartAttack(kStateRowAttackMelee, &request);
        Frames(int32_t(attack.meleeClose) + 2);
        ASSERT_EQ(Count(target, kHit), 1);
        for (const Posted& p : posted)
            if (p.to == target && p.code == kHit) {
                // Aimed at nobody else, so she takes it as her own damage.
                EXPECT_EQ(p.aimedAt, 0u);
                EXPECT_GT(p.amount, 1.0f);
            }
    }
    enemy->matrices = nullptr;
    object.models = nullptr;
    object.modelCount = 0;
}

// Leaving the aim stamps the tactical window, except toward the shot and
// for a hit reaction of hit kind 0.
TEST_F(AttackStatesTest, AimToFireAndAKindlessHitReactionStampNoWindow) {
    TuningHealth health{};
    kit.Sub(base, 72, health);
    HitReactionRequest kindless{&health, Vector(1, 0, 0), 0, 0, 1.0f, 0, 0};
    HitReactionRequest hard{&health, Vector(1, 0, 0), 0, 0, 1.0f, 1, 0};
    const StateParams kindlessHit{&kindless, kRequestHitReaction};
    const StateParams hardHit{&hard, kRequestHitReaction};
    struct Case {
        const char* what;
        int32_t row;
        const StateParams* params;
        bool stamps;
    };
    const Case cases[] = {
        {"to the shot", kStateRowAttackFire, nullptr, false},
        {"a kindless hit", kStateRowHitReaction, &kindlessHit, false},
        {"a hit of kind 1", kStateRowHitReaction, &hardHit, true},
        {"to the recovery", kStateRowAttackRecover, nullptr, true},
    };
    attack.aimTicks = 100;
    attack.drawCooldown = 5;
    attack.missWindowMost = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttackRequest request;
        AI_InitInstanceRequest(&request, target, &attack, 0);
        StartAttack(kStateRowAttackAim, &request);
        const AiClock before{0, 7};
        r->tactical.windowStart = before;
        Force(c.row, c.params);
        const bool stamped = r->tactical.windowStart.whole != before.whole;
        EXPECT_EQ(stamped, c.stamps);
        const bool aims = c.row == kStateRowAttackFire || c.row == kStateRowAttackRecover;
        EXPECT_EQ(r->anim.flags & kAnimPose, aims ? kAnimPose : 0u) << "the next row aims again";
    }
}

// The recovery pauses for its ticks while its lead-in plays, then hands the
// enemy back to the tree, or chains the follow-up attack.
TEST_F(AttackStatesTest, TheRecoveryHandsBackOrChainsAtItsDeadline) {
    EnemyAttackRecord followUp = FreshAttack();
    followUp.aimTicks = 100;
    attack.recoverTicks = 5;
    attack.leadIn = Anim(2);
    struct Case {
        const char* what;
        bool chained;
        int32_t after;
    };
    const Case cases[] = {{"alone", false, kStateRowAttackRecover}, {"with a follow-up", true, kStateRowAttackAim}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        attack.followAim = c.chained ? reinterpret_cast<uint8_t*>(&followUp) : nullptr;
        AttackRequest request;
        AI_InitInstanceRequest(&request, target, &attack, 0);
        StartAttack(kStateRowAttackAim, &request);
        r->attackDone[0] = r->attackDone[1] = 7;
        Force(kStateRowAttackRecover, nullptr);
        Frames(3);
        EXPECT_EQ(r->stateMachine.channels[0].flags & kChannelAcceptAny, 0u) << "still pausing";
        Frames(4);
        EXPECT_EQ(Current(), c.after);
        if (!c.chained) {
            EXPECT_NE(r->stateMachine.channels[0].flags & kChannelAcceptAny, 0u) << "handed back";
            EXPECT_EQ(r->attackDone[0], 1);
            EXPECT_EQ(r->attackDone[1], 0);
        }
    }
}

// Leaving the recovery counts landed and missed attacks in a row; a count
// that would wrap starts again.
TEST_F(AttackStatesTest, TheRecoveryCountsHitsAndMissesInARow) {
    struct Case {
        bool landed;
        int16_t hits, misses;
        int16_t hitsAfter, missesAfter;
    };
    const Case cases[] = {{true, 2, 4, 3, 0}, {false, 2, 4, 0, 5}, {true, 32767, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.landed << " " << c.hits);
        AttackRequest request;
        AI_InitInstanceRequest(&request, target, &attack, 0);
        StartAttack(kStateRowAttackAim, &request);
        Block()->hitLanded = c.landed;
        r->hitsInRow = c.hits;
        r->missesInRow = c.misses;
        Force(kStateRowAttackRecover, nullptr);
        Force(kStateRowIdle, nullptr);
        EXPECT_EQ(r->hitsInRow, c.hitsAfter);
        EXPECT_EQ(r->missesInRow, c.missesAfter);
    }
}

// A volley of three: the first shot after its delay, the others a shot
// interval apart, the last with its own value; the time-out after the last
// ends it.
TEST_F(AttackStatesTest, AVolleyFiresItsShotsAndEndsAfterTheLast) {
    INSTANCE_RefSet(&r->carry[0].child, weapon);
    attack.flags = kAttackWeapon;
    attack.shots = 3;
    attack.firstShotTicks = 2;
    attack.shotTicks = 4;
    attack.fireTimeout = 5;
    attack.shotValue = 11;
    attack.lastShotValue = 22;
    attack.aimTicks = 100;
    AttackRequest request;
    AI_InitInstanceRequest(&request, target, &attack, 1);
    StartAttack(kStateRowAttackAim, &request);
    Force(kStateRowAttackFire, nullptr);
    std::vector<int32_t> shotFrames;
    int32_t frames = 1;
    while (Current() == kStateRowAttackFire && frames < 60) {
        const size_t before = posted.size();
        Frame();
        ++frames;
        for (size_t i = before; i < posted.size(); ++i)
            if (posted[i].code == kMsgItemUse) shotFrames.push_back(frames);
    }
    // Entered at frame 1: shots at 1 + 2, then 4 apart; the end 5 after the
    // last, the switch a frame later.
    EXPECT_EQ(shotFrames, (std::vector<int32_t>{3, 7, 11}));
    EXPECT_EQ(frames, 17);
    std::vector<int32_t> values;
    for (const Posted& p : posted)
        if (p.code == kMsgItemUse) values.push_back(p.shotValue);
    EXPECT_EQ(values, (std::vector<int32_t>{11, 11, 22}));
    EXPECT_EQ(Current(), kStateRowAttackRecover);
}

// A shot is heard by the enemies around as every noise is: the catalogue's
// noise record, from the shooter, about its target.
TEST_F(AttackStatesTest, AShotIsHeardAsANoiseRecordFromTheShooterAboutItsTarget) {
    static std::vector<std::pair<uint32_t, uint32_t>> heard;
    heard.clear();
    ProximitySet set;
    ProximitySet* before = g_proximitySet;
    g_proximitySet = &set;
    Instance* listener = Enemy();
    ObjectData hearing = *listener->object;
    hearing.flags |= kObjectCharacter;
    listener->object = &hearing;
    listener->position = Vector(200.0f, 0.0f, 0.0f, 1.0f);
    Record(listener)->messageCallback = [](Instance*, const void* message) -> uint64_t {
        const auto* m = static_cast<const uint32_t*>(message);
        heard.emplace_back(m[0], m[1]);
        return 1;
    };
    ASSERT_TRUE(set.Add(enemy, enemy->position, false));
    ASSERT_TRUE(set.Add(listener, listener->position, false));
    INSTANCE_RefSet(&r->carry[0].child, weapon);
    attack.flags = kAttackWeapon;
    attack.shots = 1;
    attack.firstShotTicks = 1;
    attack.shotTicks = 4;
    attack.fireTimeout = 5;
    attack.aimTicks = 100;
    AttackRequest request;
    AI_InitInstanceRequest(&request, target, &attack, 1);
    StartAttack(kStateRowAttackAim, &request);
    Force(kStateRowAttackFire, nullptr);
    for (int32_t frame = 0; frame < 8 && Current() == kStateRowAttackFire; ++frame) Frame();
    const NoiseMessage* noise = nullptr;
    for (const auto& [code, word] : heard)
        if (const NoiseMessage* n = MSG_Read<kMsgNoise>(code, uintptr_t(word))) noise = n;
    g_proximitySet = before;
    set.Remove(enemy);
    set.Remove(listener);
    ASSERT_NE(noise, nullptr) << "the listener heard the shot";
    EXPECT_EQ(noise->source.Get(), enemy);
    EXPECT_EQ(noise->noted.Get(), target);
    EXPECT_EQ(noise->third.Get(), nullptr);
}

// The target resolves to the perception slot while it still tracks the
// instance it tracked, else to the referenced instance while it lives, else
// to the point; a reference that went stale with no fallback gives nothing.
TEST_F(AttackStatesTest, TheTargetResolvesSlotThenInstanceThenPoint) {
    Instance* other = Enemy();
    other->position = Vector(500.0f, 0.0f, 0.0f, 1.0f);
    PerceptionTarget& slot = r->perception.slots[0];
    slot.Assign(other);
    slot.position = other->position;
    slot.point = Vector(500.0f, 0.0f, 100.0f);
    const Vector point(0.0f, 900.0f, 0.0f);
    struct Case {
        const char* what;
        bool slotSet, slotStale, instanceSet, instanceDead;
        Instance* expected;
        bool valid;
        float x, y;  // the evaluated position
    };
    const Case cases[] = {
        {"a live slot", true, false, true, false, other, true, 500.0f, 0.0f},
        {"a stale slot, a live instance", true, true, true, false, target, true, 0.0f, -300.0f},
        {"a dead instance, no slot", false, false, true, true, nullptr, false, 0.0f, 0.0f},
        {"only a point", false, false, false, false, nullptr, true, 0.0f, 900.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AttackBlock b{};
        b.record = &attack;
        b.targetPoint = point;
        if (c.slotSet) b.targetSlot = TargetRef{&slot, other->serial + (c.slotStale ? 1u : 0u)};
        if (c.instanceSet) b.targetInstance = InstanceRef{target, target->serial + (c.instanceDead ? 1u : 0u)};
        EXPECT_EQ(ENEMY_GetAttackTarget(&b), c.expected);
        AttackTargetEval eval;
        ENEMY_EvalAttackTarget(&eval, enemy, &b);
        EXPECT_EQ(eval.valid, c.valid ? 1 : 0);
        EXPECT_FLOAT_EQ(eval.position.x, c.x);
        EXPECT_FLOAT_EQ(eval.position.y, c.y);
    }
}

// A melee strike of mode 5 grabs a target that can be held when the two
// bodies face more than 60 degrees apart; otherwise, or in another mode, or
// without a grab tuning, it lands as a hit. The grab then holds until the
// target's result and the release animation's end hand over to recovery.
TEST_F(AttackStatesTest, AMeleeStrikeGrabsOnlyWhenTheModeTuningAndAngleAllow) {
    TuningGrab grabTuning{};
    grabTuning.grab = Anim(3);
    grabTuning.release[1] = Anim(4);  // after the target's result 1
    target->queryHandler = Holdable;
    attack.animation.SetRaw(uint32_t(Anim(1)));
    attack.secondArc = HeadingArc{RangeBand{-1, 3000, 500, -500}, -30, 30};
    attack.meleeOpen = 0;
    attack.meleeClose = 10;
    struct Case {
        const char* what;
        int32_t mode;
        bool tuned;
        float targetHeading;
        bool grabs;
    };
    const Case cases[] = {
        {"mode 5 across the target", 5, true, 1.5707964f, true},
        {"mode 5 facing alike", 5, true, 0.5f, false},
        {"mode 4 across the target", 4, true, 1.5707964f, false},
        {"mode 5 without a grab tuning", 5, false, 1.5707964f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        base->slots[TUNING_Slot(228)] = nullptr;
        if (c.tuned) kit.Sub(base, 228, grabTuning);
        target->rotation.z = c.targetHeading;
        r->anim.current[0] = r->anim.pending[0] = nullptr;  // the last case's strike is over
        posted.clear();
        AttackRequest request;
        AI_InitInstanceRequest(&request, target, &attack, c.mode);
        StartAttack(kStateRowAttackMelee, &request);
        Frames(3);
        EXPECT_EQ(Current(), c.grabs ? kStateRowAttackGrab : kStateRowAttackMelee);
        EXPECT_EQ(Count(target, kHit), c.grabs ? 0 : 1);
        if (!c.grabs) continue;
        const auto tell = [&](uint32_t id, uint32_t word) {
            const uint32_t message[2] = {id, word};
            r->stateMachine.DispatchMessage(enemy, message);
        };
        tell(0x1000057, 1);
        EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), Anim(4)) << "the release plays";
        Frame();
        EXPECT_EQ(Current(), kStateRowAttackGrab) << "until it ends";
        tell(kMsgAnimEnd, 0);
        Frame();
        EXPECT_EQ(Current(), kStateRowAttackRecover);
    }
}

// A target far off the heading sends the aim into its turn, which hands
// back to the aim (or to the shot when it came from there) at the turn
// animation's end. The aim keeps its limit over the turn; a limit that
// passed meanwhile is pushed two ticks out.
TEST_F(AttackStatesTest, TheTurnHandsBackAndTheAimKeepsItsLimit) {
    GiveAnimations();
    for (int32_t i = 0; i < 6; ++i) attack.turnSet.entries[i].SetRaw(uint32_t(Anim(5 + i)));
    attack.turnSet.largestRate = 10.0f;
    attack.aimTurnDegrees = 45;
    attack.aimTicks = 50;
    target->position = Vector(0.0f, 300.0f, 0.0f, 1.0f);  // behind: the enemy faces -y
    struct Case {
        const char* what;
        bool limitPassed;
    };
    for (const Case& c : {Case{"within the limit", false}, Case{"past the limit", true}}) {
        SCOPED_TRACE(c.what);
        enemy->rotation.z = 0.0f;
        AttackRequest request;
        AI_InitInstanceRequest(&request, target, &attack, 0);
        StartAttack(kStateRowAttackAim, &request);
        const AiClock limit = Block()->aimLimit;
        Frame();
        ASSERT_EQ(Current(), kStateRowAttackTurn);
        EXPECT_EQ(Block()->strikeAfterTurn, 0);
        if (c.limitPassed) Block()->aimLimit = AiClock{0, AI_Clock.whole - 1};
        const uint32_t message[2] = {kMsgAnimEnd, 0};
        r->stateMachine.DispatchMessage(enemy, message);
        Frame();
        ASSERT_EQ(Current(), kStateRowAttackAim);
        const uint32_t expected = c.limitPassed ? AI_Clock.whole - 1 + 2 : limit.whole;
        EXPECT_EQ(Block()->aimLimit.whole, expected);
    }
}

}  // namespace

// The recovery of a warned strike drops the engaged enemy's stand-still
// word and pending move order; an enemy that is not engaged, a strike
// without its warning, or a creature of type 12 keeps them.
TEST_F(AttackStatesTest, AnEngagedRecoveryAfterAWarningDropsTheStandOrder) {
    attack.recoverTicks = 5;
    attack.leadIn = Anim(2);
    struct Case {
        const char* what;
        bool engaged, warns;
        int16_t objectType;
        bool drops;
    };
    const Case cases[] = {
        {"engaged and warned", true, true, 5, true},
        {"not engaged", false, true, 5, false},
        {"no warning", true, false, 5, false},
        {"a type-12 creature", true, true, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit.data.objectType = c.objectType;
        attack.flags = c.warns ? kAttackWarns : 0;
        r->tactical.meterRising = c.engaged;
        r->tactical.standStill = 3;
        r->tactical.pendingFlag = 1;
        AttackRequest request;
        AI_InitInstanceRequest(&request, target, &attack, 0);
        StartAttack(kStateRowAttackAim, &request);
        Force(kStateRowAttackRecover, nullptr);
        EXPECT_EQ(r->tactical.standStill, c.drops ? 0 : 3);
        EXPECT_EQ(r->tactical.pendingFlag, c.drops ? 0 : 1);
    }
}

// --- The grab's holds ------------------------------------------------------------------------

// What the grabbed target is sent: the seizure (0x100006e) and the choke
// (0x100006f) records as the player reads them.
struct HoldSent {
    uint32_t code;
    SeizeRecord seize;
    ChokeRecord choke;
};
std::vector<HoldSent>* g_holds = nullptr;
uint64_t NoteHold(Instance*, uint32_t code, uint32_t word) {
    HoldSent sent{code, {}, {}};
    const void* data = reinterpret_cast<const void*>(uintptr_t(word));
    if (code == 0x100006e) memcpy(&sent.seize, data, sizeof sent.seize);
    if (code == 0x100006f) memcpy(&sent.choke, data, sizeof sent.choke);
    if (g_holds && (code == 0x100006e || code == 0x100006f)) g_holds->push_back(sent);
    return 0;
}

class GrabHoldTest : public AttackStatesTest {
protected:
    GrabHoldTest() {
        g_holds = &holds;
        target->messageHandler = NoteHold;
        target->rotation.z = 3.1415927f;
        grab = HoldTuning(1);
        grab.grab = Anim(3);
        grab.loop = Anim(4);
        tuning = kit.Sub(base, 228, grab);
    }
    ~GrabHoldTest() override {
        g_holds = nullptr;
        kit.data.objectType = 5;
    }
    // A grab record whose hold fields are numbered from n, with its four
    // animations at rows 5 to 8.
    TuningGrab HoldTuning(int16_t n) {
        TuningGrab g{};
        g.biteDamage = 7.5f * float(n);
        g.biteCount = int16_t(n + 1);
        g.struggleNeeded = int16_t(n + 2);
        g.seizeAnim = Anim(5);
        g.finishAnim = Anim(6);
        g.biteAnim = Anim(7);
        g.breakFreeAnim = Anim(8);
        g.breakFreeValue = int16_t(n + 3);
        const int32_t counterHit = 1000 * n;
        memcpy(g.counterHit, &counterHit, sizeof counterHit);
        g.throwValue = int16_t(n + 4);
        g.throwDamage = 2.5f * float(n);
        g.throwHeight = int16_t(n + 5);
        g.throwElevation = int16_t(n + 6);
        return g;
    }
    // The seizure the player must read from HoldTuning(n), with these bites
    // and struggle.
    void ExpectSeizure(const SeizeRecord& s, int16_t n, int16_t bites, int16_t struggle) {
        EXPECT_EQ(s.attacker.Get(), enemy);
        EXPECT_EQ(s.biteDamage, 7.5f * float(n));
        EXPECT_EQ(s.biteCount, bites);
        EXPECT_EQ(s.struggleNeeded, struggle);
        EXPECT_EQ(PTR32_Address(s.seizeAnim.Get()), uint32_t(Anim(5)));
        EXPECT_EQ(PTR32_Address(s.finishAnim.Get()), uint32_t(Anim(6)));
        EXPECT_EQ(PTR32_Address(s.biteAnim.Get()), uint32_t(Anim(7)));
        EXPECT_EQ(PTR32_Address(s.breakFreeAnim.Get()), uint32_t(Anim(8)));
        EXPECT_EQ(s.breakFreeValue, n + 3);
        EXPECT_EQ(s.counterHit, 1000 * n);
        EXPECT_EQ(s.throwValue, n + 4);
        EXPECT_EQ(s.throwDamage, 2.5f * float(n));
        EXPECT_EQ(s.throwHeight, n + 5);
        EXPECT_EQ(s.throwElevation, n + 6);
    }
    void Grab() {
        holds.clear();
        GrabRequest request{target, 3.1415927f};
        const StateParams p{&request, kRequestGrab};
        Force(kStateRowAttackGrab, &p);
    }

    TuningGrab grab;
    TuningGrab* tuning;
    std::vector<HoldSent> holds;
};

// A plain enemy seizes its target with the hold its grab tuning describes;
// type 12 takes the bites and struggle from its own tuning. A word that
// names no animation row goes as none.
TEST_F(GrabHoldTest, TheSeizureCarriesTheGrabTuningsHold) {
    TuningType12 twelve{};
    twelve.holdCounts[0] = 21;
    twelve.holdCounts[1] = 22;
    kit.Sub(base, 252, twelve);
    struct Case {
        int32_t objectType;
        int16_t bites, struggle;
    };
    for (const Case& c : {Case{5, 2, 3}, Case{12, 21, 22}}) {
        SCOPED_TRACE(c.objectType);
        kit.data.objectType = c.objectType;
        Grab();
        EXPECT_EQ(ENEMY_GetPlayingAnim(enemy, kAnimSectionBody), Anim(3)) << "the grab plays";
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].code, 0x100006eu);
        ExpectSeizure(holds[0].seize, 1, c.bites, c.struggle);
    }
    kit.data.objectType = 5;
    tuning->breakFreeAnim = 4;  // inside no row
    Grab();
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0].seize.breakFreeAnim.Get(), nullptr);
}

// Type 11 picks its hold by where it holds her. Its markers stand at
// (-100, -500) and (100, -100) of its unit; one grab is allowed before the
// repeat hold; below a quarter of her health the player always gets the
// weak hold.
class Type11GrabTest : public GrabHoldTest {
protected:
    Type11GrabTest() {
        kit.data.objectType = 11;
        ENEMY_CreateType11Variant(&r->variant);
        enemy->unitId = 9;
        intros[0].introId = 40;
        intros[0].position = Vector(-100.0f, -500.0f, 0.0f, 1.0f);
        intros[1].introId = 41;
        intros[1].position = Vector(100.0f, -100.0f, 0.0f, 1.0f);
        unit->introCount = 2;
        unit->intros = intros;
        savedUnit = g_streamUnits[0];
        g_streamUnits[0].unitId = 9;
        g_streamUnits[0].state = UNITSTATE_LOADED;
        g_streamUnits[0].data = unit.get();
        for (int32_t i = 0; i < 3; ++i) records[i] = HoldTuning(int16_t(10 * (i + 1)));
        TuningType11 e{};
        e.zoneMarkerB = 40;
        e.markerC = 41;
        e.grabLimit = 1;
        e.chokeHits = 6;
        e.holdCounts[0] = 31;
        e.holdCounts[1] = 32;
        e.weakHealth = 0.25f;
        e.chokeAnimation = Anim(10);
        e.grabLoopAnimation = Anim(9);
        e.grabReleaseAnimation = Anim(2);
        e.markerGrabAnimation = Anim(11);
        e.repeatGrabAnimation = Anim(12);
        e.weakGrabAnimation = Anim(13);
        e.chokeSeize = Anim(14);
        e.chokeLoop = Anim(15);
        e.chokeRelease = Anim(1);
        for (int32_t i = 0; i < 3; ++i) e.holdRecords[i] = reinterpret_cast<uint8_t*>(&records[i]);
        kit.Sub(base, 248, e);
        memcpy(playerTuning.data() + kTuningMaxHealth.offset, &kMaxHealth, sizeof kMaxHealth);
        savedTuning = g_playerTuningBlock;
        g_playerTuningBlock = PlayerTuning{playerTuning.data()};
        player->health = kMaxHealth;
        gPlayer = player.get();
    }
    ~Type11GrabTest() override {
        gPlayer = nullptr;
        g_playerTuningBlock = savedTuning;
        g_streamUnits[0] = savedUnit;
    }

    static constexpr float kMaxHealth = 100.0f;
    Intro intros[2]{};
    std::unique_ptr<StreamUnitData> unit = std::make_unique<StreamUnitData>();
    StreamUnit savedUnit;
    TuningGrab records[3];  // the marker, repeat and weak holds (numbered 10, 20, 30)
    std::vector<uint8_t> playerTuning = std::vector<uint8_t>(kPlayerTuningSize, 0);
    PlayerTuning savedTuning;
    std::unique_ptr<PlayerData> player = std::make_unique<PlayerData>();
};

TEST_F(Type11GrabTest, TheHoldFollowsTheMarkersTheGrabCountAndHerHealth) {
    struct Case {
        const char* what;
        float x, y, health;
        int32_t animation;
        uint32_t code;
        int16_t hold;  // the record's number, 0 for the choke
        int16_t bites, struggle;
    };
    const Case cases[] = {
        {"between the markers", 0.0f, -300.0f, 100.0f, 11, 0x100006e, 10, 31, 32},
        {"on a marker's corner", 100.0f, -500.0f, 100.0f, 11, 0x100006e, 10, 31, 32},
        {"outside, the first grab", 0.0f, -600.0f, 100.0f, 10, 0x100006f, 0, 0, 0},
        {"outside, the second grab", 150.0f, -300.0f, 100.0f, 12, 0x100006e, 20, 21, 22},
        {"between the markers, she is weak", 0.0f, -300.0f, 20.0f, 13, 0x100006e, 30, 31, 32},
        {"outside, she is weak", 0.0f, -600.0f, 24.0f, 13, 0x100006e, 30, 31, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The grab pulls her into its hold first, here onto the enemy.
        enemy->position = Vector(c.x, c.y, 0.0f, 1.0f);
        target->position = Vector(c.x + 500.0f, c.y, 0.0f, 1.0f);
        player->health = c.health;
        Grab();
        EXPECT_EQ(ENEMY_GetPlayingAnim(enemy, kAnimSectionBody), Anim(c.animation));
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].code, c.code);
        if (c.code == 0x100006f) {
            const ChokeRecord& k = holds[0].choke;
            EXPECT_EQ(k.attacker.Get(), enemy);
            EXPECT_EQ(k.hitsNeeded, 6);
            EXPECT_EQ(PTR32_Address(k.seizeAnim.Get()), uint32_t(Anim(14)));
            EXPECT_EQ(PTR32_Address(k.releaseAnim.Get()), uint32_t(Anim(1)));
            EXPECT_EQ(PTR32_Address(k.loopAnim.Get()), uint32_t(Anim(15)));
        } else {
            ExpectSeizure(holds[0].seize, c.hold, c.bites, c.struggle);
        }
    }
    EXPECT_EQ(ENEMY_GetType11Data(&r->variant)->grabCount, 3) << "the marker holds are not counted";
}

// The hold loops on the type-11 tuning's loop and ends on its release,
// whatever the target's result.
TEST_F(Type11GrabTest, TheLoopAndTheReleaseAreTheType11Tunings) {
    target->position = Vector(0.0f, -300.0f, 0.0f, 1.0f);
    Grab();
    const auto tell = [&](uint32_t id, uint32_t word) {
        const uint32_t message[2] = {id, word};
        r->stateMachine.DispatchMessage(enemy, message);
    };
    tell(kMsgAnimEnd, 0);
    EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), Anim(9));
    Frame();
    tell(0x1000057, 1);
    EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), Anim(2));
    Frame();
    tell(kMsgAnimEnd, 0);
    Frame();
    EXPECT_EQ(Current(), kStateRowAttackRecover);
}
