// The player overlay: its state table, passes, the pause under water and
// the drops from the wet skin's downward faces.
#include <gtest/gtest.h>

#include <cstring>

#include "core/general_data.h"
#include "fx/player_overlay.h"
#include "player/player.h"
#include "tests/fx/fx_mesh.h"
#include "tests/fx/fx_named_object.h"
#include "tests/fx/fx_test_kit.h"

namespace {

// Drives the one global overlay through soak, stain and update calls on a player with five models,
// and checks the state, the byte per vertex and the drip clock that result. A soak works on the
// fourth model and a stain on the fifth, so those two share a strip mesh while the first three
// have none. Updates then carry the spread on until a pass changes nothing. Since the overlay and
// the player pointers are global, each test has to start from freed buffers and leave the pointers
// null. The drip test calls the drop code directly, with no overlay running.
class PlayerOverlayTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        strip.Attach(&models[3]);
        strip.Attach(&models[4]);
        for (int i = 0; i < 5; ++i) {
            models[i].segmentCount = 1;
            slots[i] = &models[i];
        }
        object.models = slots;
        object.modelCount = 5;
        // Identity for both the current and the previous frame: model space equals world space and
        // the skin has no motion of its own.
        matrices[0] = matrices[1] = MATH_IdentityMatrix;
        player.object = &object;
        player.matrixBuffers[0] = &matrices[0];
        player.matrixBuffers[1] = &matrices[1];
        player.matrices = &matrices[0];
        player.previousMatrices = &matrices[1];
        player.serial = 1;
        g_gameTracker.playerInstance = &player;
        gPlayer = &data;
        FX_FreeEffectBuffers(&g_playerOverlay);
        // A soak made while fresh is set keeps the buffer it finds, so a value left by an earlier
        // test would change the first soak here.
        g_playerOverlay.fresh = 0;
    }
    void TearDown() override {
        FX_FreeEffectBuffers(&g_playerOverlay);
        g_gameTracker.playerInstance = nullptr;
        gPlayer = nullptr;
        g_generalGameData = nullptr;
        FxTest::TearDown();
    }
    PlayerOverlayEffect& r = g_playerOverlay;
    FxMesh strip = FX_StripMesh(3);
    ObjectModel models[5]{};
    Ptr32<ObjectModel> slots[5];
    ObjectData object{};
    Matrix matrices[2];
    Instance player{};
    PlayerData data{};
};

// One continuous walk: each block starts from the state the block before it left, so the blocks
// cannot be reordered or run alone. The route is off, wet, off, command, off, command, wet.
TEST_F(PlayerOverlayTest, TheStateTable) {
    // Off, soaked: wet, fresh, unlimited passes, the drip clock at 0.
    FX_SoakPlayer(1);
    EXPECT_EQ(r.state, OVERLAY_WET);
    EXPECT_EQ(player.burnType, kOverlayByteWet);
    EXPECT_EQ(r.passes, -1);
    EXPECT_EQ(r.fresh, 1);
    EXPECT_EQ(r.wetTime, 0);
    EXPECT_EQ(r.vertexCount, 8);
    EXPECT_EQ(r.model, &models[3]);
    // Soaked again while fresh: the buffer stays, the clock starts late.
    const std::vector<uint8_t> before = r.vertexBytes;
    // The argument picks where the drip clock starts: 1 gives 0, 0 gives 1800.
    FX_SoakPlayer(0);
    EXPECT_EQ(r.vertexBytes, before);
    EXPECT_EQ(r.wetTime, 1800);
    // A stain lowers a vertex of the wet skin and stays wet.
    FX_StainPlayer(-127, 200, 0);
    EXPECT_EQ(r.state, OVERLAY_WET);
    // The wet skin's quiet pass frees everything.
    r.rate = 127;
    int32_t frames = 0;
    // The bound of 20 ends the loop if the skin never goes quiet; the check for the off state then
    // fails instead of the test hanging.
    for (; frames < 20 && r.state == OVERLAY_WET; ++frames) {
        EXPECT_EQ(r.passes, -1) << "unlimited passes are not counted down";
        FX_UpdatePlayerOverlay(&r);
    }
    EXPECT_GE(frames, 2) << "a pass that changed, then a quiet one";
    EXPECT_EQ(r.state, OVERLAY_OFF);
    EXPECT_EQ(player.burnType, 0);
    EXPECT_TRUE(r.vertexBytes.empty());

    // Off, stained: the command overlay from the fifth model.
    FX_StainPlayer(0, 5, 0);
    EXPECT_EQ(r.state, OVERLAY_COMMAND);
    EXPECT_EQ(player.burnType, kOverlayByteCommand);
    EXPECT_EQ(r.model, &models[4]);
    EXPECT_EQ(r.vertexBytes[0], 0x40) << "the first vertex of segment 0 seeds it";
    EXPECT_NE(r.passes, 0) << "a new stain runs until it has spread";
    // Its quiet pass keeps the state, without passes, drawn no more.
    r.rate = 127;
    // By the second update nothing is left to change. That ends the passes but not the state,
    // which takes a third update to clear.
    FX_UpdatePlayerOverlay(&r);
    FX_UpdatePlayerOverlay(&r);
    EXPECT_EQ(r.state, OVERLAY_COMMAND);
    EXPECT_EQ(r.passes, 0);
    EXPECT_EQ(r.fresh, 1);
    EXPECT_EQ(player.burnType, 0);
    // Passes 0 at an update: off.
    FX_UpdatePlayerOverlay(&r);
    EXPECT_EQ(r.state, OVERLAY_OFF);
    // From the command overlay a soak turns wet.
    r.fresh = 0;
    FX_StainPlayer(0, 5, 0);
    ASSERT_EQ(r.state, OVERLAY_COMMAND);
    FX_SoakPlayer(1);
    EXPECT_EQ(r.state, OVERLAY_WET);
    EXPECT_EQ(r.model, &models[3]);
}

