// Interaction actions driven by the messages and frames that carry them:
// the grab tool's contact delivers once, the hit modes choose the blend's
// transition variant, a record without damage or push still shows itself,
// the frame step delivers only at its moment, a melee reaction draws on
// the shared generator only when its move has a range, and the grapple's
// record throws the grapple at the strike target or, at a held enemy, takes
// hold of it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "ai/enemy_records.h"
#include "core/util/random.h"
#include "objects/families/carried_items.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/blend/interpo_blend.h"
#include "player/player_anim.h"
#include "player/states/interaction_actions.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/statemachine/state_messages.h"

namespace {

using namespace playertest;

// An object that keeps the codes it is told and answers query 221 with the
// object it is linked to.
struct Probe {
    Instance* linked = nullptr;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> payloads;
    int Count(uint32_t code) const { return int(std::count(codes.begin(), codes.end(), code)); }
};
std::deque<Probe> s_probes;

uint64_t ProbeQuery(Instance* instance, uint32_t code) {
    const Probe* p = static_cast<Probe*>(instance->classData);
    return code == 221 && p->linked ? uint32_t(uintptr_t(p->linked)) : 0;
}

uint64_t ProbeMessage(Instance* instance, uint32_t code, uint32_t payload) {
    Probe* p = static_cast<Probe*>(instance->classData);
    p->codes.push_back(code);
    p->payloads.push_back(payload);
    return 0;
}

constexpr uint32_t kHit = 0x1000000, kReaction = 0x200007;

class InteractionTest : public PlayerTest {
public:
    void Start(const std::vector<ObjectDesc>& others = {}) {
        Birth({}, Vector(0.0f, 0.0f, 0.0f), others);
        ASSERT_NE(gPlayer, nullptr);
        target = Probed(nullptr);
        hook = Probed(target);
        record = new TargetRecord();
        INSTANCE_RefSet(&record->instance, target);
        PLAYER_SetStrikeTarget(record);
    }
    ~InteractionTest() override {
        if (gPlayer) {
            gPlayer->interactBlock = nullptr;
            gPlayer->meleeMove = nullptr;
            gPlayer->strikeTarget.Assign(nullptr);
        }
        delete record;
    }
    Instance* Probed(Instance* linked) {
        Instance* instance = Born(Load(kCrate));
        s_probes.emplace_back();
        s_probes.back().linked = linked;
        instance->classData = &s_probes.back();
        instance->queryHandler = ProbeQuery;
        instance->messageHandler = ProbeMessage;
        return instance;
    }
    static Probe& Of(Instance* instance) { return *static_cast<Probe*>(instance->classData); }
    // A message through the action's handler; true when it was consumed.
    bool Send(uint32_t code, uintptr_t data) {
        StateMessage m{code, data};
        return PLAYER_InteractionHandleMessage(object, &m) == nullptr;
    }
    static InteractionActionRecord Record(uint8_t flags, float damage, float push) {
        InteractionActionRecord r{};
        r.flags = flags;
        r.segment = -1;
        r.event = 255;
        r.damage = damage;
        r.push = push;
        r.actionAnim = r.deliveryAnim = r.followUpAnim = -1;
        return r;
    }

