/*
 * Sets the fog, the ambient colours and the camera's far distance from the focus unit and the
 * units behind its nearby portals. STREAM_UpdateUnitFog picks the unit, gathers each unit's values
 * with UnitBlend, weighs the neighbours by PortalWeight and passes on the average, with lightning
 * mixed into the fog last. STREAM_GetUnitFog is more than a getter: it also starts the tint fade
 * when the camera enters or leaves water, and remembers that in s_underWaterTint.
 * STREAM_QueueUnitScreenEffects stands apart and queues one unit's enabled effects.
 */
#include "world/units/unit_fog.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "core/math/geometry.h"
#include "core/trace/call_record.h"
#include "fx/weather.h"
#include "fx/screen_effect_queue.h"
#include "render/pc/device_manager.h"
#include "render/port/effect_settings.h"
#include "render/port/port.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/screen_effect_blends.h"
#include "world/units/stream_units.h"

namespace {

constexpr int32_t kTintFrames = 3;
// The lightning level that counts as a full flash; levels are divided by it to give a share from 0
// to 1.
constexpr float kFlashFull = 4096.0f;
constexpr float kFlashFogFarFrom = 32700.0f;
constexpr float kFlashFogFar = 47000.0f;

// Set while the under-water screen tint is on; it survives across units.
bool s_underWaterTint;

// The values that blend across portals.
struct Blend {
    UnitFog fog;
    Vector ambient;
    Vector grey;