// All five slots still hold valid pointers, so modelCount alone decides. With 4 the highest index
// is 3, one short of the stain's model 4; with 3 it is 2, one short of the soak's model 3.
TEST_F(PlayerOverlayTest, TooFewModelsLeaveTheOverlayOff) {
    object.modelCount = 4;
    FX_StainPlayer(0, 5, 0);
    EXPECT_EQ(r.state, OVERLAY_OFF);
    object.modelCount = 3;
    FX_SoakPlayer(1);
    EXPECT_EQ(r.state, OVERLAY_OFF);
    EXPECT_EQ(player.burnType, 0);
}

TEST_F(PlayerOverlayTest, UnderWaterTheSpreadWaitsAndTheDripClockStaysAtZero) {
    FX_SoakPlayer(0);
    ASSERT_EQ(r.wetTime, 1800);
    int water = 0;
    data.waterVolume = &water;
    // Depth is this height less the player's z: 100 - 36 = 64 counts as under water, 100 - 37 = 63
    // no longer does.
    data.waterSurfaceHeight = 100.0f;
    player.position.z = 36.0f;  // 64 under
    FX_UpdatePlayerOverlay(&r);
    // Copied after one update, so the comparison covers only what the five further updates do.
    const std::vector<uint8_t> seeded = r.vertexBytes;
    for (int f = 0; f < 5; ++f) FX_UpdatePlayerOverlay(&r);
    EXPECT_EQ(r.wetTime, 0);
    EXPECT_EQ(r.vertexBytes, seeded) << "no spread under water";
    // Surfacing starts the spread with the clock from 0.
    player.position.z = 37.0f;
    FX_UpdatePlayerOverlay(&r);
    // Counted on from the 0 held under water, not from the 1800 the soak set.
    EXPECT_EQ(r.wetTime, 1);
    EXPECT_NE(r.vertexBytes, seeded);
}

TEST_F(PlayerOverlayTest, DropsFallOnlyFromFacesPointingDown) {
    FxNamedObject particle("particle");
    static GeneralDripTuning tuning{};
    tuning.speedFactor = 1.0f;
    tuning.sizeBase = 4.0f;
    tuning.sizeDivisor = 0.0f;  // no divisor: the limit
    tuning.sizeLimit = 12.0f;
    tuning.dropLifetime = 10;
    tuning.dropColour = 0x80405060;
    tuning.endColour = 0x00102030;
    alignas(16) static uint8_t general[kGeneralGameDataSize];
    std::memset(general, 0, sizeof general);
    const Ptr32<GeneralDripTuning> at(&tuning);
    // The general data is raw zeroed bytes, and the drip finds its tuning through this four-byte
    // pointer at a fixed offset.
    std::memcpy(general + kGeneralDripTuningOffset, &at, 4);
    g_generalGameData = general;
    const SpreadTriangle t{{0, 1, 2}, 0};
    struct Case {
        int8_t nz;
        bool drop;
    };
    // The limit lies between -20 and -40: a face tilted only slightly down still gives no drop.
    for (const Case c : {Case{127, false}, Case{-20, false}, Case{-40, true}, Case{-127, true}}) {
        SCOPED_TRACE(int(c.nz));
        // With the same normal on all vertices, the face points the same way however its three
        // corners are combined.
        for (ModelVertex& v : strip.vertices) v.nz = c.nz;
        // Empties the list first, so its head can only be this case's drop.
        FX_KillAllEffects();
        FX_SpawnDrip(&player, &models[3], t);
        const EffectRecord* drop = m.recyclableList.next;
        ASSERT_EQ(drop != nullptr, c.drop);
        if (!drop) continue;
        EXPECT_FLOAT_EQ(drop->width, 12.0f);
        EXPECT_EQ(drop->endColour, 0x00102030u);
        EXPECT_EQ(drop->textureFrame, FxNamedObject::Texture(0, 7));
    }
}

}  // namespace
