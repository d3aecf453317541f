// Key tracks: cursors set and advanced (clamping, wrapping, one key, zero
// length), Hermite and Bezier values and velocities against independent
// models, slerped rotations, the nearest whole frame, and the set forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "anim/key_tracks.h"
#include "tools/anim/key_track_writer.h"

namespace {

// Keys every 25 frames along x (value = 10 x time), Hermite tangents making
// the segments straight: a track of length 100 with four segments.
KitVectorTrack Straight(uint8_t flags, std::vector<float> times = {0, 25, 50, 75, 100}) {
    KitVectorTrack t;
    t.flags = flags;
    for (size_t k = 0; k < times.size(); ++k) {
        KitVectorKey key;
        key.time = times[k];
        key.value = Vector(10.0f * times[k], 0.0f, 0.0f, 0.0f);
        // A Hermite tangent is the change over the whole segment, not per frame. From 25 to 50 the
        // value rises by 250 and both tangents are 10 x 25 = 250, which cancels the cubic and
        // square terms and leaves a line. The outer sides of the first and last key have no
        // segment and get 0.
        const float span = k + 1 < times.size() ? times[k + 1] - times[k] : 0.0f;
        const float before = k > 0 ? times[k] - times[k - 1] : 0.0f;
        key.handle1 = Vector(10.0f * span, 0.0f, 0.0f, 0.0f);    // outgoing, per unit of the segment
        key.handle2 = Vector(10.0f * before, 0.0f, 0.0f, 0.0f);  // incoming
        t.keys.push_back(key);
    }
    return t;
}

// Without kTrackBezier beside it, either mode gives a Hermite track.
constexpr uint8_t kClamp = 1;
constexpr uint8_t kWrap = 2;

struct CursorCase {
    const char* what;
    uint8_t mode;
    std::vector<float> times;
    // Replaces the length the track was built with, if given. The one-key case needs it, having a
    // length of 40 with its only key at 0.
    std::optional<float> length;
    float from;    // set absolutely first
    bool advance;  // then advanced by delta (else only set at `from`)
    float delta;
    float wantTime;
    // The key that starts the segment holding the time, or the last key itself when an advance was
    // clamped at the end.
    int wantKey;
};

TEST(KeyTracks, CursorsKeepToTheirTrack) {
    const std::vector<float> five = {0, 25, 50, 75, 100};
    // Setting a time beyond the end stops in the last segment (key 3), while advancing past it
    // lands on the last key (key 4). Wrapping removes whole lengths in either direction: 95 + 230
    // = 325 becomes 25, and 3 - 5 = -2 becomes 98. A time exactly on a key belongs to the segment
    // that starts there, so 25 gives key 1.
    const CursorCase cases[] = {
        {"set beyond the length", kClamp, five, {}, 150, false, 0, 100, 3},
        {"set negative", kClamp, five, {}, -5, false, 0, 0, 0},
        {"set inside", kClamp, five, {}, 60, false, 0, 60, 2},
        {"clamped past the end", kClamp, five, {}, 90, true, 30, 100, 4},
        {"wrap 95 by 230", kWrap, five, {}, 95, true, 230, 25, 1},
        {"wrap 95 by many lengths", kWrap, five, {}, 95, true, 1000230, 25, 1},
        {"back from 3 by -5 clamped", kClamp, five, {}, 3, true, -5, 0, 0},
        {"back from 3 by -5 wrapping", kWrap, five, {}, 3, true, -5, 98, 3},
        {"back by many lengths", kWrap, five, {}, 3, true, -1000005, 98, 3},
        {"forward inside a segment", kWrap, five, {}, 10, true, 5, 15, 0},
        {"no step", kWrap, five, {}, 30, true, 0, 30, 1},
        {"one key", kWrap, {0}, 40.0f, 0, true, 17, 0, 0},
        {"zero length", kWrap, {0, 0}, {}, 0, true, 5, 0, 0},
    };
    for (const CursorCase& c : cases) {
        KitTrackMemory memory(Straight(c.mode, c.times));
        if (c.length) memory.Track()->length = *c.length;
        TrackCursor cursor{};
        // The set comes first because an advance moves on from the time and key already in the
        // cursor.
        SPLINE_SetVectorTrackTime(&cursor, memory.Track(), c.from);
        if (c.advance) SPLINE_AdvanceVectorTrack(&cursor, memory.Track(), c.delta);
        EXPECT_NEAR(cursor.time, c.wantTime, 1e-3) << c.what;
        EXPECT_EQ(cursor.key, c.wantKey) << c.what;
        // Whatever the step, the value is where the straight track is at
        // that time.
        Vector v;
        SPLINE_EvalVectorTrack(memory.Track(), &v, &cursor);
        // A single key gives its own value, 0 here, whatever the time.
        const float expected = c.times.size() == 1 ? 0.0f : 10.0f * cursor.time;
        EXPECT_NEAR(v.x, expected, 0.05f) << c.what;
    }
}

TEST(KeyTracks, AClampedTrackAtItsEndGivesTheLastKeyAndStaysStill) {
    KitTrackMemory memory(Straight(kClamp));
    TrackCursor cursor{};
    SPLINE_SetVectorTrackTime(&cursor, memory.Track(), 99);
    // 99 + 4 is clamped to 100 and puts the cursor on key 4. The value is then compared exactly,
    // since it should be the key's own 1000 and not an interpolated one.
    SPLINE_AdvanceVectorTrack(&cursor, memory.Track(), 4);
    Vector v, velocity;
    SPLINE_EvalVectorTrack(memory.Track(), &v, &cursor);
    SPLINE_EvalVectorTrackVelocity(memory.Track(), &velocity, &cursor);
    EXPECT_EQ(v.x, 1000.0f);
    EXPECT_EQ(velocity.x, 0.0f) << "the last key has no segment";
}

TEST(KeyTracks, AZeroLengthSegmentHasNoVelocity) {
    // Keys 1 and 2 share time 10, so the segment between them has no span to divide by. Its
    // velocity must come out as 0, not as a NaN or infinity.
    KitTrackMemory memory(Straight(kClamp, {0, 10, 10, 20}));
    Vector velocity;
    SPLINE_EvalVelocityKey(memory.Track(), &velocity, 1, 10.0f);
    EXPECT_EQ(velocity.x, 0.0f);
    SPLINE_EvalVelocityKey(memory.Track(), &velocity, 0, 5.0f);
    EXPECT_NEAR(velocity.x, 10.0f, 1e-4) << "a straight segment moves 10 units a frame";
}

// All four lanes are random, w included, so an evaluator that handles only x, y and z shows up.
Vector RandomVector(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-200.0f, 200.0f);
    return Vector(d(rng), d(rng), d(rng), d(rng));
}

