/*
 * Runs a fixed table of set-up functions and stacks up the teardowns for exit.
 * STATIC_RunInitialisers walks kInitialisers from top to bottom and passes the teardowns to
 * STATIC_AtExit; STATIC_RunExitHandlers pops them, so the last thing built is the first undone.
 * Several trace channels name a parent whose row comes later. That works because a channel stores
 * the parent's address, and the parent passes its level down when it registers in turn.
 */
#include "core/trace/static_init.h"

#include <cstdlib>

#include "core/math/constants.h"
#include "core/resources/shader_section_resolver.h"
#include "core/trace/trace.h"
#include "core/util/random.h"
#include "core/util/utf8_string.h"
#include "platform/pc/fatal_error.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/screen_effect_services.h"
#include "world/messages/message_queue.h"
#include "world/statemachine/state_messages.h"

namespace {

constexpr int kMaxExitHandlers = 256;
void (*g_exitHandlers[kMaxExitHandlers])();
int g_exitHandlerCount;
// Stays true after the handlers have run, so the process's exit list gets a single entry from
// here.
bool g_hookedIntoExit;
bool g_initialised;

// The parent, Sound, registers only at row 46, so this channel works at level 0 until then. Root
// comes up at level 1 in row 43, Sound inherits that 1 in row 46 and hands it on to this channel.
void RegisterMultiplexStream() {
    TRACE_Register(&g_traceMultiplexStream, "MultiplexStream", &g_traceSound, 0);
}
void UnregisterMultiplexStream() {
    TRACE_Unregister(&g_traceMultiplexStream);
}
void RegisterCine() {
    TRACE_Register(&g_traceCine, "Cine", &g_traceRoot, 0);
}
void UnregisterCine() {
    TRACE_Unregister(&g_traceCine);
}
void RegisterMarkup() {
    TRACE_Register(&g_traceMarkup, "Markup", &g_traceRoot, 1);
}
void UnregisterMarkup() {
    TRACE_Unregister(&g_traceMarkup);
}
void RegisterHPole() {
    TRACE_Register(&g_traceHPole, "HPole", &g_traceRoot, 1);
}
void UnregisterHPole() {
    TRACE_Unregister(&g_traceHPole);
}

// The arguments of one TRACE_Register call, kept as data so that a group can be registered
// forwards and unregistered backwards.
struct ChannelRow {
    TraceChannel* channel;
    const char* name;
    TraceChannel* parent;
    int level;
};

// InterpoBlend stands ahead of its children, so the backward walk of UnregisterRows removes the
// children before it.
const ChannelRow kBlendChannels[] = {
    {&g_traceInterpoBlend, "InterpoBlend", &g_traceRoot, 0},
    {&g_traceIBAnimation, "IB Animation", &g_traceInterpoBlend, 0},
    {&g_traceIBTransition, "IB Transition", &g_traceInterpoBlend, 0},
    {&g_traceIBState, "IB State", &g_traceInterpoBlend, 0},
    {&g_traceEdgeDeflection, "Edge Deflection", &g_traceRoot, 0},
    {&g_traceIBFootLocks, "IB Foot Locks", &g_traceInterpoBlend, 0},
    {&g_traceIBTurning, "IB Turning", &g_traceInterpoBlend, 0},
    {&g_traceIBButtons, "IB Buttons", &g_traceInterpoBlend, 0},
};
// MemCard has a level of its own and works at 1 at once; Save has 0 and waits for the root
// channel.
const ChannelRow kSaveChannels[] = {
    {&g_traceMemCard, "MemCard", &g_traceRoot, 1},
    {&g_traceSave, "Save", &g_traceRoot, 0},
};
const ChannelRow kStreamChannels[] = {
    {&g_traceComponentStream, "ComponentStream", &g_traceRoot, 0},
    {&g_traceStream, "Stream", &g_traceRoot, 0},
    {&g_traceTrackStream, "TrackStream", &g_traceRoot, 0},
};

// The array's length is deduced, so a table can gain rows without a count to keep in step.
template <size_t N>
void RegisterRows(const ChannelRow (&rows)[N]) {
    for (const ChannelRow& r : rows) TRACE_Register(r.channel, r.name, r.parent, r.level);
}
template <size_t N>
void UnregisterRows(const ChannelRow (&rows)[N]) {
    // The test comes before the decrement, so three rows are visited as 2, 1, 0 and the unsigned
    // index is never used after it wraps.
    for (size_t i = N; i-- > 0;) TRACE_Unregister(rows[i].channel);
}

void RegisterBlendChannels() {
    RegisterRows(kBlendChannels);
}
void UnregisterBlendChannels() {
    UnregisterRows(kBlendChannels);
}
void RegisterSaveChannels() {
    RegisterRows(kSaveChannels);
}
void UnregisterSaveChannels() {
    UnregisterRows(kSaveChannels);
}
void RegisterStreamChannels() {
    RegisterRows(kStreamChannels);
}
void UnregisterStreamChannels() {
    UnregisterRows(kStreamChannels);
}
void InitScreenEffectSettings() {
    FSEFFECT_InitSettings(&g_fullscreenEffectSettings);
}
// An empty text kept beside the registry for the life of the program.
Utf8String* g_rootText;

void RegisterRoot() {
    // Registering the root lifts the channels already waiting on it: Cine, registered at row 10
    // with level 0, goes from an effective 0 to 1 here.
    TRACE_Register(&g_traceRoot, "", nullptr, 1);
    g_rootText = new Utf8String();
}
void UnregisterRoot() {
    TRACE_Unregister(&g_traceRoot);
    delete g_rootText;
    g_rootText = nullptr;
}
// The two pools are destroyed in the opposite order below; keep the pair mirrored when adding one.
void CreateMessagePools() {
    MSG_CreateNodePool();
    MSG_CreateStateNodePool();
}
void DestroyMessagePools() {
    MSG_DestroyStateNodePool();
    MSG_DestroyNodePool();
}
void RegisterSound() {
    TRACE_Register(&g_traceSound, "Sound", &g_traceRoot, 0);
}
void UnregisterSound() {
    TRACE_Unregister(&g_traceSound);
}
void RegisterRender() {
    // With no parent and a level of its own, this channel is not reached by changes to the root's
    // level.
    TRACE_Register(&g_traceRender, "Render", nullptr, 1);
}
void UnregisterRender() {
    TRACE_Unregister(&g_traceRender);
}

// Rows of subsystems that are not part of the program yet are absent; their
// numbers keep the places where they belong.
const StaticInitialiser kInitialisers[] = {
    {6, "trace channel MultiplexStream", RegisterMultiplexStream, UnregisterMultiplexStream},
    {10, "trace channel Cine", RegisterCine, UnregisterCine},
    {17, "full-screen effect settings at their defaults", InitScreenEffectSettings, nullptr},
    {19, "trace channel Markup", RegisterMarkup, UnregisterMarkup},
    {20, "message queue node pools: 16-byte nodes, 100 at first, growing by 10; the state machines' nodes",
     CreateMessagePools, DestroyMessagePools},
    {30, "trace channel HPole", RegisterHPole, UnregisterHPole},
    {31, "player blend trace channels", RegisterBlendChannels, UnregisterBlendChannels},
    {33, "shader section table of 100 buckets", SECTION_CreateShaderTable, SECTION_DestroyShaderTable},
    {34, "saved-game trace channels", RegisterSaveChannels, UnregisterSaveChannels},
    {40, "stream trace channels", RegisterStreamChannels, UnregisterStreamChannels},
    {42, "random generator seeded with 12345", RAND_InitGlobalGenerator, nullptr},
    {43, "root trace channel and the empty text beside the registry", RegisterRoot, UnregisterRoot},
    {44, "math constants: (1, 1, 1, 0), zero vector, identity matrix", MATH_InitConstants, nullptr},
    {46, "trace channel Sound", RegisterSound, UnregisterSound},
    {50, "trace channel Render", RegisterRender, UnregisterRender},
    // The level services table comes after the other subsystems' rows.
    {53, "event services table: identity matrices, zero vectors, camera, slots", EVENT_InitServicesTable, nullptr},
};

}  // namespace

