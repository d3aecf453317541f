// Object effect data: the layout, the texture fix-up, and what a start takes
// from a row (birth flag, rate, fixed axes, keys, the trail's rewritten row).
#include "tests/fx/fx_test_kit.h"

#include <cstring>

#include "fx/kinds/emitter.h"
#include "fx/object_effects.h"
#include "render/port/texture_slots.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// An object whose effect data has `rows` block-0 rows, built in place.
class ObjectEffectsTest : public FxTest {
protected:
    void Build(const std::vector<uint16_t>& counts) {
        std::memset(m_bytes, 0, sizeof m_bytes);
        data = reinterpret_cast<ObjectEffectData*>(m_bytes);
        for (size_t b = 0; b < counts.size(); ++b) (b < 11 ? data->rowCounts[b] : data->frameListCount) = counts[b];
        FX_LayoutObjectEffectData(data);
        object = ObjectData{};
        object.effects = data;
        host = Instance{};
        host.object = &object;
        for (uint32_t r = 0; r < data->rowCounts[0]; ++r) {
            Put<int8_t>(r, 52, -1);    // no texture
            Put<int16_t>(r, 88, -1);   // last key size from the streak scale
            Put<int16_t>(r, 132, -1);  // no middle keys
            Put<int16_t>(r, 140, -1);
            Put<int16_t>(r, 58, 30);
        }
    }
    template <class T>
    void Put(uint32_t row, uint32_t offset, T value) {
        FX_SetRowField(data->Row0(int32_t(row)), offset, value);
    }
    EffectEmitter* Start(int32_t row, bool birth = false) {
        return FX_StartObjectEffect(&host, &object, row, 0, 0, 0, nullptr, birth);
    }

    alignas(16) uint8_t m_bytes[8192];
    ObjectEffectData* data = nullptr;
    ObjectData object{};
    Instance host{};
};

TEST_F(ObjectEffectsTest, BlocksFollowTheHeaderBackToBack) {
    Build({3, 2});
    EXPECT_EQ(data->blockOffsets[0], 80u);
    EXPECT_EQ(data->blockOffsets[1], 680u);
    EXPECT_EQ(data->blockOffsets[2], 744u);
    EXPECT_EQ(data->blockOffsets[11], 744u);
}

TEST_F(ObjectEffectsTest, TextureIdsKeepThirteenBitsAndBecomeSlots) {
    Build({1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 1});
    const uint16_t saved = g_textureIdMap[0x1005];
    g_textureIdMap[0x1005] = 17;
    FX_SetRowField<uint32_t>(data->Row0(0), 172, 0x3005);
    FX_SetRowField<uint32_t>(data->Block(3), 72, 0x3005);
    FX_SetRowField<uint32_t>(data->Block(3), 76, 0);
    FX_SetRowField<uint32_t>(data->Block(3) + 112, 76, 0x0777);  // no slot holds it
    FX_SetRowField<uint32_t>(data->Block(10), 0, 0x5005);
    const uint32_t list[3] = {2, 0x3005, 0x1005};
    std::memcpy(data->Block(11), list, sizeof list);
    FX_FixupObjectEffectData(&object);
    g_textureIdMap[0x1005] = saved;
    EXPECT_EQ(FX_RowField<uint32_t>(data->Row0(0), 172), 17u);
    EXPECT_EQ(FX_RowField<uint32_t>(data->Block(3), 72), 17u);
    EXPECT_EQ(FX_RowField<uint32_t>(data->Block(3), 76), 0u);
    EXPECT_EQ(FX_RowField<uint32_t>(data->Block(3) + 112, 76), 0u);
    EXPECT_EQ(FX_RowField<uint32_t>(data->Block(10), 0), 17u);
    uint32_t fixed[3];
    std::memcpy(fixed, data->Block(11), sizeof fixed);
    EXPECT_EQ(fixed[0], 2u);  // the count stays
    EXPECT_EQ(fixed[1], 17u);
    EXPECT_EQ(fixed[2], 17u);
}

TEST_F(ObjectEffectsTest, AtBirthOnlyRowsWithTheirBirthFlagStart) {
    Build({2});
    Put<uint8_t>(1, 2, 0x01);
    EXPECT_EQ(Start(0, true), nullptr);
    EXPECT_NE(Start(1, true), nullptr);
    EXPECT_NE(Start(0, false), nullptr);
    EXPECT_EQ(Start(2, false), nullptr);  // past the rows
}

