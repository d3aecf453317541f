#include "world/instance/instance_anim.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

// The animation wrappers come with the animation system; until then the
// layers stand still at frame 0 and the calls are noted. The first
// matrices place every segment at the instance's position.

void INSTANCE_InitMatrices(Instance* instance) {
    if (!instance->matrices || instance->model < 0 || instance->model >= instance->object->modelCount) return;
    const ObjectModel* model = instance->object->models[instance->model];
    Matrix placed = MATH_IdentityMatrix;
    placed.SetTranslation(instance->position);
    for (int32_t s = 0; s < model->segmentCount; ++s) instance->matrices[s] = placed;
}

void INSTANCE_SetAnimSectionCount(Instance*, int32_t) {
    TRACE_NoteCall("INSTANCE_SetAnimSectionCount");
}

void INSTANCE_SetAnimFrameRange(Instance*, int32_t, int32_t, int32_t) {
    TRACE_NoteCall("INSTANCE_SetAnimFrameRange");
}

int32_t INSTANCE_PlayAnim(Instance*, int32_t, int32_t, int32_t, int32_t) {
    TRACE_NoteCall("INSTANCE_PlayAnim");
    return 0;
}

void INSTANCE_PlayAnimOfOther(Instance*, Instance*, int32_t, int32_t, int32_t, int32_t) {
    TRACE_NoteCall("INSTANCE_PlayAnimOfOther");
}

void INSTANCE_SetAnimMode(Instance*, int32_t, int32_t) {
    TRACE_NoteCall("INSTANCE_SetAnimMode");
}

void INSTANCE_UpdateAnimation(Instance* instance) {
    if (instance->anim) TRACE_NoteCall("INSTANCE_UpdateAnimation");
}

int32_t INSTANCE_GetAnimFrame(Instance*, int32_t) {
    return 0;
}

float INSTANCE_GetAnimTime(Instance*, int32_t) {
    return 0.0f;
}
