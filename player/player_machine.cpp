/*
 * Runs the heroine's state stack one frame at a time. Step samples her animation, updates the
 * latch, drains the messages that were waiting, applies a deferred base state, steps the blend
 * controller, processes the top state and last moves the next-frame queue over. DispatchMessage
 * carries one message through the filter, the top state and the machine's own handler. The
 * animation routines leave the tuning index, entry and number of what they started in the owner's
 * words 2, 3 and 5, and Step reads word 2 back. SetOwner has to come first, because Step and
 * PLAYER_SetState do nothing without an owner and a top state.
 */
#include "player/player_machine.h"

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <new>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "player/player_report.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/blend/interpo_blend.h"
#include "player/message_filter.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/states/player_state_registry.h"
#include "player/timed_impulses.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

PlayerStateMachine* g_playerStateMachine;

namespace {

constexpr int32_t kLatchActionA = 118;
constexpr int32_t kLatchActionB = 126;
constexpr uint8_t kLatchArmed = 0x1;
constexpr uint8_t kLatchPressed = 0x2;
constexpr uint8_t kLatchReleased = 0x4;
// Pushed states beyond the base: the base adds one to the four the machine
// asks for.
constexpr int32_t kMaxPushed = 4;
constexpr uint32_t kAnimComponentFlag = 0x20;

// A missing map for controller 0 counts as not pressed.
bool ActionPressed(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_PRESSED);
}

// Writing the flags outright also drops the armed bit, so the latch stays dead until
// PLAYER_SetActionLatch arms it again. The post comes last because routing may dispatch it before
// returning, and a handler must then find the latch released.
void ReleaseLatch(PlayerActionLatch* latch) {
    latch->code = kActionLatchIdle;
    latch->flags = kLatchReleased;
    PLAYER_Post<kMsgLatch>(0);
}

// The state sets of the quick-action and interruptible tests, by local
// number (a pushed state on top answers false).
constexpr uint64_t Bits(std::initializer_list<int32_t> states) {
    uint64_t bits = 0;
    // The one is widened to 64 bits before the shift because state numbers go past 31; {0, 17}
    // gives 0x20001.
    for (int32_t s : states) bits |= uint64_t(1) << s;
    return bits;
}
constexpr uint64_t kQuickActionStates = Bits({0, 17, 21, 23, 29, 33, 34, 35, 36, 42, 43});
constexpr uint64_t kInterruptibleStates = Bits({0,  6,  7,  8,  9,  10, 11, 17, 21, 23, 29, 30, 31, 32, 33,
                                                34, 35, 36, 38, 39, 40, 41, 42, 43, 45, 46});

bool TopIn(uint64_t states) {
    const int32_t top = g_playerStateMachine ? g_playerStateMachine->TopIndex() : -1;
    // The range test must come before the shift, since shifting a 64-bit value by a negative count
    // or by 64 and more is undefined.
    return top >= 0 && top < kPlayerLocalStates && (states >> top & 1);
}

InterpoBlend* BlendOf(const PlayerObject* owner) {
    return owner ? owner->data.blend : nullptr;
}

// Mid-transition the blend controller owns the animation.
bool BlendHoldsAnimation(const PlayerState* state) {
    const InterpoBlend* blend = BlendOf(state->owner);
    return blend && blend->active && blend->inTransition;
}

}  // namespace

// --- The action latch ----------------------------------------------------------------

bool PLAYER_UpdateActionLatch(PlayerActionLatch* latch, Instance*) {
    // The result is true for a press while armed, even after the latch has fired, but only the
    // press that finds the code idle posts a message. Later presses just set the pressed bit,
    // which keeps the latch alive in PLAYER_SetActionLatchWindow.
    if (!(latch->flags & kLatchArmed) || !g_playerInputEnabled) return false;
    if (!ActionPressed(kLatchActionA) && !ActionPressed(kLatchActionB)) return false;
    latch->flags |= kLatchPressed;
    if (latch->code == kActionLatchIdle) {
        PLAYER_Post<kMsgLatch>(1);
        latch->code = 0;
    }
    return true;
}

