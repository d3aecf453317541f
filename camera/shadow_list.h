#pragma once
#include <cstddef>
#include <cstdint>

struct Instance;

// The frame's shadow list: a count and at most four shadow projections of
// 304 bytes, rebuilt every frame from the lights near the instances that
// throw shadows. Until the projections themselves exist each one keeps only
// the instance it is for.
constexpr int32_t kShadowProjectionLimit = 4;
struct ShadowProjection {  // 304 bytes
    Instance* instance;
    uint8_t projection[296];
};
static_assert(sizeof(ShadowProjection) == 304);
struct ShadowList {  // 1232 bytes
    int32_t count;
    uint8_t reserved[12];
    ShadowProjection projections[kShadowProjectionLimit];
};
static_assert(offsetof(ShadowList, projections) == 16);
static_assert(sizeof(ShadowList) == 1232);

// Allocated once when the main loop starts; null before.
extern ShadowList* g_shadowList;

// Adds the shadows of an instance whose object has a shadow byte and that is
// neither hidden, carried, attached nor a navigation agent, while the list
// has room.
void SHADOW_GatherInstanceLights(Instance* instance);
// Draws the list's projections.
void SHADOW_DrawList(ShadowList* list);
// Empties the frame's shadow list (null: nothing).
void SPLINE_ResetCountedList(ShadowList* list);
