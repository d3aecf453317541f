/*
 * Drives a behaviour tree made of scripted nodes on a test enemy and checks ranking, leaf changes,
 * messages, building and data checks. In the running tests the tree picks nodes, the chosen leaf
 * requests a state row, and the enemy's state machine then switches to it, which calls back into
 * the nodes' Enter and Leave. The nodes append each call to one shared log string, so the tests
 * compare the exact order of calls. The hand-made trees belong to the fixture, while the building
 * test lets the tree allocate its own node pool.
 */
#include "ai/behaviour/behaviour_tree.h"
#include "tests/ai/behaviour/tree_records.h"

#include <map>
#include <string>

#include "ai/behaviour/nodes/node_classes.h"
#include "ai/behaviour/state_requests.h"
#include "core/memory/allocator.h"
#include "tests/ai/enemy/enemy_test_kit.h"

namespace {

// Each entry is a call letter, the node's name and a space, so "Sa " means Start on node a. The
// fixture empties it for each test, and tests empty it again between steps.
std::string g_log;

// A node whose answers a test sets and whose calls it logs.
class ScriptNode : public BehaviourNode {
public:
    explicit ScriptNode(char name) : name(name) {}
    int16_t GetStartScore(Instance*) override { return startScore; }
    int16_t GetContinueScore(Instance*) override { return continueScore; }
    bool CanStart(Instance*) override { return canStart; }
    void Start(Instance* instance) override {
        g_log += std::string("S") + name + " ";
        // The entry is logged before the request, so Leave calls that the request causes come
        // after it in the log. A negative row marks a node that requests nothing, such as a group
        // node.
        if (row >= 0) ENEMY_RequestState(instance, row);
    }
    void Continue(Instance* instance) override {
        g_log += std::string("C") + name + " ";
        if (row >= 0) ENEMY_RequestState(instance, row);
    }
    void Enter(Instance*, BehaviourNode*, bool newly) override {
        // The plus sign records the newly argument, so a log can tell an entry with it set from
        // one without.
        g_log += std::string("E") + name + (newly ? "+ " : " ");
    }
    bool Leave(Instance*, BehaviourNode*, bool, bool, BehaviourNode*) override {
        g_log += std::string("L") + name + " ";
        // Returning false refuses to leave, which keeps this node and its ancestors active.
        return leaves;
    }
    bool HandleMessage(Instance*, uint32_t id, const void*) override {
        g_log += std::string("M") + name + " ";
        // True means the message is consumed and goes no deeper. With takes at 0, a message with
        // id 9 passes through to the children.
        return id == takes;
    }
    char name;
    int16_t startScore = 5, continueScore = 5;
    bool canStart = true;
    bool leaves = true;
    int32_t row = -1;
    uint32_t takes = 0;
};

class BehaviourTreeTest : public enemytest::EnemyFixture {
protected:
    BehaviourTreeTest() {
        AI_ResetClocks();
        enemy = Enemy();
        // The tree lives inside the enemy's record, so the fixture only borrows it and the enemy
        // has to exist first.
        tree = &Record(enemy)->tree;
        g_log.clear();
    }
    // The nodes belong to the fixture and are destroyed right after this body, before the base
    // fixture goes. Clearing the root keeps the record from pointing at them in between.
    ~BehaviourTreeTest() override { tree->root = nullptr; }
    // Creates a node and appends it as the parent's last child, so siblings stand in the order of
    // the calls. A null parent makes a detached node, which the caller sets as root.
    ScriptNode* Add(char name, BehaviourNode* parent) {
        nodes.push_back(std::make_unique<ScriptNode>(name));
        ScriptNode* n = nodes.back().get();
        if (parent) {
            n->parent = parent;
            // lastChild is read only once a first child exists, so it needs no value on an empty
            // parent.
            if (!parent->firstChild)
                parent->firstChild = n;
            else
                parent->lastChild->nextSibling = n;
            parent->lastChild = n;
        }
        return n;
    }
    // The frame order: the runner ticks, then the enemy's machine runs.
    void Frame() {
        tree->Run();
        Record(enemy)->stateMachine.UpdateJob();
        AI_AdvanceClocks(1.0f);
        Record(enemy)->stateMachine.AnimJob();
    }
    Instance* enemy;
    BehaviourTree* tree;
    // Holding pointers keeps the addresses stored in the tree links valid when the vector grows.
    std::vector<std::unique_ptr<ScriptNode>> nodes;
};

TEST_F(BehaviourTreeTest, EqualScoresKeepTheOrderTheExchangeSortLeaves) {
    ScriptNode* root = Add('r', nullptr);
    tree->root = root;
    Add('a', root)->startScore = 2;
    Add('b', root)->startScore = 2;
    Add('c', root)->startScore = 3;
    // A score of -1 takes the child out of the ranking, hence three listed children out of four.
    Add('d', root)->startScore = -1;
    BehaviourNode* ranked[kBTMaxChildren];
    bool onPath[kBTMaxChildren];
    int16_t scores[kBTMaxChildren];
    ASSERT_EQ(tree->RankChildren(root, enemy, ranked, onPath, scores, true), 3);
    // The start order is a2 b2 c3. Putting c first swaps it with a, giving c b a, and the equal
    // scores of b and a are then not swapped back. A stable sort would give c a b instead.
    EXPECT_EQ(static_cast<ScriptNode*>(ranked[0])->name, 'c');
    EXPECT_EQ(static_cast<ScriptNode*>(ranked[1])->name, 'b');
    EXPECT_EQ(static_cast<ScriptNode*>(ranked[2])->name, 'a');
}

TEST_F(BehaviourTreeTest, ADefaultScoreOnThePathIsSkippedWhileNoLeafRunsAndBothChannelsAcceptAny) {
    const int16_t table[2] = {4, 4};
    // The same table serves as start and continue priorities. It is indexed by node type, so type
    // 1 reads the second entry, 4.
    tree->tables = BTPriorityTables{table, 2, table, 2};
    ScriptNode* root = Add('r', nullptr);
    tree->root = root;
    ScriptNode* a = Add('a', root);
    a->type = 1;
    // A score of -2 asks for the default from the priority table. Since a is on the active path,
    // its continue score is the one that counts.
    a->continueScore = -2;
    tree->active = a;
    EnemyStateMachine& m = Record(enemy)->stateMachine;
    struct Case {
        bool leaf;
        uint32_t flags0, flags1;
        // Only the first case lists nothing: no leaf runs and both channels have flag 1. Clearing
        // either flag, or having a running leaf, brings the node back.
        int32_t listed;
    } cases[] = {{false, 1, 1, 0}, {false, 1, 0, 1}, {false, 0, 1, 1}, {true, 1, 1, 1}};
    for (const Case& c : cases) {
        tree->currentLeaf = c.leaf ? a : nullptr;
        m.channels[0].flags = c.flags0;
        m.channels[1].flags = c.flags1;
        BehaviourNode* ranked[kBTMaxChildren];
        bool onPath[kBTMaxChildren];
        int16_t scores[kBTMaxChildren];
        EXPECT_EQ(tree->RankChildren(root, enemy, ranked, onPath, scores, true), c.listed);
        // The listed score is the table's 4, not the -2 the node returned.
        if (c.listed) EXPECT_EQ(scores[0], 4);
    }
    // These were set by hand to a fixture node, so they are cleared before the nodes are
    // destroyed.
    tree->currentLeaf = tree->active = nullptr;
}

TEST_F(BehaviourTreeTest, LeafChangesLeaveAndEnterThePathsAsTheMachineSwitches) {
    ScriptNode* root = Add('r', nullptr);
    tree->root = root;
    ScriptNode* g = Add('g', root);
    ScriptNode* a = Add('a', g);
    a->row = 2;
    a->continueScore = 5;
    Frame();
    // Start runs from the group down to the leaf, while Enter runs from the leaf up. The root
    // appears in neither.
    EXPECT_EQ(g_log, "Sg Sa Ea+ Eg+ ");
    EXPECT_EQ(tree->currentLeaf, a);
    // Re-requesting while continuing: no leave, no enter.
    g_log.clear();
    Frame();
    EXPECT_EQ(g_log, "Cg Ca ");
    // Requested from Start (not continuing): the whole path is left and
    // entered again.
    g_log.clear();
    // Start is called directly here, so the test itself names a as the requesting node. It is
    // reset afterwards so that the later direct request counts as coming from outside the tree.
    tree->requesting = a;
    a->Start(enemy);
    tree->requesting = nullptr;
    Record(enemy)->stateMachine.UpdateJob();
    EXPECT_EQ(g_log, "Sa La Lg Ea+ Eg+ ");
    EXPECT_EQ(tree->currentLeaf, a);
    // A request from outside the tree leaves at once and enters nothing.
    g_log.clear();
    // The leaves are logged within this call, before the machine updates. The second check after
    // UpdateJob shows that the switch to row 3 adds no further leave or enter.
    ASSERT_TRUE(ENEMY_RequestState(enemy, 3));
    EXPECT_EQ(g_log, "La Lg ");
    EXPECT_EQ(tree->currentLeaf, nullptr);
    EXPECT_EQ(tree->active, nullptr);
    Record(enemy)->stateMachine.UpdateJob();
    EXPECT_EQ(g_log, "La Lg ");
    EXPECT_EQ(tree->currentLeaf, nullptr);
    EXPECT_EQ(Record(enemy)->stateMachine.channels[0].current, 3);
}

TEST_F(BehaviourTreeTest, ANodeRefusingToLeaveStaysActiveWithItsAncestors) {
    ScriptNode* root = Add('r', nullptr);
    tree->root = root;
    ScriptNode* g = Add('g', root);
    ScriptNode* a = Add('a', g);
    a->row = 2;
    Frame();
    // The leaf a still agrees to leave, so leaving climbs from a to g and stops there. That makes
    // g the active node while no leaf is current.
    g->leaves = false;
    g_log.clear();
    tree->Interrupt(enemy, true);
    EXPECT_EQ(g_log, "La Lg ");
    EXPECT_EQ(tree->active, g);
    EXPECT_EQ(tree->currentLeaf, nullptr);
    EXPECT_EQ(tree->flags & (kBTReleased | kBTInterrupted | kBTInterruptFlag),
              kBTReleased | kBTInterrupted | kBTInterruptFlag);
    EXPECT_EQ(tree->GetActiveNodeType(), g->type);
}

TEST_F(BehaviourTreeTest, MessagesReachTheActivePathFromTheRootSideAndEverySubtreeOnce) {
    ScriptNode* root = Add('r', nullptr);
    tree->root = root;
    ScriptNode* g = Add('g', root);
    ScriptNode* a = Add('a', g);
    ScriptNode* h = Add('h', root);
    Add('b', h);
    tree->active = g;  // a path of one node
    // Neither node takes id 9 yet, so the dispatch reports it as unhandled.
    EXPECT_FALSE(tree->DispatchToActivePath(enemy, 9, nullptr));
    EXPECT_EQ(g_log, "Mg ");
    tree->active = a;
    g->takes = 9;
    g_log.clear();
    // The path is walked from g towards a, and g consumes the message, so a is not asked.
    EXPECT_TRUE(tree->DispatchToActivePath(enemy, 9, nullptr));
    EXPECT_EQ(g_log, "Mg ");
    g_log.clear();
    // This walks the whole tree whatever is active. A node that consumes the message cuts off only
    // its own subtree, so h and b still get it.
    tree->DispatchMessage(enemy, 9, nullptr);
    EXPECT_EQ(g_log, "Mg Mh Mb ");  // g keeps it from a
    NodeTypePath path;
    g->type = 1;
    a->type = 28;
    // The path starts below the root: type 1 matches g and type 28 its child a. An empty path
    // finds nothing.
    path.Push(1);
    path.Push(28);
    EXPECT_EQ(tree->FindNodeByTypePath(path), a);
    EXPECT_EQ(tree->FindNodeByTypePath(NodeTypePath()), nullptr);
    tree->active = nullptr;
}

using MapSource = treetest::Records;

TEST_F(BehaviourTreeTest, BuildingLinksChildrenInOrderAndLeavesInertBranchesOut) {
    MapSource source;
    source.Add(10, 1, {11, 12, 13});
    source.Add(11, 35, {});
    source.Add(12, 255, {14});
    // Record 14 is listed under both 12 and 13. Each listing gets its own node, but only the one
    // under 13 is linked into the tree.
    source.Add(13, 1, {14});
    source.Add(14, 33, {});
    tree->Build(BehaviourTree::BuildContext{nullptr, 10}, source);
    ASSERT_NE(tree->root, nullptr);
    EXPECT_EQ(tree->queue, &g_aiScheduler->queues[6]);
    // Pool order is depth first, the inert node and its child included.
    BehaviourNode* r = tree->root;
    EXPECT_EQ(r->type, 1);
    ASSERT_NE(r->firstChild, nullptr);
    EXPECT_EQ(r->firstChild->type, 35);
    ASSERT_NE(r->firstChild->nextSibling, nullptr);
    // This is record 13, as the inert record 12 between them is skipped when siblings are linked.
    BehaviourNode* second = r->firstChild->nextSibling;
    EXPECT_EQ(second->type, 1);
    EXPECT_EQ(second->nextSibling, nullptr);
    EXPECT_EQ(second->parent, r);
    ASSERT_NE(second->firstChild, nullptr);
    EXPECT_EQ(second->firstChild->type, 33);
    EXPECT_EQ(second->firstChild->parent, second);
    // The inert node sits between the first and second child in the pool.
    const auto* pool = static_cast<const uint8_t*>(tree->nodePool);
    // Nodes sit in the pool at sizes rounded up to 16 bytes, so a size of 40 would take 48. Record
    // 11 has no children, so the slot after it is the inert node's.
    const auto* inert = reinterpret_cast<const uint8_t*>(r->firstChild) + 16 * ((BT_GetNodeClass(35).size + 15) / 16);
    EXPECT_EQ(reinterpret_cast<const BehaviourNode*>(inert)->type, kBTInertType);
    EXPECT_GT(inert, pool);
    tree->Destroy();
    EXPECT_EQ(tree->nodePool, nullptr);
    EXPECT_EQ(tree->root, nullptr);

    // A root without children: one node, queued, choosing nothing.
    MapSource single;
    single.Add(5, 1, {});
    tree->Build(BehaviourTree::BuildContext{nullptr, 5}, single);
    ASSERT_NE(tree->root, nullptr);
    EXPECT_EQ(tree->root->firstChild, nullptr);
    tree->Run();
    // The priority stays at -1 because a root without children requests nothing.
    EXPECT_EQ(Record(enemy)->stateMachine.channels[0].pendingPriority, -1);
}

TEST(BehaviourTreeDataDeathTest, EachFaultOfTheRecordsIsNamed) {
    // With 64 entries the tables cover type 62, so that case fails on the type itself and not on a
    // short table.
    const int16_t table[64] = {};
    struct Case {
        const char* what;
        std::function<void(MapSource&)> make;
        BTPriorityTables tables;
        const char* message;
    } cases[] = {
        {"type 62", [](MapSource& s) { s.Add(4103, 62, {}); }, {table, 64, table, 64},
         "Bad data in object guard: behaviour-tree record 4103 has node type 62"},
        {"type 100", [](MapSource& s) { s.Add(4103, 100, {}); }, {table, 64, table, 64},
         "behaviour-tree record 4103 has node type 100"},
        {"40 children", [](MapSource& s) { s.Add(4103, 1, std::vector<int32_t>(40, 4104)); s.Add(4104, 35, {}); },
         {table, 64, table, 64}, "Bad data in object guard: behaviour-tree record 4103 has 40 children"},
        {"eleven levels",
         [](MapSource& s) {
             // Records 4103 to 4112 form a chain of ten levels, each pointing to the next, so 4113
             // lies on the eleventh.
             for (int32_t i = 0; i < 10; ++i) s.Add(4103 + i, 1, {4104 + i});
             s.Add(4113, 35, {});
         },
         {table, 64, table, 64}, "behaviour-tree record 4113 lies deeper than 10 levels"},
        {"unresolved id", [](MapSource& s) { s.Add(4103, 1, {77}); }, {table, 64, table, 64},
         "behaviour-tree record 77 is missing"},
        {"short record",
         [](MapSource& s) {
             s.Add(4103, 1, {4104, 4104});
             // The record is cut down after its two children were written, so its length no longer
             // fits what it lists.
             s.records[4103].resize(8);
             s.Add(4104, 35, {});
         },
         {table, 64, table, 64}, "behaviour-tree record 4103 is shorter than 12 bytes"},
        {"no start table", [](MapSource& s) { s.Add(4103, 35, {}); }, {nullptr, 0, table, 64},
         "Bad data in object guard: start priority table is missing"},
        {"short continue table", [](MapSource& s) { s.Add(4103, 35, {}); }, {table, 64, table, 35},
         "continue priority table is shorter than 72 bytes"},
    };
    // In the last case type 35 reads index 35, which needs 36 entries of 2 bytes, or 72 bytes. A
    // table of 35 entries is one short.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapSource source;
        c.make(source);
        EXPECT_DEATH(BT_CheckTreeData("guard", 4103, c.tables, source), c.message);
    }
    // The largest type with a table one entry longer passes, as does an
    // inert record whose type no table covers.
    MapSource fine;
    fine.Add(4103, 1, {4104, 4105});
    fine.Add(4104, 35, {});
    fine.Add(4105, 255, {});
    BT_CheckTreeData("guard", 4103, BTPriorityTables{table, 36, table, 36}, fine);
}

}  // namespace
