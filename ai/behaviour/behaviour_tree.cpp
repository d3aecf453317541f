/*
 * Builds a behaviour tree from data records, picks a leaf each time it runs and tracks which path
 * is active. Build walks the records twice, once to add up sizes and once to construct the nodes
 * in a single pool; it checks nothing, so BT_CheckTreeData has to pass first. Run descends through
 * Tick, which tries children by score. While a node starts or continues, `requesting` names it, so
 * OnStateRequested can store it as the pending leaf. OnStateEntered then makes that leaf current,
 * leaving the old path and entering the new one.
 */
#include "ai/behaviour/behaviour_tree.h"

#include <cstdio>

#include "ai/behaviour/nodes/node_classes.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "player/equipment/equipment.h"
#include "player/player_object.h"
#include "player/weapon_state.h"
#include "core/memory/allocator.h"
#include "core/resources/dtp_data.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "world/units/object_format.h"

// BT_UpdateAimOverride replaces both values together and leaves them alone when its conditions
// fail.
float AI_GlobalAimOverrides[2] = {-1.0f, -1.0f};

BTNodeRecordView BTRecordSource::Get(int32_t id) const {
    // An id of 0 or less and an id without data both give null bytes, which the checker reports as
    // a missing record.
    if (id <= 0) return BTNodeRecordView{nullptr, 0};
    const auto* bytes = static_cast<const uint8_t*>(SECTION_GetDTPData(uint32_t(id)));
    return BTNodeRecordView{bytes, bytes ? SECTION_GetDTPDataSize(uint32_t(id)) : 0};
}

namespace {

uint8_t RecordType(const BTNodeRecordView& r) {
    return r.bytes[0];
}
int32_t RecordChildCount(const BTNodeRecordView& r) {
    return r.bytes[1];
}
// Child ids follow the four-byte head, so child 2 starts at byte 12 and a record with three
// children needs 16 bytes. The copy avoids reading an int through a pointer that may not be
// aligned.
int32_t RecordChild(const BTNodeRecordView& r, int32_t i) {
    int32_t id;
    __builtin_memcpy(&id, r.bytes + 4 + 4 * i, 4);
    return id;
}

// Walk checks each record reachable from the root and notes the highest node type; Table then uses
// that type, so it has to run after Walk. The Fail functions do not return, which lets each check
// rely on those before it.
class TreeChecker {
public:
    TreeChecker(const char* name, const BTRecordSource& source) : m_name(name), m_source(source) {}

    void Walk(int32_t id, int32_t depth) {
        // The depth limit also ends a walk through records that list each other in a circle, and
        // it keeps BuildState's parents array within bounds.
        if (depth > kBTMaxDepth) Fail(id, "lies deeper than %d levels", kBTMaxDepth);
        if (++m_nodes > kBTMaxNodes) Fail(id, "makes the tree larger than %d nodes", kBTMaxNodes);
        const BTNodeRecordView r = m_source.Get(id);
        if (!r.bytes) Fail(id, "is missing%s", "");
        if (r.size < 4) Fail(id, "is shorter than %d bytes", 4);
        const uint8_t type = RecordType(r);
        if (type >= kBTClassTypes && type != kBTInertRecordType) Fail(id, "has node type %d", type);
        // Inert records are left out, since their nodes are not linked into the tree and need no
        // table score.
        if (type != kBTInertRecordType && type > m_highest) m_highest = type;
        const int32_t n = RecordChildCount(r);
        if (n > kBTMaxChildren) Fail(id, "has %d children", n);
        if (r.size < uint32_t(4 + 4 * n)) Fail(id, "is shorter than %d bytes", 4 + 4 * n);
        for (int32_t i = 0; i < n; ++i) Walk(RecordChild(r, i), depth + 1);
    }

