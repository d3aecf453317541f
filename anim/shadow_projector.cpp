/*
 * Builds the projectors that cast an instance's shadow, one for each light that reaches it.
 * SHADOW_CollectForInstance gathers candidates from the units' light grids, the dynamic lights and
 * the level light, and passes each to SHADOW_AddProjector, which accepts only the player instance.
 * That function works out reach and strength, builds a view from the light, measures the instance
 * and its children in that view, and derives the planes and projections from the result.
 * Projectors pile up in the shared list until SHADOW_ClearList resets its count.
 */
#include "anim/shadow_projector.h"

#include <algorithm>
#include <cmath>

#include "world/eventcode/light_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lights.h"
#include "world/units/light_format.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

// May be null; the functions that take the list test for that and then do nothing.
ShadowProjectorList* g_shadowProjectorList;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kNearestApproach = 50.0f;
constexpr float kLightPushBack = 750.0f;
constexpr float kRangeCap = 4096.0f;
constexpr float kSunRangeCap = 128000.0f;
constexpr float kSunPullIn = 1200.0f;
constexpr float kSunDistance = 22.0f;  // direction lengths
constexpr float kSunRadius = 40000.0f;
// Bounds start inside out, minimum high and maximum low, so the first point widened sets both.
constexpr float kBoundsStart = 16384000.0f;
constexpr float kBoundsMargin = 8.0f;
constexpr float kPlayerMargin = 24.0f;
constexpr uint32_t kNoShadowFlags2 = 0x10 | 0x10000;
// Divided by 4096 in SHADOW_AddProjector, this gives a cone value of 0.25.
constexpr int16_t kDynamicConeValue = 1024;
// The player's segments that span its body; 255 ends the list.
constexpr uint8_t kPlayerSegments[] = {108, 103, 24, 53, 80, 59, 93, 73, 255};

// Either of the two flags2 bits is enough to exclude the instance.
bool Excluded(const Instance* instance) {
    return (instance->flags & INSTANCE_FLAG_HIDDEN) || (instance->flags2 & kNoShadowFlags2);
}

// The byte is both a model index and a switch: 0xFF means the object casts no shadow.
const ObjectModel* ShadowModel(const Instance* instance) {
    const ObjectData* object = instance->object;
    if (!object || object->shadowByte == 0xFF) return nullptr;
    return OBJECT_GetModel(object, object->shadowByte);
}

const ObjectModel* CurrentModel(const Instance* instance) {
    return instance->object ? OBJECT_GetModel(instance->object, instance->model) : nullptr;
}

// The translation is in the matrix's fourth row. On false, out is left untouched.
bool SegmentPosition(const Instance* instance, int32_t segment, Vector* out) {
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, nullptr);
    if (!m) return false;
    *out = Vector(m->m[3][0], m->m[3][1], m->m[3][2]);
    return true;
}

// Where the instance's shadow is measured from: its shadow segment, else
// its position.
Vector ShadowPoint(const Instance* instance) {
    Vector h;
    if (SegmentPosition(instance, instance->centreSegment, &h)) return h;
    return Vector(instance->position.x, instance->position.y, instance->position.z);
}

void Widen(const Vector& p, Vector* min, Vector* max) {
    min->x = std::min(min->x, p.x);
    min->y = std::min(min->y, p.y);
    min->z = std::min(min->z, p.z);
    max->x = std::max(max->x, p.x);
    max->y = std::max(max->y, p.y);
    max->z = std::max(max->z, p.z);
}

Vector Through(const Matrix& view, const Vector& p) {
    Vector out;
    view.MulPoint(&out, p);
    return out;
}

