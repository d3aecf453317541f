/*
 * Moves a loaded unit's groups, level curves and wave table on by one frame, and births the intros
 * its geometry places. A level curve passes through AdvanceEntry, which moves its phase and value,
 * and then through WriteOutputs, which samples the shape only for entries in view; the
 * kCurveOutputsDue flag carries work still owed from one frame to the next. The wave table works
 * from one running counter to eight entries and then to their bounds. Curves, fades and waves take
 * their time step from g_gameTracker.
 */
#include "world/units/unit_animation.h"

#include <algorithm>
#include <cmath>

#include "anim/spline_sets.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "fx/softbody/soft_body.h"
#include "core/util/random.h"
#include "objects/families/water.h"
#include "objects/physical_objects.h"
#include "physics/line_probes.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/units/stream_units.h"

WaveTable g_waveTable;

namespace {

constexpr float kFramesPerSecond = 30.0f;
// Phase is counted in keys, so a full cycle runs from 0 to 8 whatever the curve's duration.
constexpr float kPhaseEnd = 8.0f;
constexpr float kOnceStop = 7.0f;
constexpr float kQuarterTurn = 0.78539816f;  // pi / 4: one key of a sine shape
constexpr float kGroupFadeFull = 4096.0f;
constexpr uint32_t kGameFlag2NoWaves = 0x1000;
constexpr int32_t kBuiltInWaveCount = 8;

// The offset is added to the wave counter and the rate turns the sum into radians. At 0.0002 a
// full turn takes about 31416 counts, or some 7.9 seconds at 4 counts a millisecond.
struct BuiltInWave {
    int32_t offset;
    float rate;
};
const BuiltInWave kBuiltInWaves[kBuiltInWaveCount] = {
    {0, 0.0002f},        {2000, 0.00018181818f}, {5, 0.000125f},        {4000, 0.00011764706f},
    {0, 0.00016666666f}, {3000, 0.00015384615f}, {-10, 0.00014285714f}, {4000, 0.00013888889f},
};

// Position n of the eight keys, wrapping both ways.
int32_t KeyIndex(int64_t n) {
    // The remainder of a negative number is negative in C++, hence the added 8 and the second
    // remainder: -1 gives 7, and 9 gives 1.
    return int32_t(((n % 8) + 8) % 8);
}

// Tangent of key n of a smooth curve: flat at peaks and troughs.
float Tangent(const float* keys, int32_t n) {
    const float previous = keys[KeyIndex(n - 1)];
    const float next = keys[KeyIndex(n + 1)];
    const float key = keys[n];
    // A flat tangent keeps the curve from overshooting a peak or trough, and a key equal to a
    // neighbour it does not lie between counts as one. Otherwise the slope is half the distance
    // between the neighbours: keys 1, 2, 5 give 2 at the middle key.
    if ((key >= previous && key >= next) || (key <= previous && key <= next)) return 0.0f;
    return (next - previous) * 0.5f;
}

// Runs from a at t = 0 to b at t = 1, with slopes ma and mb at the ends. With both slopes 0, t =
// 0.5 gives the mean of a and b.
float Hermite(float t, float a, float ma, float b, float mb) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2.0f * t3 - 3.0f * t2 + 1.0f) * a + (t3 - 2.0f * t2 + t) * ma + (3.0f * t2 - 2.0f * t3) * b +
           (t3 - t2) * mb;
}

// Folds the range 0 to 2 into a rise and a fall: 0.5 stays 0.5 and 1.5 becomes 0.5. Above 2 the
// result would be negative, so callers keep v within that range.
float Triangle(float v) {
    return v > 1.0f ? 2.0f - v : v;
}