    Instance* target = nullptr;
    Instance* hook = nullptr;
    TargetRecord* record = nullptr;
};

TEST_F(InteractionTest, TheToolsContactDeliversOnce) {
    Start();
    const InteractionActionRecord r = Record(INTERACT_THROUGH_HOOK, 5.0f, 0.0f);
    PLAYER_BeginInteraction(&r);
    EXPECT_EQ(Of(target).Count(0x2000004), 1);  // told it is the strike target
    INSTANCE_RefSet(&gPlayer->grabToolTarget, hook);
    Instance* caught = Probed(target);
    EXPECT_TRUE(Send(0x800084, uintptr_t(caught)));
    EXPECT_TRUE(Send(0x800084, uintptr_t(caught)));
    EXPECT_EQ(Of(target).Count(kHit), 1);
    EXPECT_EQ(gPlayer->carryTaken, 1);
    // The end tells the hooked object to let go and the target the action is over.
    PLAYER_EndInteractionAction();
    EXPECT_EQ(Of(hook).Count(0x800087), 1);
    EXPECT_EQ(Of(target).Count(0x2000006), 1);
    EXPECT_EQ(gPlayer->interactBlock, nullptr);
}

TEST_F(InteractionTest, HitModesChooseTheTransitionVariant) {
    const struct {
        int32_t mode;
        int32_t variant;
        int hits;
    } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 2, 0}};
    Start();
    ASSERT_NE(gPlayer->blend, nullptr);
    const InteractionActionRecord r = Record(INTERACT_THROUGH_HOOK, 5.0f, 0.0f);
    INSTANCE_RefSet(&gPlayer->grabToolTarget, hook);
    Instance* caught = Probed(target);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Of(target).codes.clear();
        gPlayer->interactBlock = &r;
        gPlayer->carryTaken = 0;
        gPlayer->actionHitMode = c.mode;
        gPlayer->blend->requestedVariant = -1;
        Send(0x800084, uintptr_t(caught));
        EXPECT_EQ(gPlayer->blend->requestedVariant, c.variant);
        EXPECT_EQ(Of(target).Count(kHit), c.hits);
    }
    // A contact with something not linked to the target asks for variant 1.
    gPlayer->actionHitMode = 0;
    gPlayer->carryTaken = 0;
    gPlayer->blend->requestedVariant = -1;
    Send(0x800084, uintptr_t(Probed(nullptr)));
    EXPECT_EQ(gPlayer->blend->requestedVariant, 1);
}

TEST_F(InteractionTest, NoDamageAndNoPushStillShowTheAction) {
    Start();
    InteractionActionRecord r = Record(0, 0.0f, 0.0f);
    r.kind = 1;
    r.deliveryAnim = 3;
    gPlayer->interactBlock = &r;
    gPlayer->eventFlags = 0;
    gPlayer->contactObject = target;
    EXPECT_TRUE(Send(0x4010405, 0));
    EXPECT_EQ(gPlayer->carryTaken, 1);
    EXPECT_EQ(PLAYER_GetLayerAnimIndex(1), 3);  // the delivery animation on the upper layer
    EXPECT_EQ(gPlayer->eventFlags & 0x2000, 0x2000u);  // kind 1's flag word
    EXPECT_EQ(Of(target).Count(kHit), 0);
    EXPECT_EQ(Of(target).Count(kReaction), 0);
    // A push alone reaches the target.
    r.push = 10.0f;
    gPlayer->carryTaken = 0;
    Send(0x4010405, 0);
    EXPECT_EQ(Of(target).Count(kReaction), 1);
    // Action kinds beyond the table set no flag word.
    r.kind = 12;
    gPlayer->carryTaken = 0;
    gPlayer->eventFlags = 0;
    Send(0x4010405, 0);
    EXPECT_EQ(gPlayer->eventFlags, 0u);
}

// The frame step delivers in the frame the timer reads exactly 0.
TEST_F(InteractionTest, TheFrameStepDeliversOnlyAtItsMoment) {
    const struct {
        float timer;
        int hits;
        float after;
    } cases[] = {{0.5f, 0, 0.5f}, {0.001f, 0, 0.001f}, {0.0f, 1, -1.0f}, {-1.0f, 0, -1.0f}};
    Start();
    const InteractionActionRecord r = Record(0, 5.0f, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer);
        Of(target).codes.clear();
        gPlayer->interactBlock = &r;
        gPlayer->carryTaken = 0;
        gPlayer->actionHitMode = 0;
        gPlayer->flightTimeLeft = c.timer;
        PLAYER_InteractionProcess(object);
        EXPECT_EQ(Of(target).Count(kHit), c.hits);
        EXPECT_FLOAT_EQ(gPlayer->flightTimeLeft, c.after);
    }
}

// The generator's rule, computed apart.
uint32_t Step(uint32_t seed) {
    return seed * 1103515245u + 12345u;
}

TEST_F(InteractionTest, AMeleeReactionDrawsOnTheGeneratorOnlyWithARange) {
    Start();
    Instance* attacker = Probed(nullptr);
    const struct {
        uint16_t strengthRange;
        uint16_t angleRange;
        int draws;
    } cases[] = {{0, 0, 0}, {7, 0, 1}, {0, 5, 1}, {7, 5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draws);
        MeleeMoveRecord m{};
        m.strength = 100;
        m.strengthRange = c.strengthRange;
        m.angle = 10;
        m.angleRange = c.angleRange;
        gPlayer->meleeMove = &m;
        g_randSeed = 777;
        uint32_t expected = 777;
        for (int i = 0; i < c.draws; ++i) expected = Step(expected);
        Of(target).codes.clear();
        PLAYER_SendMeleeReaction(target, attacker, 1.0f, 0);
        EXPECT_EQ(g_randSeed, expected);
        EXPECT_EQ(Of(target).Count(kReaction), 1);
    }
    // Without a move nothing is sent.
    gPlayer->meleeMove = nullptr;
    Of(target).codes.clear();
    PLAYER_SendMeleeReaction(target, attacker, 1.0f, 0);
    EXPECT_EQ(Of(target).Count(kReaction), 0);
}

