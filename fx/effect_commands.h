#pragma once
#include <cstdint>

struct EffectPrimitive;
struct Instance;
struct ObjectData;

// One effect command of an instance: the command's four bytes (type,
// paramA, then paramB and paramC or a 16-bit row), with the instance that
// owns what it starts (attachTo, or none), whether the object's birth
// commands are running, and a segment that replaces the command's (255:
// none).
struct EffectCommand {
    Instance* instance;
    const ObjectData* object;
    const void* record;
    Instance* attachTo;
    int32_t birth;
    int32_t segmentOverride;
};

// Starts object effects (types 5, 34 and 37), ribbons (6, 27), glows (7),
// beams (14, 30), rings (15, 18), ambience levels (16) and lights (22);
// other types do nothing yet.
// Answers the primitive started, or null.
EffectPrimitive* FX_RunEffectCommand(const EffectCommand& command);
// With the instance's own object and no segment override.
EffectPrimitive* FX_RunInstanceEffectCommand(Instance* instance, const void* record, Instance* attachTo, int32_t birth);
