/*
 * Manages the animation sections of one instance: it allocates them, starts entries on them,
 * advances them and clears their layers. Init must come first and Destroy last, and between them
 * the section count bounds every loop and index check. Advancing lends each section a temporary
 * pose buffer from scratch memory.
 */
#include "anim/anim_component.h"

#include <new>

#include "anim/anim_object_data.h"
#include "anim/anim_pools.h"
#include "anim/anim_pose.h"
#include "core/memory/allocator.h"
#include "core/memory/stack.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

// A count of zero or less succeeds with no sections. The count is stored only after all sections
// are built, so a failed allocation leaves an empty component. Call Destroy before a second Init,
// because the old pointer is overwritten here.
bool AnimComponent::Init(Instance* owner, int32_t sectionCount) {
    self = this;
    instance = owner;
    spare = nullptr;
    count = 0;
    sections = nullptr;
    if (sectionCount <= 0) return true;
    sections = static_cast<AnimSection*>(MEM_Alloc(uint32_t(sectionCount) * sizeof(AnimSection)));
    if (!sections) return false;
    for (int32_t i = 0; i < sectionCount; ++i) {
        // The allocation is raw memory, so each section is constructed in place, and Destroy must
        // run the destructors itself.
        new (&sections[i]) AnimSection();
        sections[i].SetComponent(this);
    }
    count = sectionCount;
    return true;
}

void AnimComponent::Destroy() {
    for (int32_t i = count - 1; i >= 0; --i) sections[i].~AnimSection();
    MEM_Free(sections);
    sections = nullptr;
    count = 0;
}

void AnimComponent::PlayEntryOnSection(const AnimEntry* entry, int32_t section, uint32_t flags) {
    PlayEntryOnSection(instance ? instance->object : nullptr, entry, section, flags);
}

void AnimComponent::PlayEntryOnSection(const ObjectData* objectData, const AnimEntry* entry, int32_t section,
                                       uint32_t flags) {
    // A section number out of range is ignored without a report.
    if (section >= 0 && section < count) sections[section].PlayAnim(objectData, entry, flags);
}

void AnimComponent::ResetLayers() {
    for (int32_t i = 0; i < count; ++i) {
        AnimSection& section = sections[i];
        for (int32_t j = 0; j < section.layerCount; ++j) {
            AnimLayer& layer = section.layers[j];
            // The replace events must fire before the fields below are cleared, while the layer
            // still holds its animation and event data.
            if (layer.anim) layer.FireEvents(0.0f, 0.0f, kAnimEventAtReplace);
            layer.anim = nullptr;
            layer.animIndex = -1;
            layer.objectData = nullptr;
            layer.events = nullptr;
        }
        section.layerCount = 0;
    }
}

// Each section gets its own block, released before the next one starts.
void AnimComponent::AdvanceAll() {
    for (int32_t i = 0; i < count; ++i) {
        PoseRecord* previous = ANIM_GetPoseBuffer();
        PoseRecord* block = static_cast<PoseRecord*>(MEM_ScratchAlloc(kAnimPoseBlockSize));
        ANIM_SetPoseBuffer(block);
        sections[i].Advance();
        // The earlier buffer is put back before the block is freed, so the current pointer never
        // refers to released scratch memory.
        ANIM_SetPoseBuffer(previous);
        MEM_ScratchFree(kAnimPoseBlockSize);
    }
}

void AnimComponent::AdvanceAllBy(float step) {
    for (int32_t i = 0; i < count; ++i) {
        PoseRecord* previous = ANIM_GetPoseBuffer();
        PoseRecord* block = static_cast<PoseRecord*>(MEM_ScratchAlloc(kAnimPoseBlockSize));
        ANIM_SetPoseBuffer(block);
        sections[i].AdvanceBy(step);
        ANIM_SetPoseBuffer(previous);
        MEM_ScratchFree(kAnimPoseBlockSize);
    }
}

bool AnimComponent::IsPlayingEntry(int32_t row, int32_t section) const {
    if (section < 0 || section >= count) return false;
    const AnimEntry* entry = OBJECT_GetAnimTableRow(instance ? instance->object : nullptr, row);
    if (!entry) return false;
    int32_t anims = 0;
    while (anims < kAnimEntryMaxAnims && entry->anims[anims] != -1) ++anims;
    const AnimSection& s = sections[section];
    // An entry whose animations are 12, 15, -1 counts as 2, so the section must have two layers
    // and carry this row's id. An entry with no animations matches any section without layers,
    // whatever its id.
    return s.layerCount == anims && (anims == 0 || s.animId == row);
}
