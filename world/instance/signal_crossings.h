#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Camera;
struct StreamSignal;
struct StreamUnit;
struct StreamUnitData;

// Signal crossings: the segment an instance moved along this frame tested
// against the signal meshes of the loaded units, and the unit the camera
// looks into through a portal.

// A signal triangle a probe passed through: the mesh query's word for it
// (the triangle's index), its signal and the unit whose mesh it is.
struct SignalHit {
    uint32_t word;
    Ptr32<StreamSignal> signal;
    Ptr32<StreamUnitData> unit;
};
static_assert(sizeof(SignalHit) == 12);

constexpr int32_t kSignalHitCount = 8;

// The signal triangles of every loaded unit that the segment crosses, in
// slot order, at most kSignalHitCount; answers their number.
int32_t STREAM_ProbeSignals(SignalHit* hits, const Vector& from, const Vector& to);
// Once a frame: every active instance that can cross signals fires those it
// crossed in its own unit; the player, and what carries her, also leave
// those she crossed the other way.
void INSTANCE_CheckSignalCrossings();
// The unit seen through a portal between the camera's target and the
// camera, or null.
StreamUnit* STREAM_FindUnitAcrossPortal(const Camera* camera);
