#include "world/instance/instance_anim.h"

#include <cstdio>

#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

// The least of the instance wrappers that the default class needs to play an
// object's first animation: section 0's layers, the row of the instance's
// own list on every layer, the play modes, advancing, and an event handler
// that reports the events. The first matrices place every segment at the
// instance's position.

namespace {

AnimSection* SectionOf(Instance* instance) {
    return instance && instance->anim && instance->anim->count > 0 ? &instance->anim->sections[0] : nullptr;
}

AnimLayer* LayerOf(Instance* instance, int32_t layer) {
    AnimSection* section = SectionOf(instance);
    return section && layer >= 0 && layer < section->layerCount ? &section->layers[layer] : nullptr;
}

}  // namespace

float INSTANCE_GetFrameTimeX100() {
    return g_gameTracker.timeMult * 100.0f;
}

void INSTANCE_InitMatrices(Instance* instance) {
    if (!instance->matrices || instance->model < 0 || instance->model >= instance->object->modelCount) return;
    const ObjectModel* model = instance->object->models[instance->model];
    Matrix placed = MATH_IdentityMatrix;
    placed.SetTranslation(instance->position);
    if (OBJECT_HasAnimations(instance->object)) instance->matrices[-1] = placed;
    for (int32_t s = 0; s < model->segmentCount; ++s) instance->matrices[s] = placed;
}

void INSTANCE_AnimEventCallback(AnimSection* section, int32_t, int32_t code, intptr_t a, intptr_t b, void* data) {
    TRACE_NoteCall("INSTANCE_AnimEventCallback");
    const Instance* instance = static_cast<const Instance*>(data);
    if (code != ANIMEVENT_ENDED && code != ANIMEVENT_LOOPED && code != ANIMEVENT_FRAME) return;
    const char* name = instance && instance->object && instance->object->name ? instance->object->name.Get() : "?";
    // Where the last segment stands shows the pose at the event.
    Vector tip(0.0f, 0.0f, 0.0f);
    if (section && section->model && section->matrices && section->model->segmentCount > 0) {
        const Matrix& m = section->matrices[section->model->segmentCount - 1];
        tip = Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    char text[192];
    snprintf(text, sizeof text, "Animation event: %s code %d (%ld, %ld), last segment at (%.2f, %.2f, %.2f)\n", name,
             code, long(code == ANIMEVENT_FRAME ? (a >> 24) & 0xFF : a), long(code == ANIMEVENT_FRAME ? 0 : b),
             tip.x, tip.y, tip.z);
    HOST_DebugOutput(text);
}

void INSTANCE_SetAnimSectionCount(Instance* instance, int32_t n) {
    TRACE_NoteCall("INSTANCE_SetAnimSectionCount");
    AnimSection* section = SectionOf(instance);
    if (!section) return;
    if (section->layerCount < n) section->EnsureLayers(n);
    section->SetEventTarget(INSTANCE_AnimEventCallback, instance);
}

void INSTANCE_SetAnimFrameRange(Instance* instance, int32_t layer, int32_t first, int32_t last) {
    TRACE_NoteCall("INSTANCE_SetAnimFrameRange");
    AnimLayer* l = LayerOf(instance, layer);
    if (!l || first < 0 || last < first) return;
    l->firstSegment = uint8_t(first);
    l->segmentCount = uint8_t(last - first + 1);
}

int32_t INSTANCE_PlayAnim(Instance* instance, int32_t layer, int32_t row, int32_t startFrame, int32_t blendFrames) {
    TRACE_NoteCall("INSTANCE_PlayAnim");
    AnimSection* section = SectionOf(instance);
    AnimLayer* l = LayerOf(instance, layer);
    if (!section || !l) return 0;
    const ObjectData* object = instance->object;
    const AnimData* anim = OBJECT_GetAnimEntry(object, row);
    const uint8_t* events = OBJECT_GetAnimEvents(object, row);
    int32_t answer = 0;
    if (blendFrames != 0) {
        const float ticks = anim && anim->ticksPerFrame > 0 ? float(anim->ticksPerFrame) : 1.0f;
        l->StartBlended(anim, row, float(startFrame) * ticks, float(blendFrames) * ticks, object, events);
    } else {
        section->RestartLayersAt(anim, row, startFrame, object, events);
        answer = section->flags;
    }
    return answer;
}

void INSTANCE_PlayAnimOfOther(Instance*, Instance*, int32_t, int32_t, int32_t, int32_t) {
    TRACE_NoteCall("INSTANCE_PlayAnimOfOther");
}

void INSTANCE_SetAnimMode(Instance* instance, int32_t layer, int32_t mode) {
    TRACE_NoteCall("INSTANCE_SetAnimMode");
    AnimLayer* l = LayerOf(instance, layer);
    if (!l) return;
    if (mode == 0) {
        l->flags |= kLayerFrozen;
        return;
    }
    l->flags &= ~kLayerFrozen;
    if (mode == 2)
        l->LoopWhole();
    else
        l->flags &= ~kLayerLoop;
}

void INSTANCE_UpdateAnimation(Instance* instance) {
    if (!instance->anim) return;
    TRACE_NoteCall("INSTANCE_UpdateAnimation");
    instance->anim->AdvanceAll();
}

int32_t INSTANCE_GetAnimFrame(Instance* instance, int32_t layer) {
    const AnimLayer* l = LayerOf(instance, layer);
    return l ? int32_t(int16_t(MATH_TruncateToInt32(l->GetFrame()))) : 0;
}

float INSTANCE_GetAnimTime(Instance* instance, int32_t layer) {
    const AnimLayer* l = LayerOf(instance, layer);
    return l ? l->GetFrame() : 0.0f;
}
