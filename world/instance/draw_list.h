#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Camera;
struct Instance;
struct StreamUnit;
struct StreamUnitData;

// The frame's instance draw list: the visible units collect their instances
// after a sphere test against the view, and the list is drawn with level of
// detail, fades in several styles and mirrored copies over reflective ground
// and in water planes. The count lives in the game tracker.

struct DrawListEntry {  // 12 bytes
    Ptr32<Instance> instance;
    int16_t code;        // 0: visible
    int16_t mirrorCode;  // 0: the mirrored copy is visible, -1 none
    float depth;         // handed to the sequence pass; always 0
};
static_assert(sizeof(DrawListEntry) == 12);

// Every full and light-weight instance once.
constexpr int32_t kDrawListCapacity = 368;
extern DrawListEntry g_drawList[kDrawListCapacity];

// Empties the list and clears `drawn` on every full and light-weight
// instance.
void INSTANCE_ResetDrawList();
// Adds the visible instances of a unit (null: none), then its visible
// light-weight instances; the cinematic form only those whose object name
// holds "cine_nyra" or "costume_nyra".
void STREAM_CollectUnitInstances(StreamUnit* slot);
void STREAM_CollectCinematicInstances(StreamUnit* slot);
// Queues one instance seen from the view, with its mirrored copy when it
// stands over reflective ground or in the unit's water plane.
void INSTANCE_AddToDrawList(const Camera& view, Instance* instance, const StreamUnitData* unitData);
// 0 when the sphere is inside the view's frustum planes and short of its
// far distance (CAMERA_SphereInFrustum), -1 when outside.
int32_t INSTANCE_ViewSphereTest(const Camera& view, const Vector& centre, float radius);
// The level of detail of an instance at a squared camera distance: the far
// model beyond the object's second detail distance, the middle one beyond
// the first, else model 0.
void INSTANCE_ChooseDetailModel(Instance* instance, float distanceSq);
// The near-camera fade at a squared camera distance, in 1/4096: unseen
// (4096) within 480 units, fading in from there to 1024 units. False
// beyond, and in camera passes 11 and 12, where the instance keeps its own
// fade.
bool INSTANCE_NearCameraFade(int32_t cameraMode, float distanceSq, float* fade);
// Draws the collected entries in order.
void INSTANCE_DrawList();
// Rebuilds the shadow list from the instances whose objects throw shadows
// (frames while paused or finished).
void INSTANCE_RefreshShadowList();
// Instance shadows: on unless switched off.
void INSTANCE_SetShadowsEnabled(bool on);
