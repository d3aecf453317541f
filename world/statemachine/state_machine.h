#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"
#include "world/statemachine/state_messages.h"

struct Instance;
class StateMachine;
struct StateContext;

// The base of the player's state machine: one exclusive local state at a
// time, a stack of pushed states on top of it. States are built by factory
// functions into blocks reserved once; changing state never allocates.

// A state is entered and left with the message {code, the data word of the
// operation that caused the change}.
constexpr uint32_t kStateEnterCode = 0x100001;
constexpr uint32_t kStateExitCode = 0x100004;
// Local states use indices 0 to 63, pushed states 64 and up.
constexpr int32_t kFirstPushedState = 64;

// The root of every state. The destructor is the "destroy" the machine runs
// when a left state's block is reused.
class MachineState {
public:
    MachineState() : local(this) {}
    virtual ~MachineState() = default;
    // The message when it was not consumed, null when it was. By default the
    // state below decides; with none the message is not consumed.
    virtual StateMessage* HandleMessage(StateContext* context, StateMessage* message);
    // By default the state below processes.
    virtual void Process(StateContext* context, uintptr_t word);
    virtual void Enter(StateContext*, const StateMessage&) {}
    virtual void Exit(StateContext*, const StateMessage&) {}

    int32_t index = -1;
    MachineState* below = nullptr;  // null for a local state
    MachineState* above = nullptr;  // null while on top
    MachineState* local;            // the local state at the bottom of the stack
};

// Builds one state class in the block (null for a null block).
using StateFactory = MachineState* (*)(void* block, uintptr_t data);

// What a machine works on; owned by the concrete machine's owner.
struct StateContext {
    Instance* instance;  // read and written by the concrete machine's states only
    MachineState* top;   // the pushed state on top, or the local state
    MachineState* lastLeft;    // stays constructed until its block is reused
    MachineState* lastPopped;
    StateMachine* machine;
    StateMessageQueue pending;   // delivered by the concrete machine on its next step
    StateMessageQueue deferred;  // moved into `pending` after its step
};

// A block list: circular, doubly linked through 16-byte nodes of the shared
// 16-byte pool, with a sentinel created with the first node and freed with
// the last; null while empty.
struct StateBlockNode {
    Ptr32<StateBlockNode> next;
    Ptr32<StateBlockNode> previous;
    uint32_t flags;  // kBlockHoldsState: the block holds a left, still constructed state
    Ptr32<void> block;
};
static_assert(sizeof(StateBlockNode) == 16);
constexpr uint32_t kBlockHoldsState = 0x1;
using StateBlockList = StateBlockNode*;

class StateMachine {
public:
    StateMachine();
    // Frees the block areas and the list nodes. States still in blocks are
    // not destroyed: the concrete machine stops first.
    virtual ~StateMachine();
    // The machine-level handler, for a message that no state consumed: null
    // when it consumed the message, else the message.
    virtual StateMessage* HandleMessage(StateMessage* message) = 0;

    // Reserves 3 local blocks and maxPushed + 1 pushed blocks of the sizes
    // (raised to multiples of 16).
    void Init(uint32_t localSize, const StateFactory* localFactories, uint32_t pushedSize, int32_t maxPushed,
              const StateFactory* pushedFactories);
    void Start(StateContext* context, int32_t index);
    // Leaves every pushed state, then the local state, and enters the new
    // one; answers the processing flag.
    bool SetState(StateContext* context, int32_t index, uintptr_t data);
    // A push while every pushed block is in use is refused with a warning:
    // the stack stays as it is.
    void PushState(StateContext* context, int32_t index, uintptr_t data);
    // Pops the top pushed state, or every state down to and including downTo.
    void PopStates(StateContext* context, uintptr_t data, MachineState* downTo);
    void ReplacePushedState(StateContext* context, int32_t index, uintptr_t data);
    void Stop(StateContext* context);
    // The n-th most recent local state (0 = current) for n below 4, else -1.
    int32_t GetHistory(int32_t n) const;

    StateContext* context = nullptr;  // null while stopped
    int32_t history[5];
    // The local state to return to (the concrete machine's); -1 after Start
    // and Stop.
    int32_t returnState = -1;
    int32_t enteringIndex = -1;
    uint32_t localBlockSize = 0;
    uint32_t pushedBlockSize = 0;
    uint8_t localBlockCount = 0;
    uint8_t pushedBlockCount = 0;
    uint8_t* localBlocks = nullptr;
    uint8_t* pushedBlocks = nullptr;
    StateBlockList localFree = nullptr;
    StateBlockList pushedFree = nullptr;
    const StateFactory* localFactories = nullptr;
    const StateFactory* pushedFactories = nullptr;
    uint8_t processing = 0;  // set by the concrete machine for its step
    uint8_t changed = 0;     // a SetState ran during the step

protected:
    // Told of every new base state just before its Enter (from -1 at Start).
    virtual void NoteBaseChange(StateContext*, int32_t, int32_t) {}

private:
    void* TakeBlock(StateBlockList* list, const char* kind);
};