// Arming starts from scratch and forgets an earlier press. Disarming a fired latch goes through
// ReleaseLatch, so the 1 posted at the press is answered by a 0; an unfired one is cleared without
// a message.
void PLAYER_SetActionLatch(PlayerActionLatch* latch, bool on) {
    if (on) {
        latch->flags = kLatchArmed;
        latch->code = kActionLatchIdle;
        return;
    }
    if ((latch->flags & kLatchArmed) && latch->code != kActionLatchIdle) {
        ReleaseLatch(latch);
        return;
    }
    latch->flags = 0;
    latch->code = kActionLatchIdle;
}

bool PLAYER_IsActionLatchFired(const PlayerActionLatch* latch) {
    return (latch->flags & kLatchArmed) && latch->code != kActionLatchIdle;
}

void PLAYER_SetActionLatchWindow(PlayerActionLatch* latch, int32_t limit) {
    if (!(latch->flags & kLatchArmed)) return;
    // A larger limit extends the window, otherwise a fresh press is needed to keep it open. After
    // a press the code is 0, so a limit of 10 raises it to 10; a second call with 10 releases the
    // latch unless the action was pressed again in between.
    if (latch->code == kActionLatchIdle || latch->code < limit)
        latch->code = limit;
    else if (!(latch->flags & kLatchPressed))
        ReleaseLatch(latch);
    // Cleared on each pass so that one press cannot hold the latch through more than one window.
    latch->flags &= ~kLatchPressed;
}

// --- The machine ---------------------------------------------------------------------

PlayerStateMachine::PlayerStateMachine() {
    PLAYER_ClearTimedImpulses(timedImpulses);
    // Starting from the registry's figure keeps the base block at least that large before the
    // local sizes are compared; 200 in the registry with local sizes of 150 and 320 gives 320.
    uint32_t largest = g_playerGlobalRegistry.largestSize;
    for (int32_t i = 0; i < kPlayerLocalStates; ++i) {
        localFactoryTable[i] = g_playerLocalFactories[i];
        largest = std::max(largest, g_playerLocalSizes[i]);
    }
    largestLocalSize = largest;
    // A registry without classes still gets blocks a base state fits in.
    const uint32_t pushedSize = std::max<uint32_t>(g_playerGlobalRegistry.largestSize, sizeof(PlayerState));
    Init(largestLocalSize, localFactoryTable, pushedSize, kMaxPushed, g_playerGlobalRegistry.entries);
}

PlayerStateMachine::~PlayerStateMachine() {
    // The stick processor is a member, so it must be unlinked before this object's memory goes.
    PLAYER_UnlinkStickProcessor(&stick);
}

int32_t PlayerStateMachine::TopIndex() const {
    return owner && owner->top ? owner->top->index : -1;
}

int32_t PlayerStateMachine::BaseIndex() const {
    // The top state's local link leads straight to the base, so the pushed states need no walk.
    return owner && owner->top ? owner->top->local->index : -1;
}

void PlayerStateMachine::SetOwner(PlayerObject* object) {
    owner = object;
    context = object;
    // Detaching stops here and leaves the former object's pointers, words and queues as they are.
    if (!object) return;
    // The stack pointers are simply dropped and no state is told to leave, so a state has to be
    // set before Step will do anything for this object.
    object->top = object->lastLeft = object->lastPopped = nullptr;
    object->machine = nullptr;
    for (uint32_t& word : object->ownerWords) word = 0;
    PLAYER_ResetStickProcessors();
    for (StateMessageQueue* q : {&object->pending, &object->deferred}) {
        // A queue that already has a head is only emptied; creating it again would overwrite the
        // head it holds.
        if (q->head)
            MSG_QueueClear(q);
        else
            MSG_CreateQueue(q);
    }
}

void PlayerStateMachine::NoteBaseChange(StateContext* context, int32_t from, int32_t to) {
    const Instance* player = context->instance;
    if (!player) return;
    char line[200];
    // snprintf cuts the line to the buffer, so a very long class name costs the end of the line
    // and not the memory behind it.
    snprintf(line, sizeof line, "Player state: %d -> %d (%s) at (%.1f, %.1f, %.1f) heading %.3f\n", int(from), int(to),
             PLAYER_StateClassName(to), PLAYER_ReportFigure(player->position.x), PLAYER_ReportFigure(player->position.y),
             PLAYER_ReportFigure(player->position.z), double(player->rotation.z));
    HOST_DebugOutput(line);
}