// The grapple in slot 4 keeps the uses it is sent and answers query 50
// with what it hooked; the enemy answers query 0 with its kind.
struct GrappleProbe {
    Instance* hooked = nullptr;
    std::vector<uint32_t> codes;
    std::vector<ItemUseRecord> uses;
};
GrappleProbe s_grapple;
uint32_t s_enemyKind = 10;
std::vector<uint32_t> s_enemyCodes;

uint64_t GrappleQuery(Instance* instance, uint32_t code) {
    if (code == 50) return uint32_t(uintptr_t(s_grapple.hooked));
    return equiptest::EquipmentQuery(instance, code);
}

uint64_t GrappleMessage(Instance*, uint32_t code, uint32_t payload) {
    s_grapple.codes.push_back(code);
    if (code == 0x800120 && payload) s_grapple.uses.push_back(*reinterpret_cast<const ItemUseRecord*>(uintptr_t(payload)));
    return 0;
}

uint64_t EnemyQuery(Instance*, uint32_t code) {
    return code == 0 ? s_enemyKind : 0;
}

uint64_t EnemyMessage(Instance*, uint32_t code, uint32_t) {
    s_enemyCodes.push_back(code);
    return 0;
}

constexpr int32_t kGrappleObject = 3, kThrownObject = 4;
constexpr uint16_t kThrowValue = 900;
constexpr int32_t kThrownSlot = 1;
constexpr uint32_t kUse = 0x800120;

class GrappleThrowTest : public InteractionTest {
public:
    void Start() {
        EquipmentData grapple = PLAYERKIT_EmptyEquipment();
        grapple.slot = kPlayerGrappleSlot;
        grapple.throwValue = kThrowValue;
        EquipmentData thrown = PLAYERKIT_EmptyEquipment();
        thrown.slot = kThrownSlot;
        thrown.kind = 3;
        InteractionTest::Start({PLAYERKIT_EquipmentObject("grapple", kGrappleObject, grapple),
                                PLAYERKIT_EquipmentObject("stone", kThrownObject, thrown)});
        ASSERT_NE(gPlayer, nullptr);
        s_grapple = GrappleProbe{};
        s_grapple.hooked = Probed(nullptr);
        grappleObject = equiptest::MakeEquipment(Born(Load(kGrappleObject)), false, 1);
        ASSERT_NE(grappleObject, nullptr);
        grappleObject->queryHandler = GrappleQuery;
        grappleObject->messageHandler = GrappleMessage;
        grappleObject->position = Vector(0.0f, 0.0f, 100.0f);
        PLAYER_SetSlotInstance(kPlayerGrappleSlot, 0, grappleObject);
        PLAYER_SetSlotInstance(kThrownSlot, 0, equiptest::MakeEquipment(Born(Load(kThrownObject)), false, 1));
        player->position = Vector(0.0f, 0.0f, 100.0f);
        gPlayer->heldSlot = -1;
    }
    ~GrappleThrowTest() override {
        if (gPlayer) {
            PLAYER_SetSlotInstance(kPlayerGrappleSlot, 0, nullptr);
            PLAYER_SetSlotInstance(kThrownSlot, 0, nullptr);
            gPlayer->grabToolTarget = InstanceRef{};
        }
        if (enemy) enemy->classData = nullptr;
    }
    // An enemy whose type-10 record holds (or not) a carried object.
    Instance* Enemy(bool carrying, bool flagged, bool typed) {
        enemyObject = ObjectData{};
        enemyObject.flags2 = kObjectEnemy;
        enemyObject.classIndex = -1;
        enemy = worldtest::Bare(1, Vector(2000.0f, 0.0f, 100.0f), &enemyObject);
        enemyRecord = std::make_unique<EnemyRecord>(enemy);
        if (typed) {
            ENEMY_CreateType10Variant(&enemyRecord->variant);
            EnemyType10Data* data = ENEMY_GetType10Data(&enemyRecord->variant);
            data->partnerFlag = flagged ? 1 : 0;
            if (carrying) INSTANCE_RefSet(&data->carried, Probed(nullptr));
        }
        enemy->classData = enemyRecord.get();
        enemy->queryHandler = EnemyQuery;
        enemy->messageHandler = EnemyMessage;
        s_enemyCodes.clear();
        return enemy;
    }
    // The states entered since the last look.
    std::vector<std::string> Entered() {
        std::vector<std::string> entered;
        for (const std::string& line : Take())
            if (line.rfind("enter ", 0) == 0) entered.push_back(line);
        return entered;
    }
    void Aim(Instance* at) {
        INSTANCE_RefSet(&record->instance, at);
        PLAYER_SetStrikeTarget(record);
    }

