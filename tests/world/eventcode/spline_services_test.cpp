// The spline services on an instance and on a terrain object, each driven
// natively and from level code: frames, play modes,
// moves to a frame in either direction, ranges, and nothing without a set.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "anim/spline_sets.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/anim/key_track_writer.h"
#include "world/eventcode/spline_services.h"
#include "world/units/unit_format.h"

namespace {

using slotcall::BothWays;
using slotcall::SlotCaller;

// Runs the spline services against two subjects, an instance and element 1 of a terrain object
// array, with the same test bodies. Forms pairs each service's slot number with its native
// function and hides where a subject stores its word, target, range and x. ForEachForm hands a
// body both forms inside BothWays, so one fixture serves several passes. Bodies therefore call
// Start before driving a service, since it rebuilds both sets and clears what the last pass left.
// Results are read back from the subject and from the track flags in the fixture's own set memory.
constexpr uint32_t kMovePending = 0x1, kRange = 0x2, kReverse = 0x100, kMoving = 0x200;

// One form of the services: its slots and functions, and how to read the
// control word, target and range of its subject.
template <class T>
struct Forms {
    const char* what;
    T* subject;
    // Forms is filled by position from a braced list, and these are all plain integers, so two
    // swapped slots would still compile. The order here must match InstanceForms and ObjectForms.
    int32_t frameSlot, durationSlot, modeSlot, movingSlot, reverseSlot, moveSlot, directedSlot, rangeSlot;
    void (*frame)(T*, int32_t);
    int32_t (*duration)(T*);
    void (*mode)(T*, int32_t);
    void (*moving)(T*, int32_t);
    void (*reverse)(T*, int32_t);
    void (*move)(T*, int32_t);
    void (*directed)(T*, int32_t, int32_t);
    void (*range)(T*, int32_t, int32_t);

    // The instance's word goes through uint16_t before it widens. Without that, a signed 16-bit
    // word with its top bit set would come back with the upper half filled with ones and fail
    // comparison against the masks.
    uint32_t Word() const {
        if constexpr (std::is_same_v<T, Instance>)
            return uint16_t(subject->splineFlags);
        else
            return subject->flags;
    }
    void SetWord(uint32_t word) const {
        if constexpr (std::is_same_v<T, Instance>)
            subject->splineFlags = int16_t(word);
        else
            subject->flags = word;
    }
    int16_t Target() const {
        if constexpr (std::is_same_v<T, Instance>)
            return subject->splineTarget;
        else
            return subject->targetFrame;
    }
    int16_t RangeStart() const {
        if constexpr (std::is_same_v<T, Instance>)
            return subject->splineRangeStart;
        else
            return subject->rangeStart;
    }
    int16_t RangeEnd() const {
        if constexpr (std::is_same_v<T, Instance>)
            return subject->splineRangeEnd;
        else
            return subject->rangeEnd;
    }
    // An instance is read from its position, a terrain object from the translation row of its
    // world matrix. Either way the value shows whether a service really placed the subject, not
    // just whether the set's time changed.
    float X() const {
        if constexpr (std::is_same_v<T, Instance>)
            return subject->position.x;
        else
            return subject->world.m[3][0];
    }
    void SetX(float x) const {
        if constexpr (std::is_same_v<T, Instance>)
            subject->position.x = x;
        else
            subject->world.m[3][0] = x;
    }
};

// A spline of 20 frames along x (10 units a frame) with position and scale
// tracks, on an instance's intro and on a terrain object.
class SplineServicesTest : public worldtest::WorldTest {
public:
    SplineServicesTest() {
        instance = worldtest::Bare(1);
        instance->intro = &intro;
        // The block arrives as raw memory, so it is zeroed before any field is set. That also
        // gives element 0 the id 0, and the 3 must agree with the allocation and with objectCount.
        memset(static_cast<void*>(objects), 0, 3 * sizeof(TerrainObject));
        objects[1].id = 12;
        objects[2].id = 13;
        objects[1].base = MATH_IdentityMatrix;
        geometry.objectCount = 3;
        geometry.objects = objects;
        unit.geometry = &geometry;
    }

