// The common record update against a scripted line probe: ageing and the
// last fade step, bounces and rest, decals, sparse probing, water, spin and
// frame animation.
#include "tests/fx/fx_test_kit.h"

#include <cmath>

#include "camera/camera.h"
#include "physics/collision_mesh.h"

namespace {

class RecordUpdateTest : public FxTest {
protected:
    EffectRecord* Record(uint32_t flags, int16_t lifetime) {
        EffectRecord* r = FX_AllocEffect();
        FX_AddRecyclable(&m.recyclableList, r);
        m.slotCallbacks[r->slot] = FX_UpdateEffectRecord;
        r->flags = flags;
        r->lifetime = lifetime;
        return r;
    }
    bool Alive(const EffectRecord* r) const { return m.slotCallbacks[r->slot] != nullptr; }
};

TEST_F(RecordUpdateTest, AnEndlessRecordNeverAgesAndAFadingOneGetsALastTwoTickStep) {
    EffectRecord* endless = Record(0, -1);
    for (int i = 0; i < 500; ++i) FX_UpdateEffectRecord(endless, 1, 2);
    EXPECT_TRUE(Alive(endless));
    // A fade that has not started when its life runs out: phase 1, then two
    // ticks of steps; the next update ends it.
    EffectRecord* fading = Record(FXR_COLOUR_FADE, 2);
    fading->startColour = 0x80000000u;
    fading->endColour = 0x80FF0000u;
    fading->colourStep = 0x800;
    FX_UpdateEffectRecord(fading, 1, 2);
    ASSERT_TRUE(Alive(fading));
    EXPECT_EQ(fading->colourPhase, 1 + 2 * 0x800);
    // Red runs 0 to 0xFF as the phase runs 0 to 0x2000: weight phase / 2.
    EXPECT_EQ(fading->colour >> 16 & 0xFF, uint32_t(0xFF * ((1 + 2 * 0x800) / 2) >> 12));
    FX_UpdateEffectRecord(fading, 1, 2);
    EXPECT_FALSE(Alive(fading));
    // Without a fade the record goes as soon as its life is out.
    EffectRecord* plain = Record(0, 2);
    FX_UpdateEffectRecord(plain, 1, 2);
    EXPECT_FALSE(Alive(plain));
}

TEST_F(RecordUpdateTest, ABounceAtSpeedFiveComesToRestAndFasterReflects) {
    struct Case {
        float speed;  // |velocity| x bounce after the hit
        bool rests;
    };
    const Case cases[] = {{5.0f, true}, {5.01f, false}};
    for (const Case& c : cases) {
        EffectRecord* r = Record(FXR_BOUNCE, -1);
        r->spawnModes = 3 << 12;
        r->position = Vector(0.0f, 0.0f, 10.0f);
        r->velocity = Vector(0.0f, 0.0f, -c.speed);  // no acceleration: the first tick moves it by this
        r->bounce = 1.0f;
        ScriptedProbe::answers = {{true, Vector(0.0f, 0.0f, 8.0f), Vector(0.0f, 0.0f, 1.0f)}};
        FX_UpdateEffectRecord(r, 1, 1);
        ASSERT_TRUE(Alive(r));
        EXPECT_EQ(r->position.z, 8.0f) << c.speed;
        EXPECT_EQ((r->flags & FXR_AT_REST) != 0, c.rests) << c.speed;
        if (!c.rests) {
            EXPECT_NEAR(r->velocity.z, c.speed, 1e-5f);
            EXPECT_EQ(r->spawnModes >> 12, 2u);
            EXPECT_TRUE(r->flags & FXR_BOUNCE);
        }
        FX_KillEffect(r);
    }
}

TEST_F(RecordUpdateTest, AnImpactWithoutBounceLeavesADecalOnTheSurface) {
    EffectRecord* r = Record(FXR_COLLIDE, -1);
    r->position = Vector(0.0f, 0.0f, 10.0f);
    r->velocity = Vector(0.0f, 0.0f, -20.0f);
    r->probeLead = 6;     // the decal's half size is 2 x 6
    r->probeRandom = 10;  // its life in frames
    r->decalTexture = 42;
    r->drawFlags = 0x2000 | 1;  // no random turn; blend code 1
    r->startColour = 0x80112233u;
    ScriptedProbe::answers = {{true, Vector(3.0f, 4.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)}};
    FX_UpdateEffectRecord(r, 1, 1);
    EXPECT_FALSE(Alive(r));
    EffectRecord* decal = m.lastingList.next;
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(decal->textureFrame, 42);
    EXPECT_EQ(decal->lifetime, 19);
    EXPECT_EQ(decal->drawFlags & 7, 1);
    EXPECT_EQ(decal->flags, uint32_t(FXR_AT_REST | FXR_QUAD | FXR_COLOUR_FADE));
    // On a floor the corners lie 8 above the hit, 12 sqrt 2 from it, and make
    // a square.
    for (const Vector& c : decal->corners) {
        EXPECT_NEAR(c.z, 8.0f, 1e-4f);
        EXPECT_NEAR(std::hypot(c.x - 3.0f, c.y - 4.0f), 12.0f * std::sqrt(2.0f), 1e-3f);
    }
    EXPECT_NEAR(std::hypot(decal->corners[0].x - decal->corners[3].x, decal->corners[0].y - decal->corners[3].y),
                24.0f * std::sqrt(2.0f), 1e-3f);
}

// A surface flagged for no decals takes no mark, whatever else its face
// flags say; the record ends at the impact either way.
TEST_F(RecordUpdateTest, AnImpactOnASurfaceFlaggedNoDecalsLeavesNone) {
    struct Case {
        uint8_t flags;
        bool decal;
    };
    const Case cases[] = {{0, true},
                          {kFaceEdges | kFaceMarked, true},
                          {kFaceNoDecals, false},
                          {kFaceNoDecals | kFaceEdges, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        EffectRecord* r = Record(FXR_COLLIDE, -1);
        r->position = Vector(0.0f, 0.0f, 10.0f);
        r->velocity = Vector(0.0f, 0.0f, -20.0f);
        r->probeLead = 6;
        r->probeRandom = 10;
        ScriptedProbe::answers = {{true, Vector(3.0f, 4.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f), 0, c.flags}};
        FX_UpdateEffectRecord(r, 1, 1);
        EXPECT_FALSE(Alive(r));
        EXPECT_EQ(m.lastingList.next != nullptr, c.decal);
        FX_KillAllEffects();
    }
}

// An impact trigger (6 in the A field) spawns the record's instance at the
// hit; the instance keeps the material of the surface it was spawned on.
TEST_F(RecordUpdateTest, AnInstanceSpawnedAtAnImpactTakesTheSurfaceMaterial) {
    ObjectData spawned{};
    for (uint8_t material : {uint8_t(0), uint8_t(10), uint8_t(255)}) {
        SCOPED_TRACE(int(material));
        EffectRecord* r = Record(FXR_END_INSTANCES | FXR_COLLIDE, -1);
        r->spawnObject = &spawned;
        r->spawnModes = 6 << 3;
        r->position = Vector(0.0f, 0.0f, 10.0f);
        r->velocity = Vector(0.0f, 0.0f, -20.0f);
        ScriptedProbe::answers = {{true, Vector(3.0f, 4.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f), material}};
        Instance* before = g_liteActiveList;
        FX_UpdateEffectRecord(r, 1, 1);
        Instance* lite = g_liteActiveList;
        ASSERT_NE(lite, before);
        EXPECT_EQ(lite->object, &spawned);
        EXPECT_EQ(lite->position.x, 3.0f);
        EXPECT_EQ(lite->position.y, 4.0f);
        EXPECT_EQ(lite->surfaceMaterial, material);
        INSTANCE_RemoveLite(lite);
        FX_KillAllEffects();
    }
}

TEST_F(RecordUpdateTest, ADecalOfNoLifeFadesInOneStep) {
    EffectRecord* decal = FX_SpawnDecal(Vector(0, 0, 0), Vector(0, 0, 1), 0.0f, 3, 4.0f, 0, 0x80808080u, 0, nullptr);
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(decal->lifetime, 1);
    EXPECT_EQ(decal->colourStep, 0x2000);
}

TEST_F(RecordUpdateTest, SparseProbingWaitsUntilTheRecordComesDownNearItsThreshold) {
    EffectRecord* r = Record(FXR_BOUNCE | FXR_SPARSE_PROBE, -1);
    r->probeLead = 2;
    r->probeRandom = 3;
    r->probeInterval = 100;
    r->velocity = Vector(0.0f, 0.0f, -1.0f);
    r->position = Vector(0.0f, 0.0f, 109.0f);  // 108 - 4 - 3 = 101 > 100: no probe
    FX_UpdateEffectRecord(r, 1, 1);
    EXPECT_TRUE(ScriptedProbe::calls.empty());
    FX_UpdateEffectRecord(r, 1, 1);  // 107 - 7 = 100: probes, misses
    EXPECT_EQ(ScriptedProbe::calls.size(), 1u);
    EXPECT_TRUE(r->flags & FXR_BOUNCE);
    r->position.z = 97.0f;  // 96 + 3 < 100 with no hit: it stops bouncing
    FX_UpdateEffectRecord(r, 1, 1);
    EXPECT_FALSE(r->flags & FXR_BOUNCE);
}

TEST_F(RecordUpdateTest, SpinFacesTheMotionFrom999On) {
    struct Case {
        float angle;
        bool faces;
    };
    const Case cases[] = {{999.0f, true}, {998.99f, false}};
    g_camera.worldToView = MATH_IdentityMatrix;
    for (const Case& c : cases) {
        EffectRecord* r = Record(FXR_SPIN, -1);
        r->spin[0] = c.angle;
        r->spin[1] = 0.0f;
        r->angularVelocity[0] = 0.0f;
        r->velocity = Vector(1.0f, 0.0f, 0.0f);
        FX_UpdateEffectRecord(r, 1, 1);
        if (c.faces)
            EXPECT_NEAR(r->spin[0], 1003.5f - std::atan2(1.0f, 0.0f) / 6.2831855f, 1e-3f);
        else
            EXPECT_NEAR(r->spin[0], 998.99f - std::floor(998.99f), 1e-3f);
        FX_KillEffect(r);
    }
}

TEST_F(RecordUpdateTest, AHeldFrameAnimationStopsOnItsLastEntryWithTheSecondFrameEqual) {
    static const uint32_t frames[3] = {11, 12, 13};
    EffectRecord* r = Record(FXR_FRAME_ANIM | FXR_HOLD_LAST | FXR_TWO_FRAMES, -1);
    r->frameTable = frames;
    r->frameCount = 3;
    r->frameTicks = 1;
    r->animCountdown = 1;
    std::vector<int16_t> seen;
    for (int i = 0; i < 4; ++i) {
        FX_UpdateEffectRecord(r, 1, 1);
        seen.push_back(r->textureFrame);
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{12, 13, 13, 13}));
    EXPECT_EQ(r->textureFrame2, 13);
    EXPECT_FALSE(r->flags & FXR_FRAME_ANIM);
    // A table of no entries does not run.
    EffectRecord* empty = Record(FXR_FRAME_ANIM, -1);
    empty->frameTable = frames;
    empty->frameCount = 0;
    FX_UpdateEffectRecord(empty, 1, 1);
    EXPECT_FALSE(empty->flags & FXR_FRAME_ANIM);
}

}  // namespace
