#pragma once
#include <cstdint>

// A named diagnostic channel. Channels are plain statics registered by the
// static initialisers; a level of 0 inherits the parent's effective level.
struct TraceChannel {
    int32_t slot;
    TraceChannel* parent;
    char* name;  // a copy on the global allocator
    int32_t level;
};

constexpr int kTraceSlotCount = 1024;

void TRACE_Register(TraceChannel* channel, const char* name, TraceChannel* parent, int32_t level);
void TRACE_Propagate(TraceChannel* channel, int32_t inheritedLevel);
void TRACE_SetLevel(TraceChannel* channel, int32_t level);
void TRACE_Unregister(TraceChannel* channel);

bool TRACE_IsRegistered(const TraceChannel* channel);
// 0 for a channel that is not registered.
int32_t TRACE_GetEffectiveLevel(const TraceChannel* channel);
int32_t TRACE_GetRegisteredCount();
TraceChannel* TRACE_GetSlot(int32_t slot);

// The program's channels, registered in the order of the static initialisers.
extern TraceChannel g_traceRoot;  // empty name
extern TraceChannel g_traceMultiplexStream;
extern TraceChannel g_traceCine;
extern TraceChannel g_traceMarkup;
extern TraceChannel g_traceHPole;
extern TraceChannel g_traceInterpoBlend;
extern TraceChannel g_traceIBAnimation;
extern TraceChannel g_traceIBTransition;
extern TraceChannel g_traceIBState;
extern TraceChannel g_traceEdgeDeflection;
extern TraceChannel g_traceIBFootLocks;
extern TraceChannel g_traceIBTurning;
extern TraceChannel g_traceIBButtons;
extern TraceChannel g_traceMemCard;
extern TraceChannel g_traceSave;
extern TraceChannel g_traceComponentStream;
extern TraceChannel g_traceStream;
extern TraceChannel g_traceTrackStream;
extern TraceChannel g_traceSound;
extern TraceChannel g_traceRender;