    void Table(const int16_t* table, int32_t count, const char* which) {
        // Tables are indexed by type, so a highest type of 12 needs 13 entries, reported as 26
        // bytes. A tree of inert records alone needs no table.
        const int32_t need = m_highest + 1;
        if (m_highest < 0) return;
        if (!table) FailTable(which, "is missing", 0);
        if (count < need) FailTable(which, "is shorter than %d bytes", 2 * need);
    }

private:
    [[noreturn]] void Fail(int32_t id, const char* format, int32_t value) {
        char problem[80];
        snprintf(problem, sizeof problem, format, value);
        PC_FatalError("Bad data in object %s: behaviour-tree record %d %s\n", m_name, int(id), problem);
    }
    [[noreturn]] void Fail(int32_t id, const char* format, const char* value) {
        char problem[80];
        snprintf(problem, sizeof problem, format, value);
        PC_FatalError("Bad data in object %s: behaviour-tree record %d %s\n", m_name, int(id), problem);
    }
    [[noreturn]] void FailTable(const char* which, const char* format, int32_t value) {
        char problem[80];
        snprintf(problem, sizeof problem, format, value);
        PC_FatalError("Bad data in object %s: %s priority table %s\n", m_name, which, problem);
    }

    const char* m_name;
    const BTRecordSource& m_source;
    int32_t m_nodes = 0;
    int32_t m_highest = -1;
};

// The one build in progress.
struct BuildState {
    const BTRecordSource* source;
    uint32_t sizeSum;
    int32_t depth;
    uint8_t* bump;
    bool sizing;
    // The node built last at each depth; the entry one level up is the parent of the node being
    // built.
    BehaviourNode* parents[kBTMaxDepth];
};

// Rounds up to a multiple of 16, so 20 becomes 32 and 32 stays 32, and each node starts on a
// multiple of 16 from the pool's start.
uint32_t Aligned(uint32_t size) {
    return (size + 15u) & ~15u;
}

// Both passes come through here with the same rounding, so the pool measured by the first pass
// fits the nodes of the second.
void ConstructNode(BuildState& s, int16_t type, const BTNodeClass& c, bool append) {
    if (s.sizing) {
        s.sizeSum += Aligned(c.size);
        return;
    }
    BehaviourNode* node = c.construct(s.bump);
    node->type = type;
    node->firstChild = nullptr;
    node->nextSibling = nullptr;
    // Recorded for an inert node too, so that its children attach to it and not to a node left
    // over from another branch.
    s.parents[s.depth] = node;
    s.bump += Aligned(c.size);
    if (!append || s.depth == 0) return;
    BehaviourNode* parent = s.parents[s.depth - 1];
    if (!parent->firstChild)
        parent->firstChild = node;
    else
        parent->lastChild->nextSibling = node;
    parent->lastChild = node;
}

void CreateNode(BuildState& s, int16_t type) {
    ConstructNode(s, type, BT_GetNodeClass(type), true);
}

// An inert node is never appended to its parent, so it and its subtree are
// built (and counted) but never reached.
void CreateInertNode(BuildState& s) {
    ConstructNode(s, kBTInertType, BT_GetInertClass(), false);
}

// Builds a node before its children. The root therefore lies at the very start of the pool, which
// Build and Destroy rely on.
void BuildNode(BuildState& s, int32_t id) {
    const BTNodeRecordView r = s.source->Get(id);
    const uint8_t type = RecordType(r);
    if (type == kBTInertRecordType)
        CreateInertNode(s);
    else
        CreateNode(s, type);
    const int32_t n = RecordChildCount(r);
    if (n == 0) return;
    ++s.depth;
    for (int32_t i = 0; i < n; ++i) BuildNode(s, RecordChild(r, i));
    --s.depth;
}

// A node gets its parent and its Init before its children do. The starting node itself gets no
// Init; Build sets the root's parent separately.
void InitNodes(BehaviourNode* node, Instance* owner) {
    for (BehaviourNode* c = node->firstChild; c; c = c->nextSibling) {
        c->parent = node;
        c->Init(owner);
        InitNodes(c, owner);
    }
}

void DestroySubtree(BehaviourNode* node) {
    for (BehaviourNode* c = node->firstChild; c;) {
        // The sibling link is read first, because the destructor ends the child's life. The memory
        // itself stays until Destroy frees the pool.
        BehaviourNode* next = c->nextSibling;
        DestroySubtree(c);
        c = next;
    }
    node->~BehaviourNode();
}

void RelocateSubtree(BehaviourNode* node, const Vector& offset) {
    for (BehaviourNode* c = node->firstChild; c; c = c->nextSibling) {
        c->Relocate(offset);
        RelocateSubtree(c, offset);
    }
}

// What the enemy now does, for the log.
void NoteLeaf(Instance* instance, const BehaviourNode* leaf) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const char* name = instance->object && instance->object->name ? instance->object->name.Get() : "?";
    char text[128];
    snprintf(text, sizeof text, "Enemy %s: leaf %d (row %d) at station %d\n", name, int(leaf->type),
             int(r->stateMachine.channels[0].current), int(r->stations.current));
    HOST_DebugOutput(text);
}

}  // namespace

