#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;
struct LightDescription;
struct StreamUnit;
class RenderLightSource;

// Dynamic lights: up to 16 point or spot lights that effects, physical
// objects and level code hang on an instance, one of its segments or
// attachment points, or stand at a fixed world position. They fade in and
// out over ticks of the effects and may live for a limited time. The
// renderer reads the slots and their byte table while it draws.

struct DynamicLight {  // 100 bytes
    float basePosition[3];  // 0: from the owner each frame, or the fixed position
    float radius;           // 12: at least 1
    float colour[3];        // 16: after fades
    Ptr32<Instance> owner;  // 28: null for a free slot
    float baseColour[3];    // 32: as requested, 0 to 255 a channel
    int32_t age;            // 44: ticks since creation
    int32_t life;           // 48: ticks left, -1 unlimited
    int8_t priority;        // 52: a new light takes the slot of a greater value
    uint8_t castsShadow;    // 53: throws projected shadows; 0 unless set
    int16_t segment;        // 54: owner segment; -n attachment point n; kLightFixed
    uint8_t slotIndex;      // 56
    uint8_t kind;           // 57: read by the renderer
    int16_t tag;            // 58: picks an owner's lights for fading out and removal
    int16_t fadeInTicks;    // 60
    int16_t fadeOutTicks;   // 62
    float position[3];      // 64: copy of basePosition made each frame
    float radiusCopy;       // 76
    int16_t cone[5];        // 80: spot direction x, y, z, first and second cone value
    uint8_t spare90[2];
    uint32_t serial;        // 92: 0 while free
    Ptr32<RenderLightSource> rendererLight;  // 96
};
static_assert(sizeof(DynamicLight) == 100);
static_assert(offsetof(DynamicLight, owner) == 28);
static_assert(offsetof(DynamicLight, priority) == 52);
static_assert(offsetof(DynamicLight, segment) == 54);
static_assert(offsetof(DynamicLight, position) == 64);
static_assert(offsetof(DynamicLight, cone) == 80);
static_assert(offsetof(DynamicLight, serial) == 92);

constexpr int32_t kDynamicLightCount = 16;
constexpr int16_t kLightFixed = -127;  // segment of a light standing at a fixed world position
constexpr int32_t kLightLifeUnlimited = -1;
constexpr int16_t kLightAnyTag = -1;

extern DynamicLight g_dynamicLights[kDynamicLightCount];
// One byte a slot for the renderer, set when the light is made.
extern uint8_t g_dynamicLightBytes[kDynamicLightCount];
// Slots with an owner, counted by the last update.
extern int32_t g_dynamicLightCount;

// Frees every slot (their renderer lights released) and clears the byte
// table.
void LIGHT_InitAll();
// A light on the owner: segment >= 0 a segment, negative attachment point
// -segment, kLightFixed the owner's position for good. A free slot first;
// else the first slot of a greater priority value, else the last of the
// same; else null. With testPlayer a light reaching the player gets renderer
// byte 0.
DynamicLight* INSTANCE_AddDynamicLight(Instance* owner, int32_t segment, int32_t r, int32_t g, int32_t b, float radius,
                                       int32_t priority, int32_t life, uint8_t rendererByte, uint8_t kind,
                                       bool testPlayer);
// A null slot is ignored by these.
void LIGHT_SetFades(DynamicLight* slot, int16_t fadeInTicks, int16_t fadeOutTicks);
void LIGHT_SetPosition(DynamicLight* slot, const Vector& position);
// Gives the slot a renderer light made from a copy of the description, its
// texture id turned into a texture; null releases the slot's light.
void LIGHT_AttachRendererLight(DynamicLight* slot, const LightDescription* description);
// The owner's lights of the tag (kLightAnyTag: all) fade out over ticks; 0
// ticks cuts their life to their own fade-out.
void INSTANCE_FadeOutLights(Instance* owner, int32_t ticks, int16_t tag);
void INSTANCE_FadeOutAllLights(Instance* owner, int32_t ticks);
// New colour and radius of the fixed-position light with that serial; null
// when there is none.
DynamicLight* LIGHT_SetWorldLight(uint32_t serial, int32_t r, int32_t g, int32_t b, float radius);
// A flicker: keyCount keys of radius and colour, each held framesPerKey
// game frames and blended into the next, looping. The keys follow the
// head.
struct LightFlickerKey {
    uint16_t radius;
    uint8_t colour[3];
    uint8_t spare;
};
static_assert(sizeof(LightFlickerKey) == 6);
struct LightFlicker {
    uint16_t keyCount;
    uint16_t framesPerKey;
};
static_assert(sizeof(LightFlicker) == 4);
// Plays the flicker's keys for the current game time on the light, its
// radius and colour scaled by radiusScale and colourScale (4096 = 1.0);
// the radius is at least 1.
void LIGHT_ApplyFlicker(const LightFlicker* flicker, DynamicLight* light, int32_t radiusScale, int32_t colourScale);
// The same on the light bound to the instance (the first slot it owns); 0
// when it owns none.
int32_t INSTANCE_ApplyLightFlicker(const LightFlicker* flicker, Instance* instance, int32_t radiusScale,
                                   int32_t colourScale);
