// Editing a cinematic's tracks: time moved in and out across every channel,
// keys added and removed, positions moved by a placement.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "cine/cine_data.h"
#include "tests/cine/cine_test_kit.h"
#include "tools/cine/cine_writer.h"

namespace {

using cinetest::CineTest;

class CineTrackEditTest : public CineTest {
protected:
    // An entity with position keys at 0, 1, 2 and 3 (the second with an
    // event), roll keys at 0.5 and 2.5, a scale key at 1.5 and an event key
    // at 2; then a scalar track.
    CineData* Cine() {
        CineKitBlock block;
        CineKitTrack e = CINEKIT_EntityTrack(0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 1, 2, 3});
        e.positionKeys[1].events = {CINEKIT_Hide(true)};
        e.scalarKeys = {{0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 2.5f}};
        e.scaleKeys = {CineKitVectorKey{{2, 2, 2}, {2, 2, 2}, 1.5f, {}}};
        e.eventKeys = {{2.0f, {CINEKIT_Floor(true)}}};
        block.tracks.push_back(e);
        CineKitTrack fov;
        fov.kind = 2;
        block.tracks.push_back(fov);
        return Load(block);
    }
    static std::vector<float> Times(const CineTrack& t, int32_t channel) {
        std::vector<float> out;
        t.KeyTimes(channel, &out);
        return out;
    }
};

TEST_F(CineTrackEditTest, TimeMovesInAndOutAcrossEveryChannel) {
    struct Case {
        const char* what;
        std::function<void(CineTrack&)> edit;
        std::vector<float> position, roll, scale, events;
    };
    const Case cases[] = {
        {"two seconds in at 1", [](CineTrack& t) { t.InsertTime(1, 3); }, {0, 3, 4, 5}, {0.5f, 4.5f}, {3.5f}, {4}},
        {"one second out from 1", [](CineTrack& t) { t.DeleteTime(1, 2); }, {0, 1, 1, 2}, {0.5f, 1.5f}, {1}, {1}},
        {"out from 0.5 to 1.5", [](CineTrack& t) { t.DeleteTime(0.5f, 1.5f); }, {0, 0.5f, 1, 2}, {0.5f, 1.5f},
         {0.5f}, {1}},
        {"a backward insert changes nothing", [](CineTrack& t) { t.InsertTime(2, 1); }, {0, 1, 2, 3}, {0.5f, 2.5f},
         {1.5f}, {2}},
        {"a backward delete changes nothing", [](CineTrack& t) { t.DeleteTime(2, 1); }, {0, 1, 2, 3}, {0.5f, 2.5f},
         {1.5f}, {2}},
    };
    for (const Case& c : cases) {
        CineTrack& t = *Cine()->tracks[0];
        c.edit(t);
        EXPECT_EQ(Times(t, CINECHANNEL_POSITION), c.position) << c.what;
        EXPECT_EQ(Times(t, CINECHANNEL_ROLL), c.roll) << c.what;
        EXPECT_EQ(Times(t, CINECHANNEL_SCALE), c.scale) << c.what;
        EXPECT_EQ(Times(t, CINECHANNEL_EVENTS), c.events) << c.what;
    }
}