KitVectorTrack RandomTrack(std::mt19937& rng, uint8_t flags) {
    KitVectorTrack t;
    t.flags = flags;
    // The gap is at least 4 frames, so no segment has zero length and the test can divide by its
    // span.
    std::uniform_real_distribution<float> gap(4.0f, 30.0f);
    float time = 0.0f;
    for (int k = 0; k < 4; ++k) {
        KitVectorKey key;
        key.time = time;
        key.value = RandomVector(rng);
        // The two handles are drawn separately, so using one in place of the other changes the
        // result.
        key.handle1 = RandomVector(rng);
        key.handle2 = RandomVector(rng);
        t.keys.push_back(key);
        time += gap(rng);
    }
    return t;
}

// Independent models: de Casteljau for Bezier, the power basis from the end
// values and tangents for Hermite.
float Lerp(float a, float b, float u) {
    return a + (b - a) * u;
}

// Takes the end points p0 and p1 with the control points c0 and c1 between them, and interpolates
// three times, then twice, then once. For 0, 0, 1, 1 at u = 0.5 the steps give 0, 0.5, 1, then
// 0.25, 0.75, then 0.5.
float Casteljau(float p0, float c0, float c1, float p1, float u) {
    const float a = Lerp(p0, c0, u), b = Lerp(c0, c1, u), c = Lerp(c1, p1, u);
    return Lerp(Lerp(a, b, u), Lerp(b, c, u), u);
}

// The tangents t0 and t1 are per unit of u, not per frame. At u = 0 only p0 is left; at u = 1 the
// terms add up to p1.
float PowerHermite(float p0, float t0, float p1, float t1, float u) {
    const float a = 2.0f * (p0 - p1) + t0 + t1, b = 3.0f * (p1 - p0) - 2.0f * t0 - t1;
    return ((a * u + b) * u + t0) * u + p0;
}

// Relies on x, y, z and w lying one after another as floats, so i must be 0 to 3.
float Lane(const Vector& v, int i) {
    return (&v.x)[i];
}

