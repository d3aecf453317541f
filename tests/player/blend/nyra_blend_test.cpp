// The demo heroine's blend graph and animations, as the kit writes them, on
// her machine with the stick in each speed band: she stands, walks in the
// walking state, stands, runs, and her root motion carries her forward only
// while she walks or runs. At the surface she climbs out toward a ledge.
#include <gtest/gtest.h>

#include "tests/player/blend/blend_test_kit.h"
#include "tools/player/nyra_blend_kit.h"
#include "tools/player/swim_kit.h"
#include "world/markup/markup.h"

namespace {

using namespace blendtest;

class NyraBlendTest : public BlendTest {
public:
    // Her object: a chain of three segments with the kit's animations and
    // blend data after a tuning block of the stick's speed bands.
    void MakeNyra() {
        ObjectDesc o = Animated("hero", kHeroId, 3, {}, {});
        o.dataBlock = [](SectionBuilder& b) {
            const uint32_t block = b.Reserve(kBlockSize, 16);
            const TuningField<float> centres[3] = {kTuningBandCentre2, kTuningBandCentre3, kTuningBandCentre4};
            const TuningField<float> widths[3] = {kTuningBandWidth2, kTuningBandWidth3, kTuningBandWidth4};
            for (int i = 0; i < 3; ++i) {
                b.PutFloat(block + centres[i].offset, 0.3f * float(i + 1));
                b.PutFloat(block + widths[i].offset, 0.1f);
            }
            return block;
        };
        PLAYERKIT_AddNyraBlend(&o, 900, 1, 2);
        MakeFrom(o);
    }
    // Frames with the stick in a band; the instance follows her root.
    void Run(int32_t band, int32_t frames) {
        Band(band);
        for (int32_t f = 0; f < frames; ++f) {
            Frame();
            INSTANCE_UpdateAllMatrices(instance);
        }
    }
    const BlendRecord* Nyra(NyraBlendRecord r) const { return Record(r); }
};

TEST_F(NyraBlendTest, SheStandsWalksStandsRunsAndStandsAndMovesForwardOnlyWhileMoving) {
    MakeNyra();
    EnterState(33);
    Run(1, 10);
    EXPECT_EQ(blend->current, Nyra(NYRA_BLEND_STAND));
    const Vector start = instance->position;
    EXPECT_NEAR(start.y, 0.0f, 1e-3f) << "standing still";

    Run(2, 90);
    EXPECT_EQ(Base(), 35) << "the walk asks for the walking state";
    EXPECT_EQ(blend->current, Nyra(NYRA_BLEND_WALK));
    const float walked = start.y - instance->position.y;
    // Her front at heading 0 is -y. Some 88 frames at 8 units a frame, less
    // what the blend-in takes.
    EXPECT_GT(walked, 8.0f * 70.0f);
    EXPECT_LT(walked, 8.0f * 90.0f);
    EXPECT_NEAR(instance->position.x, start.x, 1e-2f) << "straight ahead";

    Run(1, 30);
    EXPECT_EQ(Base(), 33);
    EXPECT_EQ(blend->current, Nyra(NYRA_BLEND_STAND));
    const Vector stood = instance->position;
    Run(1, 30);
    EXPECT_NEAR(instance->position.y, stood.y, 1e-3f) << "standing she stays";

    Run(4, 90);
    EXPECT_EQ(Base(), 33) << "running plays in the ground-move state";
    EXPECT_EQ(blend->current, Nyra(NYRA_BLEND_RUN));
    const float ran = stood.y - instance->position.y;
    EXPECT_GT(ran, 20.0f * 70.0f);
    EXPECT_LT(ran, 20.0f * 90.0f);

    Run(1, 30);
    EXPECT_EQ(blend->current, Nyra(NYRA_BLEND_STAND));
}

TEST_F(NyraBlendTest, HerGraphPassesTheLoadChecks) {
    MakeNyra();
    const SectionBounds bounds(Tracked(kHeroId)->file, "object", "hero");
    PLAYER_CheckBlendGraph(bounds, block, object->animCount);
    PLAYER_CheckAnimData(bounds, block, object);
    // Every tuning index of her costume names one of her rows.
    for (int32_t i = NYRA_ANIM_IDLE; i <= NYRA_ANIM_TURN; ++i)
        EXPECT_NE(ANIM_GetAnimEntry(instance, PLAYER_GetAnimNumber(instance, i)), nullptr) << i;
}

}  // namespace

// At the surface, with a ledge her swimming rule took (posted to the blend
// each frame, as the surface state does while it turns her to face it),
// she climbs out only once she strokes: at rest by it, or stroking with no
// ledge taken, she stays in the water. Her stick is held a few frames
// before the ledge is taken, as a swimmer's would be.
TEST_F(NyraBlendTest, AtTheSurfaceSheClimbsOutOnlyStrokingWithALedgeTaken) {
    MakeNyra();
    MarkupLink ledge{};
    const struct {
        const char* what;
        int32_t band;
        bool taken;
        bool out;
    } cases[] = {
        {"at rest by the ledge", 1, true, false},
        {"stroking with none taken", 3, false, false},
        {"stroking slowly with one taken", 2, true, true},
        {"stroking with one taken", 4, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each from a fresh start at the surface.
        blend->Reset(true);
        Band(c.band);
        EnterState(17);
        blend->StartSet(26, true);
        for (int32_t f = 0; f < 5; ++f) Frame();
        ASSERT_NE(blend->current, Record(SWIMKIT_BLEND_CLIMB_OUT));
        bool out = false;
        for (int32_t f = 0; f < 20; ++f) {
            if (c.taken) blend->SetMarkupTarget(&ledge);
            Frame();
            out = out || blend->current == Record(SWIMKIT_BLEND_CLIMB_OUT);
        }
        EXPECT_EQ(out, c.out);
    }
}