    // A fresh set on both subjects at the frame, their words cleared.
    void Start(int32_t frame) {
        KitVectorTrack track;
        // Both tangents equal the 200 units between the keys, which flattens the cubic into a
        // straight line. Frame 8 of 20 gives 200 * 8 / 20 = 80, the x the tests expect.
        track.keys = {{0.0f, Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(200.0f, 0.0f, 0.0f, 0.0f)},
                      {20.0f, Vector(200.0f, 0.0f, 0.0f, 0.0f), {}, Vector(200.0f, 0.0f, 0.0f, 0.0f)}};
        KitSplineSet desc;
        desc.position = track;
        // The two tracks start with different flags on purpose. The 0x30 on position must survive
        // a mode change, while the 0x07 on scale has every loop bit set, so a bit that is not
        // cleared shows up.
        desc.position->flags = 0x30;
        desc.scale = track;
        desc.scale->flags = 0x07;
        desc.time = float(frame);
        // Assigning here destroys the sets of the previous pass, so the subjects' pointers must be
        // renewed right after. Each subject gets its own memory, which keeps a move on one from
        // advancing the other.
        instanceSet = std::make_unique<KitSplineMemory>(desc);
        objectSet = std::make_unique<KitSplineMemory>(desc);
        intro.splineSet = instanceSet->Set();
        objects[1].splineSet = objectSet->Set();
        instance->splineFlags = instance->splineTarget = instance->splineRangeStart = instance->splineRangeEnd = 0;
        // Only the two mirrored bits are cleared, leaving the instance's other flags as Bare made
        // them. A terrain object keeps its spline word in flags itself, so that one is zeroed
        // whole.
        instance->flags &= ~(INSTANCE_FLAG_SPLINE_REVERSE | INSTANCE_FLAG_SPLINE_PLAYING);
        objects[1].flags = 0;
        objects[1].targetFrame = objects[1].rangeStart = objects[1].rangeEnd = 0;
    }

    // The slots follow the member order of Forms, not numeric order: reverse is fifth in the list
    // but has the lowest slot, 176.
    Forms<Instance> InstanceForms() {
        return {"instance",
                instance,
                177,
                178,
                179,
                180,
                176,
                181,
                182,
                183,
                EVENT_SetSplineFrame,
                EVENT_GetSplineDuration,
                EVENT_SetSplineMode,
                EVENT_SetSplineMoving,
                EVENT_SetSplineReverse,
                EVENT_MoveSplineTo,
                EVENT_MoveSplineToDirected,
                EVENT_SetSplineRange};
    }
    Forms<TerrainObject> ObjectForms() {
        return {"terrain object",
                &objects[1],
                134,
                135,
                136,
                137,
                133,
                138,
                139,
                140,
                EVENT_SetSplineObjectFrame,
                EVENT_GetSplineObjectDuration,
                EVENT_SetSplineObjectMode,
                EVENT_SetSplineObjectMoving,
                EVENT_SetSplineObjectReverse,
                EVENT_MoveSplineObjectTo,
                EVENT_MoveSplineObjectToDirected,
                EVENT_SetSplineObjectRange};
    }
    // Goes to the owning memory and not through the subject's pointer, so the tracks can still be
    // inspected after a test has set that pointer to null.
    SplineSet& SetOf(const Forms<Instance>&) { return *instanceSet->Set(); }
    SplineSet& SetOf(const Forms<TerrainObject>&) { return *objectSet->Set(); }

    // The body for both subjects, natively and from level code.
    template <class Body>
    void ForEachForm(Body body) {
        // The body has to be a generic lambda, because the two forms are different types. The
        // traces name the subject in a failure, which the shared line number cannot do.
        BothWays([&](SlotCaller& c) {
            {
                SCOPED_TRACE("instance");
                body(c, InstanceForms());
            }
            {
                SCOPED_TRACE("terrain object");
                body(c, ObjectForms());
            }
        });
    }

