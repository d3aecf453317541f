#pragma once
#include <cstdint>
#include <vector>

#include "fx/effect_primitives.h"

struct EffectRecord;
struct ObjectData;

// Ribbons (kind 0): a trail swept by two segments of a model, kept as a
// history of position pairs from which trail segments are laid. Here: the
// primitive as it is created, alone or from a row of block 1.

struct EffectRibbon : EffectPrimitive {
    uint16_t age = 0;
    int16_t historyLength = 0;
    int16_t writeIndex = -1;  // -1: the instance had no segment matrices
    std::vector<Vector> history;  // pairs: first and last segment
    int8_t firstSegment = 0, lastSegment = 0;
    uint8_t drawMode = 2;
    uint32_t colour = 0, colour2 = 0;
    int16_t phaseStep = 0;
    int16_t length = 0;
    int16_t startWidth = 0;
    int16_t widthStep = 0;
    int32_t texture = 0;
    EffectRecord* lastSegmentRecord = nullptr;
    int16_t subdivisions = 3;
    int16_t sampleCount = 1;
    int16_t distanceFade = 0;
    uint8_t fadeIn = 0, fadeOut = 0;
    int16_t brightness = 0;
};

// Null when a type-1 ribbon's last segment is not after its first, when the
// lifetime or the length is 0, or when memory runs out.
EffectRibbon* FX_CreateRibbon(Instance* instance, int32_t first, int32_t last, int32_t type, int32_t lifetime,
                              int32_t length, int32_t width, uint32_t colour, uint32_t colour2);
// From block 1 of the object's effect data; a conditional start takes only
// rows marked for it.
EffectRibbon* FX_StartRibbon(Instance* instance, ObjectData* object, int32_t row, int32_t first, int32_t last,
                             int32_t lifetime, int32_t length, bool conditional);