int32_t BehaviourNode::ListChildren(Instance*, BehaviourNode** out) {
    int32_t n = 0;
    for (BehaviourNode* c = firstChild; c && n < kBTMaxChildren; c = c->nextSibling) out[n++] = c;
    return n;
}

// Lists the children after the first `skip`: with five children and a skip of 2, the last three.
// The output needs room for kBTMaxChildren nodes.
int32_t BT_ListChildrenFrom(const BehaviourNode* node, int32_t skip, BehaviourNode** out) {
    int32_t n = 0, skipped = 0;
    for (BehaviourNode* c = node->firstChild; c && n < kBTMaxChildren; c = c->nextSibling)
        if (skipped < skip)
            ++skipped;
        else
            out[n++] = c;
    return n;
}

void BT_CheckTreeData(const char* objectName, int32_t rootId, const BTPriorityTables& tables,
                      const BTRecordSource& source) {
    TreeChecker checker(objectName ? objectName : "?", source);
    checker.Walk(rootId, 1);
    checker.Table(tables.start, tables.startCount, "start");
    checker.Table(tables.cont, tables.continueCount, "continue");
}

BehaviourTree::~BehaviourTree() {
    Destroy();
}

// Overwrites nodePool, so an earlier tree must be destroyed before a rebuild. The context is a
// copy, and the runner filled in here does not reach the caller's.
void BehaviourTree::Build(BuildContext context, const BTRecordSource& source) {
    if (!context.runner) context.runner = this;
    BuildState s{&source, 0, 0, nullptr, true, {}};
    BuildNode(s, context.rootId);
    if (s.sizeSum > 0) nodePool = MEM_Alloc(s.sizeSum);
    root = static_cast<BehaviourNode*>(nodePool);
    if (root) {
        s.sizing = false;
        s.depth = 0;
        s.bump = static_cast<uint8_t*>(nodePool);
        BuildNode(s, context.rootId);
        root->parent = nullptr;
        InitNodes(root, owner);
    }
    AI_PushJob(owner, context.runner, 6);
}

void BehaviourTree::Destroy() {
    if (!nodePool) return;
    // The root's own destructor does nothing; only the nodes below it go.
    auto* first = static_cast<BehaviourNode*>(nodePool);
    for (BehaviourNode* c = first->firstChild; c;) {
        BehaviourNode* next = c->nextSibling;
        DestroySubtree(c);
        c = next;
    }
    MEM_Free(nodePool);
    nodePool = nullptr;
    // With every pointer cleared, a second Destroy, such as the one from the destructor, finds no
    // pool and returns.
    root = active = currentLeaf = pendingLeaf = requesting = nullptr;
}

void BehaviourTree::Run() {
    if (root) {
        flags |= kBTBusy;
        // The root counts as on the path, so its children are compared with the active path from
        // the start.
        Tick(root, owner, true);
        flags &= ~kBTBusy;
    }
    EnemyRecord* r = ENEMY_GetRecord(owner);
    if (!r) return;
    BT_UpdateMeter(r);
    // The tactical countdown runs down with the frame (it may end below 0).
    if (r->tactical.countdown > 0.0f) r->tactical.countdown -= AI_FrameSeconds();
    BT_UpdateAimOverride(owner, r);
}