void PlayerStateMachine::NotePush(StateContext* context, int32_t index, int32_t over) {
    if (!context->instance) return;
    char line[120];
    snprintf(line, sizeof line, "Player state: push %d (%s) over %d\n", int(index), PLAYER_StateClassName(index),
             int(over));
    HOST_DebugOutput(line);
}

void PlayerStateMachine::NotePop(StateContext* context, int32_t index) {
    if (!context->instance) return;
    char line[48];
    snprintf(line, sizeof line, "Player state: pop %d\n", int(index));
    HOST_DebugOutput(line);
}

PlayerMessage* PlayerStateMachine::DispatchMessage(PlayerMessage* message) {
    // The copy is taken first because the stages below may alter or replace the message, while the
    // blend controller has to judge the code and data that came in.
    const PlayerMessage received = *message;
    PlayerMessage* result = message;
    if (message->code == kMsgGroundPlain && !(gPlayerMoveFlags & PLAYERMOVE_CARRIER_CONTACTS)) {
        // Plain ground reaches only the blend controller while the states
        // do not ask for it.
    } else {
        // Null means consumed: a stage that returns it keeps the message from the later stages,
        // apart from the blend controller.
        result = PLAYER_FilterMessage(owner, result);
        if (result && owner && owner->top) {
            // The guard lasts only for the top state's handler; the machine's own handler runs
            // after it has ended.
            StateRunning running(owner->top);
            result = owner->top->HandleMessage(owner, result);
        }
        if (result) result = HandleMessage(result);
    }
    // Some messages are the controller's alone: it consumes them.
    if (InterpoBlend* blend = BlendOf(owner))
        if (blend->OnMessage(received.code, received.data)) result = nullptr;
    return result;
}

void PlayerStateMachine::Step() {
    if (!owner || !owner->top) return;
    processing = 1;
    changed = 0;
    PlayerData& data = owner->data;
    Instance* player = owner->instance;
    // Sampled before the drain, so the message handlers already find this frame's values.
    data.animFrame = INSTANCE_GetOwnerAnimFrame(owner, 0);
    const bool animFlag =
        player && player->anim && player->anim->count > 0 && (player->anim->sections[0].flags & kAnimComponentFlag);
    data.animFrameFlags = animFlag ? PLAYERTOUCH_ANIM_FLAG : 0;
    // Word 2 holds the tuning index of the animation last started, read here before this step's
    // handlers can start another.
    data.lastAnim = int32_t(owner->ownerWords[2]);
    PLAYER_UpdateActionLatch(&actionLatch, player);
    PLAYER_UpdateTimedImpulses(timedImpulses);
    // Cleared first so that only a request made during this drain is applied below.
    gPlayerDeferredState = -1;

    // Only the messages present now: what handlers add waits for the next
    // step, ahead of the next-frame queue.
    const uint64_t drainEnd = MSG_NextQueueSequence();
    while (const StateMessage* popped = MSG_QueuePopBefore(&owner->pending, drainEnd)) {
        // Handlers get a copy, so a stage that rewrites the message leaves the popped entry alone.
        PlayerMessage message = *popped;
        DispatchMessage(&message);
        // The loop condition reads through owner, so a handler that detached the machine must end
        // the loop here.
        if (!owner || !owner->top) break;
    }
    if (!owner || !owner->top) {
        processing = 0;
        return;
    }
    if (gPlayerDeferredState >= 0) {
        // Requests made during the drain share one variable, so the last one wins. Asking for the
        // base state already running is dropped, which keeps that state from being restarted.
        if (gPlayerDeferredState != BaseIndex()) SetState(owner, gPlayerDeferredState, 0);
        gPlayerDeferredState = -1;
    }
    if (InterpoBlend* blend = BlendOf(owner)) {
        // An active blend is reset before it steps when the base state, possibly just changed, has
        // no set of its own or when she is frozen.
        if (blend->active && (!blend->HasSetForState(BaseIndex(), -1) || (data.contactFlags & PLAYERSTATUS_FROZEN)))
            blend->Reset(true);
        blend->Step(owner);
    }
    {
        // The top is read afresh, since the drain or the deferred state may have replaced it.
        StateRunning running(owner->top);
        owner->top->Process(owner, 0);
    }
    // Comes after Process so that whatever the top state deferred is carried over too.
    MSG_QueueMoveAll(&owner->deferred, &owner->pending);
    processing = 0;
}