TEST(KeyTracks, ValuesAndVelocitiesMatchIndependentModels) {
    std::mt19937 rng(4711);
    for (uint8_t flags : {uint8_t(kClamp), uint8_t(kClamp | kTrackBezier)}) {
        for (int trial = 0; trial < 20; ++trial) {
            const KitVectorTrack desc = RandomTrack(rng, flags);
            KitTrackMemory memory(desc);
            const VectorTrack* track = memory.Track();
            for (int k = 0; k < 3; ++k) {
                const KitVectorKey& a = desc.keys[size_t(k)];
                const KitVectorKey& b = desc.keys[size_t(k) + 1];
                const float span = b.time - a.time;
                for (float u : {0.1f, 0.37f, 0.5f, 0.83f}) {
                    const float time = a.time + u * span;
                    Vector v, velocity, before, after;
                    SPLINE_EvalVectorKey(track, &v, k, time);
                    SPLINE_EvalVelocityKey(track, &velocity, k, time);
                    // With u between 0.1 and 0.83, a step of a hundredth of the span keeps both
                    // samples inside segment k.
                    const float h = 0.01f * span;
                    SPLINE_EvalVectorKey(track, &before, k, time - h);
                    SPLINE_EvalVectorKey(track, &after, k, time + h);
                    for (int i = 0; i < 4; ++i) {
                        // Worked back from the rounded time that the evaluator was given, so the
                        // model does not differ by the rounding of a.time + u * span.
                        const float uu = (time - a.time) / span;
                        // The handles swap roles between the two forms. In a Bezier segment the
                        // first key gives handle2 and the second handle1, both as points; in a
                        // Hermite segment the first gives handle1 and the second handle2, both as
                        // tangents.
                        const float model = (flags & kTrackBezier)
                                                ? Casteljau(Lane(a.value, i), Lane(a.handle2, i), Lane(b.handle1, i),
                                                            Lane(b.value, i), uu)
                                                : PowerHermite(Lane(a.value, i), Lane(a.handle1, i), Lane(b.value, i),
                                                               Lane(b.handle2, i), uu);
                        EXPECT_NEAR(Lane(v, i), model, 0.02f) << "lane " << i << " flags " << int(flags);
                        // The step h is in frames, so this is a velocity per frame, as the
                        // evaluator's should be.
                        const float numeric = (Lane(after, i) - Lane(before, i)) / (2.0f * h);
                        // The allowance grows with the velocity, because a central difference of a
                        // cubic is not exact and rounding grows with the values: at 100 units a
                        // frame it is 0.22.
                        EXPECT_NEAR(Lane(velocity, i), numeric, 0.02f + 2e-3f * std::fabs(numeric))
                            << "lane " << i << " flags " << int(flags);
                    }
                }
            }
        }
    }
}

TEST(KeyTracks, RotationsSlerpBetweenKeys) {
    KitRotationTrack desc;
    desc.flags = kClamp;
    // A quaternion holds the sine and cosine of half the angle, so a turn of 90 degrees has sin 45
    // = cos 45 = sqrt(0.5) in z and w.
    const float h = std::sqrt(0.5f);
    desc.keys = {{0.0f, Quaternion(0, 0, 0, 1)}, {10.0f, Quaternion(0, 0, h, h)}};  // 90 degrees about z
    KitSplineSet set;
    set.rotation = desc;
    KitSplineMemory memory(set);
    // Time 5 is halfway between the keys, a turn of 45 degrees.
    SPLINE_SetTime(memory.Set(), 5.0f);
    Quaternion q;
    SPLINE_EvalOrientation(memory.Set(), &q);
    EXPECT_NEAR(q.z, std::sin(3.14159265f / 8.0f), 1e-5);  // half of 45 degrees
    EXPECT_NEAR(q.w, std::cos(3.14159265f / 8.0f), 1e-5);
    SPLINE_SetTime(memory.Set(), 10.0f);
    SPLINE_EvalOrientation(memory.Set(), &q);
    EXPECT_NEAR(q.z, h, 1e-6);
}