    Instance* grappleObject = nullptr;
    ObjectData enemyObject{};
    Instance* enemy = nullptr;
    std::unique_ptr<EnemyRecord> enemyRecord;
};

// Where the throw aims: the target's point, or with a kind-3 item in hand
// the point by distance (near 1000, far 3000 from her, worth 10 to 30),
// and never nearer to the grapple (at (0, 0, 100)) than 1280.
TEST_F(GrappleThrowTest, TheGrappleIsThrownAtTheStrikeTarget) {
    struct Case {
        const char* what;
        Vector target;
        int8_t heldSlot;
        Vector aim;
        float value;
        float timerAfter;
    } cases[] = {
        {"a far target where it stands", {2000, 0, 100}, -1, {2000, 0, 100}, kThrowValue, 5.0f},
        {"a near one pushed out along its line (3-4-5)", {300, 400, 100}, -1, {768, 1024, 100}, kThrowValue, 5.0f},
        {"one at the least distance stays", {768, 1024, 100}, -1, {768, 1024, 100}, kThrowValue, 5.0f},
        {"one on the grapple stays", {0, 0, 100}, -1, {0, 0, 100}, kThrowValue, 5.0f},
        {"a kind-3 item: halfway between near and far", {2000, 0, 100}, kThrownSlot, {2000, 0, 100}, 20.0f, 0.0f},
        {"a kind-3 item: pulled out to near, then to the least", {500, 0, 100}, kThrownSlot, {1280, 0, 100}, 10.0f,
         0.0f},
    };
    Start();
    markuptest::TuningPatch patch;
    patch.Set(kTuningAimNear, 1000.0f);
    patch.Set(kTuningAimFar, 3000.0f);
    patch.Set(kTuningAimValueNear, 10.0f);
    patch.Set(kTuningAimValueFar, 30.0f);
    InteractionActionRecord r = Record(INTERACT_THROUGH_HOOK, 7.5f, 0.0f);
    r.damageKind = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target->position = c.target;
        gPlayer->heldSlot = c.heldSlot;
        gPlayer->itemUseTime = 5.0f;
        gPlayer->grabToolTarget = InstanceRef{};
        s_grapple.codes.clear();
        s_grapple.uses.clear();
        Of(target).codes.clear();
        Aim(target);
        PLAYER_BeginInteraction(&r);
        EXPECT_EQ(gPlayer->interactBlock, &r);
        EXPECT_EQ(Of(target).Count(0x2000004), 1);
        ASSERT_EQ(s_grapple.uses.size(), 1u);
        const ItemUseRecord& use = s_grapple.uses[0];
        EXPECT_EQ(use.hasAim, 1u);
        EXPECT_NEAR(use.aim.x, c.aim.x, 0.01f);
        EXPECT_NEAR(use.aim.y, c.aim.y, 0.01f);
        EXPECT_NEAR(use.aim.z, c.aim.z, 0.01f);
        EXPECT_FLOAT_EQ(use.speed, c.value);
        EXPECT_FLOAT_EQ(use.damage, 7.5f);
        EXPECT_EQ(use.hitType, 6);
        EXPECT_FLOAT_EQ(use.flightTime, -1.0f);
        EXPECT_EQ(use.target.Get(), nullptr);
        EXPECT_EQ(use.steer, -1);
        EXPECT_FLOAT_EQ(gPlayer->itemUseTime, c.timerAfter);
        // What the grapple hooked is the object she holds.
        EXPECT_EQ(INSTANCE_RefGet(&gPlayer->grabToolTarget), s_grapple.hooked);
        gPlayer->interactBlock = nullptr;
    }
}

