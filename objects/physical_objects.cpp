#include "objects/physical_objects.h"

#include "core/trace/call_record.h"
#include "objects/physical_body.h"
#include "objects/physob_queries.h"
#include "world/instance/instance.h"
#include "world/instance/object_classes.h"
#include "world/units/unit_format.h"

namespace {
PhysobFamilyScript s_families;
}  // namespace

// The physical objects come with their own subsystem; until then no object
// data carries a family unless a test says so.
bool PHYSOB_IsFamily(const Instance* instance, int32_t family) {
    return s_families && s_families(instance, family);
}

void PHYSOB_ScriptFamilies(PhysobFamilyScript script) {
    s_families = script;
}

float PHYSOB_GetWaterSurfaceHeight(const Instance* instance) {
    const float* classData = static_cast<const float*>(instance->classData);
    return classData ? classData[0] : 0.0f;
}

// The families keep no class records yet: no object strings a rope.
RopeProxy* PHYSOB_GetRopeProxy(Instance*) {
    return nullptr;
}

void PHYSOB_DrawRope(Instance*) {
    TRACE_NoteCall("PHYSOB_DrawRope");
}

// Until the families exist a physical object keeps the default handlers,
// unless its model has collision items to stand on a body of.
void PHYSOB_Init(Instance* instance, GameTracker*) {
    INSTANCE_NoteClassInit(instance, "PHYSOB_Init", "PHYSOB_Init deinit");
    if (instance->flags & INSTANCE_FLAG_DEINIT)
        PHYSOB_DestroyBody(instance);
    else {
        instance->queryHandler = PHYSOB_DefaultQuery;
        PHYSOB_CreateBody(instance);
    }
}

void PHYSOB_ApplyIntroBlock(Instance*, void*) {
    TRACE_NoteCall("PHYSOB_ApplyIntroBlock");
}

void PHYSOB_CopyPlacement(const Intro* source, Intro* destination) {
    destination->position = source->position;
    destination->rotation = source->rotation;
}

void PHYSOB_FrameHook(Instance*, GameTracker*) {
    TRACE_NoteCall("PHYSOB_FrameHook");
}

int32_t PHYSOB_GetSubParts(Instance*, Instance**, int32_t) {
    return 0;
}
