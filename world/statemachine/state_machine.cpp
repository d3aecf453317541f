/*
 * Runs one local state with a stack of pushed states above it, and calls Enter and Exit as that
 * stack changes. States are built in two fixed sets of blocks whose free lists work as queues: a
 * left state goes to the back and stays constructed until its block reaches the front. Init comes
 * first, then Start; SetState, PushState and PopStates then work on the context's top state until
 * Stop. SetState, PushState and Stop also purge the pending messages that are not marked as kept.
 */
#include "world/statemachine/state_machine.h"

#include <new>

#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"
#include "player/blend/interpo_blend.h"
#include "player/player_object.h"
#include "world/eventcode/service_arguments.h"

namespace {

// With three blocks a left state outlives two further changes. Start uses block 0, leaving 1, 2
// free; the first SetState queues 0 behind them and takes 1, the second takes 2, and only the
// third takes 0 again and destroys the state in it.
constexpr uint8_t kLocalBlockCount = 3;

// Sizes 1 to 16 give 16 and 17 gives 32; 0 stays 0.
uint32_t RoundUp16(uint32_t size) {
    return (size + 15u) & ~15u;
}

StateBlockNode* NewNode() {
    void* node = MEM_GetPoolForSize(sizeof(StateBlockNode))->Allocate(sizeof(StateBlockNode), 0);
    if (!node) PC_FatalError("The state machine could not get a block-list node.\n");
    return new (node) StateBlockNode{};
}

void FreeNode(StateBlockNode* node) {
    MEM_GetPoolForSize(sizeof(StateBlockNode))->Free(node);
}

// Appends a block at the back of a list; the list's sentinel comes with its
// first node.
void Append(StateBlockList* list, void* block, uint32_t flags) {
    if (!*list) {
        StateBlockNode* sentinel = NewNode();
        // A sentinel linked to itself lets the insertion below work without a special case for the
        // first node.
        sentinel->next = sentinel->previous = sentinel;
        *list = sentinel;
    }
    StateBlockNode* sentinel = *list;
    StateBlockNode* node = NewNode();
    node->flags = flags;
    node->block = block;
    node->next = sentinel;
    node->previous = sentinel->previous;
    sentinel->previous->next = node;
    sentinel->previous = node;
}

// Frees only the nodes; the blocks they point to belong to the areas reserved in Init.
void FreeList(StateBlockList* list) {
    StateBlockNode* sentinel = *list;
    if (!sentinel) return;
    for (StateBlockNode* node = sentinel->next; node != sentinel;) {
        StateBlockNode* next = node->next;
        FreeNode(node);
        node = next;
    }
    FreeNode(sentinel);
    *list = nullptr;
}

uint8_t* AllocateBlocks(uint32_t size, uint32_t count) {
    uint8_t* area = static_cast<uint8_t*>(MEM_Alloc(size * count));
    // A null area is accepted when the total size is zero.
    if (!area && size * count != 0) PC_FatalError("The state machine could not reserve %u state blocks.\n", count);
    return area;
}

}  // namespace

StateMessage* MachineState::HandleMessage(StateContext* context, StateMessage* message) {
    return below ? below->HandleMessage(context, message) : message;
}

void MachineState::Process(StateContext* context, uintptr_t word) {
    if (below) below->Process(context, word);
}

StateMachine::StateMachine() {
    for (int32_t& h : history) h = -1;
}

StateMachine::~StateMachine() {
    MEM_Free(localBlocks);
    MEM_Free(pushedBlocks);
    localBlocks = pushedBlocks = nullptr;
    FreeList(&pushedFree);
    FreeList(&localFree);
}

// Runs once per machine: a second call would overwrite the area pointers and append to the lists
// already there.
void StateMachine::Init(uint32_t localSize, const StateFactory* localTable, uint32_t pushedSize, int32_t maxPushed,
                        const StateFactory* pushedTable) {
    localBlockSize = RoundUp16(localSize);
    pushedBlockSize = RoundUp16(pushedSize);
    localBlockCount = kLocalBlockCount;
    localBlocks = AllocateBlocks(localBlockSize, localBlockCount);
    localFactories = localTable;
    // The count is held in a byte, so maxPushed may be at most 254.
    pushedBlockCount = uint8_t(maxPushed + 1);
    pushedBlocks = AllocateBlocks(pushedBlockSize, pushedBlockCount);
    pushedFactories = pushedTable;
    for (uint32_t i = 0; i < localBlockCount; ++i) Append(&localFree, localBlocks + i * localBlockSize, 0);
    for (uint32_t i = 0; i < pushedBlockCount; ++i) Append(&pushedFree, pushedBlocks + i * pushedBlockSize, 0);
}

// The front block of a list; a state left in it is destroyed now. Every
// block in use means more states were entered or pushed than the machine
// was built for.
void* StateMachine::TakeBlock(StateBlockList* list, const char* kind) {
    StateBlockNode* sentinel = *list;
    if (!sentinel)
        PC_FatalError("The state machine has no free %s state block: more %s states are in use than its %d blocks.\n",
                      kind, kind, list == &localFree ? localBlockCount : pushedBlockCount);
    StateBlockNode* node = sentinel->next;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    // Dropping the sentinel with the last node makes a null list mean "no free block", which
    // PushState tests before it takes one.
    if (sentinel->next == sentinel) {
        FreeNode(sentinel);
        *list = nullptr;
    }
    void* block = node->block;
    const bool holdsState = node->flags & kBlockHoldsState;
    FreeNode(node);
    // The destructor runs here, just before the caller builds a new state in the same memory.
    // Pointers to the old state, such as lastLeft or lastPopped, must not be used beyond this
    // point.
    if (holdsState) static_cast<MachineState*>(block)->~MachineState();
    return block;
}