float DistanceSq(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Grid and light positions are relative to the unit, so the point is moved into each loaded unit's
// space before the lookup and a light found is moved back to world space.
void CollectUnitLights(Instance* instance, const Vector& h) {
    for (const StreamUnit& slot : g_streamUnits) {
        if (!slot.data || slot.state != UNITSTATE_LOADED) continue;
        const UnitLighting* lighting = slot.data->lighting;
        if (!lighting || !lighting->grid || lighting->lightCount <= 0) continue;
        const Vector origin = STREAM_GetWorldOffset(slot.data);
        const Vector rel(h.x - origin.x, h.y - origin.y, h.z - origin.z);
        const float lo = -float(kLightGridHalfExtent), hi = float(kLightGridHalfExtent - 1);
        // Outside the grid there is no cell to look up; the negated test also refuses a coordinate
        // that is no number.
        if (!(rel.x >= lo && rel.x <= hi && rel.y >= lo && rel.y <= hi)) continue;
        // The offset from the grid's low edge in whole cells: 2.5 cells in gives column 2. The
        // minimum below keeps the index within the grid.
        const int32_t cx = int32_t((rel.x - lo) / float(kLightGridCellSize));
        const int32_t cy = int32_t((rel.y - lo) / float(kLightGridCellSize));
        const uint16_t* entry =
            lighting->grid
                ->cells[std::min(cy, kLightGridCells - 1) * kLightGridCells + std::min(cx, kLightGridCells - 1)];
        const bool ownUnit = instance->unitId == slot.data->unitId;
        for (; entry && *entry != kLightGridEnd; ++entry) {
            if (!(*entry & kLightGridShadowOnly)) continue;
            // Without the other-units bit, an entry counts only for instances that belong to this
            // unit.
            if (!(*entry & kLightGridOtherUnits) && !ownUnit) continue;
            const int32_t index = *entry & kLightGridIndexMask;
            if (index >= lighting->lightCount) continue;
            const UnitSceneLight& light = lighting->lights[index];
            const LightShape& shape = light.shape;
            // A light with any colour is skipped; just the entries with all three channels at 0
            // project shadows here.
            if ((shape.flags & LIGHT_OFF) || shape.colour[0] || shape.colour[1] || shape.colour[2]) continue;
            const Vector at(light.position[0], light.position[1], light.position[2]);
            if (DistanceSq(at, rel) - light.radius * light.radius > 0.0f) continue;
            const Vector world(at.x + origin.x, at.y + origin.y, at.z + origin.z);
            SHADOW_AddProjector(g_shadowProjectorList, instance, world, light.radius, &shape, false);
        }
    }
}

// Positions here are already in world space, so they are compared with the point directly.
void CollectDynamicLights(Instance* instance, const Vector& h) {
    for (const DynamicLight& slot : g_dynamicLights) {
        if (!slot.owner || !slot.castsShadow) continue;
        const Vector at(slot.position[0], slot.position[1], slot.position[2]);
        if (DistanceSq(at, h) - slot.radius * slot.radius > 0.0f) continue;
        // Zeroed flags mean no spot bits, so SHADOW_AddProjector skips its cone test for these
        // lights.
        LightShape shape{};
        shape.intensity = uint16_t(kDynamicConeValue);
        // A young light of limited life grows its shadow with its age.
        if (slot.life > 0 && slot.age < slot.life) {
            // Age as 4096ths of life, multiplied in 64 bits to avoid overflow. Age 15 of 60 gives
            // 1024, so the intensity is 1024 * 1024 / 4096 = 256, a quarter of the full value.
            const int16_t grown = int16_t(int64_t(slot.age) * 4096 / slot.life);
            shape.intensity = uint16_t(int32_t(grown) * kDynamicConeValue / 4096);
        }
        SHADOW_AddProjector(g_shadowProjectorList, instance, at, slot.radius, &shape, false);
    }
}

// The four corners of the projector's far face, ring order.
void SidePlanes(const Matrix& view, const Vector& c, float ex, float ey, float dist, Vector planes[4]) {
    // In the light's space the light is the origin and z is depth, so these corners and the origin
    // form a pyramid.
    const Vector corners[4] = {Vector(-ex, -ey, dist), Vector(ex, -ey, dist), Vector(ex, ey, dist),
                               Vector(-ex, ey, dist)};
    Matrix inverse;
    MATH_InvertRigidMatrix(&inverse, view);
    for (int i = 0; i < 4; ++i) {
        Vector n;
        // Two neighbouring corners and the apex span one side, so their cross product is that
        // side's normal.
        MATH_CrossProduct(&n, corners[i], corners[(i + 1) & 3]);
        n.w = 0.0f;
        n.Normalize();
        // Normals point into the pyramid, toward the light axis.
        if (n.z < 0.0f) n.Negate();
        Vector world;
        inverse.MulDirection(&world, n);
        // The fourth component makes the plane pass through the light at c; a point inside the
        // pyramid gives a result of zero or more.
        planes[i] = Vector(world.x, world.y, world.z, -MATH_DotProduct(world, c));
    }
}

}  // namespace