    std::unique_ptr<KitSplineMemory> instanceSet, objectSet;
    Intro intro{};
    Instance* instance = nullptr;
    // A unit's records as level code holds them: in memory it may write.
    TerrainObject* objects = static_cast<TerrainObject*>(slotcall::LevelCodeBlock(3 * sizeof(TerrainObject)));
    UnitGeometry& geometry = *slotcall::InGameMemory(UnitGeometry{});
    StreamUnitData& unit = *slotcall::InGameMemory(StreamUnitData{});
    // The block is handed to the kept copies instead of being released here.
    ~SplineServicesTest() override { slotcall::KeptCopies().emplace_back(objects); }
};

TEST_F(SplineServicesTest, MovingToTheCurrentFrameOnlyJumpsAndStops) {
    ForEachForm([&](SlotCaller& c, const auto& f) {
        Start(8);
        // Starting with the moving bit set makes the zero below meaningful: a move to the frame
        // the spline is already on must stop it.
        f.SetWord(kMoving);
        c(f.moveSlot, f.move, f.subject, 8);
        EXPECT_EQ(f.Word(), 0u);
        EXPECT_FLOAT_EQ(f.X(), 80.0f);
        EXPECT_EQ(SPLINE_GetCurrentFrame(&SetOf(f)), 8);

        // From frame 8, 15 lies ahead and 3 lies behind, so only the second move adds the reverse
        // bit. The second call also replaces the target while the first move is still pending.
        c(f.moveSlot, f.move, f.subject, 15);
        EXPECT_EQ(f.Word(), kMovePending | kMoving);
        EXPECT_EQ(f.Target(), 15);
        c(f.moveSlot, f.move, f.subject, 3);
        EXPECT_EQ(f.Word(), kMovePending | kMoving | kReverse);
        EXPECT_EQ(f.Target(), 3);
        EXPECT_EQ(SPLINE_GetCurrentFrame(&SetOf(f)), 8) << "only a jump moves it at once";
    });
}

// A direction that runs away from the frame makes the spline loop round.
TEST_F(SplineServicesTest, DirectedMovesLoopWhenTheyRunAwayFromTheFrame) {
    // Every case starts at frame 8. Going to 15 in reverse, or to 3 forwards, heads away from the
    // target, so the word gains 0x20 and the track 0x02, the same pair that mode 2 sets. The last
    // case asks for frame 8 itself: the word stays 0, without even the reverse bit.
    const struct {
        int32_t frame, reverse;
        uint32_t word;
        uint8_t trackMode;
    } cases[] = {
        {15, 0, kMovePending | kMoving, 0x30},
        {15, 1, kMovePending | kMoving | kReverse | 0x20, 0x32},
        {3, 0, kMovePending | kMoving | 0x20, 0x32},
        {3, 1, kMovePending | kMoving | kReverse, 0x30},
        {8, 1, 0, 0x30},
    };
    ForEachForm([&](SlotCaller& c, const auto& f) {
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << "to " << k.frame << (k.reverse ? " in reverse" : ""));
            // Restarted for every case, because a looping case leaves 0x32 in the track and would
            // spoil the next expectation.
            Start(8);
            c(f.directedSlot, f.directed, f.subject, k.frame, k.reverse);
            EXPECT_EQ(f.Word(), k.word);
            EXPECT_EQ(SetOf(f).position->flags, k.trackMode);
        }
    });
}

// Each present track's loop bits are replaced; any other mode only clears.
TEST_F(SplineServicesTest, PlayModes) {
    const struct {
        int32_t mode;
        uint8_t loopBit;
        // Modes 1 and 4 share loop bit 1 in the tracks, so only the word, 0x10 against 0x80, tells
        // them apart.
        uint32_t word;
    } cases[] = {{1, 1, 0x10}, {2, 2, 0x20}, {3, 4, 0x40}, {4, 1, 0x80}, {5, 0, 0}, {0, 0, 0}, {-1, 0, 0}};
    ForEachForm([&](SlotCaller& c, const auto& f) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.mode);
            Start(0);
            // All four mode bits are set beforehand, so each case also proves that the others are
            // cleared. Mode 1 turns 0x2F0 into 0x210, and the moving bit stays.
            f.SetWord(0xF0 | kMoving);
            c(f.modeSlot, f.mode, f.subject, k.mode);
            EXPECT_EQ(SetOf(f).position->flags, 0x30 | k.loopBit);
            EXPECT_EQ(SetOf(f).scale->flags, k.loopBit);
            EXPECT_EQ(f.Word(), kMoving | k.word);
        }
    });
}

