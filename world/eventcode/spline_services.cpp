/*
 * Lets level code steer spline animation on instances and on level spline objects. Both kinds of
 * target are wrapped in a SplineDriver, which checks the pointer, finds the spline set and hides
 * where the flags, target and range are stored. The shared helpers do the work on the driver, and
 * the public functions come in pairs that differ only in the target type. Moves are only recorded
 * here, as a target frame and control bits; jumps go straight to the spline code.
 */
#include "world/eventcode/spline_services.h"

#include "anim/spline_sets.h"
#include "core/trace/call_record.h"
#include "world/eventcode/service_arguments.h"
#include "world/instance/instance.h"
#include "world/units/unit_format.h"

namespace {

constexpr uint32_t kSplineMovePending = 0x1;
constexpr uint32_t kSplineRange = 0x2;
// Covers the four control bits of kPlayModes, so one clear removes whichever mode was set.
constexpr uint32_t kSplineModeBits = 0xF0;
constexpr uint32_t kSplineReverse = 0x100;
constexpr uint32_t kSplineMoving = 0x200;
constexpr int32_t kLoopMode = 2;

// The track loop bit and the control word's play-mode bit of modes 1 to 4.
struct PlayMode {
    uint8_t trackBit;
    uint32_t controlBit;
};
// Indexed by mode - 1. Modes 1 and 4 share the track bit and differ only in the control bit.
constexpr PlayMode kPlayModes[] = {{1, 0x10}, {2, 0x20}, {4, 0x40}, {1, 0x80}};

// An instance or a level spline object with its spline set: what the two
// forms of every service share.
class SplineDriver {
public:
    SplineDriver(Instance* instance, const char* service)
        : m_instance(EVENT_Instance(instance, service)),
          m_set(m_instance ? SPLINE_GetInstanceSplineSet(m_instance) : nullptr) {}
    SplineDriver(TerrainObject* object, const char* service)
        : m_object(EVENT_Readable(object, service)), m_set(m_object ? m_object->splineSet.Get() : nullptr) {}

    SplineSet* Set() const { return m_set; }

    void SetBit(uint32_t bit, bool on) {
        if (m_instance) {
            // Going through uint16_t keeps a set top bit from being sign-extended when the word is
            // combined with the 32-bit mask.
            const uint16_t word = uint16_t(m_instance->splineFlags);
            m_instance->splineFlags = int16_t(on ? word | bit : word & ~bit);
            // Reverse and moving are also kept in the instance's general flags, so both words must
            // change together. Level objects have a single flag word and need no mirror.
            if (bit & kSplineReverse) Mirror(INSTANCE_FLAG_SPLINE_REVERSE, on);
            if (bit & kSplineMoving) Mirror(INSTANCE_FLAG_SPLINE_PLAYING, on);
        } else {
            m_object->flags = on ? m_object->flags | bit : m_object->flags & ~bit;
        }
    }
    // Frames are stored in 16 bits, so a target has to fit the range of int16_t.
    void SetTarget(int32_t frame) { (m_instance ? m_instance->splineTarget : m_object->targetFrame) = int16_t(frame); }
    void SetRange(int32_t start, int32_t end) {
        (m_instance ? m_instance->splineRangeStart : m_object->rangeStart) = int16_t(start);
        (m_instance ? m_instance->splineRangeEnd : m_object->rangeEnd) = int16_t(end);
    }
    void Jump(int32_t frame) {
        if (m_instance)
            SPLINE_SetInstanceTime(m_instance, frame);
        else
            SPLINE_SetObjectFrame(m_object, frame);
    }

private:
    void Mirror(uint32_t flag, bool on) {
        m_instance->flags = on ? m_instance->flags | flag : m_instance->flags & ~flag;
    }

    Instance* m_instance = nullptr;
    TerrainObject* m_object = nullptr;
    SplineSet* m_set;
};

// Takes a reference, unlike the helpers below, so its callers need a named driver and cannot pass
// a temporary.
void SetMode(SplineDriver& spline, int32_t mode) {
    if (!spline.Set()) return;
    SPLINE_ChangeTrackModes(spline.Set(), kTrackModeMask, 0);
    spline.SetBit(kSplineModeBits, false);
    // The old mode is already cleared at this point, so a number outside 1 to 4 leaves the spline
    // with no play mode. Mode 3, for example, goes on to set track bit 4 and control bit 0x40.
    if (mode < 1 || mode > 4) return;
    const PlayMode& m = kPlayModes[mode - 1];
    SPLINE_ChangeTrackModes(spline.Set(), 0, m.trackBit);
    spline.SetBit(m.controlBit, true);
}

void SetBit(SplineDriver spline, uint32_t bit, bool on) {
    if (spline.Set()) spline.SetBit(bit, on);
}

// True when the spline stands at the frame already: it then only jumps there
// and stops moving.
bool StopsAt(SplineDriver& spline, int32_t frame) {
    // Needs a spline set; both callers test for one first.
    if (SPLINE_GetCurrentFrame(spline.Set()) != frame) return false;
    spline.Jump(frame);
    // The moving bit may be left from an earlier move; without this the spline would still count
    // as moving although it has arrived.
    spline.SetBit(kSplineMoving, false);
    return true;
}

void StartMove(SplineDriver& spline, int32_t frame, bool reverse) {
    spline.SetTarget(frame);
    spline.SetBit(kSplineMovePending, true);
    spline.SetBit(kSplineMoving, true);
    // Written in both directions, so a forward move also clears the reverse bit of an earlier one.
    spline.SetBit(kSplineReverse, reverse);
}

void MoveTo(SplineDriver spline, int32_t frame) {
    if (!spline.Set() || StopsAt(spline, frame)) return;
    // The shorter way by frame number: from frame 40 a move to 10 runs in reverse, one to 90
    // forward. Equal frames were dealt with by StopsAt.
    StartMove(spline, frame, frame < SPLINE_GetCurrentFrame(spline.Set()));
}

void MoveToDirected(SplineDriver spline, int32_t frame, int32_t reverse) {
    if (!spline.Set() || StopsAt(spline, frame)) return;
    const int32_t current = SPLINE_GetCurrentFrame(spline.Set());
    StartMove(spline, frame, reverse != 0);
    // The target lies behind the chosen direction, so it can be reached only by wrapping round.
    // From frame 40, going forward to 10 or in reverse to 60 switches to loop mode, while going
    // forward to 60 keeps the present mode. The loop mode is not undone after the move.
    if (reverse ? frame > current : frame < current) SetMode(spline, kLoopMode);
}

void SetRange(SplineDriver spline, int32_t start, int32_t end) {
    if (!spline.Set()) return;
    spline.SetRange(start, end);
    // The bit marks the stored range as in force. Nothing here clears it again, and SetMode leaves
    // it alone, as it lies outside the mode bits.
    spline.SetBit(kSplineRange, true);
}

void Jump(SplineDriver spline, int32_t frame) {
    // No target or control bit is written here, unlike in StopsAt, which also ends the movement.
    if (spline.Set()) spline.Jump(frame);
}

}  // namespace

