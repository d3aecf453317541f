// Her interaction flag words, the contacts the reach slots hold, and the
// surface kind her footsteps and hands sound on.
#include <gtest/gtest.h>

#include "player/interaction_contacts.h"
#include "player/player_tuning.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

// The lookup must match both the stored instance and the slot's bit in the mask, so a pointer left
// behind in a slot doesn't count as a contact.
TEST_F(PlayerTest, ContactsWithAnInstanceAreItsValidSlots) {
    Birth();
    PlayerData& d = object->data;
    Instance* crate = Born(Load(kCrate), Vector(50.0f, 0.0f, 0.0f));
    Instance other{};
    d.interactionSlots[3].instance = crate;
    d.interactionSlots[27].instance = crate;
    d.interactionSlots[31].instance = crate;
    d.interactionSlots[8].instance = crate;  // stale: its bit is clear
    d.interactionSlots[12].instance = &other;
    // Slot 8 is left out on purpose although it still points at the crate. Bit 31 is the top bit
    // of the word, so the shifts are done on unsigned ones.
    d.interactionMask = (1u << 3) | (1u << 27) | (1u << 31) | (1u << 12);
    EXPECT_EQ(PLAYER_FindContactsWithInstance(crate), (1u << 3) | (1u << 27) | (1u << 31));
    EXPECT_EQ(PLAYER_FindContactsWithInstance(&other), 1u << 12);
    EXPECT_EQ(PLAYER_FindContactsWithInstance(nullptr), 0u);
}

TEST_F(PlayerTest, TheFrameClearsHerPromptsButKeepsTheBitsOtherCodeOwns) {
    Birth();
    PlayerData& d = object->data;
    // Starting from all ones shows exactly which bits the clear spares: 0x300, bits 8 and 9.
    d.promptFlags = 0xFFFFFFFFu;
    d.situationFlags = 0x61;
    d.eventFlags = d.actionFlags = 0;
    PLAYER_ClearInteractionFlags();
    EXPECT_EQ(d.promptFlags, 0x300u);
    EXPECT_EQ(d.situationFlags, 0u);
    PLAYER_SetFlags(0x8000);
    // The second call must add to the first: 0x8000 and 0x1 together read 0x8001. PLAYER_SetFlags2
    // writes to the other word, actionFlags.
    PLAYER_SetFlags(0x1);
    PLAYER_SetFlags2(0x40);
    EXPECT_EQ(d.eventFlags, 0x8001u);
    EXPECT_EQ(d.actionFlags, 0x40u);
}

// She stands at z 100 on a face of the ground kind; the water's surface
// lies at her feet plus the depth.
TEST_F(PlayerTest, HerSurfaceKindFollowsTheGroundAndTheWaterSheStandsIn) {
    Birth(PlayerKitTuning{}, Vector(0.0f, 0.0f, 100.0f));
    PlayerData& d = object->data;
    Instance* water = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));
    // A plain local, so its address is not one of the born instances. At depth 40 over kind 10 a
    // real water instance would give 3; this one must leave the ground's 10.
    Instance notPooled{};
    struct Case {
        const char* what;
        int32_t groundKind;  // -1: she stands on no face
        const Instance* volume;
        uint8_t waterKind;
        float depth;
        uint8_t expected;
    } cases[] = {
        {"dry ground gives its own kind", 5, nullptr, 0, 0.0f, 5},
        {"no ground, no kind", -1, nullptr, 0, 0.0f, 0},
        {"deep water over ground of kind 10", 10, water, 0, 40.0f, 3},
        {"shallow water over ground of kind 10", 10, water, 0, 20.0f, 2},
        {"exactly 32 deep is deep", 10, water, 0, 32.0f, 3},
        {"just under 32 is shallow", 10, water, 0, 31.5f, 2},
        {"deep water of kind 10 over other ground", 4, water, 10, 40.0f, 3},
        {"water of kind 9 is kind 9 at any depth", 10, water, 9, 60.0f, 9},
        {"other water is shallow however deep", 4, water, 0, 200.0f, 2},
        {"water under her feet does not count", 10, water, 0, -5.0f, 10},
        {"water at her feet does not count either", 10, water, 0, 0.0f, 10},
        {"a water record that is no instance is ignored", 10, &notPooled, 0, 40.0f, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t face[10] = {};
        // The ground kind is read from byte 9 of the face.
        face[9] = uint8_t(c.groundKind < 0 ? 0 : c.groundKind);
        player->groundSurface = c.groundKind < 0 ? nullptr : face;
        water->surfaceMaterial = c.waterKind;
        d.waterVolume = c.volume;
        // Her feet are at z 100, so a depth of 31.5 puts the surface at 131.5, and -5 puts it at
        // 95, below her feet.
        d.waterSurfaceHeight = c.volume ? 100.0f + c.depth : kPlayerNoWater;
        // No case expects 0xEE, so the check after the call proves that the kind was stored as
        // well as returned.
        d.surfaceKind = 0xEE;
        EXPECT_EQ(PLAYER_GetSurfaceKind(nullptr, 0), c.expected);
        EXPECT_EQ(d.surfaceKind, c.expected);
    }
    // The last face went out of scope with the loop, so the pointer to it must not outlive this
    // point.
    player->groundSurface = nullptr;
    d.waterVolume = nullptr;
}

// Holding a markup target her hands sound on what lies under the hold
// point, the rest of her on what lies ahead of it.
TEST_F(PlayerTest, HoldingATargetHerHandsSoundOnTheKindUnderTheHoldPoint) {
    Birth();
    PlayerData& d = object->data;
    uint8_t face[10] = {};
    // Ground 6, under 11 and ahead 12 all differ, so each result tells which source was used.
    face[9] = 6;
    player->groundSurface = face;
    const uint32_t link[4] = {};
    d.markupTarget = link;
    d.surfaceUnder = 11;
    d.surfaceAhead = 12;
    const PlayerTuning& t = g_playerTuningBlock;
    const int32_t handA = t.Get(kTuningHandSegmentA), handB = t.Get(kTuningHandSegmentB);
    ASSERT_NE(handA, handB);
    // Finds the lowest segment that is neither hand; with hands 0 and 1 it would be 2.
    int32_t other = 0;
    while (other == handA || other == handB) ++other;
    EXPECT_EQ(PLAYER_GetSurfaceKind(nullptr, handA), 11);
    EXPECT_EQ(PLAYER_GetSurfaceKind(nullptr, handB), 11);
    EXPECT_EQ(PLAYER_GetSurfaceKind(nullptr, other), 12);
    // Without a target the same hand segment falls back to the ground's kind, 6, though
    // surfaceUnder still holds 11.
    d.markupTarget = nullptr;
    EXPECT_EQ(PLAYER_GetSurfaceKind(nullptr, handA), 6);
    player->groundSurface = nullptr;
}

}  // namespace
