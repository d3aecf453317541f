/*
 * Supplies the functions an anim-graph program calls by number, with the request-list stack and
 * the context they work on. ANIM_GetNative turns a number into a function of kTable0, which pops
 * its arguments off the VM's stack, last one first, and pushes at most one result. A play request
 * goes straight to the owning section, or, between NativeRecord and NativePlayHolder, into a
 * current list that NativePushList hands over to the holder. The queries that read gPlayer push
 * false or zero while it is null.
 */
#include "anim/anim_natives.h"

#include <cmath>
#include <cstdlib>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "anim/anim_vm.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/memory/ptr32.h"
#include "core/util/random.h"
#include "player/markup/path_geometry.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_utility.h"
#include "player/states/state_routines.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"

// Request-list stack.

AnimRequestListStack::~AnimRequestListStack() {
    // Entries can be null, since NativePushList may push a null list; deleting null does nothing.
    for (int32_t i = 0; i < m_count; ++i) delete m_items[i];
    MEM_Free(m_items);
}

void AnimRequestListStack::Play(AnimSection*) {}

void AnimRequestListStack::Push(AnimRequestList* list) {
    // The capacity grows 0, 1, 2, 4, 8, and the old array is freed only after its pointers are
    // copied.
    if (m_count == m_capacity) {
        const int32_t capacity = m_capacity ? 2 * m_capacity : 1;
        AnimRequestList** items =
            static_cast<AnimRequestList**>(MEM_Alloc(uint32_t(capacity) * sizeof(AnimRequestList*)));
        // The stack owns the list from the moment of the call, so a failed allocation has to free
        // it here; the array and the count stay as they were.
        if (!items) {
            delete list;
            return;
        }
        for (int32_t i = 0; i < m_count; ++i) items[i] = m_items[i];
        MEM_Free(m_items);
        m_items = items;
        m_capacity = capacity;
    }
    m_items[m_count++] = list;
}

void AnimRequestListStack::Pop() {
    if (m_count == 0) return;
    delete m_items[--m_count];
}

// The context owns the holder and the list still being recorded. A pushed list belongs to the
// holder, and NativePushList has cleared currentList by then, so nothing is freed twice.
AnimNativeContext::~AnimNativeContext() {
    delete holder;
    delete currentList;
}

void AnimNativeContext::SetHolder(AnimRequestListStack* newHolder) {
    // Setting the same holder again must not delete it, or the context would keep a pointer to
    // freed memory.
    if (holder != newHolder) delete holder;
    holder = newHolder;
}

