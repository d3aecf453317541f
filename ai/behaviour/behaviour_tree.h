#pragma once
#include <cstdint>

#include "ai/jobs/ai_scheduler.h"
#include "core/math/vector.h"

struct Instance;
class BehaviourTree;

constexpr int32_t kBTMaxChildren = 32;
constexpr int32_t kBTMaxDepth = 10;
// More nodes than any tree needs; it bounds the work a record shared by
// many parents can ask for.
constexpr int32_t kBTMaxNodes = 1024;
constexpr int32_t kBTClassTypes = 62;  // 0 to 61
constexpr int16_t kBTInertType = 63;
constexpr uint8_t kBTInertRecordType = 255;

// Tree flags.
constexpr uint32_t kBTReleased = 0x1;
constexpr uint32_t kBTInterrupted = 0x2;
constexpr uint32_t kBTInterruptFlag = 0x4;
constexpr uint32_t kBTContinuesLeaf = 0x10;
constexpr uint32_t kBTContinuing = 0x20;
constexpr uint32_t kBTStateHold = 0x40;
constexpr uint32_t kBTBusy = 0x80;

// One node of a tree; scores are signed 16-bit: -1 never, -2 the enemy's
// default priority for the node's type.
class BehaviourNode {
public:
    virtual ~BehaviourNode() = default;
    virtual void* GetDataBlock() { return nullptr; }
    virtual void Init(Instance*) {}
    virtual int16_t GetStartScore(Instance*) { return -2; }
    virtual bool CanStart(Instance*) { return true; }
    virtual void Start(Instance*) {}
    virtual int16_t GetContinueScore(Instance*) { return -2; }
    virtual bool CanContinue(Instance*) { return true; }
    virtual void Continue(Instance*) {}
    virtual void Enter(Instance*, BehaviourNode* /*leaf*/, bool /*newly*/) {}
    virtual bool Leave(Instance*, BehaviourNode* /*oldLeaf*/, bool /*interrupted*/, bool /*flag*/,
                       BehaviourNode* /*newLeaf*/) {
        return true;
    }
    // At most kBTMaxChildren.
    virtual int32_t ListChildren(Instance*, BehaviourNode** out);
    virtual bool HandleMessage(Instance*, uint32_t /*id*/, const void* /*data*/) { return false; }
    virtual void Relocate(const Vector&) {}

    int16_t type = 0;
    BehaviourNode* nextSibling = nullptr;
    BehaviourNode* firstChild = nullptr;
    // The append point while the tree is built, the parent afterwards.
    BehaviourNode* lastChild = nullptr;
    BehaviourNode* parent = nullptr;
};

// The node's children after the first `skip`, for composites that resume
// part way through their list.
int32_t BT_ListChildrenFrom(const BehaviourNode* node, int32_t skip, BehaviourNode** out);

// Built for data type 255 (and for a type outside the class table, which
// the loader refuses first): never chosen.
class BTNodeInert : public BehaviourNode {
public:
    int16_t GetStartScore(Instance*) override { return -1; }
    int16_t GetContinueScore(Instance*) override { return -1; }
    bool CanStart(Instance*) override { return false; }
    bool CanContinue(Instance*) override { return false; }
};

// Node records: {type, child count, 2 unused bytes, child ids as s32}.
struct BTNodeRecordView {
    const uint8_t* bytes;
    uint32_t size;
};

// Where a tree's records come from: the loaded DTPData records by default.
class BTRecordSource {
public:
    virtual ~BTRecordSource() = default;
    // Null bytes when the id has no record.
    virtual BTNodeRecordView Get(int32_t id) const;
};

// The default priority tables (signed 16-bit, by node type) with their
// lengths in entries.
struct BTPriorityTables {
    const int16_t* start;
    int32_t startCount;
    const int16_t* cont;
    int32_t continueCount;
};

// Checks the records below rootId and the tables for what the builder and
// the runner will read; a fault is fatal and names the object.
void BT_CheckTreeData(const char* objectName, int32_t rootId, const BTPriorityTables& tables,
                      const BTRecordSource& source);

// A list of node types from the root down, for finding a node by its place.
struct NodeTypePath {
    int32_t count = 0;
    int16_t types[kBTMaxDepth] = {};
    void Push(int16_t type) {
        if (count < kBTMaxDepth) types[count++] = type;
    }
};

// The enemy's behaviour-tree runner: a job of queue 6 that walks the tree
// every frame and lets the chosen leaf request its state.
class BehaviourTree : public AiJob {
public:
    explicit BehaviourTree(Instance* owner) : AiJob(owner, 1.0f) {}
    ~BehaviourTree() override;

    struct BuildContext {
        BehaviourTree* runner;
        int32_t rootId;
    };
    // Builds from checked records and queues the runner.
    void Build(BuildContext context, const BTRecordSource& source = BTRecordSource());
    void Destroy();

    void Run() override;
    BehaviourNode* Tick(BehaviourNode* node, Instance* instance, bool onPath);
    int32_t RankChildren(BehaviourNode* node, Instance* instance, BehaviourNode** nodes, bool* onPathFlags,
                         int16_t* scores, bool onPath);

    void OnStateRequested(Instance* instance);
    void OnStateEntered(Instance* instance);
    void Interrupt(Instance* instance, bool flag);
    void ReleaseLeaf(Instance* instance);
    bool LeavePath(Instance* instance, BehaviourNode* leaf, BehaviourNode* newLeaf);
    void EnterPath(Instance* instance, BehaviourNode* leaf);
    bool IsOnActivePath(const BehaviourNode* node) const;
    // The hold the state machine sets around state code: requests made then
    // continue the current leaf.
    void SetMessageHold(bool on);
    // The same hold taken by a node's message handler, so the request that
    // follows continues the current leaf; whether it was already held.
    bool HoldForMessage();

    void DispatchMessage(Instance* instance, uint32_t id, const void* data);
    bool DispatchToActivePath(Instance* instance, uint32_t id, const void* data);
    BehaviourNode* FindNodeByTypePath(const NodeTypePath& path) const;
    bool SendToNodeByTypePath(const NodeTypePath& path, Instance* instance, uint32_t id, const void* data);
    void Relocate(const Vector& offset);
    int16_t GetActiveNodeType() const;

    // The default priority tables the runner reads for -2 scores.
    BTPriorityTables tables{nullptr, 0, nullptr, 0};
    uint32_t flags = 0;
    void* nodePool = nullptr;
    BehaviourNode* root = nullptr;
    BehaviourNode* active = nullptr;
    BehaviourNode* currentLeaf = nullptr;
    BehaviourNode* pendingLeaf = nullptr;
    BehaviourNode* requesting = nullptr;

private:
    void DispatchToSubtree(BehaviourNode* node, Instance* instance, uint32_t id, const void* data);
    int16_t TableScore(bool onPath, int16_t type) const;
};

// The two aim overrides the camera reads once each and resets to -1.
extern float AI_GlobalAimOverrides[2];

struct EnemyRecord;
// The runner's upkeep after its tick: the tactical meter falls (or, with
// its rising flag, rises until past twice its limit) by the elapsed time,
// and while the player aims at this enemy its tuning sets the aim
// overrides.
void BT_UpdateMeter(EnemyRecord* record);
void BT_UpdateAimOverride(Instance* owner, EnemyRecord* record);