// Old records stay in place until SHADOW_AddProjector overwrites them.
void SHADOW_ClearList(ShadowProjectorList* list) {
    if (list) list->count = 0;
}

// Answers radians, pitch in x and yaw in z. A target along -y gives yaw 0; one 10 along +x and 10
// up gives pitch -pi/4 and yaw pi/2.
void MATH_DirectionAngles(const Vector& from, const Vector& to, Vector* outAngles) {
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const float pitch = -std::atan2(dz, std::sqrt(dx * dx + dy * dy));
    float yaw = std::atan2(dy, dx) + kPi / 2.0f;
    if (yaw > 2.0f * kPi) yaw -= 2.0f * kPi;
    *outAngles = Vector(pitch, 0.0f, yaw);
}

void SHADOW_BuildProjection(Matrix* out, float focal, float scaleX, float scaleY, float offsetX, float offsetY, float a,
                            float b, float nearDistance, float farDistance) {
    // At least 1, so equal or reversed distances cannot divide by zero.
    const float g = std::max(1.0f, farDistance - nearDistance);
    const Matrix f{{{focal, 0, 0, 0}, {0, focal, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}}};
    Matrix s = MATH_IdentityMatrix;
    s.m[0][0] = scaleX;
    s.m[1][1] = scaleY;
    // With the term in row 3, depth comes out as b at the near distance and a at the far one. For
    // a 1, b 0, near 10 and far 110 the terms are -11 and 1.1, so depth is 1.1 - 11 / z: 0 at 10
    // and 1 at 110.
    s.m[2][2] = farDistance * nearDistance * (b - a) / g;
    s.m[3][0] = offsetX;
    s.m[3][1] = offsetY;
    s.m[3][2] = (farDistance * a - nearDistance * b) / g;
    MATH_MatrixMultiply(out, s, f);
}

// Widens a box in the light's space and never shrinks it, so one box can gather an instance and
// its children. An instance without usable points leaves it unchanged.
void SHADOW_ExtendBounds(const Instance* instance, const Matrix& view, Vector* min, Vector* max) {
    const ObjectModel* model = CurrentModel(instance);
    if (instance == g_gameTracker.playerInstance.Get()) {
        // The fixed list counts only where the model has that many segments.
        const int32_t count = model ? model->segmentCount : 0;
        bool any = false;
        for (const uint8_t* s = kPlayerSegments; *s != 255; ++s) {
            Vector p;
            if (*s >= count || !SegmentPosition(instance, *s, &p)) continue;
            Widen(Through(view, p), min, max);
            any = true;
        }
        if (any) {
            *min = Vector(min->x - kPlayerMargin, min->y - kPlayerMargin, min->z - kPlayerMargin);
            *max = Vector(max->x + kPlayerMargin, max->y + kPlayerMargin, max->z + kPlayerMargin);
            return;
        }
        // A player model too small for the list is bounded by its own
        // segments, as other instances are.
    }
    const ObjectModel* shadow = ShadowModel(instance);
    if (!shadow) return;
    if (instance->object->flags & kObjectHasSize) {
        // The view only turns and moves, so the radius is the same in the light's space and the
        // sphere can be boxed there.
        const Vector p = Through(view, ShadowPoint(instance));
        const float r = shadow->boundingRadius;
        Widen(Vector(p.x - r, p.y - r, p.z - r), min, max);
        Widen(Vector(p.x + r, p.y + r, p.z + r), min, max);
        return;
    }
    for (int32_t s = 0; s < shadow->segmentCount; ++s) {
        Vector p;
        if (SegmentPosition(instance, s, &p)) Widen(Through(view, p), min, max);
    }
}

