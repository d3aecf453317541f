// The gate and redirect nodes (types 0, 8, 17, 18), the target-guard and
// search composites (34, 38) and the reaction leaf (47), each in a small
// tree of an enemy record with hand-made tuning.
#include <cmath>
#include <vector>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/composite_nodes.h"
#include "ai/behaviour/nodes/guard_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_groups.h"
#include "ai/enemy/type_variants.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "tests/ai/behaviour/tree_records.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"

namespace {

constexpr float kFullHealth = 200.0f;

class TimedNodesTest : public enemytest::EnemyFixture {
protected:
    TimedNodesTest() {
        AI_ResetClocks();
        base = kit.Record(0);
        kit.Sub(base, 48, TuningRolledValue{kFullHealth, 0});
        tactics = kit.Sub(base, 144, TuningTactics{});
        kit.List({base}, base);
        for (int16_t& p : priorities) p = 5;
        enemy = Enemy();
        r = Record(enemy);
        r->chain.current = base;
        r->health = kFullHealth;
        other = Enemy();
    }
    ~TimedNodesTest() override { r->tree.Destroy(); }

    void Build(int32_t rootId) {
        r->tree.tables = BTPriorityTables{priorities, 64, priorities, 64};
        BT_CheckTreeData("guard", rootId, r->tree.tables, source);
        r->tree.Build(BehaviourTree::BuildContext{nullptr, rootId}, source);
        ASSERT_NE(r->tree.root, nullptr);
    }
    BehaviourNode* Child(BehaviourNode* n, int32_t i) {
        BehaviourNode* c = n->firstChild;
        while (c && i--) c = c->nextSibling;
        return c;
    }
    // `other` as the enemy's best target, a hostile it has sensed just now,
    // seen now or not.
    void SeeOther(uint32_t flags) {
        PerceptionTarget& s = r->perception.slots[0];
        s.flags = flags | kTargetSensed | kTargetHostile;
        s.target = InstanceRef{other, other->serial};
        s.point = other->position;
        s.lastSeen = AI_Clock;
    }
    static AiClock In(int32_t seconds) {
        AiClock c;
        AI_Clock.PlusSeconds(&c, seconds);
        return c;
    }