// The eight outputs of the curve at the entry's phase; false for a shape
// that writes nothing.
bool SampleCurve(const LevelCurve& curve, const LevelCurveEntry& entry, float* out) {
    const float phase = entry.phase;
    const int32_t k = MATH_TruncateToInt32(phase);
    const float t = phase - float(k);
    for (int32_t o = 0; o < 8; ++o) {
        const float at = float(o) + phase;
        switch (curve.shape) {
            case kCurveShapeKeys: {
                // Output o reads the curve o keys ahead. At phase 2.25, output 7 starts from 2 + 7
                // = 9, which wraps to key 1, and blends a quarter of the way to key 2.
                const int32_t i = KeyIndex(int64_t(k) + o);
                const int32_t j = KeyIndex(int64_t(i) + 1);
                const float* keys = curve.keys;
                if (!(entry.flags & kCurveSmooth))
                    out[o] = keys[i] + (keys[j] - keys[i]) * t;
                else if (t == 0.0f)
                    out[o] = keys[i];
                else
                    out[o] = Hermite(t, keys[i], Tangent(keys, i), keys[j], Tangent(keys, j));
                break;
            }
            // From here to shape 8, the shapes that use the bare phase give eight equal outputs,
            // while those that use at set each output an eighth of a cycle ahead of the one
            // before.
            case 1:
                out[o] = (sinf(phase * kQuarterTurn) + 1.0f) * 0.5f;
                break;
            case 2:
                out[o] = (sinf(at * kQuarterTurn) + 1.0f) * 0.5f;
                break;
            case 3:
                out[o] = Triangle(phase * 0.25f);
                break;
            case 4:
                out[o] = Triangle(fmodf(at * 0.25f, 2.0f));
                break;
            case 5:
                out[o] = phase * 0.125f;
                break;
            case 6:
                out[o] = fmodf(at * 0.125f, 1.0f);
                break;
            case 7:
                out[o] = 1.0f - phase * 0.125f;
                break;
            case 8:
                out[o] = 1.0f - fmodf(at * 0.125f, 1.0f);
                break;
            case 9:
                out[o] = 0.0f;
                break;
            case 10:
                out[o] = 1.0f;
                break;
            default:
                return false;
        }
    }
    return true;
}

void AdvanceEntry(LevelCurveEntry* entry, const LevelCurve& curve, float timeMult) {
    // With timeMult 1, a duration of 2 adds 8 / 60, about 0.133, so the cycle takes 60 steps. A
    // duration of 0 holds the phase still and avoids the division.
    if (curve.duration != 0.0f) entry->phase += kPhaseEnd / (curve.duration * kFramesPerSecond) * timeMult;
    if (entry->flags & kCurvePlaysOnce) {
        // A curve that plays once ends on reaching key 7, before the blend from key 7 back to key
        // 0 can run. The phase then rests at 8, where shape 5 gives exactly 1 and shape 7 exactly
        // 0.
        if (entry->phase >= kOnceStop) {
            entry->flags |= kCurveStopped;
            entry->phase = kPhaseEnd;
        }
    } else if (entry->phase >= kPhaseEnd) {
        // Keeping the remainder instead of going back to 0 preserves the overshoot, so the cycle
        // does not drift: 8.3 goes on from 0.3.
        entry->phase = fmodf(entry->phase, kPhaseEnd);
    }
    if (entry->value != entry->targetValue) {
        const float step = timeMult * entry->speed;
        // The direction comes from the sign of speed. A step longer than the remaining gap lands
        // on the target instead of swinging past it: value 0.9, target 1 and step 0.25 give 1.
        if (fabsf(entry->value - entry->targetValue) < fabsf(step))
            entry->value = entry->targetValue;
        else
            entry->value += step;
    }
    entry->flags |= kCurveOutputsDue;
}

void WriteOutputs(LevelCurveEntry* entry, const LevelCurve& curve) {
    // The two buffers take turns, so the outputs written last time stay whole while the new ones
    // are filled in.
    entry->outputBuffer ^= 1;
    float* outputs = entry->outputs[entry->outputBuffer & 1];
    SampleCurve(curve, *entry, outputs);
    for (int32_t o = 0; o < 8; ++o) outputs[o] *= entry->value;
    entry->flags &= ~kCurveOutputsDue;
}

// The curves of a unit's geometry that lie whole inside its file.
uint32_t CurvesInFile(const StreamUnitData* data, const LevelCurve* curves) {
    // The division drops a curve cut off by the end of the data. When no loaded slot owns the data
    // the count is 0, which makes the caller pass over every entry.
    for (const StreamUnit& slot : g_streamUnits)
        if (slot.data == data && slot.state == UNITSTATE_LOADED)
            return SECTION_BytesFrom(curves, slot.file) / sizeof(LevelCurve);
    return 0;
}