void PLAYER_CreateStateMachine() {
    TRACE_NoteCall("PLAYER_CreateStateMachine");
    // A second call keeps the existing machine. After a failed allocation the pointer stays null,
    // so a later call tries again.
    if (g_playerStateMachine) return;
    void* memory = MEM_Alloc(sizeof(PlayerStateMachine));
    if (!memory) {
        EVENT_Warn("the player's state machine could not be made");
        return;
    }
    // Built in place in memory from MEM_Alloc, so a plain delete must not be used on it.
    g_playerStateMachine = new (memory) PlayerStateMachine();
}

bool PLAYER_StickTest(const PlayerStateMachine* machine) {
    return machine && machine->stick.deflection != 0.0f;
}

int32_t PLAYER_TopStateIndex() {
    return g_playerStateMachine ? g_playerStateMachine->TopIndex() : -1;
}

bool PLAYER_SetState(PlayerStateMachine* machine, int32_t index, uintptr_t data) {
    if (!machine || !machine->owner || !machine->owner->top) return false;
    const bool inStep = machine->SetState(machine->owner, index, data);
    // Cleared after the change, so a request made while the states were being swapped is cancelled
    // as well.
    gPlayerDeferredState = -1;
    return inStep;
}

bool PLAYER_IsLocalStateNumber(int32_t index) {
    return index >= 0 && index < kPlayerLocalStates;
}

// --- Routines of the state classes ---------------------------------------------------

void PLAYER_StatePlayAnim(PlayerState* state, int32_t tuningIndex, bool force) {
    // Forcing skips only this test; the checks of the instance and the animation number below
    // still apply.
    if (!force && BlendHoldsAnimation(state)) return;
    PlayerObject* owner = state->owner;
    Instance* player = owner ? owner->instance : nullptr;
    if (!player || !player->object || !player->anim) return;
    const int32_t number = PLAYER_GetAnimNumber(player, tuningIndex);
    const ObjectData* object = player->object;
    if (number < 0 || number >= object->animCount || !object->animTable) return;
    const AnimEntry* entry = &object->animTable[number];
    player->anim->PlayEntryOnSection(entry, 0, 1);
    player->anim->sections[0].stateIndex = number;
    // Reached only once the animation has started, so a refused request leaves the words
    // describing the previous one.
    owner->ownerWords[2] = uint32_t(tuningIndex);
    owner->ownerWords[3] = PTR32_Address(entry);
    owner->ownerWords[5] = uint32_t(number);
}

// The new animation goes on from the frame after the one playing now, taken
// round the length of the animation playing now (a length of 0 starts it at
// frame 0).
void PLAYER_StateSwitchAnimInPhase(PlayerState* state, int32_t tuningIndex) {
    if (BlendHoldsAnimation(state)) return;
    PlayerObject* owner = state->owner;
    Instance* player = owner ? owner->instance : nullptr;
    if (!player || !player->object || !player->anim || player->anim->count < 1) return;
    const int32_t number = PLAYER_GetAnimNumber(player, tuningIndex);
    const ObjectData* object = player->object;
    if (number < 0 || number >= object->animCount || !object->animTable) return;
    // Length and frame must be read before PlayAnimEx replaces the animation they belong to.
    const int32_t length = INSTANCE_GetAnimFrameCount(player, 0);
    const int32_t frame = INSTANCE_GetOwnerAnimFrame(owner, 0);
    // With a length of 30, frame 12 leads to 13 and frame 29 wraps round to 0. The length test
    // also prevents a division by zero.
    const int32_t start = length > 0 ? (frame + 1) % length : 0;
    const AnimEntry* entry = &object->animTable[number];
    player->anim->sections[0].PlayAnimEx(object, entry->anims, start, entry->blendFrames, entry->playMode,
                                         entry->entryKind, nullptr, false);
    owner->ownerWords[2] = uint32_t(tuningIndex);
    owner->ownerWords[3] = PTR32_Address(entry);
    owner->ownerWords[5] = uint32_t(number);
}

bool PLAYER_IsQuickActionState() {
    return TopIn(kQuickActionStates);
}

bool PLAYER_IsInterruptibleState() {
    return TopIn(kInterruptibleStates);
}

void PLAYER_ClearStateTimers() {
    if (!gPlayer) return;
    // Clears the whole of poleVector word by word.
    for (uint32_t& word : gPlayer->poleVector) word = 0;
}
