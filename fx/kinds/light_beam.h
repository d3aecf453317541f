#pragma once
#include <cstdint>

#include "fx/effect_primitives.h"
#include "physics/line_probes.h"

struct ObjectData;

// Lights started from object rows (block 6): a plain dynamic light on a
// segment, or a light beam (kind 9) whose world light follows a probe along
// a segment (mode 0) or from one segment toward another (mode 1), its colour
// and radius blended from near to far by the distance to the hit.

struct LightBeam : EffectPrimitive {
    int16_t range = 0;
    int8_t segment = 0;
    int8_t secondSegment = 0;
    uint8_t nearColour[3] = {};
    uint8_t farColour[3] = {};
    int16_t nearRadius = 0;
    int16_t farRadius = 0;
    uint8_t limitProbe = 0;
    int16_t lightParameter = 0;
    ProbeResult probe{};
    uint32_t lightId = 0;  // the serial of its light

    void OnEnd() override;
};

// Effect command 22: the beam, or null (also after a plain light). The
// segment argument is not used; the row's segments are.
LightBeam* FX_StartLight(Instance* instance, ObjectData* object, int32_t row, int32_t segment, bool birth);
void FX_UpdateLightBeam(EffectPrimitive* beam, EffectManager* manager);
