#pragma once
#include <cstdint>

struct Instance;

// The frame's shadow list: at most four shadow projections, rebuilt every
// frame from the lights near the instances that throw shadows. Until the
// projections themselves exist the list keeps the instance each one is for.
constexpr int32_t kShadowProjectionLimit = 4;
struct ShadowList {
    int32_t count;
    Instance* instances[kShadowProjectionLimit];
};

extern ShadowList g_shadowList;

// Empties a shadow list.
void SPLINE_ResetCountedList(ShadowList* list);
// Adds the shadows of an instance whose object has a shadow byte and that is
// neither hidden, carried, attached nor a navigation agent, while the list
// has room.
void SHADOW_GatherInstanceLights(Instance* instance);