void BT_UpdateMeter(EnemyRecord* r) {
    TacticalModule& m = r->tactical;
    const auto* tuning =
        r->chain.current ? reinterpret_cast<const TuningRolledCount*>(ENEMY_FindTuning256(r->chain.current)) : nullptr;
    if (!tuning) return;
    // Falling without the rising flag, rising with it.
    const float rate = m.meterRising ? -tuning->meterRiseRate : tuning->meterFallRate;
    // The rate is negative while the meter rises, so subtracting it adds: a meter of 1 with a rise
    // rate of 0.5 reaches 2 after two seconds.
    float value = m.meter - AI_Clock.ElapsedSeconds(m.meterStamp) * rate;
    if (value < 0.0f) value = 0.0f;
    // The meter may climb to twice its limit before it resets: with a limit of 3, a value of 6
    // stays, and 6.1 drops to 0 and ends the rise.
    if (value > 2.0f * m.meterLimit) {
        m.SetMeterRising(false);
        value = 0.0f;
    }
    m.meter = value;
    // Stamped together with the value, otherwise the same seconds would be counted again on the
    // next call.
    m.meterStamp = AI_Clock;
}

void BT_UpdateAimOverride(Instance* owner, EnemyRecord* r) {
    if (!r->chain.current || !gPlayer || !(gPlayer->controlFlags & PLAYERCTRL_AIMING)) return;
    const auto* a11 = reinterpret_cast<const TuningType11*>(ENEMY_FindTuning248(r->chain.current));
    const auto* a9 = reinterpret_cast<const TuningType9*>(ENEMY_FindTuning240(r->chain.current));
    if (!a11 && !a9) return;
    Instance* target = PLAYER_GetWeaponTargetInstance();
    // Only the enemy the player's weapon is targeting may write the shared values; other enemies'
    // trees return here.
    if (!target || INSTANCE_Validate(target) != owner) return;
    const float* aim = a11 ? a11->aim : a9->aim;
    AI_GlobalAimOverrides[0] = aim[0];
    AI_GlobalAimOverrides[1] = aim[1];
}

int16_t BehaviourTree::TableScore(bool onPath, int16_t type) const {
    const int16_t* table = onPath ? tables.cont : tables.start;
    const int32_t count = onPath ? tables.continueCount : tables.startCount;
    // The result -1 makes RankChildren drop the child, so a type without a table entry is no
    // candidate.
    if (!table || type < 0 || type >= count) return -1;
    return table[type];
}

// Collects the children that may run, best score first, and returns their number. A score of -1
// drops the child, -2 asks for the priority table, and other values count as they are. Children on
// the active path use the continue score and table, the rest the start ones.
int32_t BehaviourTree::RankChildren(BehaviourNode* node, Instance* instance, BehaviourNode** nodes,
                                    bool* onPathFlags, int16_t* scores, bool onPath) {
    BehaviourNode* listed[kBTMaxChildren];
    const int32_t count = node->ListChildren(instance, listed);
    int32_t k = 0;
    for (int32_t i = 0; i < count && i < kBTMaxChildren; ++i) {
        BehaviourNode* c = listed[i];
        const bool f = onPath && IsOnActivePath(c);
        int16_t s = f ? c->GetContinueScore(instance) : c->GetStartScore(instance);
        if (s == -1) continue;
        if (s == -2) {
            if (f) {
                const EnemyRecord* r = ENEMY_GetRecord(instance);
                const bool bothAcceptAny = r && (r->stateMachine.channels[0].flags & kChannelAcceptAny) &&
                                           (r->stateMachine.channels[1].flags & kChannelAcceptAny);
                // With no current leaf and both channels accepting anything, a node still on the
                // active path is not continued by way of the table.
                if (!currentLeaf && bothAcceptAny) continue;
            }
            s = TableScore(f, c->type);
            if (s == -1) continue;
        }
        nodes[k] = c;
        onPathFlags[k] = f;
        scores[k] = s;
        ++k;
    }
    // An exchange sort, so that equal scores keep the order it leaves them.
    for (int32_t j = 0; j + 1 < k; ++j)
        for (int32_t m = j + 1; m < k; ++m)
            if (scores[m] > scores[j]) {
                // The swaps can reverse equal scores: A 5, B 5, C 9 becomes C, B, A. A stable sort
                // would try A before B and so change which node wins.
                std::swap(nodes[m], nodes[j]);
                std::swap(onPathFlags[m], onPathFlags[j]);
                std::swap(scores[m], scores[j]);
            }
    return k;
}