    // Sums weighted values only; they mean nothing until Divide has been called once with the sum
    // of the weights. The vectors are indexed from x, which relies on x, y and z lying next to
    // each other.
    void Add(const Blend& other, float w) {
        for (int c = 0; c < 3; ++c) fog.colour[c] += other.fog.colour[c] * w;
        fog.fogNear += other.fog.fogNear * w;
        fog.fogFar += other.fog.fogFar * w;
        fog.farDistance += other.fog.farDistance * w;
        for (int c = 0; c < 3; ++c) {
            (&ambient.x)[c] += (&other.ambient.x)[c] * w;
            (&grey.x)[c] += (&other.grey.x)[c] * w;
        }
    }
    void Divide(float total) {
        for (float& c : fog.colour) c /= total;
        fog.fogNear /= total;
        fog.fogFar /= total;
        fog.farDistance /= total;
        for (int c = 0; c < 3; ++c) {
            (&ambient.x)[c] /= total;
            (&grey.x)[c] /= total;
        }
    }
};

// The slot's data must be present. A unit without settings gives zero ambient and grey but still
// takes its full share of the average, so it darkens the blend near its portal.
Blend UnitBlend(StreamUnit* slot) {
    Blend b{};
    STREAM_GetUnitFog(slot, &b.fog);
    b.ambient = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    b.grey = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    if (const UnitRenderSettings* s = slot->data->settings) {
        b.ambient = Vector(s->ambientColour[0] * s->ambientScale, s->ambientColour[1] * s->ambientScale,
                           s->ambientColour[2] * s->ambientScale, 0.0f);
        b.grey = Vector(s->ambientGrey, s->ambientGrey, s->ambientGrey, 0.0f);
    }
    return b;
}

void FromBytes(const uint8_t* bytes, UnitFog* out) {
    for (int c = 0; c < 3; ++c) out->colour[c] = float(bytes[c]);
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Whether q lies in the triangle, in the plane of the two coordinates left
// after dropping the axis of the normal's largest component.
bool InTriangle(const Vector& q, const Vector& a, const Vector& b, const Vector& c, const Vector& normal) {
    // Dropping the axis the normal points along most keeps the flattened triangle from collapsing
    // into a line. For a normal of (0, 1, 0) the test uses x and z.
    const float nx = fabsf(normal.x), ny = fabsf(normal.y), nz = fabsf(normal.z);
    int u = 0, v = 1;  // drop z
    if (nx > ny && nx > nz)
        u = 1, v = 2;
    else if (ny >= nx && ny > nz)
        u = 0, v = 2;
    auto cross = [&](const Vector& from, const Vector& to) {
        const float* f = &from.x;
        const float* t = &to.x;
        const float* p = &q.x;
        return (t[u] - f[u]) * (p[v] - f[v]) - (t[v] - f[v]) * (p[u] - f[u]);
    };
    const float e0 = cross(a, b), e1 = cross(b, c), e2 = cross(c, a);
    // Accepts either sign throughout, so the winding of the corners does not matter. A point on an
    // edge gives 0 and counts as inside.
    return (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f);
}

// The weight with which the unit behind the portal is blended in at p: from
// 1 at the portal's plane to 0 at its blend distance; 0 outside its grown
// box.
float PortalWeight(const StreamPortal& portal, const Vector& p) {
    const float f = portal.blendDistance;
    for (int c = 0; c < 3; ++c) {
        const float at = (&p.x)[c];
        if (!(at > (&portal.boxMin.x)[c] - f && at < (&portal.boxMax.x)[c] + f)) return 0.0f;
    }
    const Vector* corners = portal.corners;
    const Vector& n = portal.normal;
    const float length2 = MATH_DotProduct(n, n);
    if (length2 <= 0.0f) return 0.0f;
    // The normal need not have length 1. With normal (0, 0, 2) and p 10 in front of the plane,
    // along is 20 and length2 is 4: the distance is 20 / 2 = 10, and s = 5 moves p back by 5 * 2 =
    // 10 onto the plane.
    const float along = MATH_DotProduct(Minus(p, corners[0]), n);
    float d = fabsf(along) / sqrtf(length2);
    // No point of the portal is nearer than its plane, so the costlier tests below can be skipped
    // here.
    if (f - d <= 0.0f) return 0.0f;
    const float s = along / length2;
    const Vector q(p.x - n.x * s, p.y - n.y * s, p.z - n.z * s);
    if (!InTriangle(q, corners[0], corners[1], corners[3], n) &&
        !InTriangle(q, corners[1], corners[2], corners[3], n)) {
        // The projection misses the portal, so the nearest edge gives the distance. Starting just
        // beyond the blend distance leaves the weight at 0 unless an edge is closer.
        d = f + 1.0f;
        for (int e = 0; e < 4; ++e) d = std::min(d, MATH_DistancePointSegment(corners[e], corners[(e + 1) % 4], p));
    }
    const float m = f - d;
    // A blend distance of 200 and a distance of 50 give 150 / 200 = 0.75. A positive m implies a
    // positive f, so a zero blend distance never reaches the division.
    return m > 0.0f ? m / f : 0.0f;
}

// The unit the fog centres on: the camera target's, except that the player
// seen in a unit that is not yet the current one keeps the current unit
// until her own has loaded.
StreamUnit* FocusUnit(const Instance* target) {
    // Both paths use the target's own unit if STREAM_FindUnit finds it and the current unit
    // otherwise. The result can still be null, which the caller tests.
    const GameTracker& tracker = g_gameTracker;
    if (target && target == tracker.playerInstance && target->unitId != tracker.currentUnitId) {
        if (StreamUnit* own = STREAM_FindUnit(target->unitId)) return own;
        return STREAM_FindUnit(tracker.currentUnitId);
    }
    StreamUnit* slot = target ? STREAM_FindUnit(target->unitId) : nullptr;
    return slot ? slot : STREAM_FindUnit(tracker.currentUnitId);
}

}  // namespace

void STREAM_GetUnitFog(StreamUnit* slot, UnitFog* out) {
    const StreamUnitData* data = slot->data;
    bool overridable = true;
    // The slot's own override wins over water and over the unit's data, and it leaves the tint as
    // it is. In all three sources a second far value of 0 means that the fog ends at the far
    // distance.
    if (slot->fogOverride) {
        FromBytes(slot->fogColor, out);
        out->fogNear = slot->fogNear;
        out->farDistance = slot->fogFar;
        out->fogFar = slot->fogAltFar != 0.0f ? slot->fogAltFar : slot->fogFar;
    } else if (g_camera.viewKinds & kCameraUnderWaterBits) {
        // The flag makes the fade start once on entering water, not on every call.
        // STREAM_UpdateUnitFog asks for the focus unit before its neighbours, so the focus unit's
        // tint is normally the one used.
        if (!s_underWaterTint) {
            GFX_StartFade(data->waterTint, kTintFrames, 0);
            s_underWaterTint = true;
        }
        FromBytes(data->waterFogColor, out);
        out->fogNear = data->waterFogNearDistance;
        out->farDistance = data->waterFarDistance;
        out->fogFar = data->waterFogFarDistance != 0.0f ? data->waterFogFarDistance : data->waterFarDistance;
        overridable = false;
    } else {
        if (s_underWaterTint) {
            GFX_StartFade(0, kTintFrames, 0);
            s_underWaterTint = false;
        }
        FromBytes(data->fogColor, out);
        out->fogNear = data->fogNearDistance;
        out->farDistance = data->farDistance;
        out->fogFar = data->fogFarDistance != 0.0f ? data->fogFarDistance : data->farDistance;
    }
    const UnitRenderSettings* settings = data->settings;
    // Replaces the colour and the fog range but keeps the far distance chosen above. Under-water
    // fog is exempt unless it came from the slot's override.
    if (overridable && settings && settings->fogOverride && RENDER_IsAlternativePath()) {
        FromBytes(settings->overrideFogColour, out);
        out->fogNear = settings->overrideFogNear;
        out->fogFar = settings->overrideFogFar;
    }
    // Keeps the fog range from being empty or reversed: near and far both at 5000 become 4999 and
    // 5000.
    if (out->fogNear >= out->fogFar) out->fogNear = out->fogFar - 1.0f;
}

void STREAM_UpdateUnitFog() {
    TRACE_NoteCall("STREAM_UpdateUnitFog");
    const Instance* target = g_camera.target;
    StreamUnit* focus = FocusUnit(target);
    if (!focus) return;
    Blend blend = UnitBlend(focus);
    // The focus unit counts with weight 1. A neighbour at weight 0.5 makes the total 1.5 and gets
    // a third of the result; at the portal's plane both get half, which lets the values meet when
    // the focus changes to the other side.
    float total = 1.0f;
    const UnitGeometry* geometry = focus->data->geometry;
    const Vector p = target ? target->position : g_camera.position;
    for (int32_t i = 0; geometry && i < geometry->portalCount; ++i) {
        const StreamPortal& portal = geometry->portals[i];
        StreamUnit* behind = portal.destSlot;
        if (!behind || behind->state != UNITSTATE_LOADED || !(behind->flags & UNITFLAG_READY)) continue;
        const float w = PortalWeight(portal, p);
        if (w <= 0.0f) continue;
        blend.Add(UnitBlend(behind), w);
        total += w;
    }
    blend.Divide(total);
    GFX_SetUnitBlendColor(blend.ambient);
    GFX_SetUnitBlendLevel(blend.grey);
    STREAM_UpdateScreenEffectBlends();

    const UnitFog& fog = blend.fog;
    const LightningValues lightning = FX_GetLightning();
    const float g = float(lightning.flashLevel);
    // Only the focus unit's flags decide how a flash is shown, even while neighbours are blended
    // in.
    if (lightning.flashLevel != 0 && !(focus->data->flags & kUnitFlashesLeaveFog)) {
        float flashed[3];
        for (int c = 0; c < 3; ++c)
            flashed[c] = ((kFlashFull - g) * fog.colour[c] + g * lightning.colour[c]) / kFlashFull;
        GFX_SetClearColor(flashed[0], flashed[1], flashed[2]);
        if (focus->data->flags & kUnitFlashesClearOnly) {
            GFX_SetFog(fog.colour[0], fog.colour[1], fog.colour[2], fog.fogNear, fog.fogFar);
        } else {
            const float i = float(lightning.fogLevel);
            // The flash draws the fog's start closer, even below zero: at level 2048 a near
            // distance of 10000 becomes 5000 - 2048 = 2952. Only a far distance above 32700 moves,
            // towards 47000, so 40000 becomes 43500.
            const float fogNear = fog.fogNear * (kFlashFull - i) / kFlashFull - i;
            const float fogFar = fog.fogFar > kFlashFogFarFrom
                                     ? (fog.fogFar * (kFlashFull - i) + i * kFlashFogFar) / kFlashFull
                                     : fog.fogFar;
            GFX_SetFog(flashed[0], flashed[1], flashed[2], fogNear, fogFar);
        }
    } else {
        GFX_SetClearColor(fog.colour[0], fog.colour[1], fog.colour[2]);
        GFX_SetFog(fog.colour[0], fog.colour[1], fog.colour[2], fog.fogNear, fog.fogFar);
    }
    // Takes the blended distance without any lightning, so a flash does not change how far the
    // camera sees.
    g_camera.farDistance = fog.farDistance;
}

void STREAM_QueueUnitScreenEffects(StreamUnit* slot, float scale) {
    const UnitRenderSettings* settings = slot->data->settings;
    for (uint32_t e = 0; settings && e < settings->effectCount; ++e) {
        const UnitScreenEffect& effect = settings->effects[e];
        // The caller's scale multiplies the effect's own weight, so 0.5 and 0.5 queue it at 0.25.
        if (effect.enabled) FX_QueueScreenEffect(FSEFFECT_GetSettingsRecord(effect.effectId), effect.weight * scale);
    }
}
