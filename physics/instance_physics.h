#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The physics glue of instances: their collision geometry and bodies, and
// line probes through the world.

// Builds the instance's collision geometry set from the collision primitive
// lists of one model.
void PHYS_CreateInstanceGeometry(Instance* instance, int32_t model, int32_t flags);
// Frees the instance's body set and every geometry.
void PHYS_FreeInstancePhysics(Instance* instance);

constexpr int32_t kProbeHitTerrain = 3;

struct ProbeResult {
    int32_t kind;  // 0 nothing, 3 terrain
    Vector point;
    void* surface;     // a ProbeSurface, or null
    void* instance;    // the instance hit, or null
};

// The surface record a probe reports: bit 0 of its flags marks reflective
// ground.
struct ProbeSurface {
    uint32_t flags;
};
constexpr uint32_t kSurfaceReflective = 0x1;

struct ProbeRequest {
    Vector start;
    Vector end;
    uint32_t filter;
    Instance* ignore;
    ProbeResult result;
};

// Probes the segment from start to end; fills the request's result.
void PHYS_LineProbe(uint32_t targetMask, ProbeRequest* request, int32_t flags);
// Tests give the probes an answer; null takes it back (no hit). A handler,
// when set, answers every probe itself from its mask and request.
void PHYS_ScriptLineProbe(const ProbeResult* answer);
using LineProbeHandler = void (*)(uint32_t targetMask, ProbeRequest* request);
void PHYS_ScriptLineProbeHandler(LineProbeHandler handler);