TEST(KeyTracks, NearestTimeIsTheBestWholeFrame) {
    // x = 10 per frame over keys at 0, 10 and 20.
    KitTrackMemory memory(Straight(kClamp, {0, 10, 20}));
    // A point's x divided by 10 is its time on the track: 33 gives 3.3 and so frame 3, and 137
    // gives 13.7 and so frame 14. The offsets in y and z do not move the nearest point, because
    // the track runs straight along x.
    struct Case {
        Vector point;
        float wantTime;
        int wantKey;
    } cases[] = {
        {Vector(33, 5, 0), 3, 0},    // between frames 3 and 4, nearer 3
        {Vector(37, -5, 0), 4, 0},   // nearer 4
        {Vector(137, 0, 9), 14, 1},  // beside key 1: the segment after it
        {Vector(-50, 0, 0), 0, 0},   // before the start
        {Vector(900, 0, 0), 20, 1},  // past the end: the last segment's end
    };
    for (const Case& c : cases) {
        TrackCursor cursor{};
        Vector found;
        SPLINE_NearestOnTrack(memory.Track(), &found, &cursor, c.point);
        // Whole frames are exact as floats, so no tolerance is needed.
        EXPECT_EQ(cursor.time, c.wantTime) << c.point.x;
        EXPECT_EQ(cursor.key, c.wantKey) << c.point.x;
        EXPECT_NEAR(found.x, 10.0f * c.wantTime, 1e-3) << c.point.x;
    }
}

TEST(KeyTracks, TheSetNearestMovesEveryTrackToThePositionsTime) {
    KitSplineSet desc;
    desc.position = Straight(kClamp, {0, 10, 20});
    desc.scale = Straight(kClamp, {0, 10, 20});
    KitSplineMemory memory(desc);
    Vector found;
    // The point lies at x = 150, which is frame 15 of the position track. The scale cursor must
    // follow to that time and into the segment from 10 to 20, although the point was never
    // compared with the scale track.
    SPLINE_SetTimeNearest(memory.Set(), &found, Vector(150, 0, 0));
    EXPECT_EQ(memory.Set()->scaleCursor.time, 15.0f);
    EXPECT_EQ(memory.Set()->scaleCursor.key, 1);

    KitSplineSet rotationOnly;
    rotationOnly.rotation = KitRotationTrack{kClamp, {{0.0f, {}}, {10.0f, {}}}, {}};
    // A starting time other than 0 lets the check tell a cursor left alone from one reset to the
    // start.
    rotationOnly.time = 4.0f;
    KitSplineMemory without(rotationOnly);
    SPLINE_SetTimeNearest(without.Set(), &found, Vector(150, 0, 0));
    EXPECT_EQ(found.x, 0.0f);
    EXPECT_EQ(without.Set()->rotationCursor.time, 4.0f) << "nothing moves without a position track";
}

TEST(KeyTracks, TheGoverningTrackIsTheFirstPresent) {
    // With no tracks the set is neither at its start nor at its end, and evaluates to a zero
    // position and the identity rotation.
    KitSplineSet empty;
    KitSplineMemory none(empty);
    EXPECT_EQ(SPLINE_GetLength(none.Set()), 0.0f);
    EXPECT_EQ(SPLINE_GetTime(none.Set()), 0.0f);
    EXPECT_FALSE(SPLINE_IsAtStart(none.Set()));
    EXPECT_FALSE(SPLINE_IsAtEnd(none.Set()));
    Vector v;
    Quaternion q;
    SPLINE_EvalPosition(none.Set(), &v);
    SPLINE_EvalOrientation(none.Set(), &q);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);

    // A rotation track of 40 frames governs a scale track of 100.
    KitSplineSet desc;
    desc.rotation = KitRotationTrack{kClamp, {{0.0f, {}}, {40.0f, {}}}, {}};
    desc.scale = Straight(kClamp);
    KitSplineMemory memory(desc);
    EXPECT_EQ(SPLINE_GetDuration(memory.Set()), 40);
    EXPECT_TRUE(SPLINE_IsAtStart(memory.Set()));
    // From 0, the step of 45.5 passes the rotation's 40 frames but not the scale's 100. The set
    // therefore reports its end at frame 40, while the scale cursor goes on to 45.5.
    SPLINE_AdvanceTime(memory.Set(), 45.5f);
    EXPECT_TRUE(SPLINE_IsAtEnd(memory.Set()));
    EXPECT_EQ(SPLINE_GetCurrentFrame(memory.Set()), 40);
    EXPECT_EQ(memory.Set()->scaleCursor.time, 45.5f) << "each track keeps its own clamp";
}

}  // namespace
