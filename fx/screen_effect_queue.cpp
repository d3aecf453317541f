#include "fx/screen_effect_queue.h"

#include "core/trace/call_record.h"

namespace {

struct QueuedEffect {
    const void* settings;
    float weight;
};

QueuedEffect s_queue[kScreenEffectQueueSize];
int32_t s_count;

}  // namespace

void FX_QueueScreenEffect(const void* settings, float weight) {
    if (s_count == kScreenEffectQueueSize) return;
    s_queue[s_count++] = QueuedEffect{settings, weight};
}

void FX_ClearScreenEffectQueue() {
    TRACE_NoteCall("FX_ClearScreenEffectQueue");
    s_count = 0;
}

// The full-screen effects come with the renderer; until then applying the
// queue only empties it.
void FX_ApplyScreenEffectQueue() {
    TRACE_NoteCall("FX_ApplyScreenEffectQueue");
    s_count = 0;
}

int32_t FX_GetScreenEffectQueueCount() {
    return s_count;
}

bool FX_GetQueuedScreenEffect(int32_t index, const void** settings, float* weight) {
    if (index < 0 || index >= s_count) return false;
    *settings = s_queue[index].settings;
    *weight = s_queue[index].weight;
    return true;
}