// A kind-10 enemy whose type-10 record is flagged and carries its object:
// the grapple takes hold at once (weapon state 8 in slot 4, animation 259,
// the grab state 39 unless she is in it), nothing is thrown and the record
// and the strike target are let go. Any other enemy is thrown at.
TEST_F(GrappleThrowTest, AHeldEnemyIsTakenHoldOfAtOnce) {
    struct Case {
        const char* what;
        bool carrying, flagged, typed;
        uint32_t kind;
        int32_t base;
        bool holds;
        std::vector<std::string> log;
    } cases[] = {
        {"carrying, flagged", true, true, true, 10, 30, true, {"enter 39 0"}},
        {"already in the grab state", true, true, true, 10, 39, true, {}},
        {"carrying nothing", false, true, true, 10, 30, false, {}},
        {"not flagged", true, false, true, 10, 30, false, {}},
        {"no type-10 record", true, true, false, 10, 30, false, {}},
        {"another kind", true, true, true, 9, 30, false, {}},
    };
    Start();
    // Flag 0x10 would enter 31 if the start went on.
    InteractionActionRecord r = Record(INTERACT_THROUGH_HOOK | INTERACT_AS_TRANSITION, 5.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Enemy(c.carrying, c.flagged, c.typed);
        s_enemyKind = c.kind;
        Base(c.base);
        gPlayer->weaponState = WEAPON_NONE;
        gPlayer->grabToolTarget = InstanceRef{};
        s_grapple.uses.clear();
        Aim(enemy);
        EXPECT_EQ(PLAYER_BeginInteraction(&r), 0);
        EXPECT_EQ(std::count(s_enemyCodes.begin(), s_enemyCodes.end(), 0x2000004u), 1);
        EXPECT_EQ(INSTANCE_RefGet(&gPlayer->grabToolTarget), s_grapple.hooked);
        if (c.holds) {
            EXPECT_TRUE(s_grapple.uses.empty());
            EXPECT_EQ(gPlayer->weaponState, WEAPON_USE_ITEM);
            EXPECT_EQ(gPlayer->heldSlot, kPlayerGrappleSlot);
            EXPECT_EQ(PLAYER_GetLayerAnimIndex(1), 259);
            EXPECT_EQ(gPlayer->interactBlock, nullptr);
            EXPECT_EQ(PLAYER_GetStrikeTarget(), nullptr);
            EXPECT_EQ(Entered(), c.log);
        } else {
            EXPECT_EQ(s_grapple.uses.size(), 1u);
            EXPECT_EQ(gPlayer->weaponState, WEAPON_NONE);
            EXPECT_EQ(gPlayer->interactBlock, &r);
            EXPECT_EQ(PLAYER_GetStrikeTarget(), enemy);
            EXPECT_EQ(Entered(), (std::vector<std::string>{"enter 31 0"}));
        }
        gPlayer->interactBlock = nullptr;
        gPlayer->heldSlot = -1;
        enemy->classData = nullptr;
        INSTANCE_Remove(enemy, 0, 1);
        enemy = nullptr;
    }
}

// Without a strike target there is nothing to throw at: nothing is sent and
// the record does not start; without a grapple the record starts as any.
TEST_F(GrappleThrowTest, NothingToThrowAtStartsNothing) {
    Start();
    const InteractionActionRecord r = Record(INTERACT_THROUGH_HOOK, 5.0f, 0.0f);
    gPlayer->strikeTarget.Assign(nullptr);
    s_grapple.codes.clear();
    EXPECT_EQ(PLAYER_BeginInteraction(&r), kInteractionNotStarted);
    EXPECT_TRUE(s_grapple.codes.empty());
    EXPECT_EQ(gPlayer->interactBlock, nullptr);
    // A strike target that is gone is none.
    Instance* gone = Probed(nullptr);
    Aim(gone);
    INSTANCE_Remove(gone, 0, 1);
    EXPECT_EQ(PLAYER_BeginInteraction(&r), kInteractionNotStarted);
    EXPECT_TRUE(s_grapple.codes.empty());
    PLAYER_SetSlotInstance(kPlayerGrappleSlot, 0, nullptr);
    EXPECT_NE(PLAYER_BeginInteraction(&r), kInteractionNotStarted);
    EXPECT_EQ(gPlayer->interactBlock, &r);
}

}  // namespace
