#pragma once
#include <cstdint>

#include "fx/effect_primitives.h"

struct EffectRecord;

// Ribbons (kind 0): two moving segments of a model sampled every frame into
// a ring of positions, and a trail of quad records laid behind them that
// fade and run out on their own.

struct Ribbon : EffectPrimitive {
    uint16_t age = 0;
    int16_t historyLength = 8;
    int16_t writeIndex = -1;    // -1: nothing recorded yet
    Vector* history = nullptr;  // pairs: first and last segment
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

    ~Ribbon() override;
};

// A ribbon with its history allocated (historyLength entries, zeroed) and
// not yet inserted; the starters fill the rest.
Ribbon* FX_AllocRibbon(Instance* instance, int32_t historyLength);
void FX_UpdateRibbon(EffectPrimitive* ribbon, EffectManager* manager);
// One trail-segment record over the corners (old first, old last, new first,
// new last); null when no record can be had.
EffectRecord* FX_AddTrailSegment(Ribbon* ribbon, const Vector corners[4], uint32_t colour, uint32_t colour2);
void FX_UpdateTrailSegment(EffectRecord* record, int32_t frames, int32_t ticks);
// The Catmull-Rom point at t between history entries index - capacity / 4
// and index (indices wrap).
void FX_TrailSpline(float t, const Vector* history, int32_t capacity, int32_t index, Vector* out);

struct ObjectData;

// A ribbon between two segments, inserted and running: null when a type-1
// ribbon's last segment is not after its first, when the lifetime or the
// length is 0.
Ribbon* FX_CreateRibbon(Instance* instance, int32_t first, int32_t last, int32_t type, int32_t lifetime,
                        int32_t length, int32_t width, uint32_t colour, uint32_t colour2);
// From block 1 of the object's effect data; a conditional start takes only
// rows marked for it.
Ribbon* FX_StartRibbon(Instance* instance, ObjectData* object, int32_t row, int32_t first, int32_t last,
                       int32_t lifetime, int32_t length, bool conditional);
