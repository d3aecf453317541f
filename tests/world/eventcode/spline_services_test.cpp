// The spline services on an instance and on a level spline object (a unit
// piece), each driven natively and from level code: frames, play modes,
// moves to a frame in either direction, ranges, and nothing without a set.
#include <gtest/gtest.h>

#include <cstring>

#include "cine/spline_frames.h"
#include "cine/unit_splines.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/units/world_test_kit.h"
#include "world/eventcode/spline_services.h"
#include "world/units/unit_format.h"

namespace {

using slotcall::BothWays;
using slotcall::SlotCaller;

constexpr uint32_t kMovePending = 0x1, kRange = 0x2, kReverse = 0x100, kMoving = 0x200;

// One form of the services: its slots and functions, and how to read the
// control word, target and range of its subject.
template <class T>
struct Forms {
    const char* what;
    T* subject;
    int32_t frameSlot, durationSlot, modeSlot, movingSlot, reverseSlot, moveSlot, directedSlot, rangeSlot;
    void (*frame)(T*, int32_t);
    int32_t (*duration)(T*);
    void (*mode)(T*, int32_t);
    void (*moving)(T*, int32_t);
    void (*reverse)(T*, int32_t);
    void (*move)(T*, int32_t);
    void (*directed)(T*, int32_t, int32_t);
    void (*range)(T*, int32_t, int32_t);

    uint32_t Word() const {
        if constexpr (std::is_same_v<T, Instance>)
            return uint16_t(subject->splineFlags);
        else
            return subject->splineFlags;
    }
    void SetWord(uint32_t word) const {
        if constexpr (std::is_same_v<T, Instance>)
            subject->splineFlags = int16_t(word);
        else
            subject->splineFlags = word;
    }
    float X() const { return subject->position.x; }
};

// A spline of 20 frames along x (10 units a frame) with position and scale
// tracks, on an instance's intro and on a unit piece.
class SplineServicesTest : public worldtest::WorldTest {
public:
    SplineServicesTest() {
        keys[0] = SplineKey{0.0f, Vector(0.0f, 0.0f, 0.0f)};
        keys[1] = SplineKey{20.0f, Vector(200.0f, 0.0f, 0.0f)};
        instance = worldtest::Bare(1);
        instance->intro = &intro;
        memset(pieces, 0, sizeof pieces);
        pieces[1].splineId = 12;
        pieces[2].splineId = 13;
        geometry.pieceCount = 3;
        geometry.pieces = pieces;
        unit.geometry = &geometry;
    }
    ~SplineServicesTest() override {
        SPLINE_AttachToIntro(&intro, nullptr);
        SPLINE_AttachToObject(&pieces[1], nullptr);
    }

    // A fresh set on both subjects at the frame, their words cleared.
    void Start(int32_t frame) {
        for (SplineSet* s : {&instanceSet, &objectSet}) {
            *s = SplineSet{};
            s->tracks[SPLINETRACK_POSITION] = SplineTrack{keys, 2, 0x30};
            s->tracks[SPLINETRACK_SCALE] = SplineTrack{keys, 2, 0x07};
            s->time = float(frame);
        }
        SPLINE_AttachToIntro(&intro, &instanceSet);
        SPLINE_AttachToObject(&pieces[1], &objectSet);
        instance->splineFlags = instance->splineTarget = instance->splineRangeStart = instance->splineRangeEnd = 0;
        instance->flags &= ~(INSTANCE_FLAG_SPLINE_REVERSE | INSTANCE_FLAG_SPLINE_PLAYING);
        pieces[1].splineFlags = 0;
        pieces[1].splineTarget = pieces[1].splineRangeStart = pieces[1].splineRangeEnd = 0;
    }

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
    Forms<UnitPiece> ObjectForms() {
        return {"spline object",
                &pieces[1],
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
    SplineSet& SetOf(const Forms<Instance>&) { return instanceSet; }
    SplineSet& SetOf(const Forms<UnitPiece>&) { return objectSet; }

    // The body for both subjects, natively and from level code.
    template <class Body>
    void ForEachForm(Body body) {
        BothWays([&](SlotCaller& c) {
            {
                SCOPED_TRACE("instance");
                body(c, InstanceForms());
            }
            {
                SCOPED_TRACE("spline object");
                body(c, ObjectForms());
            }
        });
    }

    SplineKey keys[2];
    SplineSet instanceSet, objectSet;
    Intro intro{};
    Instance* instance = nullptr;
    alignas(16) UnitPiece pieces[3];
    UnitGeometry geometry{};
    StreamUnitData unit{};
};

TEST_F(SplineServicesTest, MovingToTheCurrentFrameOnlyJumpsAndStops) {
    ForEachForm([&](SlotCaller& c, const auto& f) {
        Start(8);
        f.SetWord(kMoving);
        c(f.moveSlot, f.move, f.subject, 8);
        EXPECT_EQ(f.Word(), 0u);
        EXPECT_FLOAT_EQ(f.X(), 80.0f);
        EXPECT_EQ(SPLINE_GetCurrentFrame(&SetOf(f)), 8);

        c(f.moveSlot, f.move, f.subject, 15);
        EXPECT_EQ(f.Word(), kMovePending | kMoving);
        EXPECT_EQ(f.subject->splineTarget, 15);
        c(f.moveSlot, f.move, f.subject, 3);
        EXPECT_EQ(f.Word(), kMovePending | kMoving | kReverse);
        EXPECT_EQ(f.subject->splineTarget, 3);
        EXPECT_EQ(SPLINE_GetCurrentFrame(&SetOf(f)), 8) << "only a jump moves it at once";
    });
}

// A direction that runs away from the frame makes the spline loop round.
TEST_F(SplineServicesTest, DirectedMovesLoopWhenTheyRunAwayFromTheFrame) {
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
            Start(8);
            c(f.directedSlot, f.directed, f.subject, k.frame, k.reverse);
            EXPECT_EQ(f.Word(), k.word);
            EXPECT_EQ(SetOf(f).tracks[SPLINETRACK_POSITION].mode, k.trackMode);
        }
    });
}