TEST_F(SplineServicesTest, FramesRangesAndSwitches) {
    ForEachForm([&](SlotCaller& c, const auto& f) {
        Start(0);
        EXPECT_EQ(c(f.durationSlot, f.duration, f.subject), 20);
        // A frame outside the spline lands on the last one whichever side it misses: -5 gives 20,
        // not 0.
        for (auto [asked, frame] : {std::pair{7, 7}, {-5, 20}, {99, 20}}) {
            c(f.frameSlot, f.frame, f.subject, asked);
            EXPECT_EQ(SPLINE_GetCurrentFrame(&SetOf(f)), frame) << asked;
            EXPECT_FLOAT_EQ(f.X(), 10.0f * float(frame));
        }
        c(f.rangeSlot, f.range, f.subject, 4, 70000);
        EXPECT_EQ(f.Word(), kRange);
        EXPECT_EQ(f.RangeStart(), 4);
        // The range end is stored in 16 bits, so 70000 wraps to 4464.
        EXPECT_EQ(f.RangeEnd(), int16_t(70000 - 65536));
        // Any nonzero value switches moving on. The 9 must set just the 0x200 bit, and neither
        // switch may disturb the range bit set above.
        c(f.movingSlot, f.moving, f.subject, 9);
        c(f.reverseSlot, f.reverse, f.subject, 1);
        EXPECT_EQ(f.Word(), kRange | kMoving | kReverse);
        c(f.movingSlot, f.moving, f.subject, 0);
        EXPECT_EQ(f.Word(), kRange | kReverse);
    });
}

TEST_F(SplineServicesTest, AnInstancesFlagsMirrorReverseAndMoving) {
    BothWays([&](SlotCaller& c) {
        Start(0);
        // Frame 2 lies ahead of frame 0, so the move raises the playing flag and leaves the
        // reverse flag down until the reverse service is called.
        c(181, EVENT_MoveSplineTo, instance, 2);
        EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
        EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_REVERSE, 0u);
        c(176, EVENT_SetSplineReverse, instance, 1);
        EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_REVERSE, 0u);
        c(180, EVENT_SetSplineMoving, instance, 0);
        EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
        // Slot 13 holds the frame service too.
        c(13, EVENT_SetSplineFrame, instance, 5);
        EXPECT_EQ(SPLINE_GetCurrentFrame(instanceSet->Set()), 5);
    });
}

TEST_F(SplineServicesTest, WithoutASplineSetNothingHappens) {
    ForEachForm([&](SlotCaller& c, const auto& f) {
        Start(4);
        intro.splineSet = nullptr;
        objects[1].splineSet = nullptr;
        // The spline only covers x from 0 to 200, so -1 cannot come from a service that placed the
        // subject.
        f.SetX(-1.0f);
        c(f.frameSlot, f.frame, f.subject, 9);
        c(f.modeSlot, f.mode, f.subject, 2);
        c(f.movingSlot, f.moving, f.subject, 1);
        c(f.reverseSlot, f.reverse, f.subject, 1);
        c(f.moveSlot, f.move, f.subject, 9);
        c(f.directedSlot, f.directed, f.subject, 1, 0);
        c(f.rangeSlot, f.range, f.subject, 1, 2);
        EXPECT_EQ(c(f.durationSlot, f.duration, f.subject), 0);
        EXPECT_EQ(f.Word(), 0u);
        EXPECT_EQ(f.Target(), 0);
        EXPECT_EQ(f.RangeEnd(), 0);
        EXPECT_EQ(f.X(), -1.0f);
        // The set still exists in the fixture's memory, so this shows that the mode call did not
        // reach its tracks either.
        EXPECT_EQ(SetOf(f).position->flags, 0x30);
    });
}

TEST_F(SplineServicesTest, TerrainObjectsAreFoundByIdInTheUnit) {
    BothWays([&](SlotCaller& c) {
        EXPECT_EQ(c(141, EVENT_FindSplineObject, &unit, 13), &objects[2]);
        EXPECT_EQ(c(141, EVENT_FindSplineObject, &unit, 12), &objects[1]);
        EXPECT_EQ(c(141, EVENT_FindSplineObject, &unit, 14), nullptr);
        StreamUnitData& bare = *slotcall::InGameMemory(StreamUnitData{});
        // Id 0 would match element 0 of the fixture's unit. Asked of a unit with no geometry, and
        // then of no unit at all, it must still give null.
        EXPECT_EQ(c(141, EVENT_FindSplineObject, &bare, 0), nullptr);
        EXPECT_EQ(c(141, EVENT_FindSplineObject, static_cast<StreamUnitData*>(nullptr), 0), nullptr);
    });
}

}  // namespace
