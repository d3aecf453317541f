#include "core/resources/anim_section_resolver.h"

#include <cstring>

#include "anim/anim_registry.h"
#include "core/memory/heap.h"
#include "core/memory/ptr32.h"

namespace {

AnimRow* RowOf(uint32_t handle) {
    return reinterpret_cast<AnimRow*>(uintptr_t(handle));
}

}  // namespace

uint32_t AnimSectionResolver::Begin(uint32_t id, uint16_t, uint32_t size, bool* alreadyLoaded) {
    *alreadyLoaded = ANIM_AcquireAnimBuffer(id, size) == nullptr;
    return PTR32_Address(ANIM_FindLoadedAnim(id));
}

void AnimSectionResolver::Release(uint32_t handle) {
    ANIM_ReleaseAnim(RowOf(handle));
}

uint32_t AnimSectionResolver::Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) {
    memcpy(static_cast<uint8_t*>(RowOf(handle)->data) + offset, data, length);
    return length;
}

void AnimSectionResolver::Abandon(uint32_t handle) {
    ANIM_ReleaseAnim(RowOf(handle));
}

void* AnimSectionResolver::GetData(uint32_t handle) {
    const AnimRow* row = RowOf(handle);
    return row ? row->data : nullptr;
}

uint32_t AnimSectionResolver::GetSize(uint32_t handle) {
    const AnimRow* row = RowOf(handle);
    return row ? SECTION_GetHeap()->GetAllocationSize(row->data) : 0;
}

uint32_t AnimSectionResolver::GetUseCount(uint32_t handle) {
    const AnimRow* row = RowOf(handle);
    return row ? row->useCount : 0;
}

uint32_t AnimSectionResolver::Lookup(uint32_t id) {
    return PTR32_Address(ANIM_FindLoadedAnim(id));
}
