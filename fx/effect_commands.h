#pragma once
#include <cstdint>

struct Instance;
struct ObjectData;

// One effect command: an effect record of an object run for an instance.
struct EffectCommand {
    Instance* instance;
    const ObjectData* object;
    const void* record;
    int32_t a;
    int32_t b;
    int32_t alpha;
};

void FX_RunEffectCommand(const EffectCommand& command);
// Removes at once the effect primitives of an instance on a segment (-1: on
// every segment).
void FX_KillInstanceEffects(Instance* instance, int32_t segment);