const StaticInitialiser* STATIC_GetInitialisers(int* count) {
    *count = int(sizeof(kInitialisers) / sizeof(kInitialisers[0]));
    return kInitialisers;
}

void STATIC_RunInitialisers() {
    if (g_initialised) return;
    // Set before the rows run, so an initialiser that came back here would return at once instead
    // of starting the list again.
    g_initialised = true;
    for (const StaticInitialiser& row : kInitialisers) {
        row.initialise();
        // Registered only after the row has finished, so an exit in the middle undoes just what
        // was built: a normal exit during row 20 runs the teardowns of rows 19, 10 and 6.
        if (row.teardown) STATIC_AtExit(row.teardown);
    }
}

void STATIC_AtExit(void (*handler)()) {
    if (!g_hookedIntoExit) {
        g_hookedIntoExit = true;
        // One hook serves the whole list, whose order is kept in g_exitHandlers.
        atexit(STATIC_RunExitHandlers);
    }
    // Tested before the store: the 256th waiting handler takes index 255 and one more is a fatal
    // error.
    if (g_exitHandlerCount == kMaxExitHandlers) PC_FatalError("ERROR: Too many exit handlers\n");
    g_exitHandlers[g_exitHandlerCount++] = handler;
}

// The count drops before the handler is called, so a handler that registers another has it run
// next, and a repeated call does not run the same one twice.
void STATIC_RunExitHandlers() {
    while (g_exitHandlerCount > 0) g_exitHandlers[--g_exitHandlerCount]();
}