// The same for any light; null once the slot went to another light.
DynamicLight* INSTANCE_UpdateDynamicLight(uint32_t serial, int32_t r, int32_t g, int32_t b, float radius);

// What effects give a light beyond its slot: two shape values, a data
// record that modulates it, and the origin of a beam's light. Cleared when
// the slot is made or freed.
struct DynamicLightShape {
    int16_t shape[2];
    const void* record;
    float origin[3];
};
extern DynamicLightShape g_dynamicLightShapes[kDynamicLightCount];
// A null slot is ignored by these too.
void INSTANCE_SetDynamicLightShape(DynamicLight* slot, int16_t a, int16_t b);
void INSTANCE_SetDynamicLightRecord(DynamicLight* slot, const void* record);
void LIGHT_SetOrigin(DynamicLight* slot, const Vector& origin);
// The spot direction (a unit vector, kept x 4096) and the two cone values.
void LIGHT_SetDirection(DynamicLight* slot, const Vector& unit);
void LIGHT_SetCone(DynamicLight* slot, int16_t inner, int16_t outer);

// A light animation of the effects: key count, segment, speed, keys.
struct LightAnimKey {
    int16_t r, g, b, radius;
};
static_assert(sizeof(LightAnimKey) == 8);
struct LightAnimTable {
    uint8_t keyCount;
    int8_t segment;
    int16_t speed;
    Ptr32<const LightAnimKey> keys;
};
static_assert(sizeof(LightAnimTable) == 8);
// Plays the table on the slot by the tracker's time: radius scaled by a and
// colour by b, both in 1/4096.
void LIGHT_Animate(const LightAnimTable* table, DynamicLight* slot, int32_t a, int32_t b);
// The same on the owner's first light; null when it has none.
DynamicLight* LIGHT_AnimateByOwner(const LightAnimTable* table, Instance* owner, int32_t a, int32_t b);

// Moves the fixed-position lights when the world origin moves.
void LIGHT_MoveWorldLights(const Vector& offset);
void LIGHT_RemoveBySerial(uint32_t serial);
void INSTANCE_RemoveLights(Instance* owner, int16_t tag);
// Every light of the instance; at its removal.
void INSTANCE_RemoveAllLights(Instance* owner);
// The per-frame update: positions from the owners, colours through the
// fades, the owner's fade and hiding, ages and lives by the effects' ticks.
void LIGHT_UpdateAll();
// While the scene draws the world: each frame, after the last frame's
// scene lights were released, a scene light for every dynamic light that
// shows (LIGHT_GetSceneLight).
void LIGHT_AddSceneLights();

// What the scene shows of a dynamic light this frame: nothing, a point or
// spot light of the normalised colour (channels 0 to 1, the rest in the
// intensity), or the projection of its renderer light, in the cell group of
// `unit`.
enum DynamicSceneLightKind : int32_t {
    SCENELIGHT_NONE,
    SCENELIGHT_POINT,
    SCENELIGHT_SPOT,
    SCENELIGHT_PROJECTED,
};
struct DynamicSceneLight {
    int32_t kind;
    StreamUnit* unit;
    float colour[3];
    float intensity;
    float range;
    float cone[2];
    Matrix matrix;  // placement; the translation alone for point lights
    RenderLightSource* source;  // projected lights
    bool handUnitValue;  // the projector is given unitValue
    uint8_t unitValue;
};
void LIGHT_GetSceneLight(const DynamicLight& slot, DynamicSceneLight* out);
// The colour of a light as a scene light takes it: scaled to 0 to 1 by its
// brightest channel when that exceeds 255 (the excess going into the
// intensity), else by 1/255 at intensity 1.
void LIGHT_NormaliseColour(const float colour[3], float out[3], float* intensity);
