/*
 * Changes an instance for effect commands, with values passed straight in or read from rows of an
 * object's effect data. The functions keep no state of their own: each checks its input, does
 * nothing when an instance, row or model is missing, and otherwise writes the instance's fields
 * and flags. A fade over frames only sets the target, speed and flag; later steps of the value are
 * not taken here. A spawned child gets its own event handler, which marks it dead when its
 * animation ends.
 */
#include "fx/instance_commands.h"

#include <algorithm>

#include "fx/object_effects.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

constexpr int32_t kFadeBlock = 7;
constexpr int32_t kTextureBlock = 10;
constexpr int32_t kAnimEndEvent = 1;
constexpr int32_t kFilterBits = 32;

bool IsLite(const Instance* instance) {
    return (instance->flags & INSTANCE_FLAG_LITE) != 0;
}

// The end event of its animation ends a spawned model instance; the rest
// goes the usual way.
void ModelInstanceEvent(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data, intptr_t payload,
                        void* owner) {
    auto* instance = static_cast<Instance*>(owner);
    if (kind == kAnimEndEvent) {
        if (!(instance->flags & INSTANCE_FLAG_DEAD)) {
            instance->flags |= INSTANCE_FLAG_DEAD;
            instance->flags &= ~INSTANCE_FLAG_PERSISTENT;
        }
        return;
    }
    INSTANCE_AnimEventCallback(section, sectionIndex, kind, data, payload, owner);
}

}  // namespace

const ObjectModel* FX_InstanceModel(const Instance* instance) {
    const ObjectData* object = instance ? instance->object : nullptr;
    // A negative index, or one at or past modelCount, gives null, so callers need only test the
    // result.
    if (!object || !object->models || instance->model < 0 || instance->model >= object->modelCount) return nullptr;
    return object->models[instance->model].Get();
}

void FX_SetInstanceFade(Instance* instance, float fade, int32_t frames, int32_t useChild) {
    if (instance && useChild) instance = instance->firstChild;
    if (!instance) return;
    // Drops a mode left by an earlier fade row.
    instance->fadeMode = 0;
    if (frames != 0) {
        instance->fadeTarget = fade;
        instance->flags &= ~INSTANCE_FLAG_HIDDEN;
        instance->flags |= INSTANCE_FLAG_FADING;
        // Signed step per frame: from 0.25 to 1 over 30 frames it is 0.025, and a fade back
        // towards 0 gives a negative speed.
        instance->fadeSpeed = (fade - instance->fade) / float(frames);
        return;
    }
    instance->fade = instance->fadeTarget = fade;
    instance->flags &= ~INSTANCE_FLAG_FADING;
    // Only a fade set at once to exactly 1 hides the instance; one reached over frames leaves the
    // hidden flag clear here.
    if (fade == 1.0f)
        instance->flags |= INSTANCE_FLAG_HIDDEN;
    else
        instance->flags &= ~INSTANCE_FLAG_HIDDEN;
}

void FX_SetInstanceFadeFromRow(Instance* instance, const ObjectData* object, int32_t rowIndex, int32_t useChild) {
    const ObjectEffectData* data = object ? object->effects.Get() : nullptr;
    if (!data || rowIndex < 0 || rowIndex >= data->rowCounts[kFadeBlock]) return;
    if (instance && useChild) instance = instance->firstChild;
    if (!instance) return;
    const uint8_t* row = data->Block(kFadeBlock) + uint32_t(rowIndex) * kFadeRowSize;
    // Fixed point: 2048 becomes 0.5.
    const float start = float(FX_RowField<int16_t>(row, 0)) / 4096.0f;
    const float target = float(FX_RowField<int16_t>(row, 2)) / 4096.0f;
    const int32_t frames = FX_RowField<uint16_t>(row, 4);
    const int32_t filterBit = FX_RowField<uint16_t>(row, 6);
    const uint8_t mode = row[11];
    const bool second = (mode & 0x80) != 0;
    instance->fadeMode = mode;
    // Bits past the 32-bit mask change nothing.
    if (second && filterBit != 0 && filterBit <= kFilterBits) {
        // With mode 0x80 and filter bit 3 the stored mode is 0x82 and bit index 2 is passed on;
        // filter bit 0 means none.
        instance->fadeMode = uint8_t(mode + filterBit - 1);
        INSTANCE_SetSecondFilterMaskBit(instance, filterBit - 1, 0);
    }
    instance->flags &= ~INSTANCE_FLAG_HIDDEN;
    if (mode != 0)
        for (int k = 0; k < 3; ++k) instance->tint[k] = row[8 + k];
    // Target and speed are shared by both fades; only the current value goes to secondFade or
    // fade.
    instance->fadeTarget = target;
    float value;
    if (frames != 0) {
        instance->flags |= INSTANCE_FLAG_FADING;
        instance->fadeSpeed = (target - start) / float(frames);
        value = start;
    } else {
        instance->flags &= ~INSTANCE_FLAG_FADING;
        value = target;
    }
    (second ? instance->secondFade : instance->fade) = value;
}

Instance* FX_SpawnModelInstance(Instance* instance, int32_t model, int32_t animation) {
    const ObjectData* own = instance ? instance->object : nullptr;
    const uint16_t* ids = own ? own->dependencies.Get() : nullptr;
    if (!ids || model < 0) return nullptr;
    // The id list ends with a 0 and carries no count, so it is walked up to the position: with ids
    // 5, 9, 0 and model 4 the walk stops at k = 2 and does not read past the end.
    for (int32_t k = 0; k < model; ++k)
        if (ids[k] == 0) return nullptr;
    if (ids[model] == 0) return nullptr;
    ObjectData* object = OBJECT_GetLoadedData(ids[model]);
    if (!object) return nullptr;
    Instance* spawned = INSTANCE_BirthFromParent(instance, object, 0, 0);
    if (!spawned) return nullptr;
    // An object without animations gets no end event, so this handler never marks such a child
    // dead.
    if (OBJECT_HasAnimations(object)) {
        INSTANCE_SetAnimSectionCount(spawned, 1);
        INSTANCE_PlayAnimWithMode(spawned, animation, 0, 0, 1);
        INSTANCE_SetAnimEventHandler(spawned, 0, ModelInstanceEvent, spawned);
    }
    return spawned;
}

void FX_SetSegmentVertexBytes(Instance* instance, int32_t segment, int32_t value) {
    const ObjectModel* model = FX_InstanceModel(instance);
    uint8_t* bytes = static_cast<uint8_t*>(instance->ownedBuffer);
    if (!model || !bytes || !model->vertices) return;
    const ModelVertex* vertices = model->vertices.Get();
    // The smaller count keeps both arrays in range when the buffer and the current model differ in
    // size.
    const int32_t n = std::min(model->vertexCount, instance->vertexByteCount);
    for (int32_t v = 0; v < n; ++v)
        if (vertices[v].segment == segment) bytes[v] = uint8_t(value);
}

void FX_SetInstanceTexture(Instance* instance, const ObjectData* object, int32_t index) {
    const ObjectEffectData* data = object ? object->effects.Get() : nullptr;
    if (!instance || !data || IsLite(instance)) return;
    if (index < 0 || index >= data->rowCounts[kTextureBlock]) return;
    const uint32_t word = FX_RowField<uint32_t>(data->Block(kTextureBlock), uint32_t(index) * 4);
    instance->overrideTexture = int32_t(word);
    if (word != 0)
        instance->flags3 |= INSTANCE_FLAG3_TEXTURE_OVERRIDE;
    else
        instance->flags3 &= ~INSTANCE_FLAG3_TEXTURE_OVERRIDE;
}
