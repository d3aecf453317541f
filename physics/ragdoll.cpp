#include "physics/ragdoll.h"

#include "world/instance/instance.h"

const RagdollBone* RAGDOLL_GetBone(const Ragdoll* ragdoll, int32_t bone) {
    return ragdoll && bone >= 0 && bone < ragdoll->boneCount ? &ragdoll->bones[bone] : nullptr;
}

Ragdoll* RAGDOLL_GetInstanceRagdoll(const Instance* instance) {
    return instance && instance->bodyParts ? static_cast<Ragdoll*>(instance->bodyParts->partSet) : nullptr;
}
