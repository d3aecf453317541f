/*
 * Collects weighted settings blocks in a fixed array and later hands them on in the order they
 * were queued. Queueing only stores the pair, while applying makes two passes, one to find the
 * scale and one to send, and leaves the queue empty. The functions share g_screenEffectQueue and
 * keep only pointers, so a settings block must stay valid until it is applied or cleared.
 */
#include "fx/screen_effect_queue.h"

#include "core/trace/call_record.h"
#include "render/port/port_2d.h"

ScreenEffectQueue g_screenEffectQueue;
void (*g_screenEffectApply)(const void*, float) = FSEFFECT_ApplySettings;

void FX_QueueScreenEffect(const void* settings, float weight) {
    ScreenEffectQueue& q = g_screenEffectQueue;
    if (q.count >= kScreenEffectQueueSize) return;
    q.entries[q.count++] = ScreenEffectQueue::Entry{settings, weight};
}

void FX_ClearScreenEffectQueue() {
    TRACE_NoteCall("FX_ClearScreenEffectQueue");
    g_screenEffectQueue.count = 0;
}

void FX_ApplyScreenEffectQueue() {
    TRACE_NoteCall("FX_ApplyScreenEffectQueue");
    ScreenEffectQueue& q = g_screenEffectQueue;
    // Only the first overriding entry sets the scale of the others.
    float scale = 1.0f;
    for (int32_t i = 0; i < q.count; ++i) {
        if (q.entries[i].weight < 0.0f) {
            // A weight of -0.25 gives 0.75, so an entry of 0.8 goes out at 0.6.
            scale = q.entries[i].weight + 1.0f;
            break;
        }
    }
    for (int32_t i = 0; i < q.count; ++i) {
        const ScreenEffectQueue::Entry& e = q.entries[i];
        // Later negative entries also go out at their own strength, unscaled.
        const float weight = e.weight >= 0.0f ? e.weight * scale : -e.weight;
        if (weight == 0.0f || !e.settings) continue;
        g_screenEffectApply(e.settings, weight);
    }
    q.count = 0;
}

int32_t FX_GetScreenEffectQueueCount() {
    return g_screenEffectQueue.count;
}

bool FX_GetQueuedScreenEffect(int32_t index, const void** settings, float* weight) {
    if (index < 0 || index >= g_screenEffectQueue.count) return false;
    *settings = g_screenEffectQueue.entries[index].settings;
    *weight = g_screenEffectQueue.entries[index].weight;
    return true;
}
