// The in-game overlay's life: the player opens it and the last player to go
// closes it; a screen set that goes away takes its open screens with it.
#include <gtest/gtest.h>

#include "player/player.h"
#include "tests/ui/plain_screens.h"
#include "ui/hud/hud.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// A screen set of its own that serves every overlay id from records it
// owns, as a loaded UI object owns its screens.
class OverlaySet : public UIScreenSet {
public:
    UIScreen* FindScreen(int32_t id) override {
        for (UIScreen& screen : m_screens)
            if (screen.id == id) return &screen;
        return nullptr;
    }
    UIPage* FindPage(int32_t) override { return nullptr; }

private:
    UIScreen m_screens[3] = {MakeScreen(kUIOverlayHud), MakeScreen(kUIOverlayHud1), MakeScreen(kUIOverlayHud2)};
    static UIScreen MakeScreen(int32_t id) {
        UIScreen screen{};
        screen.id = int16_t(id);
        return screen;
    }
};

// The overlay arena's state: without a block, or with one and no marks
// above its start.
bool OverlayArenaFree() {
    return UI_GetOverlayArena()->top == -1;
}

// The set is released the way start-up made it; the overlays opened from
// it must not outlive it: closing them later (as the player's removal does
// at shut-down) would read the released records.
TEST(HudOverlayTest, AScreenSetThatGoesClosesTheOverlaysOpenedFromIt) {
    UIScreenSet* previous = g_uiScreenSet;
    g_uiScreenSet = new OverlaySet;
    g_hud.Open();
    UI_OpenOverlay(kUIOverlayHud2);
    ASSERT_TRUE(UI_IsOverlayOpen(kUIOverlayHud));
    ASSERT_TRUE(UI_IsOverlayOpen(kUIOverlayHud2));
    UI_DestroyScreenSet();
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud));
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud2));
    // The arena's marks went back with the overlays.
    EXPECT_EQ(UI_GetOverlayArena()->top, 0);
    g_hud.Close();
    EXPECT_TRUE(OverlayArenaFree());
    g_uiScreenSet = previous;
}

class HudPlayerTest : public testing::Test {
protected:
    ~HudPlayerTest() override {
        for (Instance* i : {&first, &second})
            if (PLAYER_GetPlayerObject(i)) Remove(i);
        g_hud.Close();
    }
    void Init(Instance* i) { PLAYER_InitDeinit(i, &g_gameTracker); }
    void Remove(Instance* i) {
        i->flags |= INSTANCE_FLAG_DEINIT;
        PLAYER_InitDeinit(i, &g_gameTracker);
        i->flags &= ~INSTANCE_FLAG_DEINIT;
    }

    uitest::PlainScreens screens;
    Instance first{};
    Instance second{};
};

// Play's display is up while a player is: her init opens overlay 5000 in
// an arena of its own; the next player born before the last is removed
// keeps it, and the last one's removal closes it and frees the arena.
TEST_F(HudPlayerTest, TheOverlayIsUpWhileAPlayerIs) {
    ASSERT_FALSE(UI_IsOverlayOpen(kUIOverlayHud));
    Init(&first);
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud));
    EXPECT_EQ(g_hud.weaponSlot, -1);  // no weapon chosen yet
    EXPECT_EQ(UI_GetOverlayArena()->top, 1);  // one overlay's mark
    Init(&second);
    Remove(&first);
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud));
    Remove(&second);
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud));
    EXPECT_TRUE(OverlayArenaFree());
}

}  // namespace