// Each present track's loop bits are replaced; absent tracks stay as they
// are; any other mode only clears.
TEST_F(SplineServicesTest, PlayModes) {
    const struct {
        int32_t mode;
        uint8_t loopBit;
        uint32_t word;
    } cases[] = {{1, 1, 0x10}, {2, 2, 0x20}, {3, 4, 0x40}, {4, 1, 0x80}, {5, 0, 0}, {0, 0, 0}, {-1, 0, 0}};
    ForEachForm([&](SlotCaller& c, const auto& f) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.mode);
            Start(0);
            SetOf(f).tracks[SPLINETRACK_ROTATION].mode = 0x05;  // no keys
            f.SetWord(0xF0 | kMoving);
            c(f.modeSlot, f.mode, f.subject, k.mode);
            EXPECT_EQ(SetOf(f).tracks[SPLINETRACK_POSITION].mode, 0x30 | k.loopBit);
            EXPECT_EQ(SetOf(f).tracks[SPLINETRACK_SCALE].mode, k.loopBit);
            EXPECT_EQ(SetOf(f).tracks[SPLINETRACK_ROTATION].mode, 0x05);
            EXPECT_EQ(f.Word(), kMoving | k.word);
        }
    });
}

TEST_F(SplineServicesTest, FramesRangesAndSwitches) {
    ForEachForm([&](SlotCaller& c, const auto& f) {
        Start(0);
        EXPECT_EQ(c(f.durationSlot, f.duration, f.subject), 20);
        for (auto [asked, frame] : {std::pair{7, 7}, {-5, 0}, {99, 20}}) {
            c(f.frameSlot, f.frame, f.subject, asked);
            EXPECT_EQ(SPLINE_GetCurrentFrame(&SetOf(f)), frame) << asked;
            EXPECT_FLOAT_EQ(f.X(), 10.0f * float(frame));
        }
        c(f.rangeSlot, f.range, f.subject, 4, 70000);
        EXPECT_EQ(f.Word(), kRange);
        EXPECT_EQ(f.subject->splineRangeStart, 4);
        EXPECT_EQ(f.subject->splineRangeEnd, int16_t(70000 - 65536));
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
        c(181, EVENT_MoveSplineTo, instance, 2);
        EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
        EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_REVERSE, 0u);
        c(176, EVENT_SetSplineReverse, instance, 1);
        EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_REVERSE, 0u);
        c(180, EVENT_SetSplineMoving, instance, 0);
        EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
        // Slot 13 holds the frame service too.
        c(13, EVENT_SetSplineFrame, instance, 5);
        EXPECT_EQ(SPLINE_GetCurrentFrame(&instanceSet), 5);
    });
}

TEST_F(SplineServicesTest, WithoutASplineSetNothingHappens) {
    ForEachForm([&](SlotCaller& c, const auto& f) {
        Start(4);
        SPLINE_AttachToIntro(&intro, nullptr);
        SPLINE_AttachToObject(&pieces[1], nullptr);
        f.subject->position.x = -1.0f;
        c(f.frameSlot, f.frame, f.subject, 9);
        c(f.modeSlot, f.mode, f.subject, 2);
        c(f.movingSlot, f.moving, f.subject, 1);
        c(f.reverseSlot, f.reverse, f.subject, 1);
        c(f.moveSlot, f.move, f.subject, 9);
        c(f.directedSlot, f.directed, f.subject, 1, 0);
        c(f.rangeSlot, f.range, f.subject, 1, 2);
        EXPECT_EQ(c(f.durationSlot, f.duration, f.subject), 0);
        EXPECT_EQ(f.Word(), 0u);
        EXPECT_EQ(f.subject->splineTarget, 0);
        EXPECT_EQ(f.subject->splineRangeEnd, 0);
        EXPECT_EQ(f.X(), -1.0f);
        EXPECT_EQ(SetOf(f).tracks[SPLINETRACK_POSITION].mode, 0x30);
    });
}

TEST_F(SplineServicesTest, SplineObjectsAreFoundByIdInTheUnit) {
    BothWays([&](SlotCaller& c) {
        EXPECT_EQ(c(141, EVENT_FindSplineObject, &unit, 13), &pieces[2]);
        EXPECT_EQ(c(141, EVENT_FindSplineObject, &unit, 12), &pieces[1]);
        EXPECT_EQ(c(141, EVENT_FindSplineObject, &unit, 14), nullptr);
        StreamUnitData bare{};
        EXPECT_EQ(c(141, EVENT_FindSplineObject, &bare, 0), nullptr);
        EXPECT_EQ(c(141, EVENT_FindSplineObject, static_cast<StreamUnitData*>(nullptr), 0), nullptr);
    });
}

}  // namespace
