/*
 * Sums the lights around a point into nine spherical-harmonic coefficients per colour channel and
 * turns them into three matrix rows and an ambient term. INSTANCE_GatherLighting drives this: unit
 * and dynamic lights come first, then the light set, whose weight depends on the brightness those
 * two summed up, then the object's own light. Each source adds through LIGHT_AddShContribution.
 * The last result and the colour scale are shared state that outlives the call.
 */
#include "world/instance/instance_lighting.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "fx/effects_switches.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lights.h"
#include "world/units/light_format.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"

// Replaces the gathered sum, and is not added to it, when no light counted or effects are
// suppressed. There is one row per colour channel.
const ShCoefficients kDefaultShCoefficients = {{
    {0.38f, 0.29f, 0.04f, -0.10f, -0.06f, 0.01f, -0.09f, -0.06f, 0.02f},
    {0.43f, 0.36f, 0.03f, -0.10f, -0.06f, -0.01f, -0.13f, -0.05f, 0.00f},
    {0.45f, 0.41f, 0.01f, -0.09f, -0.04f, -0.05f, -0.15f, -0.04f, -0.05f},
}};

namespace {

ShCoefficients s_last;
// Written only when an effect-lit gather finds the requested unit loaded with lighting; until then
// the previous values stay in force. A stored 128 means 1.0.
float s_colourScale[3] = {1.0f, 1.0f, 1.0f};
OwnLightSettings s_ownLights = {false, {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f};

// The real spherical-harmonic basis constants 0.282095, 0.488603,
// 1.092548, 0.315392 and 0.546274, divided by 125.
constexpr float kSh0 = 0.00225676f;
constexpr float kSh1 = 0.003908824f;
constexpr float kSh2 = 0.008740384f;
constexpr float kSh3 = 0.002523136f;
constexpr float kSh4 = 0.004370192f;

// The irradiance of the coefficients.
constexpr float kC1 = 0.429043f;
constexpr float kC2 = 1.023328f;
constexpr float kC3 = 0.743125f;
constexpr float kC4 = 0.886227f;
constexpr float kC5 = 0.247708f;

constexpr float kBackLightWeight = 0.4f;
// Caps what one dynamic light adds to the brightness sum. Its share of the coefficients is not
// capped.
constexpr float kDynamicIntensityLimit = 0.5f;

// Eases from 0 at 0 to 1 at 1, with 0.25 giving about 0.156. The input is not clamped.
float Smoothstep(float x) {
    return 3.0f * x * x - 2.0f * x * x * x;
}

// The scene lights of one unit listed in the grid cell of the position.
void GatherUnitLights(const StreamUnitData* data, const UnitLighting* lighting, const Vector& position, bool effectLit,
                      ShCoefficients* acc, float* sum, int32_t* count) {
    const UnitLightGrid* grid = lighting->grid;
    if (!grid) return;
    // Grid and lights are stored relative to the unit's origin, so the position is moved into that
    // space first.
    const Vector origin = STREAM_GetWorldOffset(data);
    const Vector rel(position.x - origin.x, position.y - origin.y, position.z - origin.z);
    const float extent = float(kLightGridHalfExtent);
    // The negated form also turns away NaN. Height is not tested, because the grid divides only x
    // and y.
    if (!(rel.x >= -extent && rel.x < extent && rel.y >= -extent && rel.y < extent)) return;
    // Just below the far edge the sum rounds up to the edge itself: the last
    // cell takes it.
    const int32_t cx = std::min(int32_t((rel.x + extent) / float(kLightGridCellSize)), kLightGridCells - 1);
    const int32_t cy = std::min(int32_t((rel.y + extent) / float(kLightGridCellSize)), kLightGridCells - 1);
    const uint16_t* list = grid->cells[cy * kLightGridCells + cx];
    for (; list && *list != kLightGridEnd; ++list) {
        // The flag shares the word with the index, so it is tested before the mask strips it off.
        if (*list & kLightGridShadowOnly) continue;
        const UnitSceneLight& light = lighting->lights[*list & kLightGridIndexMask];
        const LightShape& shape = light.shape;
        if (!(shape.flags & LIGHT_ENABLED) || (shape.flags & LIGHT_OFF)) continue;
        if (shape.colour[0] == 0 && shape.colour[1] == 0 && shape.colour[2] == 0) continue;
        const float dx = light.position[0] - rel.x, dy = light.position[1] - rel.y, dz = light.position[2] - rel.z;
        if (LIGHT_SphereTest(dx, dy, dz, light.radius) > 0.0f) continue;
        const ShLight sh = LIGHT_ShLightFromShape(shape);
        *sum += LIGHT_AddShContribution(acc, sh, dx, dy, dz, light.radius, 1.0f, effectLit);
        // Counted even when a spot's cone misses the point, which is enough to keep the default
        // coefficients out.
        ++*count;
        // Spots stop here. The two extra passes for point lights do not enter the brightness sum.
        if (shape.flags & LIGHT_SPOT_MASK) continue;
        // A point light also lights the far side a little.
        LIGHT_AddShContribution(acc, sh, -dx, -dy, -dz, light.radius, kBackLightWeight, effectLit);
        LIGHT_AddShContribution(acc, sh, dx, dy, -dz, light.radius, kBackLightWeight, effectLit);
    }
}

void GatherDynamicLights(const Vector& position, ShCoefficients* acc, float* sum, int32_t* count) {
    for (const DynamicLight& slot : g_dynamicLights) {
        if (!slot.owner) continue;
        const float dx = slot.position[0] - position.x, dy = slot.position[1] - position.y,
                    dz = slot.position[2] - position.z;
        if (LIGHT_SphereTest(dx, dy, dz, slot.radius) > 0.0f) continue;
        ShLight sh{};
        for (int i = 0; i < 3; ++i) sh.colour[i] = std::min(slot.colour[i], 255.0f);
        sh.intensity = 1.0f;
        // The cone values are in 1/4096, and an outer cone of zero marks a light that shines in
        // all directions.
        sh.spot = slot.cone[4] != 0;
        sh.direction = Vector(slot.cone[0] / 4096.0f, slot.cone[1] / 4096.0f, slot.cone[2] / 4096.0f);
        sh.innerCone = slot.cone[3] / 4096.0f;
        sh.outerCone = slot.cone[4] / 4096.0f;
        *sum +=
            std::min(LIGHT_AddShContribution(acc, sh, dx, dy, dz, slot.radius, 1.0f, false), kDynamicIntensityLimit);
        ++*count;
    }
}

// The light set weighs its lights between its two values by how bright the
// model is already: its first value when very dark or bright, its second in
// the middle.
void GatherLightSet(const GlobalLightSet* set, const Vector& position, int32_t mode, float sum, ShCoefficients* acc,
                    int32_t* count) {
    if (!set) return;
    // A sum of 0.5 gives the second value alone, 0.75 an equal mix of both, and 0 or anything from
    // 1 up the first value alone.
    const float s = std::clamp(sum, 0.0f, 1.0f);
    const float h = fabsf(s - 0.5f);
    const float weight = (1.0f - 2.0f * h) * set->values[1] + 2.0f * h * set->values[0];
    for (int32_t i = 0; i < set->count; ++i) {
        const GlobalLight& light = set->lights[i];
        Vector d(float(light.position[0]) - position.x, float(light.position[1]) - position.y,
                 float(light.position[2]) - position.z);
        // Here the offset is turned by the camera's matrix and negated, so these lights follow the
        // view instead of staying put in the world.
        if (mode == kLightingModeDark) {
            Vector turned;
            MATH_TransformDirection(&turned, g_camera.viewToWorld, d);
            d = Vector(-turned.x, -turned.y, -turned.z);
        }
        if (LIGHT_AddShContribution(acc, LIGHT_ShLightFromShape(light.shape), d.x, d.y, d.z, light.radius, weight,
                                    false) > 0.0f)
            ++*count;
    }
}

// Effect lighting takes precedence over the mode. Outside both special cases the set belongs to
// the unit being drawn, which need not be the one that supplies the ambient. The result may be
// null, and GatherLightSet accepts that.
const GlobalLightSet* ChooseLightSet(bool effectLit, int32_t mode) {
    if (effectLit) return GENERAL_GetLightSet(0);
    if (mode == kLightingModeDark) return GENERAL_GetLightSet(1);
    const StreamUnitData* current = g_gameTracker.drawUnitData;
    const UnitLighting* lighting = current ? current->lighting.Get() : nullptr;
    return lighting ? lighting->lightSet.Get() : nullptr;
}

// The object's own light, in front of the camera.
void GatherOwnLight(const Instance* instance, ShCoefficients* acc, int32_t* count) {
    const ObjectLighting* record = instance && instance->object ? instance->object->lighting.Get() : nullptr;
    const ObjectModel* model = instance ? OBJECT_GetModel(instance->object, instance->drawModel) : nullptr;
    if (!s_ownLights.on || !record || !record->ownLight || !model) return;
    const float toRadians = kMathPi / 180.0f;
    Matrix turn;
    turn.FromEulerXYZ(Vector(s_ownLights.angles[0] * toRadians, s_ownLights.angles[1] * toRadians,
                             s_ownLights.angles[2] * toRadians));
    Vector direction;
    // The camera matrix's third row, turned by the set angles, gives the direction. The offset is
    // already relative to the lit point, so no position is needed, and it grows with the model's
    // bounding radius.
    MATH_TransformDirection(&direction, turn, g_camera.viewToWorld.Row(2));
    const float distance = model->boundingRadius * s_ownLights.distanceFactor;
    ShLight sh{};
    for (int i = 0; i < 3; ++i) sh.colour[i] = record->colour[i];
    sh.intensity = record->intensity / 255.0f;
    if (LIGHT_AddShContribution(acc, sh, direction.x * distance, direction.y * distance, direction.z * distance,
                                model->boundingRadius * s_ownLights.radiusFactor, 1.0f, false) > 0.0f)
        ++*count;
}

}  // namespace

// Negative inside the sphere, zero on its surface and positive outside, without a square root:
// offset 3, 4, 0 with radius 5 gives 0.
float LIGHT_SphereTest(float dx, float dy, float dz, float r) {
    return dx * dx + dy * dy + dz * dz - r * r;
}

const UnitSceneLight* UNIT_FindSceneLight(const StreamUnitData* data, int32_t id) {
    const UnitLighting* lighting = data ? data->lighting.Get() : nullptr;
    if (!lighting) return nullptr;
    for (int32_t i = 0; i < lighting->lightCount; ++i)
        if (lighting->lights[i].shape.id == id) return &lighting->lights[i];
    return nullptr;
}

// The given unit is searched first; the player's unit is only the fallback.
const UnitSceneLight* UNIT_FindSceneLightNearPlayer(int32_t unitId, int32_t id) {
    if (const UnitSceneLight* light = UNIT_FindSceneLight(STREAM_GetUnitData(unitId), id)) return light;
    const Instance* player = g_gameTracker.playerInstance;
    return player ? UNIT_FindSceneLight(STREAM_GetUnitData(player->unitId), id) : nullptr;
}

// Intensity, direction and cones are stored in 1/4096, so 2048 becomes 0.5. Colours keep their
// stored scale.
ShLight LIGHT_ShLightFromShape(const LightShape& shape) {
    ShLight light{};
    for (int i = 0; i < 3; ++i) light.colour[i] = shape.colour[i];
    light.intensity = shape.intensity / 4096.0f;
    light.spot = (shape.flags & LIGHT_SPOT_MASK) != 0;
    light.direction = Vector(shape.direction[0] / 4096.0f, shape.direction[1] / 4096.0f, shape.direction[2] / 4096.0f);
    light.innerCone = shape.innerCone / 4096.0f;
    light.outerCone = shape.outerCone / 4096.0f;
    return light;
}

// The offset runs from the lit point to the light. The return value is the weight used, which
// callers add up as brightness; it is 0, with `acc` untouched, at or beyond the radius and outside
// a spot's outer cone.
float LIGHT_AddShContribution(ShCoefficients* acc, const ShLight& light, float dx, float dy, float dz, float radius,
                              float weight, bool useColourScale) {
    const float length = sqrtf(dx * dx + dy * dy + dz * dz);
    if (length >= radius) return 0.0f;
    // A light at the lit point counts as one unit away.
    const float d = std::max(length, 1.0f);
    const float a = dx / d, b = dy / d, c = dz / d;
    if (light.spot) {
        // The offset points towards the light and the spot's direction away from it, hence the
        // minus sign. The cones compare as cosines, so the inner value is the larger one.
        const float w = -(a * light.direction.x + b * light.direction.y + c * light.direction.z);
        if (light.outerCone > w) return 0.0f;
        // Outer 0.5, inner 0.9 and `w` 0.7 give a factor of one half. The divisor cannot be zero,
        // since `w` is at least the outer value and below the inner one.
        if (light.innerCone > w) weight *= (w - light.outerCone) / (light.innerCone - light.outerCone);
    }
    weight *= light.intensity * (1.0f - Smoothstep(d / radius));
    // INSTANCE_GatherLighting picks these terms by index, so their order must match the matrix
    // entries there.
    const float basis[9] = {kSh0,
                            c * kSh1,
                            b * kSh1,
                            a * kSh1,
                            a * c * kSh2,
                            b * c * kSh2,
                            (3.0f * b * b - 1.0f) * kSh3,
                            a * b * kSh2,
                            (a * a - c * c) * kSh4};
    for (int ch = 0; ch < 3; ++ch) {
        float colour = light.colour[ch] * weight;
        if (useColourScale) colour *= s_colourScale[ch];
        for (int k = 0; k < 9; ++k) acc->k[ch][k] += colour * basis[k];
    }
    return weight;
}

void INSTANCE_GatherLighting(const Vector& position, Vector outM[3][4], Vector* outAmbient, int32_t effectLit,
                             int32_t mode, int32_t unitId, const Instance* instance) {
    ShCoefficients acc{};
    float sum = 0.0f;
    int32_t count = 0;
    const bool lit = effectLit && !(g_camera.viewKinds & kCameraUnderWaterBits);
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    // These modes skip the unit lights. Starting the count at one keeps the default coefficients
    // from stepping in when no light is found.
    if (mode == kLightingModeDark || mode == kLightingModeWhite) {
        if (mode == kLightingModeWhite) std::fill(ambient, ambient + 3, 1.0f);
        count = 1;
    } else {
        // Lights are taken from each loaded unit, but ambient and colour scale come only from the
        // requested one.
        for (const StreamUnit& slot : g_streamUnits) {
            if (slot.state != UNITSTATE_LOADED || !slot.data) continue;
            const UnitLighting* lighting = slot.data->lighting;
            if (!lighting) continue;
            if (slot.unitId == unitId) {
                const uint8_t* bytes = lighting->ambient[mode == kLightingModeFirstAmbient || lit ? 0 : 1];
                for (int i = 0; i < 3; ++i) ambient[i] = bytes[i] / 256.0f;
                if (lit)
                    for (int i = 0; i < 3; ++i) s_colourScale[i] = lighting->colourScale[i] / 128.0f;
            }
            GatherUnitLights(slot.data, lighting, position, lit, &acc, &sum, &count);
        }
    }
    if (mode != kLightingModeDark) GatherDynamicLights(position, &acc, &sum, &count);
    // Ambient follows the brightness of unit and dynamic lights, so without them it falls to
    // black. White mode keeps its full ambient.
    if (mode != kLightingModeWhite)
        for (float& a : ambient) a *= sum;
    // Must follow the gathering above, because `sum` decides the weight.
    GatherLightSet(ChooseLightSet(lit, mode), position, mode, sum, &acc, &count);
    GatherOwnLight(instance, &acc, &count);

    s_last = count == 0 || FX_EffectsSuppressed() ? kDefaultShCoefficients : acc;
    const auto entry = [](float c, int k) {
        return Vector(c * s_last.k[0][k], c * s_last.k[1][k], c * s_last.k[2][k], 0.0f);
    };
    // The rows stand for x, y and z and the last column holds the linear terms. Term 8 is x
    // squared minus z squared, so it enters the z diagonal negated. The left three columns are
    // symmetric: a change to one off-diagonal entry needs the same change in its mirror.
    outM[0][0] = entry(kC1, 8);
    outM[0][1] = entry(kC1, 7);
    outM[0][2] = entry(kC1, 4);
    outM[0][3] = entry(kC2, 3);
    outM[1][0] = entry(kC1, 7);
    outM[1][1] = entry(kC3, 6);
    outM[1][2] = entry(kC1, 5);
    outM[1][3] = entry(kC2, 2);
    outM[2][0] = entry(kC1, 4);
    outM[2][1] = entry(kC1, 5);
    outM[2][2] = entry(-kC1, 8);
    outM[2][3] = entry(kC2, 1);
    float out[3];
    for (int ch = 0; ch < 3; ++ch) out[ch] = kC4 * s_last.k[ch][0] - kC5 * s_last.k[ch][6] + ambient[ch];
    *outAmbient = Vector(out[0], out[1], out[2], 1.0f);
}

// The reference stays the same, but the next gather overwrites what it shows.
const ShCoefficients& LIGHT_GetLastCoefficients() {
    return s_last;
}

// Hands out the live settings, so a change takes effect from the next gather on. The angles are in
// degrees.
OwnLightSettings& LIGHT_GetOwnLightSettings() {
    return s_ownLights;
}
