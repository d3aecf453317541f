#include "tests/fuzz/fuzz_host.h"

#include "fx/record_update.h"
#include "physics/line_probes.h"
#include "world/instance/instance.h"

namespace {

int32_t s_every = 1;
int32_t s_probes;
Instance s_host;

void FloorProbe(uint32_t, ProbeResult* probe, Instance*) {
    // Counts before testing: with s_every at 3, probes 3, 6 and 9 hit, and with 1 every probe
    // does.
    if (++s_probes % s_every != 0) {
        probe->kind = 0;
        return;
    }
    probe->kind = kProbeHitTerrain;
    probe->end = Vector(probe->start.x, probe->start.y, 0.0f);
    probe->normal = Vector(0.0f, 0.0f, 1.0f);
}

}  // namespace

void FUZZ_UseFloorProbe(int32_t every) {
    // Keeps the divisor in FloorProbe above zero.
    s_every = every > 0 ? every : 1;
    s_probes = 0;
    g_effectLineProbe = FloorProbe;
}

Instance* FUZZ_TestHost(ObjectData* object, Matrix* current, Matrix* previous, int32_t rootSlots) {
    s_host = Instance{};
    s_host.object = object;
    s_host.matrixBuffers[0] = current;
    s_host.matrixBuffers[1] = previous;
    s_host.matrices = current + rootSlots;
    s_host.previousMatrices = previous + rootSlots;
    s_host.flags = INSTANCE_FLAG_DRAWN;
    return &s_host;
}