TEST_F(CineTrackEditTest, KeysAreAddedAndRemovedInOrder) {
    CineData* cine = Cine();
    CineTrack& entity = *cine->tracks[0];
    CineTrack& fov = *cine->tracks[1];

    // A scalar track's first key sits at 0 with a field of view of 75 degrees.
    EXPECT_EQ(fov.AppendKey(CINECHANNEL_ROLL), 0);
    EXPECT_EQ(fov.AppendKey(CINECHANNEL_ROLL), 1);
    EXPECT_EQ(Times(fov, 0), (std::vector<float>{0, 1}));
    Vector v;
    ASSERT_TRUE(fov.KeyValue(0, 0, &v));
    EXPECT_NEAR(v.x, 75.0 * M_PI / 180.0, 1e-6);
    EXPECT_EQ(fov.KeyEvents(0, 0), nullptr);
    float low = 0, high = 0;
    EXPECT_TRUE(fov.ValueRange(&low, &high));
    EXPECT_EQ(low, 5.0f);
    EXPECT_EQ(high, 170.0f);
    EXPECT_FALSE(entity.ValueRange(&low, &high));

    // An entity's new scale key is (1, 1, 1) a second after the last; a new
    // position key is at the origin.
    EXPECT_EQ(entity.AppendKey(CINECHANNEL_SCALE), 1);
    ASSERT_TRUE(entity.KeyValue(CINECHANNEL_SCALE, 1, &v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, 1.0f);
    EXPECT_EQ(entity.KeyTime(CINECHANNEL_SCALE, 1), 2.5f);
    EXPECT_EQ(entity.AppendKey(CINECHANNEL_POSITION), 4);
    ASSERT_TRUE(entity.KeyValue(CINECHANNEL_POSITION, 4, &v));
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(entity.KeyTime(CINECHANNEL_POSITION, 4), 4.0f);

    // An inserted key keeps the list in order; out-of-range indices change
    // nothing.
    EXPECT_TRUE(entity.InsertKey(CINECHANNEL_POSITION, 2));
    EXPECT_EQ(Times(entity, CINECHANNEL_POSITION), (std::vector<float>{0, 1, 1, 2, 3, 4}));
    EXPECT_TRUE(entity.InsertKey(CINECHANNEL_ROLL, 0));
    EXPECT_EQ(Times(entity, CINECHANNEL_ROLL), (std::vector<float>{0.5f, 0.5f, 2.5f}));
    EXPECT_FALSE(entity.InsertKey(CINECHANNEL_POSITION, 7));
    EXPECT_FALSE(entity.InsertKey(CINECHANNEL_POSITION, -1));
    EXPECT_FALSE(entity.RemoveKey(CINECHANNEL_EVENTS, 1));
    EXPECT_FALSE(entity.KeyValue(CINECHANNEL_EVENTS, 0, &v));

    // The key with an event goes with its event.
    ASSERT_NE(entity.KeyEvents(CINECHANNEL_POSITION, 1), nullptr);
    EXPECT_EQ(entity.KeyEvents(CINECHANNEL_POSITION, 1)->size(), 1u);
    EXPECT_TRUE(entity.RemoveKey(CINECHANNEL_POSITION, 1));
    EXPECT_EQ(Times(entity, CINECHANNEL_POSITION), (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(entity.KeyEvents(CINECHANNEL_POSITION, 1)->empty());
    EXPECT_EQ(entity.EndTime(), 4.0f);
}

// A placement that doubles x and moves by (10, 20, 30) moves values and
// handles alike, so the path between keys moves with them.
TEST_F(CineTrackEditTest, PositionsMoveByAPlacement) {
    CineTrack& t = *Cine()->tracks[0];
    ASSERT_TRUE(t.SetKeyValue(CINECHANNEL_POSITION, 1, Vector(1, 2, 3, 0)));
    t.positionKeys[1].handle = Vector(4, 5, 6, 0);
    Vector before, slope;
    CINE_EvaluateVectorKeys(t.positionKeys, 1.5f, &before, &slope);
    Matrix m = MATH_IdentityMatrix;
    m.m[0][0] = 2.0f;
    m.SetTranslation(Vector(10, 20, 30, 1));
    t.TransformPositions(m);
    EXPECT_EQ(t.positionKeys[1].value.x, 12.0f);
    EXPECT_EQ(t.positionKeys[1].value.y, 22.0f);
    EXPECT_EQ(t.positionKeys[1].value.z, 33.0f);
    EXPECT_EQ(t.positionKeys[1].handle.x, 18.0f);
    EXPECT_EQ(t.positionKeys[1].handle.z, 36.0f);
    EXPECT_EQ(t.positionKeys[1].value.w, 0.0f);
    Vector after;
    CINE_EvaluateVectorKeys(t.positionKeys, 1.5f, &after, &slope);
    EXPECT_NEAR(after.x, before.x * 2 + 10, 1e-4f);
    EXPECT_NEAR(after.y, before.y + 20, 1e-4f);
}

}  // namespace
