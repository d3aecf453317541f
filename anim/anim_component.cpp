#include "anim/anim_component.h"

#include "core/memory/allocator.h"
#include "core/trace/call_record.h"

// The animation system comes with its own Part; a section notes the calls
// made on it so that the order of birth, frame and removal can be followed.

void AnimSection::CancelBlend() {
    TRACE_NoteCall("AnimSection::CancelBlend");
}

void AnimSection::ClearMotionFlags() {
    TRACE_NoteCall("AnimSection::ClearMotionFlags");
    activity &= 0x7F;
}

void AnimSection::FinishFrame() {
    TRACE_NoteCall("AnimSection::FinishFrame");
}

void AnimSection::SetModel(int32_t modelIndex) {
    model = modelIndex;
}

void AnimSection::SetEventTarget(Instance* target) {
    eventTarget = target;
}

bool AnimComponent::Init(Instance*, int32_t count) {
    sections = static_cast<AnimSection*>(MEM_Alloc(uint32_t(count) * sizeof(AnimSection)));
    if (!sections) return false;
    for (int32_t i = 0; i < count; ++i) sections[i] = AnimSection{1, 0, 0, 0, 0, nullptr};
    sectionCount = count;
    return true;
}

void AnimComponent::Destroy() {
    MEM_Free(sections);
    sections = nullptr;
    sectionCount = 0;
}

void ANIM_ResetPools() {
    TRACE_NoteCall("ANIM_ResetPools");
}