void EVENT_SetSplineFrame(Instance* instance, int32_t frame) {
    TRACE_NoteCall("EVENT_SetSplineFrame");
    Jump(SplineDriver(instance, "EVENT_SetSplineFrame"), frame);
}

int32_t EVENT_GetSplineDuration(Instance* instance) {
    return SPLINE_GetDuration(SplineDriver(instance, "EVENT_GetSplineDuration").Set());
}

void EVENT_SetSplineMode(Instance* instance, int32_t mode) {
    TRACE_NoteCall("EVENT_SetSplineMode");
    SplineDriver spline(instance, "EVENT_SetSplineMode");
    SetMode(spline, mode);
}

void EVENT_SetSplineMoving(Instance* instance, int32_t on) {
    TRACE_NoteCall("EVENT_SetSplineMoving");
    // Changes the moving bit alone: no target is set and no move becomes pending, as happens in
    // EVENT_MoveSplineTo.
    SetBit(SplineDriver(instance, "EVENT_SetSplineMoving"), kSplineMoving, on != 0);
}

void EVENT_SetSplineReverse(Instance* instance, int32_t on) {
    TRACE_NoteCall("EVENT_SetSplineReverse");
    SetBit(SplineDriver(instance, "EVENT_SetSplineReverse"), kSplineReverse, on != 0);
}

void EVENT_MoveSplineTo(Instance* instance, int32_t frame) {
    TRACE_NoteCall("EVENT_MoveSplineTo");
    MoveTo(SplineDriver(instance, "EVENT_MoveSplineTo"), frame);
}

void EVENT_MoveSplineToDirected(Instance* instance, int32_t frame, int32_t reverse) {
    MoveToDirected(SplineDriver(instance, "EVENT_MoveSplineToDirected"), frame, reverse);
}

void EVENT_SetSplineRange(Instance* instance, int32_t start, int32_t end) {
    TRACE_NoteCall("EVENT_SetSplineRange");
    SetRange(SplineDriver(instance, "EVENT_SetSplineRange"), start, end);
}

void EVENT_SetSplineObjectFrame(TerrainObject* object, int32_t frame) {
    Jump(SplineDriver(object, "EVENT_SetSplineObjectFrame"), frame);
}

int32_t EVENT_GetSplineObjectDuration(TerrainObject* object) {
    return SPLINE_GetDuration(SplineDriver(object, "EVENT_GetSplineObjectDuration").Set());
}

void EVENT_SetSplineObjectMode(TerrainObject* object, int32_t mode) {
    // The object services repeat the instance ones; the overloaded constructor picks the object's
    // own spline set and flag word.
    SplineDriver spline(object, "EVENT_SetSplineObjectMode");
    SetMode(spline, mode);
}

void EVENT_SetSplineObjectMoving(TerrainObject* object, int32_t on) {
    SetBit(SplineDriver(object, "EVENT_SetSplineObjectMoving"), kSplineMoving, on != 0);
}

void EVENT_SetSplineObjectReverse(TerrainObject* object, int32_t on) {
    SetBit(SplineDriver(object, "EVENT_SetSplineObjectReverse"), kSplineReverse, on != 0);
}

void EVENT_MoveSplineObjectTo(TerrainObject* object, int32_t frame) {
    MoveTo(SplineDriver(object, "EVENT_MoveSplineObjectTo"), frame);
}

void EVENT_MoveSplineObjectToDirected(TerrainObject* object, int32_t frame, int32_t reverse) {
    MoveToDirected(SplineDriver(object, "EVENT_MoveSplineObjectToDirected"), frame, reverse);
}

void EVENT_SetSplineObjectRange(TerrainObject* object, int32_t start, int32_t end) {
    SetRange(SplineDriver(object, "EVENT_SetSplineObjectRange"), start, end);
}

TerrainObject* EVENT_FindSplineObject(StreamUnitData* unit, int32_t id) {
    // A refused unit becomes null and gives the same null answer as a unit without geometry.
    unit = EVENT_Readable(unit, "EVENT_FindSplineObject");
    UnitGeometry* geometry = unit ? unit->geometry.Get() : nullptr;
    if (!geometry) return nullptr;
    // The first object with the id wins if several share it. The result points into the unit's own
    // geometry, so it must not be kept beyond the life of that data.
    for (int32_t i = 0; i < geometry->objectCount; ++i)
        if (geometry->objects[i].id == id) return &geometry->objects[i];
    return nullptr;
}