void UpdateBounds(WaveTable* table) {
    // Starting from an entry and not from zero matters when a component has the same sign in all
    // eight: its minimum or maximum must not be pulled to 0.
    table->maximum = table->minimum = table->entries[0];
    for (const Vector& e : table->entries) {
        table->maximum = Vector(std::max(table->maximum.x, e.x), std::max(table->maximum.y, e.y),
                                std::max(table->maximum.z, e.z), std::max(table->maximum.w, e.w));
        table->minimum = Vector(std::min(table->minimum.x, e.x), std::min(table->minimum.y, e.y),
                                std::min(table->minimum.z, e.z), std::min(table->minimum.w, e.w));
    }
}

void RunBuiltInWaves(WaveTable* table, int32_t frameTimeMs) {
    // The random part adds -4 to 3 counts to four per millisecond, so a 33 ms frame moves the
    // counter by 128 to 135.
    table->counter += (RAND_Next() & 7) + 4 * frameTimeMs - 4;
    for (int32_t i = 0; i < kBuiltInWaveCount; ++i) {
        const float a = float(table->counter + kBuiltInWaves[i].offset) * kBuiltInWaves[i].rate;
        Vector& e = table->entries[i];
        e = Vector(sinf(a) * 5.0f, cosf(a) * 50.0f, 0.0f, e.w);
    }
}

// False when the unit the camera looks at is not loaded or has no settings.
bool RunUnitWaves(WaveTable* table, const GameTracker& tracker) {
    const Instance* target = g_camera.target;
    // Without a camera target, the tracker's current unit supplies the waves.
    const StreamUnit* slot = STREAM_FindUnit(target ? target->unitId : tracker.currentUnitId);
    const UnitRenderSettings* settings = slot ? slot->data->settings.Get() : nullptr;
    if (!settings) return false;
    table->counter += (RAND_Next() & 7) + 2 * tracker.frameTimeMs - 4;
    for (int32_t i = 0; i < kWaveEntryCount; ++i) {
        const UnitWaveEntry& wave = settings->waves[i];
        // Steps through x, y and z as neighbouring floats and leaves w alone. An axis with period
        // 0 keeps its last value, which also avoids dividing by zero.
        float* component = &table->entries[i].x;
        for (int axis = 0; axis < 3; ++axis)
            if (wave.period[axis] != 0.0f)
                component[axis] =
                    cosf(float(table->counter) / wave.period[axis] + wave.phase[axis]) * wave.amplitude[axis];
    }
    return true;
}

// The group and the instances standing on it follow the object it rides on
// (a water volume: its surface).
void FollowRider(StreamUnit* slot, GeometryGroup* group) {
    Instance* rider = group->rideInstance;
    UnitGeometry* geometry = slot->data->geometry;
    // Water sets the group's height outright. This path leaves the group's offset and the
    // instances standing on it as they are.
    if (const WaterRecord* water = PHYSOB_WaterRecordOf(rider)) {
        const float level = water->level;
        if (group->position.z != level) {
            group->position = Vector(group->position.x, group->position.y, level, 0.0f);
            geometry->flags |= kGeometryGroupMoved;
        }
        return;
    }
    // The group moves by the rider's displacement, not to its position, so the gap between them is
    // kept: a rider going from z 100 to 104 lifts a group at 90 to 94.
    Vector delta = rider->position;
    delta.Sub(rider->previousPosition);
    if (delta.IsNearZero()) return;
    group->position.Add(delta);
    group->offset.Add(delta);
    geometry->flags |= kGeometryGroupMoved;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (instance->unitId != slot->unitId || instance->creatorIntroId != 0 || !instance->groundSurface) continue;
        if (PHYS_GetSurfaceGroup(instance->groundSurface) != group) continue;
        instance->position.Add(delta);
        // Segments and soft bodies are shifted by the same delta as the position, or they would be
        // left behind by the instance.
        INSTANCE_TranslateSegments(instance, delta);
        FX_TranslateSoftBodies(instance, delta);
    }
}

