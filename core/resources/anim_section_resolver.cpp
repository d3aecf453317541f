#include "core/resources/anim_section_resolver.h"

#include <cstdio>
#include <cstring>

#include "anim/anim_registry.h"
#include "anim/anim_validate.h"
#include "platform/host/host.h"

// The handle of a row is its index + 1, so that no loaded animation has the
// handle 0, which relocations read as "not loaded".

namespace {

int32_t RowOf(uint32_t handle) {
    return int32_t(handle) - 1;
}

uint32_t HandleOf(int32_t row) {
    return uint32_t(row + 1);
}

void Refuse(uint32_t handle, uint32_t id, const char* problem) {
    char text[256];
    snprintf(text, sizeof text, "WARNING: animation %u is damaged (%s); it is not used\n", id, problem);
    HOST_DebugOutput(text);
    ANIM_RefuseAnim(RowOf(handle));
}

}  // namespace

uint32_t AnimSectionResolver::Begin(uint32_t id, uint16_t, uint32_t size, bool* alreadyLoaded) {
    *alreadyLoaded = ANIM_AcquireAnimBuffer(int32_t(id), size) == nullptr;
    const uint32_t handle = HandleOf(ANIM_FindLoadedAnim(int32_t(id)));
    // A section too short for a header is never loaded (nor checked).
    if (!*alreadyLoaded && size == 0) Refuse(handle, id, "it has no bytes");
    return handle;
}

void AnimSectionResolver::Release(uint32_t handle) {
    ANIM_ReleaseAnim(RowOf(handle));
}

uint32_t AnimSectionResolver::Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) {
    AnimData* anim = ANIM_GetRowData(RowOf(handle));
    if (anim && uint64_t(offset) + length <= ANIM_DataSize(anim))
        memcpy(reinterpret_cast<uint8_t*>(anim) + offset, data, length);
    return length;
}

// A block is checked once its bytes are in; a damaged one is never used, so
// the objects that list it keep their bind pose.
void AnimSectionResolver::Loaded(uint32_t handle, const SectionHeader& header) {
    AnimData* anim = ANIM_GetRowData(RowOf(handle));
    if (!anim) return;
    char problem[160];
    if (ANIM_ValidateBlock(reinterpret_cast<const uint8_t*>(anim), ANIM_DataSize(anim), problem, sizeof problem))
        ANIM_AcceptAnim(RowOf(handle));
    else
        Refuse(handle, header.id, problem);
}

void AnimSectionResolver::Abandon(uint32_t handle) {
    ANIM_ReleaseAnim(RowOf(handle));
}

void* AnimSectionResolver::GetData(uint32_t handle) {
    return ANIM_GetRowData(RowOf(handle));
}

uint32_t AnimSectionResolver::GetSize(uint32_t handle) {
    const AnimData* anim = ANIM_GetRowData(RowOf(handle));
    return anim ? ANIM_DataSize(anim) : 0;
}

uint32_t AnimSectionResolver::GetUseCount(uint32_t handle) {
    const AnimRegistryRow* row = ANIM_GetRegistryRow(RowOf(handle));
    return row ? uint32_t(row->uses) : 0;
}

uint32_t AnimSectionResolver::Lookup(uint32_t id) {
    return HandleOf(ANIM_FindLoadedAnim(int32_t(id)));
}
