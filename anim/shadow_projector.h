#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;
struct LightShape;

// Projected instance shadows: every frame the instance pass fits up to four
// light-space frames around the instances that throw shadows, each seen
// from a nearby light, with the matrices the drawing code projects the
// shadow through and the planes that bound what the shadow can touch.

// One projector (304 bytes, read field by field by the drawing code).
struct ShadowProjector {
    Matrix lightView;          // 0: world to light space, the instance ahead along +z
    Matrix textureProjection;  // 64: light view x first projection, all rows x 128 / range
    Matrix secondProjection;   // 128: light view x second projection (the silhouettes)
    // Column form: x of planes 0..3, then y, z and the constant terms, so
    // that (x, y, z, 1) times these rows gives the four plane values. Plane
    // 0 is the depth along the light axis, 1 to 3 side planes (inward).
    float planes[4][4];        // 192
    float fourthPlane[4];      // 256: the fourth side plane (normal, constant)
    Ptr32<Instance> instance;  // 272: the instance that throws the shadow
    float nearDistance;        // 276
    float range;               // 280: the far distance
    uint32_t zero284;          // 284
    Ptr32<void> null288;       // 288
    int16_t minusOne292;       // 292
    int16_t opacity;           // 294: 0 to 255
    float intensity;           // 296
    float coneValue;           // 300: the light's cone value / 4096, a strength
};
static_assert(sizeof(ShadowProjector) == 304);
static_assert(offsetof(ShadowProjector, planes) == 192);
static_assert(offsetof(ShadowProjector, instance) == 272);
static_assert(offsetof(ShadowProjector, opacity) == 294);
static_assert(offsetof(ShadowProjector, coneValue) == 300);

constexpr uint32_t kShadowProjectorLimit = 4;

struct ShadowProjectorList {  // 1232 bytes
    uint32_t count;
    uint8_t spare4[12];
    ShadowProjector projectors[kShadowProjectorLimit];
};
static_assert(offsetof(ShadowProjectorList, projectors) == 16);
static_assert(sizeof(ShadowProjectorList) == 1232);

// The frame's list: allocated when the main loop starts; null before.
extern ShadowProjectorList* g_shadowProjectorList;

// Empties a list (null: nothing).
void SHADOW_ClearList(ShadowProjectorList* list);
// Adds the projectors of one instance to the frame's list from the unit
// lights around it, the dynamic lights that throw shadows and the sun.
void SHADOW_CollectForInstance(Instance* instance);
// One projector from a light at lightPosition (world) with a radius; light
// gives the spot shape, the three colour bytes and the cone value (null: a
// plain light of cone value 1).
void SHADOW_AddProjector(ShadowProjectorList* list, Instance* instance, const Vector& lightPosition, float radius,
                         const LightShape* light, bool isSun);
// Grows the light-space box (min, max) by the instance's segment positions
// seen through view.
void SHADOW_ExtendBounds(const Instance* instance, const Matrix& view, Vector* min, Vector* max);
// The perspective of a projector: focal length N, scales, offsets, the depth
// mapping (a at near, b at far) between near and far.
void SHADOW_BuildProjection(Matrix* out, float focal, float scaleX, float scaleY, float offsetX, float offsetY, float a,
                            float b, float nearDistance, float farDistance);
// Angles from one point toward another: x pitch, y roll (0), z yaw.
void MATH_DirectionAngles(const Vector& from, const Vector& to, Vector* outAngles);