TEST_F(ObjectEffectsTest, RatesAndFixedAxesFromTheRow) {
    struct Case {
        int8_t rate;
        int16_t remaining;
        int16_t axes;
        float expectedRate;
        uint32_t fixed;
    };
    const uint32_t all = EMITB_FIXED_X | EMITB_FIXED_Y | EMITB_FIXED_Z;
    const Case cases[] = {
        {-4, -1, 1010, 0.125f, EMITB_FIXED_Y},  // 0.5 / 4, not halved again
        {10, -1, 500, 5.0f, all},               // halved while not bursting
        {10, 0, 111, 10.0f, all},               // a burst keeps the count; 111 fixes all three
        {6, 20, 1101, 3.0f, EMITB_FIXED_X | EMITB_FIXED_Z},
    };
    for (const Case& c : cases) {
        Build({1});
        Put<int8_t>(0, 60, c.rate);
        Put<int16_t>(0, 56, c.remaining);
        Put<int16_t>(0, 74, c.axes);
        EffectEmitter* e = Start(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->rate, c.expectedRate) << int(c.rate);
        EXPECT_EQ(e->flagsB & all, c.fixed) << c.axes;
        FX_KillInstanceEffects(nullptr, -1);
        FX_PurgeDeadPrimitives();
    }
}

TEST_F(ObjectEffectsTest, KeysTakeABlendedMiddleColourAndALastSizeFromTheStreakScale) {
    Build({1});
    Put<uint32_t>(0, 44, 0x80000000u);   // first colour
    Put<uint32_t>(0, 48, 0x80FF0000u);   // last colour
    Put<uint32_t>(0, 128, 0);            // second key: colour 0, a size
    Put<int16_t>(0, 132, 40);
    Put<int16_t>(0, 144, 10240);
    Put<int16_t>(0, 0, 100);             // first size
    Put<int16_t>(0, 62, 2);              // streak scale
    Put<int16_t>(0, 58, 1024);           // particle lifetime
    EffectEmitter* e = Start(0);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->keyCount, 3);
    // Key time 10240 / 100 = 102 of 4096: the middle colour is 102 / 4096 of
    // the way to the last.
    EXPECT_EQ(e->keys[1].time, 102);
    EXPECT_EQ(e->keys[1].colour >> 16 & 0xFF, uint32_t(0xFF * (4096 * 102 / 4096) >> 12));
    // The last size: 100 x (4096 - 2 x 1024) / 4096.
    EXPECT_EQ(e->keys[2].size, 50);
    EXPECT_EQ(e->keys[2].time, 4096);
}

TEST_F(ObjectEffectsTest, ATrailWithoutTextureWritesTheParticleTextureIntoItsRow) {
    Build({1});
    Put<int8_t>(0, 3, EMIT_TRAIL);
    Put<int8_t>(0, 60, 5);
    EffectEmitter* e = Start(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Kind(), FXK_TRAIL);
    EXPECT_EQ(e->rate, 1.0f);
    EXPECT_EQ(e->rateCarry, 1.0f);
    const uint8_t* row = data->Row0(0);
    EXPECT_EQ(row[52], 4);
    EXPECT_EQ(row[53], 0);
    EXPECT_EQ(row[54], 0);
}

}  // namespace

namespace {

// Homing targets: named instances by object name (case apart), the effect
// target game code designates (weakly held), the intro id, the player.
class HomingTargetTest : public ObjectEffectsTest {
protected:
    void SetUp() override {
        ObjectEffectsTest::SetUp();
        INSTANCE_InitPool();
    }
    Instance* Named(ObjectData* o, const char* name) {
        static char names[8][16];
        static int next = 0;
        char* n = names[next++ % 8];
        snprintf(n, 16, "%s", name);
        *o = ObjectData{};
        o->name = n;
        Instance* i = INSTANCE_Alloc();
        i->object = o;
        return i;
    }
    ObjectData named[3]{};
};

TEST_F(HomingTargetTest, SelectorsFindNamedInstancesAndTheDesignatedTarget) {
    Instance* save = Named(&named[0], "POI_Save");
    Instance* post = Named(&named[1], "chekpost");
    Instance* other = Named(&named[2], "mvexarb");
    Instance player{};
    g_gameTracker.playerInstance = &player;
    FX_SetEffectTarget(post);
    struct Case {
        int8_t selector;
        Instance* expected;
    };
    const Case cases[] = {
        {5, save}, {4, post}, {8, other}, {3, nullptr}, {7, nullptr}, {9, post}, {2, &player}, {6, &host},
    };
    for (const Case& c : cases) {
        Build({1});
        Put<int8_t>(0, 87, c.selector);
        EffectEmitter* e = Start(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->targetInstance, c.expected) << int(c.selector);
        EXPECT_EQ(e->particleUpdate, FX_HomingUpdate);
    }
    // A designated target that has left the pool is none.
    INSTANCE_Remove(post, 0, 0);
    EXPECT_EQ(FX_GetEffectTarget(), nullptr);
    g_gameTracker.playerInstance = nullptr;
}

TEST_F(ObjectEffectsTest, AHostWithTheDrawFlagMarksItsParticles) {
    Build({1});
    EffectEmitter* plain = Start(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->flagsB & EMITB_DRAW_10, 0u);
    host.flags2 |= 0x10000;
    EffectEmitter* flagged = Start(0);
    ASSERT_NE(flagged, nullptr);
    EXPECT_NE(flagged->flagsB & EMITB_DRAW_10, 0u);
}

}  // namespace