void StateMachine::Start(StateContext* ctx, int32_t index) {
    MachineState* state = localFactories[index](TakeBlock(&localFree, "local"), 0);
    ctx->top = state;
    ctx->machine = this;
    ctx->lastLeft = ctx->lastPopped = nullptr;
    state->index = index;
    returnState = -1;
    NoteBaseChange(ctx, -1, index);
    state->Enter(ctx, StateMessage{kStateEnterCode, 0});
}

bool StateMachine::SetState(StateContext* ctx, int32_t index, uintptr_t data) {
    // The newest index goes to the front: after changes to 5 and then 7 the history starts 7, 5.
    for (int32_t i = 4; i > 0; --i) history[i] = history[i - 1];
    history[0] = index;
    enteringIndex = index;
    while (ctx->top->below) PopStates(ctx, data, nullptr);
    // Purged again after the factory has run, so what Exit or the construction queued goes too,
    // while messages queued by the new state's Enter remain.
    MSG_QueuePurge(&ctx->pending, 0);
    MachineState* left = ctx->top;
    const int32_t from = left->index;
    left->Exit(ctx, StateMessage{kStateExitCode, data});
    ctx->lastLeft = left;
    // The state's own pointer is stored as the block's address, so a factory must return a
    // MachineState that starts at the beginning of its block. Queuing it before the take below
    // keeps a block available for the new state.
    Append(&localFree, left, kBlockHoldsState);
    MachineState* state = localFactories[index](TakeBlock(&localFree, "local"), data);
    MSG_QueuePurge(&ctx->pending, 0);
    ctx->top = state;
    state->index = index;
    NoteBaseChange(ctx, from, index);
    state->Enter(ctx, StateMessage{kStateEnterCode, data});
    // A SetState inside that Enter has told the blend controller itself.
    if (enteringIndex != -1 && gPlayer && gPlayer->blend) gPlayer->blend->SelectSetForState(index, -1, true);
    enteringIndex = -1;
    // Lets the step that is running see that its base state was replaced beneath it.
    if (processing) changed = 1;
    return processing != 0;
}

void StateMachine::PushState(StateContext* ctx, int32_t index, uintptr_t data) {
    // Pushed indices start at 64, so index 66 reads entry 2 of the table.
    const StateFactory factory = pushedFactories[index - kFirstPushedState];
    if (!factory) {
        EVENT_Warn("pushed state %d refused: it has no class", index);
        return;
    }
    // Tested before anything is changed, because TakeBlock treats an empty list as fatal.
    if (!pushedFree) {
        EVENT_Warn("pushed state %d refused: all %d pushed states are in use", index, pushedBlockCount);
        return;
    }
    MachineState* old = ctx->top;
    MachineState* state = factory(TakeBlock(&pushedFree, "pushed"), data);
    ctx->top = state;
    old->above = state;
    state->below = old;
    // Each pushed state copies the pointer from the one beneath, so the local state is reachable
    // from any level without a walk.
    state->local = old->local;
    state->index = index;
    MSG_QueuePurge(&ctx->pending, 0);
    state->Enter(ctx, StateMessage{kStateEnterCode, data});
}

// With A, B and C pushed in that order on a local state, downTo = A pops C, B and A, while null
// pops only C. A non-null downTo has to be on this stack, since the loop ends only at the state
// beneath it.
void StateMachine::PopStates(StateContext* ctx, uintptr_t data, MachineState* downTo) {
    MachineState* target = downTo ? downTo : ctx->top;
    // Only pushed states are popped: the local state leaves through SetState
    // or Stop.
    if (!target->below) return;
    MachineState* stop = target->below;
    while (ctx->top != stop) {
        MachineState* popped = ctx->top;
        // Exit runs while the state is still on top and linked, so it can still reach the states
        // beneath it.
        popped->Exit(ctx, StateMessage{kStateExitCode, data});
        MachineState* below = popped->below;
        // A popped state no longer forwards messages down the stack, and passing it as downTo
        // returns early.
        popped->below = nullptr;
        ctx->top = below;
        ctx->lastPopped = popped;
        below->above = nullptr;
        Append(&pushedFree, popped, kBlockHoldsState);
    }
}

// Swaps only the top pushed state; without one it is a plain push. The pop comes first, so its
// block is back in the list when the push looks for one.
void StateMachine::ReplacePushedState(StateContext* ctx, int32_t index, uintptr_t data) {
    if (ctx->top->below) PopStates(ctx, data, nullptr);
    PushState(ctx, index, data);
}

// Needs a started context, as top is read at once. The left states remain constructed in their
// blocks.
void StateMachine::Stop(StateContext* ctx) {
    while (ctx->top->below) PopStates(ctx, 0, nullptr);
    MachineState* local = ctx->top;
    local->Exit(ctx, StateMessage{kStateExitCode, 0});
    Append(&localFree, local, kBlockHoldsState);
    ctx->lastLeft = ctx->lastPopped = ctx->top = nullptr;
    ctx->machine = nullptr;
    MSG_QueuePurge(&ctx->pending, 0);
    MSG_QueuePurge(&ctx->deferred, 0);
    context = nullptr;
    returnState = -1;
}

int32_t StateMachine::GetHistory(int32_t n) const {
    return n >= 0 && n < 4 ? history[n] : -1;
}
