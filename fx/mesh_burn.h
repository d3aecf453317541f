#pragma once
#include <cstdint>

struct EffectPrimitive;
struct Instance;
struct ObjectData;
struct ObjectModel;

// Burns spreading over an instance's mesh and sparkle trails along its segments.
EffectPrimitive* FX_StartMeshBurn(Instance* instance, const ObjectData* object, int32_t row);
int32_t FX_SetBurnVertex(Instance* instance, const ObjectModel* model, uint8_t* intensities, int32_t selector,
                         int32_t value, int32_t delta);
void FX_AddSparkleTrailPoint(Instance* instance, int32_t segment, int32_t trailType);