    treetest::Records source;
    int16_t priorities[64];
    TuningRecord* base;
    TuningTactics* tactics;
    Instance* enemy;
    Instance* other;
    EnemyRecord* r;
};

// --- Type 18 --------------------------------------------------------------------------------

// The redirect's draws as the shared generator gives them, for a hand
// model of its choice: the chance, then the branch.
struct RedirectModel {
    float lost, chance;
    int32_t first, base, second;  // weights that count
    // The branch chosen (1 or 2), 0 when the chance draw fails.
    int32_t Choose(uint32_t seed) const {
        enemytest::RandModel rand{seed};
        const double draw = rand.Next() / 32767.0 * 100.0;
        if (draw > chance + 1e-3) return 0;
        const double u = rand.Next() / 32767.0;
        return u < double(first) / double(first + base + second) ? 1 : 2;
    }
};

TEST_F(TimedNodesTest, TheHurtRedirectDrawsItsBranchByChanceAndWeights) {
    // {0: {9, 17}, 18}
    source.Add(1, 1, {2, 5});
    source.Add(2, 0, {3, 4});
    source.Add(3, 9, {});
    source.Add(4, 17, {});
    source.Add(5, 18, {});
    Build(1);
    BehaviourNode* first = Child(Child(r->tree.root, 0), 0);
    auto* second = static_cast<BTNodeTimer17*>(Child(Child(r->tree.root, 0), 1));
    auto* redirect = static_cast<BTNodeHurtRedirect*>(Child(r->tree.root, 1));
    ASSERT_EQ(redirect->type, 18);
    // Lost 25 percent after 2 hits: 3 * 2 + 25 * 1 + 4 = 35 percent.
    r->health = 150.0f;
    r->hitCount = 2;
    tactics->redirectChance[0] = 4;
    tactics->redirectChance[1] = 1;
    tactics->redirectChance[2] = 3;
    tactics->redirectWeights[0] = 30;
    tactics->redirectWeights[1] = 10;
    tactics->redirectWeights[2] = 60;
    // The aim branch can start: its re-arm time is 0.
    second->leftAt = AI_Clock;
    // So can the marker route: it always runs and leads to the group's
    // leader (its draw comes after the redirect's).
    TuningRoute route{};
    route.always = 1;
    route.chances[1] = 100;
    kit.Sub(base, 164, route);
    AI_CreateEnemyGroups();
    g_enemyGroups->groups[0].count = 2;
    g_enemyGroups->groups[0].members[0] = InstanceRef{other, other->serial};
    g_enemyGroups->groups[0].members[1] = InstanceRef{enemy, enemy->serial};
    r->group.group = 0;
    const RedirectModel model{25.0f, 35.0f, 30, 10, 60};
    int32_t seen[3] = {0, 0, 0};
    // Seeds spread over the whole range: neighbouring seeds draw alike.
    for (uint32_t k = 0, seed = 1; k < 40; ++k, seed += 2654435761u) {
        g_randSeed = seed;
        redirect->chosen = nullptr;
        const int32_t expected = model.Choose(seed);
        EXPECT_EQ(redirect->CanStart(enemy), expected != 0) << "seed " << seed;
        if (expected) EXPECT_EQ(redirect->chosen, expected == 1 ? first : second) << "seed " << seed;
        ++seen[expected];
    }
    // The seeds reach every outcome, so each path above was checked.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    AI_DestroyEnemyGroups();
}

TEST_F(TimedNodesTest, TheHurtRedirectFallsToTheSecondBranchEvenWhenItCannotStart) {
    // {0: {17}, 18}: no first branch, and the second one not re-armed.
    source.Add(1, 1, {2, 4});
    source.Add(2, 0, {3});
    source.Add(3, 17, {});
    source.Add(4, 18, {});
    Build(1);
    auto* second = static_cast<BTNodeTimer17*>(Child(Child(r->tree.root, 0), 0));
    auto* redirect = static_cast<BTNodeHurtRedirect*>(Child(r->tree.root, 1));
    tactics->redirectChance[0] = 100;
    tactics->aimedAtRearm = 5;
    second->leftAt = AI_Clock;
    ASSERT_FALSE(second->CanStart(enemy));
    tactics->redirectWeights[0] = 50;
    tactics->redirectWeights[2] = 50;
    r->health = 100.0f;
    // Only the base weight counts, and it is positive.
    tactics->redirectWeights[1] = 1;
    EXPECT_TRUE(redirect->CanStart(enemy));
    EXPECT_EQ(redirect->chosen, second);
    tactics->redirectWeights[1] = 0;
    EXPECT_FALSE(redirect->CanStart(enemy));
    // At full health nothing is lost, whatever the weights and chances.
    tactics->redirectWeights[1] = 100;
    r->health = kFullHealth;
    redirect->chosen = second;
    const uint32_t seed = g_randSeed;
    EXPECT_FALSE(redirect->CanStart(enemy));
    EXPECT_EQ(redirect->chosen, nullptr);
    EXPECT_EQ(g_randSeed, seed);
}

TEST_F(TimedNodesTest, TheHurtRedirectWaitsACooldownDrawnAtItsLeave) {
    source.Add(1, 1, {2});
    source.Add(2, 18, {});
    Build(1);
    auto* redirect = static_cast<BTNodeHurtRedirect*>(r->tree.root->firstChild);
    EXPECT_EQ(redirect->GetStartScore(enemy), -2);
    struct Case {
        int16_t upper, lower;
    } cases[] = {{10, 4}, {4, 4}, {2, 6}};
    for (const Case& c : cases) {
        tactics->redirectCooldown[0] = c.upper;
        tactics->redirectCooldown[1] = c.lower;
        g_randSeed = 7;
        enemytest::RandModel rand{7};
        const int32_t expected = c.lower < c.upper ? c.lower + rand.Next() % (c.upper - c.lower) : c.lower;
        EXPECT_TRUE(redirect->Leave(enemy, redirect, false, false, nullptr));
        EXPECT_EQ(redirect->cooldown, expected);
        EXPECT_EQ(redirect->GetStartScore(enemy), expected > 0 ? -1 : -2);
        AI_AdvanceClocks(30.0f * float(expected));
        EXPECT_EQ(redirect->GetStartScore(enemy), -2) << c.upper << " " << c.lower;
    }
    // Every closed gate keeps it shut.
    r->carrying = 1;
    EXPECT_EQ(redirect->GetStartScore(enemy), -1);
    r->carrying = 0;
    tactics->blockedKinds = 0x2;
    EXPECT_EQ(redirect->GetStartScore(enemy), -1);
    tactics->blockedKinds = 0x8;  // the aim branch's bit
    EXPECT_EQ(redirect->GetStartScore(enemy), -2);
    kit.Sub(base, 208, int32_t(0));
    EXPECT_EQ(redirect->GetStartScore(enemy), -1);
}

// --- Type 17 --------------------------------------------------------------------------------

TEST_F(TimedNodesTest, TheAimBranchHoldsAndThenCoolsDown) {
    source.Add(1, 1, {2});
    source.Add(2, 17, {});
    Build(1);
    auto* aim = static_cast<BTNodeTimer17*>(r->tree.root->firstChild);
    tactics->aimedAtHold = 3;
    tactics->aimedAtRearm = 4;
    tactics->aimedAtSecond = 5;
    tactics->aimedAtCooldown = 6;
    aim->Start(enemy);
    EXPECT_EQ(r->aimedAt[0], In(3));
    EXPECT_EQ(r->aimedAt[1], In(5));
    EXPECT_EQ(aim->leftAt, In(3));
    EXPECT_EQ(aim->cooldown, 6);
    // Its start score waits the cooldown from when it was left, whatever the
    // player does.
    EXPECT_TRUE(aim->Leave(enemy, aim, false, false, nullptr));
    EXPECT_EQ(aim->leftAt, AI_Clock);
    EXPECT_FALSE(aim->CanStart(enemy));
    AI_AdvanceClocks(30.0f * 4);
    EXPECT_TRUE(aim->CanStart(enemy));
    EXPECT_EQ(aim->GetStartScore(enemy), -1);  // not yet cooled down
    r->flags |= kEnemyNoTimedBranches;
    AI_AdvanceClocks(30.0f * 2);
    EXPECT_EQ(aim->GetStartScore(enemy), -1);
}

// --- Types 0 and 8 -------------------------------------------------------------------------

TEST_F(TimedNodesTest, TheEngagedBranchNeedsASeenTargetToStartButNotToGoOn) {
    source.Add(1, 1, {2});
    source.Add(2, 1, {3});
    source.Add(3, 0, {4});
    source.Add(4, 35, {});
    Build(1);
    auto* group = Child(r->tree.root, 0);
    auto* engaged = static_cast<BTNodeSpawnObjects*>(group->firstChild);
    EXPECT_EQ(engaged->GetStartScore(enemy), -1);
    SeeOther(0x80);  // heard, not seen
    EXPECT_EQ(engaged->GetStartScore(enemy), -1);
    SeeOther(0x1);
    EXPECT_EQ(engaged->GetStartScore(enemy), -2);
    // A child it should have spawned and has not yet.
    r->carry[1].objectType = 12;
    EXPECT_EQ(engaged->GetStartScore(enemy), -1);
    r->carry[1].child = InstanceRef{other, other->serial};
    EXPECT_EQ(engaged->GetStartScore(enemy), -2);
    SeeOther(0);
    EXPECT_EQ(engaged->GetContinueScore(enemy), -2);
    // The alert vocal's flag: once per engagement, re-armed by a group
    // entered anew.
    engaged->Enter(enemy, engaged->firstChild, true);
    EXPECT_TRUE(r->flags & kEnemyAlertVocalDone);
    group->Enter(enemy, engaged->firstChild, false);
    EXPECT_TRUE(r->flags & kEnemyAlertVocalDone);
    group->Enter(enemy, engaged->firstChild, true);
    EXPECT_FALSE(r->flags & kEnemyAlertVocalDone);
}

namespace charge {
struct Post {
    uint32_t code;
    ReactionPayload push;
    HitPayload hit;
};
std::vector<Post> posts;
uint64_t Record(Instance*, uint32_t code, uint32_t word) {
    Post p{code, {}, {}};
    if (code == 0x200007) {
        Ptr32<ReactionPayload> push;
        push.SetRaw(word);
        p.push = *push.Get();
    }
    if (code == 0x1000000) {
        Ptr32<HitPayload> hit;
        hit.SetRaw(word);
        p.hit = *hit.Get();
    }
    posts.push_back(p);
    return 0;
}
uint64_t Down(Instance*, uint32_t code) { return code == 348 ? 1 : 0; }
}  // namespace charge

// A charging type-9 enemy knocks back and hurts a target one of its two
// segments reaches, from the first that does, only while it walks.
TEST_F(TimedNodesTest, AChargeKnocksBackWhatItsSegmentsReachWhileItWalks) {
    source.Add(1, 0, {2});
    source.Add(2, 35, {});
    Build(1);
    auto* engaged = static_cast<BTNodeSpawnObjects*>(r->tree.root);
    ENEMY_CreateType9Variant(&r->variant);
    TuningType9 t{};
    t.contactSegments[0] = 0;
    t.contactSegments[1] = 1;
    t.contactReach[0] = 50.0f;
    t.contactReach[1] = 80.0f;
    t.contactPush = 300;
    t.contactLift = 90;  // a quarter turn
    t.contactDamage = 25;
    t.nearDistance = -1.0f;
    kit.Sub(base, 240, t);
    // The enemy at the origin; segment 0 at (40, 0), segment 1 at (0, 100).
    std::vector<Matrix> buffer(4, Matrix{});
    for (Matrix& m : buffer) m.SetIdentity();
    buffer[0].SetTranslation(Vector(40.0f, 0.0f, 0.0f, 1.0f));
    buffer[1].SetTranslation(Vector(0.0f, 100.0f, 0.0f, 1.0f));
    enemy->matrixBuffers[0] = buffer.data();
    enemy->matrixBuffers[1] = buffer.data() + 2;
    enemy->matrixBufferIndex = 0;
    enemy->matrices = buffer.data();
    other->messageHandler = charge::Record;

    struct Case {
        const char* name;
        Vector target;
        int32_t row;
        bool down;
        int32_t from;  // the segment the push comes from, -1 none
    } cases[] = {
        {"first segment reaches", Vector(80.0f, 0.0f, 0.0f), 32, false, 0},
        {"second segment reaches", Vector(0.0f, 170.0f, 0.0f), 32, false, 1},
        {"both reach: the first", Vector(30.0f, 40.0f, 0.0f), 31, false, 0},
        {"neither reaches", Vector(500.0f, 0.0f, 0.0f), 32, false, -1},
        {"standing, not walking", Vector(80.0f, 0.0f, 0.0f), 2, false, -1},
        {"the target is down", Vector(80.0f, 0.0f, 0.0f), 43, true, -1},
    };
    const Vector segments[2] = {Vector(40.0f, 0.0f, 0.0f), Vector(0.0f, 100.0f, 0.0f)};
    for (const Case& c : cases) {
        charge::posts.clear();
        other->position = c.target;
        other->queryHandler = c.down ? charge::Down : nullptr;
        SeeOther(0x1);
        r->perception.slots[0].position = c.target;
        r->stateMachine.channels[0].current = c.row;
        engaged->Continue(enemy);
        if (c.from < 0) {
            EXPECT_TRUE(charge::posts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(charge::posts.size(), 2u) << c.name;
        const ReactionPayload& push = charge::posts[0].push;
        EXPECT_EQ(charge::posts[0].code, 0x200007u) << c.name;
        EXPECT_EQ(push.source.Get(), enemy) << c.name;
        EXPECT_EQ(push.strength, 300.0f) << c.name;
        EXPECT_NEAR(push.pitch, 0.25f, 1e-6f) << c.name;
        // Heading 0 faces -y and a quarter turn +x: the push points from
        // the reaching segment to the target.
        const Vector& from = segments[c.from];
        const float dx = c.target.x - from.x, dy = c.target.y - from.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        EXPECT_NEAR(std::sin(push.heading), dx / len, 1e-5f) << c.name;
        EXPECT_NEAR(-std::cos(push.heading), dy / len, 1e-5f) << c.name;
        EXPECT_EQ(charge::posts[1].code, 0x1000000u) << c.name;
        EXPECT_EQ(charge::posts[1].hit.amount, 25.0f) << c.name;
        EXPECT_EQ(charge::posts[1].hit.source.Get(), enemy) << c.name;
    }
    other->messageHandler = nullptr;
    other->queryHandler = nullptr;
    enemy->matrices = nullptr;
    enemy->matrixBuffers[0] = enemy->matrixBuffers[1] = nullptr;
    ENEMY_ReleaseTypeVariant(&r->variant);
}

// The near byte follows the player across the tuned distance both ways,
// stamping the clock only when she comes near.
TEST_F(TimedNodesTest, AChargersNearByteFollowsThePlayerAcrossItsDistance) {
    source.Add(1, 0, {2});
    source.Add(2, 35, {});
    Build(1);
    auto* engaged = static_cast<BTNodeSpawnObjects*>(r->tree.root);
    ENEMY_CreateType9Variant(&r->variant);
    EnemyType9Data* d = ENEMY_GetType9Data(&r->variant);
    TuningType9 t{};
    t.nearDistance = 300.0f;
    kit.Sub(base, 240, t);
    Instance* player = Enemy();
    g_gameTracker.playerInstance = player;
    enemy->position = Vector(0.0f, 0.0f, 0.0f);
    struct Step {
        Vector at;
        uint8_t near;
        bool stamped;
    } steps[] = {
        {Vector(0.0f, 0.0f, 301.0f), 0, false},    // above it, 301 away
        {Vector(180.0f, 0.0f, 240.0f), 1, true},   // exactly 300 away in 3D
        {Vector(100.0f, 0.0f, 0.0f), 1, false},    // still near: no new stamp
        {Vector(0.0f, 300.5f, 0.0f), 0, false},
    };
    for (const Step& s : steps) {
        player->position = s.at;
        d->playerNearClock = AiClock{};
        AI_Clock.AddTicks(1);
        engaged->Continue(enemy);
        EXPECT_EQ(d->playerNear, s.near) << s.at.x << " " << s.at.y << " " << s.at.z;
        EXPECT_EQ(d->playerNearClock == AI_Clock, s.stamped) << s.at.x;
    }
    g_gameTracker.playerInstance = nullptr;
    ENEMY_ReleaseTypeVariant(&r->variant);
}

// A type-10 enemy retires its companion once, the tuned delay after the
// companion clock, and only while it is not flagged.
TEST_F(TimedNodesTest, ATypeTenCompanionIsReplacedOnceAfterItsDelay) {
    source.Add(1, 0, {2});
    source.Add(2, 35, {});
    Build(1);
    auto* engaged = static_cast<BTNodeSpawnObjects*>(r->tree.root);
    ENEMY_CreateType10Variant(&r->variant);
    EnemyType10Data* d = ENEMY_GetType10Data(&r->variant);
    TuningType10 t{};
    t.companionDelay = 5;
    kit.Sub(base, 244, t);
    Instance* companion = Enemy();
    d->companion = InstanceRef{companion, companion->serial};
    d->companionClock = AI_Clock;

    // Flagged (as created): never.
    AI_Clock.AddSeconds(6);
    engaged->Continue(enemy);
    EXPECT_EQ(d->companionReplaced, 0);
    d->partnerFlag = 0;
    d->companionClock = AI_Clock;
    AI_Clock.AddSeconds(5);
    AI_Clock.AddTicks(-1);
    engaged->Continue(enemy);
    EXPECT_EQ(d->companionReplaced, 0);
    EXPECT_FALSE(companion->flags & 0x20);
    AI_Clock.AddTicks(1);
    engaged->Continue(enemy);
    EXPECT_EQ(d->companionReplaced, 1);
    EXPECT_TRUE(companion->flags & 0x20);
    // No object of the replacement's type is loaded here, so none follows.
    EXPECT_EQ(INSTANCE_RefGet(&d->companion), nullptr);
    ENEMY_ReleaseTypeVariant(&r->variant);
}

TEST_F(TimedNodesTest, TheForcedOrderGateOpensUntilTheOrderExpires) {
    source.Add(1, 1, {2});
    source.Add(2, 8, {});
    Build(1);
    BehaviourNode* gate = r->tree.root->firstChild;
    const int32_t now = g_gameTracker.gameTimeMs;
    struct Case {
        uint8_t pending;
        int32_t expiryAfterNow;
        int16_t score;
    } cases[] = {{1, 1, -2}, {1, 0, -1}, {0, 1000, -1}, {1, -5, -1}};
    for (const Case& c : cases) {
        r->forcedOrderPending = c.pending;
        r->forcedOrderExpiry = now + c.expiryAfterNow;
        EXPECT_EQ(gate->GetStartScore(enemy), c.score) << int(c.pending) << " " << c.expiryAfterNow;
    }
}

// --- Types 34 and 38 -----------------------------------------------------------------------

// The children a composite lists after a sequence of leaves.
std::vector<int16_t> Listed(BehaviourNode* node, Instance* instance) {
    BehaviourNode* out[kBTMaxChildren];
    const int32_t n = node->ListChildren(instance, out);
    std::vector<int16_t> types;
    for (int32_t i = 0; i < n; ++i) types.push_back(out[i]->type);
    return types;
}

TEST_F(TimedNodesTest, TheTargetGuardResumesAfterTheLeafThatRanAndGivesUpAfterThree) {
    source.Add(1, 1, {2});
    source.Add(2, 34, {3, 4, 5});
    source.Add(3, 35, {});
    source.Add(4, 36, {});
    source.Add(5, 37, {});
    Build(1);
    auto* guard = static_cast<BTNodeTargetGuard*>(r->tree.root->firstChild);
    BehaviourNode* leaf = guard->firstChild;
    guard->Enter(enemy, leaf, true);
    EXPECT_EQ(Listed(guard, enemy), (std::vector<int16_t>{35, 36, 37}));
    // Interrupted twice: it stays on the path and skips on.
    EXPECT_FALSE(guard->Leave(enemy, leaf, true, false, nullptr));
    EXPECT_FALSE(guard->Leave(enemy, leaf, true, false, nullptr));
    EXPECT_EQ(Listed(guard, enemy), (std::vector<int16_t>{37}));
    EXPECT_TRUE(guard->Leave(enemy, leaf, true, false, nullptr));
    EXPECT_EQ(Listed(guard, enemy), (std::vector<int16_t>{35, 36, 37}));
    // A leaf it does not know skips all three; a plain leave to another
    // leaf starts over, without one it holds.
    guard->Enter(enemy, r->tree.root, true);
    EXPECT_TRUE(Listed(guard, enemy).empty());
    EXPECT_FALSE(guard->Leave(enemy, leaf, false, false, nullptr));
    EXPECT_TRUE(Listed(guard, enemy).empty());
    EXPECT_TRUE(guard->Leave(enemy, leaf, false, false, leaf));
    EXPECT_EQ(Listed(guard, enemy).size(), 3u);
    // It runs while a heard target is out of sight.
    EXPECT_EQ(guard->GetStartScore(enemy), -1);
    kit.Sub(base, 64, TuningGuardAnims{0, 1, 0});
    EXPECT_EQ(guard->GetStartScore(enemy), -2);
    SeeOther(0x80);
    EXPECT_TRUE(guard->CanStart(enemy));
    SeeOther(0x81);
    EXPECT_FALSE(guard->CanStart(enemy));
    EXPECT_FALSE(guard->CanContinue(enemy));
    SeeOther(0);
    EXPECT_FALSE(guard->CanStart(enemy));
    EXPECT_TRUE(guard->CanContinue(enemy));
}

TEST_F(TimedNodesTest, TheSearchNeverSkipsMoreThanThreeAndStartsFacingTheEnemysWay) {
    source.Add(1, 1, {2});
    source.Add(2, 38, {3, 4, 5, 6});
    source.Add(3, 39, {});
    source.Add(4, 40, {});
    source.Add(5, 41, {});
    source.Add(6, 42, {});
    Build(1);
    auto* search = static_cast<BTNodeTimedSequence*>(r->tree.root->firstChild);
    BehaviourNode* leaf = search->firstChild;
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_FALSE(search->Leave(enemy, leaf, true, false, nullptr));
        positions.push_back(search->resume);
    }
    EXPECT_EQ(positions, (std::vector<int32_t>{1, 2, 3, 2, 3, 2}));
    search->Enter(enemy, r->tree.root, false);  // a leaf of no search type
    EXPECT_TRUE(Listed(search, enemy).empty());
    search->Enter(enemy, Child(search, 2), true);
    EXPECT_EQ(Listed(search, enemy), (std::vector<int16_t>{41, 42}));
    EXPECT_EQ(r->searchEntered, AI_Clock);

    // Without its tuning (or with it disabled) it never scores; with it and
    // no route it may run.
    EXPECT_EQ(search->GetStartScore(enemy), -1);
    TuningSearch* tuning = kit.Sub(base, 152, TuningSearch{});
    EXPECT_EQ(search->GetStartScore(enemy), -1);
    static MoveStyleRecord walk{};
    tuning->moveStyle = &walk;
    EXPECT_EQ(search->GetStartScore(enemy), -2);

    // Facing along +x (a quarter turn from -y), it searches along +x; the
    // side is one draw of the shared generator.
    enemy->position = Vector(10.0f, 20.0f, 30.0f);
    enemy->rotation.z = float(M_PI / 2);
    for (uint32_t seed : {3u, 4u, 5u, 6u}) {
        g_randSeed = seed;
        enemytest::RandModel rand{seed};
        search->Start(enemy);
        EXPECT_EQ(search->side, 1 - (rand.Next() & 1));
        EXPECT_EQ(g_randSeed, rand.seed);
    }
    EXPECT_EQ(search->anchor.x, 10.0f);
    EXPECT_EQ(search->anchor.y, 20.0f);
    EXPECT_NEAR(search->direction.x, 1.0f, 1e-6f);
    EXPECT_NEAR(search->direction.y, 0.0f, 1e-6f);
    // A hit asks the marker route to start again and is not taken.
    r->markerRouteReset[1] = 1;
    EXPECT_FALSE(search->HandleMessage(enemy, kMsgHit, nullptr));
    EXPECT_EQ(r->markerRouteReset[0], 1);
    EXPECT_EQ(r->markerRouteReset[1], 0);
}

TEST_F(TimedNodesTest, ALostTargetOpensTheSearchOnlyOnceItHasStayedLostItsTime) {
    source.Add(1, 1, {2});
    source.Add(2, 38, {3});
    source.Add(3, 39, {});
    Build(1);
    auto* search = static_cast<BTNodeTimedSequence*>(r->tree.root->firstChild);
    TuningSearch* tuning = kit.Sub(base, 152, TuningSearch{});
    tuning->lostSeconds = 5;
    // The target is always within reach, so only the lost time decides.
    kit.Sub(base, 236, TuningBehaviourFlags{0x1, {}, 0});
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t ticksAgo;  // since it was last seen
        bool starts;
    } cases[] = {
        {"lost just now", kTargetSeen | kTargetLost, 0, false},
        {"lost exactly its time", kTargetSeen | kTargetLost, 5 * kAiTicksPerSecond, false},
        {"lost a tick longer", kTargetSeen | kTargetLost, 5 * kAiTicksPerSecond + 1, true},
        {"long since seen but not lost", kTargetSeen, 60 * kAiTicksPerSecond, false},
    };
    for (const Case& c : cases) {
        SeeOther(c.flags);
        r->perception.slots[0].lastSeen.AddTicks(-c.ticksAgo);
        EXPECT_EQ(search->CanStart(enemy), c.starts) << c.name;
    }
}

// --- Type 47 -------------------------------------------------------------------------------

TEST_F(TimedNodesTest, TheReactionRollsOnlyWhenArmedReadyAndOffered) {
    source.Add(1, 1, {2});
    source.Add(2, 47, {});
    Build(1);
    auto* reaction = static_cast<BTNodeReaction*>(r->tree.root->firstChild);
    TuningReaction* t = kit.Sub(base, 232, TuningReaction{0, 9, 0, 3, 2, 0, 0, 4, 0, {}});
    struct Case {
        const char* name;
        bool target;
        uint8_t armed, forced;
        int32_t readyIn;  // seconds from now
        int16_t base, chanceA, countA;
        bool starts;
        bool stillArmed;
        bool draws;
    } cases[] = {
        {"no target", false, 1, 0, 0, 100, 0, 0, false, true, false},
        {"forced", true, 1, 1, 50, 0, 0, 0, true, true, false},
        {"not ready", true, 1, 0, 1, 100, 0, 0, false, false, false},
        {"base 100", true, 1, 0, 0, 100, 0, 0, true, true, true},
        {"base 0", true, 1, 0, 0, 0, 100, 2, false, false, true},
        {"count A reached", true, 1, 0, -1, 0, 100, 3, true, true, true},
        {"not armed", true, 0, 0, 0, 100, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SeeOther(c.target ? 0x1 : 0);
        r->reactionArmed = c.armed;
        r->reactionForced = c.forced;
        r->reactionReady = In(c.readyIn);
        t->baseChance = c.base;
        t->chanceA = c.chanceA;
        r->exchangeCountA = c.countA;
        r->exchangeCountB = 1;
        g_randSeed = 11;
        EXPECT_EQ(reaction->CanStart(enemy), c.starts) << c.name;
        EXPECT_EQ(r->reactionArmed != 0, c.stillArmed) << c.name;
        EXPECT_EQ(g_randSeed != 11, c.draws) << c.name;
        if (c.starts && c.draws) EXPECT_EQ(r->exchangeCountA + r->exchangeCountB, 0) << c.name;
    }
    // Only the stance animation: offered only in stance.
    t->animation = 0;
    t->stanceAnimation = 5;
    t->baseChance = 100;
    r->reactionArmed = 1;
    r->reactionReady = AI_Clock;
    SeeOther(0x1);
    EXPECT_FALSE(reaction->CanStart(enemy));
    r->reactionArmed = 1;
    r->tactical.meterRising = 1;
    EXPECT_TRUE(reaction->CanStart(enemy));
    // Start asks for the reaction row with no request.
    EXPECT_EQ(reaction->GetStartScore(enemy), -2);
    reaction->Start(enemy);
    EXPECT_EQ(r->stateMachine.channels[0].pending, 65);
}

}  // namespace
