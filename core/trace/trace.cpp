/*
 * Keeps a table of registered channels and, beside it, the level at which each one works.
 * Registering copies the name, takes a free slot and works out the level; TRACE_Propagate then
 * carries it down to the children, found by their parent pointers. Readers get the stored result,
 * so a change to a channel's level field has no effect until a propagation has run.
 */
#include "core/trace/trace.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "platform/host/host.h"

// Static storage leaves slot at 0 before registration, which is a valid index; TRACE_IsRegistered
// therefore also checks that the table entry points back to the channel.
TraceChannel g_traceRoot;
TraceChannel g_traceMultiplexStream;
TraceChannel g_traceCine;
TraceChannel g_traceMarkup;
TraceChannel g_traceHPole;
TraceChannel g_traceInterpoBlend;
TraceChannel g_traceIBAnimation;
TraceChannel g_traceIBTransition;
TraceChannel g_traceIBState;
TraceChannel g_traceEdgeDeflection;
TraceChannel g_traceIBFootLocks;
TraceChannel g_traceIBTurning;
TraceChannel g_traceIBButtons;
TraceChannel g_traceMemCard;
TraceChannel g_traceSave;
TraceChannel g_traceComponentStream;
TraceChannel g_traceStream;
TraceChannel g_traceTrackStream;
TraceChannel g_traceSound;
TraceChannel g_traceRender;

namespace {

TraceChannel* g_slots[kTraceSlotCount];
// Effective levels are kept in a byte, so a level must lie between 0 and 255 to survive the store.
uint8_t g_levels[kTraceSlotCount];
int32_t g_registered;

}  // namespace

bool TRACE_IsRegistered(const TraceChannel* channel) {
    return channel && channel->slot >= 0 && channel->slot < kTraceSlotCount && g_slots[channel->slot] == channel;
}

int32_t TRACE_GetEffectiveLevel(const TraceChannel* channel) {
    return TRACE_IsRegistered(channel) ? g_levels[channel->slot] : 0;
}

int32_t TRACE_GetRegisteredCount() {
    return g_registered;
}

TraceChannel* TRACE_GetSlot(int32_t slot) {
    return slot >= 0 && slot < kTraceSlotCount ? g_slots[slot] : nullptr;
}

void TRACE_Register(TraceChannel* channel, const char* name, TraceChannel* parent, int32_t level) {
    const uint32_t length = uint32_t(strlen(name)) + 1;
    channel->name = static_cast<char*>(MEM_Alloc(length));
    memcpy(channel->name, name, length);
    channel->parent = parent;
    channel->level = level;
    if (g_registered >= kTraceSlotCount) {
        // Every slot is taken: the channel keeps its settings but has no level.
        HOST_DebugOutput("WARNING: trace registry is full\n");
        channel->slot = -1;
        return;
    }
    // The search starts one past the count and wraps. In an empty table the first channel gets
    // slot 1, and slot 0 is reached when 1023 are registered. The check above guarantees a free
    // slot, so the loop ends.
    int32_t slot = (g_registered + 1) % kTraceSlotCount;
    while (g_slots[slot]) slot = (slot + 1) % kTraceSlotCount;
    ++g_registered;
    channel->slot = slot;
    g_slots[slot] = channel;
    // A parent that registers later fixes this level when it propagates.
    TRACE_Propagate(channel, TRACE_GetEffectiveLevel(parent));
}

void TRACE_Propagate(TraceChannel* channel, int32_t inheritedLevel) {
    if (!TRACE_IsRegistered(channel)) return;
    // Under a parent working at 1, a channel with level 0 gets 1; one with level 2 keeps 2 and
    // passes 2 to its children.
    const int32_t effective = channel->level ? channel->level : inheritedLevel;
    g_levels[channel->slot] = uint8_t(effective);
    // Parent links must not form a ring, or this recursion would not end.
    for (TraceChannel* child : g_slots) {
        if (child && child->parent == channel) TRACE_Propagate(child, effective);
    }
}

void TRACE_SetLevel(TraceChannel* channel, int32_t level) {
    channel->level = level;
    TRACE_Propagate(channel, TRACE_GetEffectiveLevel(channel->parent));
}

void TRACE_Unregister(TraceChannel* channel) {
    if (TRACE_IsRegistered(channel)) {
        --g_registered;
        g_slots[channel->slot] = nullptr;
        g_levels[channel->slot] = 0;
    }
    // Done for an unregistered channel too, since one refused by a full registry still has its
    // copied name.
    MEM_Free(channel->name);
    channel->name = nullptr;
}
