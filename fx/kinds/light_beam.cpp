/*
 * Starts dynamic lights from rows of an object's effect data and drives the ones that act as
 * beams. A row with no range that is not of the beam kind yields a plain light and no primitive.
 * Otherwise a light and a LightBeam are made together, linked by the light's serial. Each update
 * finds the beam's line, probes it for an obstacle, blends colour and radius by the distance
 * reached, and moves the light there.
 */
#include "fx/kinds/light_beam.h"

#include <cmath>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/resources/dtp_data.h"
#include "fx/kinds/primitive_kit.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "world/instance/instance.h"
#include "world/instance/lights.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kLightBlock = 6;
constexpr int32_t kBeamKind = 1;
constexpr uint32_t kLimitedProbe = 3;
constexpr uint32_t kFullProbe = 0x442411E3u;

// Shape and modulation record of a new light from its row.
void DressLight(DynamicLight* light, const uint8_t* row) {
    // Accepts null because the plain-light path passes its result on unchecked.
    if (!light) return;
    INSTANCE_SetDynamicLightShape(light, FX_RowField<int16_t>(row, 22), FX_RowField<int16_t>(row, 24));
    if (const uint32_t id = FX_RowField<uint32_t>(row, 28))
        if (const void* record = SECTION_GetDTPData(id)) INSTANCE_SetDynamicLightRecord(light, record);
}

// Gives near at t = 0 and far at t = 1, truncated to an integer: 200 and 100 at 0.25 give 175.
int32_t Mix(int32_t near, int32_t far, float t) {
    return MATH_TruncateToInt32(float(near) + float(far - near) * t);
}

}  // namespace

LightBeam* FX_StartLight(Instance* instance, ObjectData* object, int32_t rowIndex, int32_t, bool birth) {
    ObjectEffectData* data = object ? object->effects.Get() : nullptr;
    if (!instance || !data || rowIndex < 0 || rowIndex >= data->rowCounts[kLightBlock]) return nullptr;
    const uint8_t* row = data->Block(kLightBlock) + uint32_t(rowIndex) * kEffectRowSizes[kLightBlock];
    if (birth && row[15] == 0) return nullptr;
    const auto s16 = [row](uint32_t o) { return FX_RowField<int16_t>(row, o); };
    const int16_t range = s16(2);
    // The null returned here does not mean failure: the light may exist, but there is no beam to
    // hand back. A beam of kind 1 may have no range, since its two segments set its length.
    if (range == 0 && row[0] != kBeamKind) {
        DynamicLight* light = INSTANCE_AddDynamicLight(instance, int8_t(row[4]), row[8], row[9], row[10], s16(16),
                                                       row[6], s16(20), row[7], row[27], row[1] != 0);
        DressLight(light, row);
        return nullptr;
    }
    // Placed after the plain-light case, so lite instances still get plain lights but no beams.
    if (instance->flags & INSTANCE_FLAG_LITE) return nullptr;
    // The light starts with the near colour and radius; the first completed update replaces them.
    DynamicLight* light = INSTANCE_AddDynamicLight(instance, kLightFixed, row[8], row[9], row[10], s16(16), row[6],
                                                   s16(20), 1, row[27], false);
    if (!light) return nullptr;
    DressLight(light, row);
    auto* beam = new LightBeam;
    beam->instance = instance;
    beam->kind = FXK_LIGHT;
    beam->mode = int8_t(row[0]);
    beam->remaining = -1;
    beam->segmentId = row[26];
    beam->callback = FX_UpdateLightBeam;
    beam->range = range;
    beam->segment = int8_t(row[4]);
    beam->secondSegment = int8_t(row[5]);
    for (int c = 0; c < 3; ++c) {
        beam->nearColour[c] = row[8 + c];
        beam->farColour[c] = row[12 + c];
    }
    beam->nearRadius = s16(16);
    beam->farRadius = s16(18);
    beam->limitProbe = row[11];
    beam->lightParameter = s16(20);
    // The serial is kept instead of the pointer, so a light that has gone is noticed at the next
    // update rather than reached through a stale address.
    beam->lightId = light->serial;
    FX_AddPrimitive(beam);
    return beam;
}

