#include "world/eventcode/spline_services.h"

#include "cine/spline_frames.h"
#include "cine/unit_splines.h"
#include "core/trace/call_record.h"
#include "world/instance/instance.h"

// The least of the level's spline services that spline playback needs: the
// calls are noted and the bits they stand for set on the instance; the play
// modes of the tracks come with the services themselves.

namespace {

constexpr uint16_t kSplineStopAtTarget = 0x1;
constexpr uint16_t kSplineRange = 0x2;
constexpr uint16_t kSplineReverse = 0x100;
constexpr uint16_t kSplineMoving = 0x200;
constexpr uint16_t kSplineModeBits = 0xF0;

void SetBit(Instance* instance, uint16_t bit, bool on) {
    instance->splineFlags = int16_t(on ? uint16_t(instance->splineFlags) | bit : uint16_t(instance->splineFlags) & ~bit);
}

void SetFlag(Instance* instance, uint32_t flag, bool on) {
    instance->flags = on ? instance->flags | flag : instance->flags & ~flag;
}

}  // namespace

void EVENT_SetSplineFrame(Instance* instance, int32_t frame) {
    TRACE_NoteCall("EVENT_SetSplineFrame");
    SPLINE_SetInstanceTime(instance, frame);
}

void EVENT_SetSplineMoving(Instance* instance, int32_t on) {
    TRACE_NoteCall("EVENT_SetSplineMoving");
    if (!SPLINE_GetInstanceSplineSet(instance)) return;
    SetBit(instance, kSplineMoving, on != 0);
    SetFlag(instance, INSTANCE_FLAG_SPLINE_PLAYING, on != 0);
}

void EVENT_SetSplineReverse(Instance* instance, int32_t on) {
    TRACE_NoteCall("EVENT_SetSplineReverse");
    if (!SPLINE_GetInstanceSplineSet(instance)) return;
    SetBit(instance, kSplineReverse, on != 0);
    SetFlag(instance, INSTANCE_FLAG_SPLINE_REVERSE, on != 0);
}

void EVENT_MoveSplineTo(Instance* instance, int32_t frame) {
    TRACE_NoteCall("EVENT_MoveSplineTo");
    const SplineSet* set = SPLINE_GetInstanceSplineSet(instance);
    if (!set) return;
    const int32_t current = SPLINE_GetCurrentFrame(set);
    if (current == frame) {
        SPLINE_SetInstanceTime(instance, frame);
        EVENT_SetSplineMoving(instance, 0);
        return;
    }
    instance->splineTarget = int16_t(frame);
    SetBit(instance, kSplineStopAtTarget, true);
    EVENT_SetSplineMoving(instance, 1);
    EVENT_SetSplineReverse(instance, frame < current);
}

void EVENT_SetSplineRange(Instance* instance, int32_t start, int32_t end) {
    TRACE_NoteCall("EVENT_SetSplineRange");
    if (!SPLINE_GetInstanceSplineSet(instance)) return;
    instance->splineRangeStart = int16_t(start);
    instance->splineRangeEnd = int16_t(end);
    SetBit(instance, kSplineRange, true);
}

void EVENT_SetSplineMode(Instance* instance, int32_t mode) {
    TRACE_NoteCall("EVENT_SetSplineMode");
    if (!SPLINE_GetInstanceSplineSet(instance)) return;
    SetBit(instance, kSplineModeBits, false);
    if (mode >= 1 && mode <= 4) SetBit(instance, uint16_t(0x10 << (mode - 1)), true);
}
