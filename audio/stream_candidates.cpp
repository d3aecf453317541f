/*
 * Keeps one borrowed candidate list, matched by the address of its sound information; scripting
 * another replaces it.
 */
#include "audio/stream_candidates.h"

namespace {

const void* s_info;
const StreamCandidate* s_candidates;
int32_t s_count;

}  // namespace

const StreamCandidate* SOUND_GetStreamCandidate(const void* soundInfo, int32_t index) {
    if (!soundInfo || soundInfo != s_info || index < 0 || index >= s_count) return nullptr;
    return &s_candidates[index];
}

void SOUND_ScriptStreamCandidates(const void* soundInfo, const StreamCandidate* candidates, int32_t count) {
    // A null list drops the key too, so lookups then give null.
    s_info = candidates ? soundInfo : nullptr;
    s_candidates = candidates;
    s_count = candidates ? count : 0;
}