// A fade ends by clearing its own speed at 0 or 4096. Level 100 with a step of -60 goes to 40,
// then to -20, which is held at 0.
void AdvanceFade(GeometryGroup* group, float timeMult) {
    if (group->fadeSpeed == 0.0f) return;
    const float step = group->fadeSpeed * timeMult;
    if (step < 0.0f) {
        group->fadeLevel += step;
        if (group->fadeLevel > 0.0f) return;
        group->fadeLevel = 0.0f;
    } else {
        group->fadeLevel += step;
        if (group->fadeLevel < kGroupFadeFull) return;
        group->fadeLevel = kGroupFadeFull;
    }
    group->fadeSpeed = 0.0f;
}

}  // namespace

void STREAM_UpdateUnitGroups(StreamUnit* slot) {
    TRACE_NoteCall("STREAM_UpdateUnitGroups");
    UnitGeometry* geometry = slot->data->geometry;
    if (!geometry) return;
    SPLINE_UpdateUnitObjects(geometry, &g_camera);
    const float timeMult = g_gameTracker.timeMult;
    for (int32_t g = 0; g < geometry->groupCount; ++g) {
        GeometryGroup* group = &geometry->groups[g];
        // The mark is cleared on every group, including those with a negative id, which get no
        // further update.
        group->flags &= ~kGroupFrameMark;
        if (group->id < 0) continue;
        if (group->rideInstance) FollowRider(slot, group);
        AdvanceFade(group, timeMult);
    }
}

void STREAM_UpdateLevelCurves(StreamUnitData* data, Camera* camera) {
    TRACE_NoteCall("STREAM_UpdateLevelCurves");
    UnitGeometry* geometry = data->geometry;
    if (!geometry || geometry->curveEntryCount <= 0) return;
    const LevelCurve* curves = geometry->curves;
    const uint32_t curveCount = curves ? CurvesInFile(data, curves) : 0;
    const float timeMult = g_gameTracker.timeMult;
    for (int32_t e = 0; e < geometry->curveEntryCount; ++e) {
        LevelCurveEntry* entry = &geometry->curveEntries[e];
        // The selection can change after loading, so it is tested on each update. A null curve
        // array gives a count of 0 and skips every entry.
        if (entry->selectedCurve >= curveCount) continue;
        const LevelCurve& curve = curves[entry->selectedCurve];
        if (!(entry->flags & kCurveStopped)) AdvanceEntry(entry, curve, timeMult);
        // A stopped entry no longer advances, but its final outputs stay due until its sphere
        // comes into view.
        if ((entry->flags & kCurveOutputsDue) &&
            CAMERA_SphereInFrustum(Vector(entry->centre[0], entry->centre[1], entry->centre[2]), entry->radius, camera))
            WriteOutputs(entry, curve);
    }
}

void STREAM_SelectLevelCurve(void*, LevelCurveEntry* entry, int32_t index) {
    // Value, target and flags are kept, so the new curve takes over the old one's strength.
    entry->selectedCurve = uint8_t(index);
    entry->phase = 0.0f;
}

// Intros whose objects are not loaded are refused by the birth and tried
// again next frame.
void STREAM_BirthGeometryIntros(UnitGeometry* geometry, int32_t unitId) {
    TRACE_NoteCall("STREAM_BirthGeometryIntros");
    if (!geometry) return;
    // The geometry's placed records are read as intros here, so the two types must agree in size
    // and layout.
    Intro* intros = reinterpret_cast<Intro*>(geometry->placed.Get());
    for (int32_t i = 0; i < geometry->placedCount; ++i)
        if (!(intros[i].flags & (kIntroBorn | kIntroObjectUntracked))) INSTANCE_BirthFromIntro(&intros[i], unitId, 0);
}

void STREAM_UpdateWaveTable() {
    TRACE_NoteCall("STREAM_UpdateWaveTable");
    const GameTracker& tracker = g_gameTracker;
    if (tracker.playState == PLAYSTATE_PAUSED || (tracker.gameFlags2 & kGameFlag2NoWaves)) return;
    WaveTable* table = &g_waveTable;
    switch (table->mode) {
        case 0:
        case 4:
            RunBuiltInWaves(table, tracker.frameTimeMs);
            break;
        case 8:
            // Leaving before UpdateBounds keeps the last entries together with the bounds that
            // belong to them.
            if (!RunUnitWaves(table, tracker)) return;
            break;
        default:
            return;
    }
    UpdateBounds(table);
}

void STREAM_SetWaveMode(int32_t mode) {
    g_waveTable.mode = mode;
    if (mode == 2) g_waveTable.counter = 0;
}