// Refusals come before a slot is taken, except the one for empty bounds, which gives its slot
// back.
void SHADOW_AddProjector(ShadowProjectorList* list, Instance* instance, const Vector& lightPosition, float radius,
                         const LightShape* light, bool isSun) {
    if (!list || !instance || list->count >= kShadowProjectorLimit || radius <= 0.0f) return;
    float r = radius, s = kRangeCap, q = 1.0f, p = 1.0f;
    Vector c(lightPosition.x, lightPosition.y, lightPosition.z);
    const Vector h = ShadowPoint(instance);
    float dist = std::sqrt(DistanceSq(h, c));
    float f = kNearestApproach;
    if (instance->object && (instance->object->flags & kObjectHasSize)) {
        const ObjectModel* model = CurrentModel(instance);
        // Half the model's radius, held within 100 to 400: a radius of 500 gives 250, and a
        // missing model gives 100.
        f = std::clamp(model ? model->boundingRadius * 0.5f : 0.0f, 100.0f, 400.0f);
    }
    // Measures to the near side of the body rather than its middle, and only when that leaves a
    // positive distance.
    if (dist > f) dist -= f;
    if (r <= dist || instance != g_gameTracker.playerInstance.Get()) return;
    if (light && (light->flags & LIGHT_SPOT_MASK)) {
        const Vector d(light->direction[0], light->direction[1], light->direction[2]);
        const Vector toInstance(h.x - c.x, h.y - c.y, h.z - c.z);
        const float cosine = MATH_DotProduct(d, toInstance) / dist;
        const float inner = light->innerCone, outer = light->outerCone;
        if (cosine < outer) return;
        if (cosine < inner) {
            // Fades between the cones: with inner 0.9 and outer 0.7, a cosine of 0.8 gives half
            // strength.
            p = (cosine - outer) / (inner - outer);
            if (p <= 0.0f) return;
        }
    }
    if (instance->fade != 0.0f && instance->fadeMode <= 6) {
        // A fading instance loses its shadow in step: fade 0.25 leaves 0.75 of the strength. Fade
        // modes above 6 keep it whole.
        p *= 1.0f - instance->fade;
        if (p <= 0.0f) return;
    }
    // The light moves back along the line from the instance so that the
    // projection's near plane clears the instance.
    const Vector away((h.x - c.x) / dist, (h.y - c.y) / dist, (h.z - c.z) / dist);
    c = Vector(c.x - away.x * kLightPushBack, c.y - away.y * kLightPushBack, c.z - away.z * kLightPushBack);
    // Distance and radius grow by the same amount, so the light's spare reach past the instance is
    // unchanged.
    dist += kLightPushBack;
    r += kLightPushBack;
    if (isSun) {
        // The sun drops the fade scaling worked out above, though an instance faded out under
        // modes up to 6 has already been refused.
        q = p = 1.0f;
        s = kSunRangeCap;
        dist -= kSunPullIn;
    }
    // The slot is claimed before the bounds are known; the empty-bounds exit below must undo it.
    ShadowProjector& out = list->projectors[list->count++];
    // Caps the reach beyond the instance: with distance 3000 and cap 4096, a radius of 10000 is
    // cut to 7096 while one of 5000 stays.
    out.range = r - dist > s ? dist + s : r;
    // Falls in a straight line from 255 at the light to 0 at the range: distance 3000 in a range
    // of 5000 gives 102.
    out.opacity = int16_t(std::clamp(255.0f - dist * 255.0f / out.range, 0.0f, 255.0f));
    out.intensity = p * q;
    out.coneValue = light ? float(light->intensity) / 4096.0f : 1.0f;
    out.instance = instance;

    Vector angles;
    // Taken from the instance toward the light; the negated turns below undo these angles.
    MATH_DirectionAngles(h, c, &angles);
    Matrix view = MATH_IdentityMatrix;
    view.RotateZ(-angles.z);
    view.RotateX(-angles.x);
    view.RotateY(-angles.y);
    // Turns world +y into depth and world up into -y. For a light straight along -y, whose angles
    // are both 0, the instance then lies ahead on +z.
    const Matrix swap{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
    MATH_MatrixMultiply(&view, swap, view);
    Vector t;
    // The rotated negative of the light's position, which puts the light at the origin of the
    // view. The rotation must be finished before this.
    view.MulDirection(&t, Vector(-c.x, -c.y, -c.z));
    view.m[3][0] = t.x;
    view.m[3][1] = t.y;
    view.m[3][2] = t.z;
    out.lightView = view;

    Vector min(kBoundsStart, kBoundsStart, kBoundsStart), max(-kBoundsStart, -kBoundsStart, -kBoundsStart);
    out.nearDistance = dist;
    // Visits the instance, then its direct children; children of those are not visited.
    for (const Instance* part = instance; part; part = part == instance ? instance->firstChild : part->nextSibling) {
        if (Excluded(part) || !ShadowModel(part)) continue;
        SHADOW_ExtendBounds(part, view, &min, &max);
    }
    // Nothing to bound (no segment positions): no projector.
    if (min.x > max.x || min.y > max.y) {
        --list->count;
        return;
    }
    // The projection is centred on the light's axis, so the larger side counts for both: x from
    // -30 to 50 gives 58 with the margin.
    const float ex = std::max(-min.x, max.x) + kBoundsMargin;
    const float ey = std::max(-min.y, max.y) + kBoundsMargin;
    // The near distance only moves closer, to the nearest point of the bounds.
    if (min.z < out.nearDistance) out.nearDistance = min.z;

    Vector side[4];
    SidePlanes(view, c, ex, ey, dist, side);
    Vector axis;
    Matrix inverse;
    MATH_InvertRigidMatrix(&inverse, view);
    inverse.MulDirection(&axis, Vector(0.0f, 0.0f, 1.0f));
    // The first plane passes through the light across its axis and keeps what lies in front. Only
    // three sides fit beside it; the last goes to fourthPlane.
    const Vector rows[4] = {Vector(axis.x, axis.y, axis.z, -MATH_DotProduct(axis, c)), side[0], side[1], side[2]};
    for (int i = 0; i < 4; ++i) {
        // Stored by component: the first row holds the x of all four planes, the next their y, and
        // so on.
        out.planes[0][i] = rows[i].x;
        out.planes[1][i] = rows[i].y;
        out.planes[2][i] = rows[i].z;
        out.planes[3][i] = rows[i].w;
    }
    out.fourthPlane[0] = side[3].x;
    out.fourthPlane[1] = side[3].y;
    out.fourthPlane[2] = side[3].z;
    out.fourthPlane[3] = side[3].w;

    Matrix first, second;
    // Maps the bounds at depth dist to 0..1 in x and y: -ex lands on 0 and ex on 1. Depth runs
    // from 0 at the near distance to 1 at the range.
    SHADOW_BuildProjection(&first, dist, 1.0f / (2.0f * ex), 1.0f / (2.0f * ey), 0.5f, 0.5f, 1.0f, 0.0f,
                           out.nearDistance, out.range);
    MATH_MatrixMultiply(&out.textureProjection, first, view);
    MATH_ScaleMatrix(&out.textureProjection, out.textureProjection, 128.0f / out.range);
    // The same view mapped to -1..1 instead. With a and b both 1 the depth term vanishes, so depth
    // is 1 at every distance.
    SHADOW_BuildProjection(&second, dist, 1.0f / ex, 1.0f / ey, 0.0f, 0.0f, 1.0f, 1.0f, 16.0f, 65535.0f);
    MATH_MatrixMultiply(&out.secondProjection, second, view);
    // Slots are reused once the list is cleared, so these are written each time.
    out.zero284 = 0;
    out.null288 = nullptr;
    out.minusOne292 = -1;
}

void SHADOW_CollectForInstance(Instance* instance) {
    ShadowProjectorList* list = g_shadowProjectorList;
    // An instance with a parent is refused because its parent's projector already takes in direct
    // children.
    if (!list || !instance || list->count >= kShadowProjectorLimit || !ShadowModel(instance) || Excluded(instance) ||
        instance->parent)
        return;
    const Vector h = ShadowPoint(instance);
    // The order sets priority: when the list fills up, the later sources are the ones refused.
    CollectUnitLights(instance, h);
    CollectDynamicLights(instance, h);
    if (g_levelLight.intensity != 0) {
        const Vector& d = g_levelLight.direction;
        // Stands in for a position the level light does not have: 22 direction lengths from the
        // shadow point. The null light skips the cone test and gives a cone value of 1.
        const Vector sun(h.x + kSunDistance * d.x, h.y + kSunDistance * d.y, h.z + kSunDistance * d.z);
        SHADOW_AddProjector(list, instance, sun, kSunRadius, nullptr, true);
    }
}