// Searches depth first. A candidate is started or continued before its own children are tried, and
// if no leaf comes out of them the next candidate gets its turn. Whatever Start did is not undone
// here.
BehaviourNode* BehaviourTree::Tick(BehaviourNode* node, Instance* instance, bool onPath) {
    BehaviourNode* nodes[kBTMaxChildren];
    bool onPathFlags[kBTMaxChildren];
    int16_t scores[kBTMaxChildren];
    const int32_t n = RankChildren(node, instance, nodes, onPathFlags, scores, onPath);
    for (int32_t i = 0; i < n; ++i) {
        BehaviourNode* c = nodes[i];
        const bool f = onPathFlags[i];
        if (!(f ? c->CanContinue(instance) : c->CanStart(instance))) continue;
        requesting = c;
        if (f) {
            flags |= kBTContinuing;
            c->Continue(instance);
            flags &= ~kBTContinuing;
        } else {
            c->Start(instance);
        }
        requesting = nullptr;
        // Passing f on means that children below a freshly started node count as new, even if they
        // were active before.
        if (BehaviourNode* leaf = Tick(c, instance, f)) return leaf;
    }
    // A node without children is a leaf and ends the search; a node whose children all declined
    // returns null, which sends the caller to its next candidate.
    return node->firstChild ? nullptr : node;
}

void BehaviourTree::OnStateRequested(Instance* instance) {
    // No requesting node means that the request did not come from the tree, so the current leaf
    // gives up control.
    if (!requesting) ReleaseLeaf(instance);
    pendingLeaf = requesting;
    if (flags & kBTContinuing)
        flags |= kBTContinuesLeaf;
    else
        flags &= ~kBTContinuesLeaf;
}

void BehaviourTree::OnStateEntered(Instance* instance) {
    BehaviourNode* old = currentLeaf;
    BehaviourNode* fresh = pendingLeaf;
    // A leaf that merely continues stays entered. The same leaf chosen through Start does not pass
    // this test, so it is left and entered anew.
    if (!(fresh == old && (flags & kBTContinuesLeaf))) {
        if (old) LeavePath(instance, old, fresh);
        currentLeaf = fresh;
        if (fresh) {
            EnterPath(instance, fresh);
            NoteLeaf(instance, fresh);
        }
    }
    pendingLeaf = nullptr;
    flags &= ~kBTContinuesLeaf;
}

void BehaviourTree::ReleaseLeaf(Instance* instance) {
    flags |= kBTReleased;
    if (BehaviourNode* leaf = currentLeaf) {
        LeavePath(instance, leaf, nullptr);
        // A pending continuation of the released leaf is dropped, since there is nothing left to
        // continue; a pending start stays.
        if (pendingLeaf == leaf && (flags & kBTContinuesLeaf)) {
            pendingLeaf = nullptr;
            flags &= ~kBTContinuesLeaf;
        }
        if (requesting == leaf && (flags & kBTContinuing)) {
            requesting = nullptr;
            flags &= ~kBTContinuing;
        }
        currentLeaf = nullptr;
    }
}

void BehaviourTree::Interrupt(Instance* instance, bool flag) {
    // Once released, a further interrupt does not alter the flags, so the reason recorded first
    // stands until EnterPath clears it.
    if (!(flags & kBTReleased)) {
        flags |= kBTReleased | kBTInterrupted;
        if (flag) flags |= kBTInterruptFlag;
    }
    ReleaseLeaf(instance);
}

// Calls Leave from the leaf upward until a node returns false; that node stays active together
// with its ancestors. Moving from A>B to A>C, A can refuse, and EnterPath then tells C that it is
// new and A that it is not.
bool BehaviourTree::LeavePath(Instance* instance, BehaviourNode* leaf, BehaviourNode* newLeaf) {
    // The earlier busy state is put back at the end, so a call made during Run does not clear
    // Run's own mark.
    const uint32_t busy = flags & kBTBusy;
    flags |= kBTBusy;
    bool r = true;
    BehaviourNode* n = leaf;
    while (n && n != root) {
        r = n->Leave(instance, leaf, (flags & kBTInterrupted) != 0, (flags & kBTInterruptFlag) != 0, newLeaf);
        if (!r) break;
        n = n->parent;
    }
    active = n == root ? nullptr : n;
    flags = (flags & ~kBTBusy) | busy;
    return r;
}