namespace {

AnimNativeContext& Context(AnimExpressionVM* vm) {
    return *vm->Natives();
}

// Clamps before narrowing, so 40000 gives 32767 instead of wrapping to -25536.
int16_t ToShort(float value) {
    const int32_t v = MATH_TruncateToInt32(value);
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

PlayerData* Player() {
    return gPlayer;
}

Instance* PlayerInstance() {
    return g_gameTracker.playerInstance;
}

// The state on top of the player's stack: the record the graph reads.
const PlayerState* StateRecord() {
    // The result can be null even with a machine and an owner, because the stack's top may be
    // null; callers test it.
    const PlayerStateMachine* machine = g_playerStateMachine;
    return machine && machine->owner ? static_cast<const PlayerState*>(machine->owner->top) : nullptr;
}

bool KindIs(int32_t kind) {
    return Player() && Player()->jumpKind == kind;
}

// 0: builds a request and submits it, or adds it to the list being recorded.
void NativePlay(AnimExpressionVM* vm) {
    // The program pushes the entry, the flags, the start frame and the blend frames, so they come
    // off in the opposite order.
    const float blendFrames = vm->PopFloat();
    const float startFrame = vm->PopFloat();
    const int32_t flags = vm->PopInt();
    const int32_t entry = vm->PopInt();
    AnimSection* section = vm->Owner();
    AnimRequest request;
    request.entry = int16_t(entry);
    request.startFrame = ToShort(startFrame);
    request.blendFrames = ToShort(blendFrames);
    uint16_t f = uint16_t(flags & kRequestModeMask);
    if (flags & 0x04) f |= kRequestWrapStart;
    if (flags & 0x80) f |= kRequestRemap;
    // Bit 3 asks for mirroring relative to the section: on a mirrored section a set bit cancels
    // out and gives an unmirrored request, while a clear bit gives a mirrored one.
    if (((flags >> 3) & 1) != (section->mirror ? 1 : 0)) f |= kRequestMirror;
    request.flags = f;
    AnimNativeContext& context = Context(vm);
    // While recording, nothing reaches the section; a request made with no current list is
    // dropped.
    if (context.recording) {
        if (context.currentList) context.currentList->Add(request);
    } else {
        section->SubmitRequest(request);
    }
}

// 1: whether section 0 plays a row (any for -1) between two times.
void NativeIsPlaying(AnimExpressionVM* vm) {
    const int32_t flags = vm->PopInt();
    const float to = vm->PopFloat();
    const float from = vm->PopFloat();
    const int32_t entry = vm->PopInt();
    AnimSection* section = vm->Owner();
    AnimComponent* component = section->component;
    bool result = entry == -1 || (component && component->IsPlayingEntry(entry, 0));
    // The time is that of the component's first section, whichever section runs the program; the
    // program's own section stands in when there is no component or it has no sections.
    const AnimSection* first = component && component->count > 0 ? &component->sections[0] : section;
    const float t = first->GetCurrentTime() * 0.01f;
    // A bound of -1 leaves that end open, and both bounds are inclusive. With from 0.2 and to -1,
    // a time of 0.2 or later passes.
    result = result && (from == -1.0f || from <= t) && (to == -1.0f || t <= to);
    // This test reads the program's own section, not the first one: bit 0 also demands that the
    // mirror-requested flag and the current mirror state differ.
    if (flags & 1) result = result && ((section->flags & kSectionMirrorRequested) != 0) != (section->mirror != 0);
    vm->PushBool(result);
}

void NativeLatchOn(AnimExpressionVM*) {
    if (Player()) Player()->transitionLatch = 1;
}

void NativeLatchOff(AnimExpressionVM*) {
    if (Player()) Player()->transitionLatch = 0;
}

void NativeTuningBit(AnimExpressionVM* vm) {
    const uint32_t n = uint32_t(vm->PopInt());
    // A negative number turns into a huge unsigned one and fails n <= 9, which also keeps the
    // shift in range. Number 0 tests bit 24 and number 9 tests bit 15.
    vm->PushBool(n <= 9 && g_playerTuning && (g_playerTuning->flags & (1u << (24 - n))));
}

void NativeStateFlags(AnimExpressionVM* vm) {
    vm->PushBool(StateRecord() && StateRecord()->graphFlags != 0);
}

void NativeQueryA(AnimExpressionVM* vm) {
    vm->PushInt(Player() ? Player()->animQueryA : 0);
}

void NativeQueryB(AnimExpressionVM* vm) {
    vm->PushInt(Player() ? Player()->animQueryB : 0);
}

void NativeQueryC(AnimExpressionVM* vm) {
    vm->PushInt(Player() ? Player()->animQueryC : 0);
}

void NativeStateIdle(AnimExpressionVM* vm) {
    vm->PushBool(StateRecord() && StateRecord()->graphWords[0] == 0 && g_playerTuning &&
                 !(g_playerTuning->flags & 0x4000000));
}

void NativeMode(AnimExpressionVM* vm) {
    if (!g_playerTuning) return vm->PushInt(0);
    const int32_t mode = g_playerTuning->mode;
    // Mode 5 is replaced by the state record's second graph word; without a record, 5 itself is
    // pushed.
    vm->PushInt(mode == 5 && StateRecord() ? StateRecord()->graphWords[1] : mode);
}

void NativeStick(AnimExpressionVM* vm) {
    vm->PushBool(PLAYER_StickTest(g_playerStateMachine));
}

void NativeBelowSpeedLimit(AnimExpressionVM* vm) {
    vm->PushBool(Player() && Player()->speedNow < Player()->speedLimit);
}

void NativeHeightAboveReference(AnimExpressionVM* vm) {
    // Positive while the instance's z is less than the reference height: a reference of 10 and a z
    // of 8 push 2.
    vm->PushFloat(Player() && PlayerInstance() ? Player()->referenceHeight - PlayerInstance()->position.z : 0.0f);
}

void NativeVelocityY(AnimExpressionVM* vm) {
    vm->PushFloat(PlayerInstance() ? PlayerInstance()->velocity.y : 0.0f);
}

// The edge of the path markup she follows.
int32_t PathSegment(const PlayerData* player) {
    return player->grabSegment;
}

void NativeHeadingAcrossPath(AnimExpressionVM* vm) {
    const PlayerState* record = StateRecord();
    bool result = false;
    // State 55 has a test of its own and state 1 is judged by the grabbed markup's path; other
    // states push false.
    if (record && record->index == 55) {
        result = PLAYER_TestAnimCondition55();
    } else if (record && record->index == 1 && Player() && Player()->grabMarkup &&
               (Player()->grabMarkup->flags & 0x2000000) && PlayerInstance() && g_playerTuning) {
        Vector path, heading;
        PLAYER_GetPathSegmentDirection(&path, Player()->grabMarkup, PathSegment(Player()), 0.0f);
        // A quarter turn in x and y: a path along (1, 0) gives the across direction (0, 1).
        Vector across(-path.y, path.x, path.z, 0.0f);
        across.Normalize();
        MATH_DirectionFromHeading(&heading, PlayerInstance()->rotation.z);
        // The absolute value makes both ways across the path count alike. On a level path, an
        // angle of 60 gives a limit of 0.5, so the result is true when the heading is at least 60
        // degrees away from the across line.
        const float limit = cosf(g_playerTuning->angleDegrees * kMathPi / 180.0f);
        result = fabsf(heading.x * across.x + heading.y * across.y) <= limit;
    }
    vm->PushBool(result);
}

void NativeSetValue(AnimExpressionVM* vm) {
    Context(vm).value = vm->PopInt();
}

void NativeHolder(AnimExpressionVM* vm) {
    vm->PushInt(int32_t(PTR32_Address(Context(vm).holder)));
}

void NativeRecord(AnimExpressionVM* vm) {
    Context(vm).recording = 1;
}

void NativePlayHolder(AnimExpressionVM* vm) {
    AnimNativeContext& context = Context(vm);
    // Play is virtual and does nothing in the base class. Recording ends even without a holder,
    // and a current list not yet pushed stays in the context.
    if (context.holder) context.holder->Play(vm->Owner());
    context.recording = 0;
}

void NativeNewList(AnimExpressionVM* vm) {
    AnimNativeContext& context = Context(vm);
    if (!context.recording) return;
    // A list that was begun but not pushed is lost here, so a program has to push each list before
    // it begins the next.
    delete context.currentList;
    context.currentList = new AnimRequestList();
}

// 21: the current list (null when there is none) goes onto the holder.
void NativePushList(AnimExpressionVM* vm) {
    AnimNativeContext& context = Context(vm);
    if (!context.recording) return;
    // Without a holder there is no one to take the list over, so it is freed. The pointer must be
    // cleared too, or NativeNewList or the destructor would free it again.
    if (!context.holder) {
        delete context.currentList;
        context.currentList = nullptr;
        return;
    }
    // The replacement works once: the flag is cleared here, so the next push adds to the stack
    // again.
    if (context.replaceTop) {
        context.holder->Pop();
        context.replaceTop = 0;
    }
    // Push takes ownership even when it fails and frees the list, so currentList is cleared in
    // either case.
    context.holder->Push(context.currentList);
    context.currentList = nullptr;
}

// Native numbers and kinds do not run in step: native 22 tests kind 1, but native 26 tests kind
// 19.
template <int32_t kKind>
void NativeKind(AnimExpressionVM* vm) {
    vm->PushBool(KindIs(kKind));
}

void NativeMarkupTarget(AnimExpressionVM* vm) {
    const PlayerData* player = Player();
    vm->PushBool(player && player->prevMarkupLink && (player->prevMarkupLink->flags & 0x80000) &&
                 player->jumpKind == 16);
}

void NativeBaseState(AnimExpressionVM* vm) {
    // Without a machine the index is -1, which matches none of the three states.
    const int32_t base = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    vm->PushBool(base == 17 || base == 21 || base == 46);
}

void NativeProbeAlongPath(AnimExpressionVM* vm) {
    PlayerData* player = Player();
    if (!player || !player->grabMarkup || !(player->grabMarkup->flags & 0x40000000)) return vm->PushBool(false);
    Vector path;
    PLAYER_GetPathSegmentDirection(&path, player->grabMarkup, PathSegment(player), 0.0f);
    // The probe's frame comes from the path edge and the grab point, not from the player's own
    // rotation.
    Matrix probe = MATH_IdentityMatrix;
    probe.SetRow1(path);
    probe.SetRow2(Vector(-path.y, path.x, path.z, 0.0f));
    probe.SetTranslation(player->grabPoint);
    // The probe group is on only for this one probe; a return between the two calls would leave it
    // on.
    PLAYER_SetProbeGroup(true);
    const bool blocked = PLAYER_ProbeForwardAtHeight(probe);
    PLAYER_SetProbeGroup(false);
    vm->PushBool(blocked);
}

void NativeAngleTurns(AnimExpressionVM* vm) {
    // The factor is 1 / (2 pi), so an angle of pi pushes 0.5.
    vm->PushFloat(Context(vm).angle * 0.15915494f);
}

void NativeCounter(AnimExpressionVM* vm) {
    vm->PushBool(Player() && Player()->animCounter != 0);
}

void NativeMirrorNext(AnimExpressionVM*) {
    // This is a global, not a field of the context, so it is not tied to the machine that ran the
    // program.
    g_animMirrorNext = true;
}

void NativeObject(AnimExpressionVM* vm) {
    vm->PushInt(Context(vm).object);
}

void NativeFlag(AnimExpressionVM* vm) {
    vm->PushBool(Context(vm).flag != 0);
}

void NativeMirror(AnimExpressionVM* vm) {
    vm->PushBool(vm->Owner()->mirror != 0);
}

void NativeChance(AnimExpressionVM* vm) {
    int32_t count = vm->PopInt();
    int32_t range = vm->PopInt();
    // A range below 1 becomes 1, which keeps the modulo from dividing by zero. With range 4 and
    // count 1, a random 8 leaves 0 and pushes true, while a 6 leaves 2 and pushes false.
    if (range < 1) range = 1;
    if (count > range) count = range;
    vm->PushBool(RAND_Next() % range < count);
}

void NativeDiscardFour(AnimExpressionVM* vm) {
    // The unused arguments still have to come off the stack, or later pops would read them.
    for (int i = 0; i < 4; ++i) vm->PopWord();
}

// The position in this table is the number programs call, so moving or inserting an entry would
// make existing programs call other functions.
const AnimNative kTable0[kAnimNativeCount] = {
    NativePlay,          NativeIsPlaying,     NativeLatchOn,        NativeLatchOff,
    NativeTuningBit,     NativeStateFlags,    NativeQueryA,         NativeQueryB,
    NativeQueryC,        NativeStateIdle,     NativeMode,           NativeStick,
    NativeBelowSpeedLimit, NativeHeightAboveReference, NativeVelocityY, NativeHeadingAcrossPath,
    NativeSetValue,      NativeHolder,        NativeRecord,         NativePlayHolder,
    NativeNewList,       NativePushList,      NativeKind<1>,        NativeKind<2>,
    NativeKind<3>,       NativeKind<4>,       NativeKind<19>,       NativeKind<20>,
    NativeKind<17>,      NativeKind<22>,      NativeKind<9>,        NativeKind<10>,
    NativeKind<8>,       NativeKind<7>,       NativeKind<26>,       NativeMarkupTarget,
    NativeKind<18>,      NativeKind<16>,      NativeKind<24>,       NativeBaseState,
    NativeKind<25>,      NativeKind<21>,      NativeKind<13>,       NativeKind<14>,
    NativeKind<15>,      NativeKind<11>,      NativeKind<12>,       NativeProbeAlongPath,
    NativeKind<23>,      NativeAngleTurns,    NativeCounter,        NativeMirrorNext,
    NativeObject,        NativeFlag,          NativeMirror,         NativeChance,
    NativeDiscardFour,
};

}  // namespace

AnimNative ANIM_GetNative(int32_t table, int32_t n) {
    // Table 0 is the only one; another table or a number out of range gives null, which the caller
    // has to test for.
    if (table != 0 || n < 0 || n >= kAnimNativeCount) return nullptr;
    return kTable0[n];
}
