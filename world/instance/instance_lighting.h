#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct LightShape;
struct StreamUnitData;
struct UnitSceneLight;

// Lighting of a drawn model: the unit's ambient colour, the scene lights of
// the loaded units near the model, the dynamic lights, a light set and the
// object's own light are gathered into nine spherical-harmonic coefficients
// a colour channel and turned into irradiance matrices, which the renderer
// evaluates per vertex.

// dx² + dy² + dz² - r²: inside when not positive.
float LIGHT_SphereTest(float dx, float dy, float dz, float r);

// A unit's scene light by id; null when it has none.
const UnitSceneLight* UNIT_FindSceneLight(const StreamUnitData* data, int32_t id);
// The same in that unit, then in the player's unit.
const UnitSceneLight* UNIT_FindSceneLightNearPlayer(int32_t unitId, int32_t id);

// The coefficients k0 to k8 of each colour channel (R, G, B).
struct ShCoefficients {
    float k[3][9];
};
// A light as it adds to the coefficients: colour 0 to 255 a channel,
// intensity 1 for full, and for spot lights the direction it shines in with
// the cosines of its inner and outer cone.
struct ShLight {
    float colour[3];
    float intensity;
    bool spot;
    Vector direction;
    float innerCone;
    float outerCone;
};
ShLight LIGHT_ShLightFromShape(const LightShape& shape);
// Adds a light seen along (dx, dy, dz) (from the lit point to the light)
// within its radius; answers its weight after cone, intensity and falloff
// (0 outside the radius). With useColourScale its colour is scaled by the
// colour scale of the last gathered unit.
float LIGHT_AddShContribution(ShCoefficients* acc, const ShLight& light, float dx, float dy, float dz, float radius,
                              float weight, bool useColourScale);

// Lighting modes of the model draw: 1 uses the first ambient triple, 2 lights
// fully white with no lights, 3 lights dark with the second light set only.
constexpr int32_t kLightingModeFirstAmbient = 1;
constexpr int32_t kLightingModeWhite = 2;
constexpr int32_t kLightingModeDark = 3;

// The lighting of a model at a position of unit unitId for the renderer:
// outM holds three rows (world x, y, z) of four entries (x, y, z, w), each
// (R, G, B, 0); outAmbient (R, G, B, 1). The coefficients used stay readable
// (LIGHT_GetLastCoefficients) until the next call.
void INSTANCE_GatherLighting(const Vector& position, Vector outM[3][4], Vector* outAmbient, int32_t effectLit,
                             int32_t mode, int32_t unitId, const Instance* instance);
const ShCoefficients& LIGHT_GetLastCoefficients();
// The coefficients used when no light reaches a model.
extern const ShCoefficients kDefaultShCoefficients;

// The objects' own lights: switched off unless set; the light stands in
// front of the camera turned by three angles (degrees), at the model's
// bounding radius times distanceFactor, with a radius of it times
// radiusFactor.
struct OwnLightSettings {
    bool on;
    float angles[3];
    float distanceFactor;
    float radiusFactor;
};
OwnLightSettings& LIGHT_GetOwnLightSettings();