// The beam owns its light, so ending the beam removes it.
void LightBeam::OnEnd() {
    LIGHT_RemoveBySerial(lightId);
}

void FX_UpdateLightBeam(EffectPrimitive* primitive, EffectManager*) {
    auto* beam = static_cast<LightBeam*>(primitive);
    Instance* instance = beam->instance;
    const uint32_t flags = beam->limitProbe ? kLimitedProbe : kFullProbe;
    ProbeResult& probe = beam->probe;
    float length = 0.0f;
    if (beam->mode == 0) {
        // Backwards along the segment's y axis, as far as the range.
        probe = ProbeResult{};
        Matrix m;
        // When a segment can't be resolved the update stops here and the light keeps its last
        // state.
        if (!FX_ResolveSegmentMatrix(instance, beam->segment, &m)) return;
        MATH_TransformPoint(&probe.start, m, Vector(0.0f, 0.0f, 0.0f, 1.0f));
        MATH_TransformPoint(&probe.end, m, Vector(0.0f, -float(beam->range), 0.0f, 1.0f));
        length = float(beam->range);
    } else if (beam->mode == 1) {
        Vector start, target;
        if (!FX_SegmentPoint(instance, beam->segment, nullptr, &start) ||
            !FX_SegmentPoint(instance, beam->secondSegment, nullptr, &target))
            return;
        probe = ProbeResult{};
        probe.start = start;
        probe.end = target;
        length = FX_PointDistance(start, target);
    } else {
        return;
    }
    // Both ends are copied before the probe, because the end is read back from the same structure
    // as the hit point.
    const Vector start = probe.start;
    const Vector far = probe.end;
    // Guards the two divisions below, by length and by the distance to the far end.
    if (length == 0.0f || FX_PointDistance(start, far) == 0.0f) return;
    g_effectLineProbe(flags, &probe, instance);
    const Vector end = probe.kind ? probe.end : far;
    const float g = probe.kind ? FX_PointDistance(start, end) : length;
    // Share of the line that was reached: a hit at 100 on a range of 400 gives 0.25, and no hit
    // gives 1, the full far values.
    const float t = g / length;
    DynamicLight* light = INSTANCE_UpdateDynamicLight(
        beam->lightId, Mix(beam->nearColour[0], beam->farColour[0], t), Mix(beam->nearColour[1], beam->farColour[1], t),
        Mix(beam->nearColour[2], beam->farColour[2], t), float(Mix(beam->nearRadius, beam->farRadius, t)));
    // The light was removed elsewhere, so the beam has nothing left to drive and ends itself.
    if (!light) {
        FX_EndPrimitive(beam);
        return;
    }
    LIGHT_SetOrigin(light, start);
    // Aims at the far end, not the hit point, so the direction stays defined even when the hit
    // lies at the start.
    const float d = FX_PointDistance(start, far);
    LIGHT_SetDirection(light, Vector((far.x - start.x) / d, (far.y - start.y) / d, (far.z - start.z) / d));
    if (light->cone[4] == 0) {
        // A shorter reach gives a wider angle. With far radius 200 and reach 100, atan2(100, 100)
        // * 4096 is about 3217, giving inner 3291 and outer 879. The cone is left as it was if
        // either value fails to convert.
        const float v = std::atan2(float(beam->farRadius) / 2.0f, g) * 4096.0f;
        int16_t inner, outer;
        if (MATH_TruncateToInt16(4096.0f - v / 4.0f, &inner) && MATH_TruncateToInt16(4096.0f - v, &outer))
            LIGHT_SetCone(light, inner, outer);
    }
    // The position is where the beam stops, while the origin set above stays at its start.
    LIGHT_SetPosition(light, end);
}