void BehaviourTree::EnterPath(Instance* instance, BehaviourNode* leaf) {
    const uint32_t busy = flags & kBTBusy;
    flags |= kBTBusy;
    for (BehaviourNode* n = leaf; n && n != root; n = n->parent) n->Enter(instance, leaf, !IsOnActivePath(n));
    flags &= ~(kBTReleased | kBTInterrupted | kBTInterruptFlag);
    // Set only after the loop, because IsOnActivePath has to see the part of the path that
    // LeavePath kept.
    active = leaf;
    flags = (flags & ~kBTBusy) | busy;
}

bool BehaviourTree::IsOnActivePath(const BehaviourNode* node) const {
    for (const BehaviourNode* n = active; n && n != root; n = n->parent)
        if (n == node) return true;
    return false;
}

void BehaviourTree::SetMessageHold(bool on) {
    // During a hold, a state request counts as the current leaf continuing itself, so
    // OnStateEntered neither leaves nor enters its path.
    if (on) {
        flags |= kBTStateHold | kBTContinuing;
        requesting = currentLeaf;
    } else {
        flags &= ~(kBTStateHold | kBTContinuing);
        requesting = nullptr;
    }
}

// Returns whether a hold was already in place, so a nested caller can tell if the hold is its own
// to end.
bool BehaviourTree::HoldForMessage() {
    const bool held = (flags & kBTStateHold) != 0;
    flags |= kBTStateHold | kBTContinuing;
    requesting = currentLeaf;
    return held;
}

void BehaviourTree::DispatchToSubtree(BehaviourNode* node, Instance* instance, uint32_t id, const void* data) {
    // A node that handles the message keeps it from its own subtree only; its siblings still
    // receive it.
    for (BehaviourNode* c = node->firstChild; c; c = c->nextSibling)
        if (!c->HandleMessage(instance, id, data)) DispatchToSubtree(c, instance, id, data);
}

void BehaviourTree::DispatchMessage(Instance* instance, uint32_t id, const void* data) {
    if (root) DispatchToSubtree(root, instance, id, data);
}

bool BehaviourTree::DispatchToActivePath(Instance* instance, uint32_t id, const void* data) {
    BehaviourNode* path[kBTMaxDepth];
    int32_t count = 0;
    const BehaviourNode* n = active;
    for (; n && n != root && count < kBTMaxDepth; n = n->parent) path[count++] = const_cast<BehaviourNode*>(n);
    // The message goes out only if the climb reached the root; delivery then runs from the top
    // down to the first node that handles it.
    if (!root || !active || n != root) return false;
    for (int32_t i = count - 1; i >= 0; --i)
        if (path[i]->HandleMessage(instance, id, data)) return true;
    return false;
}

// Follows the first child of each type and does not go back: for types 4, 7 a second child of type
// 4 is not searched when the first has no 7. An empty path gives null, not the root.
BehaviourNode* BehaviourTree::FindNodeByTypePath(const NodeTypePath& path) const {
    BehaviourNode* n = root;
    if (!n) return nullptr;
    for (int32_t i = 0; i < path.count; ++i) {
        BehaviourNode* c = n->firstChild;
        while (c && c->type != path.types[i]) c = c->nextSibling;
        if (!c) return nullptr;
        n = c;
    }
    return n == root ? nullptr : n;
}

bool BehaviourTree::SendToNodeByTypePath(const NodeTypePath& path, Instance* instance, uint32_t id,
                                         const void* data) {
    BehaviourNode* n = FindNodeByTypePath(path);
    if (!n) return false;
    n->HandleMessage(instance, id, data);
    // True means that the node exists, not that it handled the message.
    return true;
}

void BehaviourTree::Relocate(const Vector& offset) {
    if (root) RelocateSubtree(root, offset);
}

int16_t BehaviourTree::GetActiveNodeType() const {
    // This can be the type of an inner node, when LeavePath stopped partway and no new leaf has
    // been entered.
    return active ? active->type : int16_t(-1);
}
